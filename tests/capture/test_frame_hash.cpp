// The frame hash of the golden check: any one changed pixel changes it.
#include <gtest/gtest.h>

#include <vector>

#include "capture/FrameOutputs.h"

namespace velmora {
namespace {

TEST(FrameHash, OnePixelChangesTheHash) {
  // An odd count too, so that the last pixel goes through the single-pixel step.
  for (size_t count : {size_t(64000), size_t(63999), size_t(1)}) {
    std::vector<TColor32> frame(count);
    for (size_t i = 0; i < count; ++i) frame[i] = TColor32(0xFF000000u | (i * 2654435761u));
    const uint64_t reference = FrameHash(frame.data(), count);
    EXPECT_EQ(FrameHash(frame.data(), count), reference) << "the hash is a function of the pixels";
    for (size_t at : {size_t(0), count / 2, count - 1}) {
      for (TColor32 flip : {0x00000001u, 0x80000000u, 0x00FF0000u}) {
        std::vector<TColor32> changed = frame;
        changed[at] ^= flip;
        EXPECT_NE(FrameHash(changed.data(), count), reference)
            << "count " << count << ", pixel " << at << ", bits " << std::hex << flip;
      }
    }
  }
  // Two pixels trading places is a different frame.
  std::vector<TColor32> frame{1, 2, 3, 4}, swapped{2, 1, 3, 4};
  EXPECT_NE(FrameHash(frame.data(), 4), FrameHash(swapped.data(), 4));
  // Frames of different sizes with the same leading pixels differ.
  EXPECT_NE(FrameHash(frame.data(), 3), FrameHash(frame.data(), 4));
}

}  // namespace
}  // namespace velmora
