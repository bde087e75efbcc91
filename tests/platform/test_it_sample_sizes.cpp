// Decoded sample sizes read from an Impulse Tracker module's headers, and the
// limit that keeps a greedy module away from the player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ItModule.h"
#include "platform/ItSampleSizes.h"

namespace velmora {
namespace {

TItSampleSizes Sizes(const std::vector<uint8_t>& m) { return ReadItSampleSizes(m.data(), m.size()); }

TEST(ItSampleSizes, CountEachSampleByItsLengthWidthAndChannels) {
  struct Case {
    uint32_t count, length;
    uint8_t flags;
    uint32_t samples;
    uint64_t total;
  } cases[] = {
      {3, 1000, 0x01, 3, 3000},             // 8-bit mono
      {3, 1000, 0x03, 3, 6000},             // 16-bit
      {3, 1000, 0x07, 3, 12000},            // 16-bit stereo
      {3, 1000, 0x0F, 3, 12000},            // compressed: counted as decoded
      {3, 1000, 0x0E, 0, 0},                // no data flag: the player reads nothing
      {4000, 0xFFFFFFFF, 0x0F, 4000, 4000 * 0xFFFFFFFFull * 4},  // the largest claim adds up without overflow
  };
  for (const Case& c : cases) {
    const TItSampleSizes s = Sizes(testing::MakeGreedyItModule(c.count, c.length, c.flags));
    EXPECT_TRUE(s.IsIt);
    EXPECT_EQ(s.Samples, c.samples) << "flags " << int(c.flags);
    EXPECT_EQ(s.TotalBytes, c.total) << "flags " << int(c.flags);
  }
  const TItSampleSizes tiny = Sizes(testing::MakeItModule());
  EXPECT_EQ(tiny.Samples, 1u);
  EXPECT_EQ(tiny.TotalBytes, 128u) << "64 samples of 16 bits";
}

TEST(ItSampleSizes, NeverReadsPastTheFile) {
  // Each cut lands in another part: the header, the offset table, the sample
  // header. Whatever is cut off counts nothing; nothing outside is read
  // (the sanitizer build would see it: the copy is exactly as long).
  const std::vector<uint8_t> full = testing::MakeGreedyItModule(8, 1000, 0x01);
  const size_t table = 193, header = table + 8 * 4;
  for (size_t size : {size_t(0), size_t(4), size_t(191), table + 2, table + 12, header + 40, header + 79, header + 80}) {
    const std::vector<uint8_t> cut(full.begin(), full.begin() + ptrdiff_t(size));
    const TItSampleSizes s = ReadItSampleSizes(cut.data(), cut.size());
    EXPECT_EQ(s.TotalBytes, size >= header + 80 ? 8000u : 0u) << size << " bytes";
  }
  std::vector<uint8_t> wild = full;
  wild[table] = 0xFF, wild[table + 3] = 0xFF;  // first entry points far outside
  wild[header + 1] = 'X';                      // and the shared header loses its "IMPS"
  EXPECT_EQ(Sizes(wild).TotalBytes, 0u);
  std::vector<uint8_t> other = full;
  other[0] = 'X';
  EXPECT_FALSE(Sizes(other).IsIt);
}

TEST(ItSampleSizes, TheLimitNamesWhatWasAskedFor) {
  EXPECT_EQ(ItSampleSizeProblem(Sizes(testing::MakeGreedyItModule(16, 8u << 20, 0x03))), "")
      << "256 MiB exactly is allowed";
  EXPECT_EQ(ItSampleSizeProblem(Sizes(testing::MakeGreedyItModule(3999, 0x01000000, 0x0B))),
            "its 3999 samples would take 127968 MiB once decoded, more than the limit of 256 MiB for a music "
            "module");
  EXPECT_EQ(ItSampleSizeProblem(Sizes(testing::MakeGreedyItModule(1, 0x20000000, 0x01))),
            "its sample would take 512 MiB once decoded, more than the limit of 256 MiB for a music module");
}

}  // namespace
}  // namespace velmora
