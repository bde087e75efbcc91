// How many flips a run of the show will take, known before it starts: the
// scenes count their length in frames, and the first scene lasts as long as
// its text writer runs, which is simulated here without drawing anything
// anyone sees.
#pragma once

#include <cstdint>

#include "show/Options.h"

namespace velmora {

// Flips of a whole run with these options (from --scene to the last of the 40
// closing flips), limited by --frames. An Escape (--escape-at) is not counted
// in, since where it lands decides how long the run is.
int64_t ExpectedFlips(const TOptions& options, const std::string& dataPath);

// Frames in which the first scene's writer is still running (its Step returns true).
int64_t WriterFrames(const std::string& dataPath);

}  // namespace velmora
