// The show's length in flips.
#include "show/ShowLength.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "show/SceneTimes.h"
#include "text/TextWriter.h"

namespace velmora {

int64_t WriterFrames(const std::string& dataPath, int64_t enough, const std::function<bool()>& stop) {
  if (enough <= 0) return 0;
  try {
    TTextWriter writer(319, 160, 0, 2, dataPath + "otter", dataPath + "zodizurav.hft", 0, 20);
    writer.Unseen = true;
    // A writer always ends; the bound only guards against a text that never would.
    const int64_t limit = std::min<int64_t>(enough, 10'000'000);
    int64_t frames = 0;
    while (frames < limit && writer.Step()) {
      ++frames;
      if (frames % 1024 == 0 && stop && stop()) break;
    }
    return frames;
  } catch (const std::exception&) {
    return 0;
  }
}

int64_t ExpectedFlips(const TOptions& options, const std::string& dataPath, const std::function<bool()>& stop) {
  // Each scene: seconds x 60 frames, then the fade-out. Scene 1 lasts while
  // its writer runs: on the writer's last frame the count is set to the hold
  // and decremented by the same frame, so it reaches 0 WriterHoldFrames - 1
  // frames later.
  // With --frames, a writer that runs past the limit makes the run as long
  // as the limit, however much further it would go.
  const int64_t limit =
      options.Frames ? int64_t(std::min<uint64_t>(*options.Frames, std::numeric_limits<int64_t>::max()))
                     : std::numeric_limits<int64_t>::max();
  int64_t flips = 0;
  for (int32_t scene = std::max(options.Scene, 1); scene <= 5; ++scene) {
    if (scene == 1)
      flips += StartFlips + WriterFrames(dataPath, std::max<int64_t>(limit - StartFlips, 0), stop) +
               WriterHoldFrames - 1 + FadeFrames;
    else
      flips += int64_t(SceneSeconds[size_t(scene)]) * FramesPerSecond + FadeFrames;
  }
  flips += ClosingFlips;
  return std::min(flips, limit);
}

}  // namespace velmora
