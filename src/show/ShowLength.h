// How many flips a run of the show will take, known before it starts: the
// scenes count their length in frames, and the first scene lasts as long as
// its text writer runs, which is simulated here without drawing anything.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "show/Options.h"

namespace velmora {

// Flips of a whole run with these options (from --scene to the last of the 40
// closing flips), limited by --frames. An Escape (--escape-at) is not counted
// in, since where it lands decides how long the run is. With --frames the
// first scene's text is followed only as far as that limit needs. `stop` is
// asked now and then while the text is followed; once it says true, the
// estimate is what has been counted so far (for a close request, which ends
// the run anyway).
int64_t ExpectedFlips(const TOptions& options, const std::string& dataPath, const std::function<bool()>& stop = {});

// Frames in which the first scene's writer is still running (its Step returns
// true), counted up to `enough` at most, and only until `stop` says true.
int64_t WriterFrames(const std::string& dataPath, int64_t enough = std::numeric_limits<int64_t>::max(),
                     const std::function<bool()>& stop = {});

}  // namespace velmora
