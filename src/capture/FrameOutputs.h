// What a run writes about its pictures: a hash of every shown frame (the
// golden check's --frame-hash) and PNG dumps of chosen flips (--dump-frame).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Types.h"
#include "show/Demo.h"

namespace velmora {

// A 64-bit hash of `count` pixels. Each step is a bijection of the running
// value, so a frame that differs from another in one pixel always hashes
// differently; many differences collide with odds of about 2^-64.
uint64_t FrameHash(const TColor32* pixels, size_t count);

// Runs the program (RunProgram) with the frame hashes and dumps that the
// options ask for attached to the display. A file that cannot be written, or
// a frame dump whose flip the show never reached, is reported through the
// application's message box and makes the exit code 1. A run that fails
// before its first flip leaves no hash file.
int RunWithFrameOutputs(TPlatform& platform, const TOptions& options);

}  // namespace velmora
