// The page's pacing: when the show makes its next flip. Plain arithmetic on
// times handed in, so that it runs (and is tested) anywhere.
//
// The show runs ahead of what is heard. Each flip adds 1/60 s of music to the
// audio worklet's queue and a picture to the page's, and the page shows each
// picture when the speakers reach its music. So the show's only question is
// whether to make another flip now or to give the page its main thread until
// the next animation frame: it keeps about a second of music queued, refills in
// short slices of work so that the page keeps drawing, and runs flips back to
// back only when the queue runs low (after a long stall of the page).
#pragma once

#include <cstdint>

namespace velmora {

class TWebPacer final {
 public:
  static constexpr double FrameMs = 1000.0 / 60;
  // Music made ahead of the speakers, at most. A stall of the main thread as
  // long as the queue passes without a break in the sound.
  static constexpr double AheadMs = 1000;
  // Under this much music queued, flips run back to back (up to MaxBurstMs).
  static constexpr double LowMs = 500;
  // The show's work per turn while the queue is healthy: the page keeps time
  // for its animation frames.
  static constexpr double SliceMs = 8;
  // The show's work per turn at most, also when refilling.
  static constexpr double MaxBurstMs = 50;

  enum class TStep {
    Go,    // make the next flip now
    Wait,  // wait for the next animation frame, then ask again
  };

  // The page gave the main thread back to the show at `nowMs`.
  void Resumed(double nowMs) { ResumedAt = nowMs; }
  // Whether to make the next flip at `nowMs`, with `aheadMs` of music made but
  // not yet heard, and `picturesFull` when the page holds as many unshown
  // pictures as it can.
  TStep Decide(double nowMs, double aheadMs, bool picturesFull) const;

 private:
  double ResumedAt = 0;
};

}  // namespace velmora
