// The show's length in flips.
#include "show/ShowLength.h"

#include <algorithm>
#include <exception>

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
  // Each scene: seconds x 60 frames, then the 256-frame fade-out.
  int64_t flips = 0;
  if (options.Scene <= 1) flips += 60 + WriterFrames(dataPath) + 240 - 1 + 256;
  if (options.Scene <= 2) flips += 30 * 60 + 256;
  if (options.Scene <= 3) flips += 17 * 60 + 256;
  if (options.Scene <= 4) flips += 25 * 60 + 256;
  flips += 45 * 60 + 256 + 40;
  if (options.Frames) flips = std::min<int64_t>(flips, int64_t(*options.Frames));
  return flips;
}

}  // namespace velmora
