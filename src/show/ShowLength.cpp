// The show's length in flips.
#include "show/ShowLength.h"

#include <algorithm>
#include <exception>

#include "show/SceneTimes.h"
#include "text/TextWriter.h"

namespace velmora {

int64_t WriterFrames(const std::string& dataPath) {
  try {
    TTextWriter writer(319, 160, 0, 2, dataPath + "otter", dataPath + "zodizurav.hft", 0, 20);
    int64_t frames = 0;
    // A writer always ends; the bound only guards against a text that never would.
    while (frames < 10'000'000 && writer.Step()) ++frames;
    return frames;
  } catch (const std::exception&) {
    return 0;
  }
}

int64_t ExpectedFlips(const TOptions& options, const std::string& dataPath) {
  // Each scene: seconds x 60 frames, then the fade-out. Scene 1 lasts while
  // its writer runs: on the writer's last frame the count is set to the hold
  // and decremented by the same frame, so it reaches 0 WriterHoldFrames - 1
  // frames later.
  int64_t flips = 0;
  for (int32_t scene = std::max(options.Scene, 1); scene <= 5; ++scene) {
    if (scene == 1)
      flips += StartFlips + WriterFrames(dataPath) + WriterHoldFrames - 1 + FadeFrames;
    else
      flips += int64_t(SceneSeconds[size_t(scene)]) * FramesPerSecond + FadeFrames;
  }
  flips += ClosingFlips;
  if (options.Frames) flips = std::min<int64_t>(flips, int64_t(*options.Frames));
  return flips;
}

}  // namespace velmora
