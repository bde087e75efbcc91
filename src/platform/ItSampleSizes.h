// How much memory an Impulse Tracker module's samples take once decoded, read
// from the module's sample headers alone. A header may declare any length,
// and a compressed sample may claim far more than its bytes in the file hold,
// so a few kilobytes of module can ask the player for gigabytes; this is
// checked before the player sees the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

struct TItSampleSizes {
  bool IsIt = false;          // starts with "IMPM"; nothing else is counted otherwise
  uint32_t Samples = 0;       // sample headers found ("IMPS", within the file)
  uint64_t LargestBytes = 0;  // decoded size of the largest sample, in bytes
  uint64_t TotalBytes = 0;    // decoded size of all samples together, in bytes
};

// Reads the header of an Impulse Tracker module: the sample count (offset
// 0x24) and the table of sample header offsets after the order list and the
// instrument offsets. Each sample with data (flag bit 0) takes its Length (in
// samples) x 2 when 16-bit (bit 1) x 2 when stereo (bit 2) bytes, compressed
// (bit 3) or not. Offsets outside the file and headers without "IMPS" count
// nothing. Never reads outside `size` bytes.
TItSampleSizes ReadItSampleSizes(const uint8_t* bytes, size_t size);

// At most this much decoded sample data is let into the player: a module of
// the show holds a few megabytes of samples.
constexpr uint64_t MaxItSampleBytes = 256ull << 20;

// Empty when the module's samples fit within maxBytes; otherwise why not, for
// a message that has named the file: "its 3999 samples would take 7.8 GiB
// once decoded, more than the limit of 256 MiB for a music module".
std::string ItSampleSizeProblem(const TItSampleSizes& sizes, uint64_t maxBytes = MaxItSampleBytes);

}  // namespace velmora
