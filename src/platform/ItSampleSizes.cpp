// Decoded sample sizes of an Impulse Tracker module, from its headers.
#include "platform/ItSampleSizes.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// Offsets in the module header and in a sample header.
constexpr size_t OrderCountAt = 0x20, InstrumentCountAt = 0x22, SampleCountAt = 0x24;
constexpr size_t OrderListAt = 0xC0;
constexpr size_t SampleHeaderSize = 0x50, SampleFlagsAt = 0x12, SampleLengthAt = 0x30;

constexpr uint8_t HasData = 0x01, Is16Bit = 0x02, IsStereo = 0x04;

uint32_t Read16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Read32(const uint8_t* p) { return Read16(p) | Read16(p + 2) << 16; }

}  // namespace

TItSampleSizes ReadItSampleSizes(const uint8_t* bytes, size_t size) {
  TItSampleSizes sizes;
  // A file shorter than the order list's start is refused here, which also keeps the counts at
  // 0x20 to 0x25 and the signature inside the bytes.
  if (size < OrderListAt || std::memcmp(bytes, "IMPM", 4) != 0) return sizes;
  sizes.IsIt = true;
  // Sample offsets follow one byte per order and four per instrument offset: 10 orders and 3
  // instruments put the table at 0xC0 + 10 + 12 = 0xD6.
  const uint64_t table =
      OrderListAt + uint64_t(Read16(bytes + OrderCountAt)) + 4 * uint64_t(Read16(bytes + InstrumentCountAt));
  const uint32_t count = Read16(bytes + SampleCountAt);
  for (uint32_t i = 0; i < count; ++i) {
    // Counted in 64 bits, so adding 4 cannot wrap.
    const uint64_t entry = table + 4 * uint64_t(i);
    if (entry + 4 > size) break;  // the table runs past the end: no more samples
    const uint64_t header = Read32(bytes + entry);
    // Checking the whole 0x50-byte header against size keeps the flag and length reads below
    // inside the file.
    if (header + SampleHeaderSize > size || std::memcmp(bytes + header, "IMPS", 4) != 0) continue;
    const uint8_t flags = bytes[header + SampleFlagsAt];
    if (!(flags & HasData)) continue;
    ++sizes.Samples;
    const uint64_t sampleBytes =
        uint64_t(Read32(bytes + header + SampleLengthAt)) * (flags & Is16Bit ? 2 : 1) * (flags & IsStereo ? 2 : 1);
    sizes.LargestBytes = std::max(sizes.LargestBytes, sampleBytes);
    sizes.TotalBytes += sampleBytes;  // at most 65535 x 16 GiB: no overflow
  }
  return sizes;
}

std::string ItSampleSizeProblem(const TItSampleSizes& sizes, uint64_t maxBytes) {
  if (sizes.TotalBytes <= maxBytes) return {};
  // Rounds up to whole MiB: 256 MiB and one byte reports 257.
  const uint64_t mib = (sizes.TotalBytes + (1u << 20) - 1) >> 20;
  const std::string samples = sizes.Samples == 1 ? "its sample" : "its " + std::to_string(sizes.Samples) + " samples";
  return samples + " would take " + std::to_string(mib) + " MiB once decoded, more than the limit of " +
         std::to_string(maxBytes >> 20) + " MiB for a music module";
}

}  // namespace velmora
