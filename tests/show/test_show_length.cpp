// The show's length before a recording: the first scene's text followed
// without drawing, only as far as --frames needs, and stopped by a close
// request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Os.h"
#include "show/SceneTimes.h"
#include "show/ShowLength.h"
#include "text/HftFixture.h"
#include "text/TextWriter.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A data folder with the first scene's page and font: `lines` lines of 60
// narrow letters, each of which rises for a long while.
struct TPageFolder {
  explicit TPageFolder(int lines) : Path(os::MakeTempFolder("velmora_length_")) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(60, 'i') + "\n";
    std::ofstream(Path + "/otter", std::ios::binary) << text;
    std::ofstream(Path + "/zodizurav.hft", std::ios::binary) << fixture::SimpleFont(16, "i ", {2, 4});
  }
  ~TPageFolder() { fs::remove_all(Path); }
  std::string Data() const { return Path + "/"; }
  std::string Path;
};

TEST(ShowLength, AnUnseenWriterTakesTheSameStepsAndDrawsNothing) {
  TPageFolder page(12);
  TTextWriter seen(319, 160, 0, 2, page.Path + "/otter", page.Path + "/zodizurav.hft", 0, 20);
  TTextWriter unseen(319, 160, 0, 2, page.Path + "/otter", page.Path + "/zodizurav.hft", 0, 20);
  unseen.Unseen = true;
  int64_t steps = 0;
  bool drawn = false;
  for (;; ++steps) {
    const bool running = seen.Step();
    ASSERT_EQ(unseen.Step(), running) << "step " << steps;
    ASSERT_EQ(unseen.State, seen.State) << "step " << steps;
    ASSERT_EQ(unseen.ShowLevel, seen.ShowLevel) << "step " << steps;
    ASSERT_EQ(unseen.LineIndex(), seen.LineIndex()) << "step " << steps;
    for (uint8_t pixel : seen.Bits) drawn = drawn || pixel != 0;
    if (!running) break;
  }
  EXPECT_TRUE(drawn) << "the seen writer draws its letters";
  for (uint8_t pixel : unseen.Bits) ASSERT_EQ(pixel, 0);
  EXPECT_EQ(WriterFrames(page.Data()), steps);
}

TEST(ShowLength, FramesBoundTheEstimateWithoutChangingIt) {
  TPageFolder page(40);
  TOptions options;
  const int64_t full = ExpectedFlips(options, page.Data());
  const int64_t writer = WriterFrames(page.Data());
  ASSERT_GT(writer, 5000) << "a page that takes a while";
  for (uint64_t frames : {uint64_t(0), uint64_t(1), uint64_t(StartFlips), uint64_t(StartFlips + 1), uint64_t(3000),
                          uint64_t(full - 1), uint64_t(full), uint64_t(full + 1), UINT64_MAX}) {
    options.Frames = frames;
    EXPECT_EQ(ExpectedFlips(options, page.Data()), std::min<int64_t>(full, int64_t(std::min<uint64_t>(frames, INT64_MAX))))
        << "--frames " << frames;
  }
  // Only as far as the limit needs: the writer is followed for 3000 - 60 frames.
  EXPECT_EQ(WriterFrames(page.Data(), 3000 - StartFlips), 3000 - StartFlips);
}

TEST(ShowLength, ACloseRequestStopsFollowingTheText) {
  TPageFolder page(40);
  const int64_t writer = WriterFrames(page.Data());
  int asked = 0;
  const int64_t stopped = WriterFrames(page.Data(), INT64_MAX, [&asked] { return ++asked == 2; });
  EXPECT_EQ(asked, 2);
  EXPECT_LT(stopped, writer / 2) << "the count ends at the second question";
}

}  // namespace
}  // namespace velmora
