// The show's timeline in numbers, read by the scene timeline and by the
// count of a run's flips (the recorder's progress), so that the two agree.
#pragma once

#include <array>
#include <cstdint>

namespace velmora {

// Frames per second of the timeline.
constexpr int32_t FramesPerSecond = 60;
// Seconds each scene counts down before its fade-out, by scene number 1..5.
// Scene 1's count is held at WriterHoldFrames while its text writer runs.
constexpr std::array<int32_t, 6> SceneSeconds = {0, 3, 30, 17, 25, 45};
// Scene 1 shows this many flips of its first frame before the music starts.
constexpr int32_t StartFlips = 60;
// Frames left when scene 1's writer steps: the page stays up this long after it ends.
constexpr int32_t WriterHoldFrames = 240;
// A fade-out takes 255 steps to cover the picture and reports on the 256th.
constexpr int32_t FadeFrames = 256;
// After the last scene its last frame stays up this many flips, also after Escape.
constexpr int32_t ClosingFlips = 40;

}  // namespace velmora
