// The page's pacing: which animation frame shows which flip. Plain arithmetic
// on times handed in, so that it runs (and is tested) anywhere.
//
// The show counts its time in flips, 60 a second, in step with its music. The
// browser calls the page at the display's rate (60, 120, 144 Hz, or not at all
// in a hidden tab), so flips and animation frames are not one to one: flip n
// is due at Anchor + n / 60 s on the page's clock, and the deadlines follow
// the music's play position. A flip that is due shows at the next animation
// frame (one picture per animation frame; a fast display shows a picture
// twice); a flip more than a frame late leaves its picture unshown and the
// show runs on at once, so that the timeline catches up. Flips are never
// dropped or added: only presents are.
#pragma once

#include <cstdint>

namespace velmora {

class TWebPacer final {
 public:
  static constexpr double FrameMs = 1000.0 / 60;
  // Further behind than this, the deadlines are re-anchored: where the music
  // played on, to the music; otherwise (no sound) to now.
  static constexpr double MaxLagMs = 100;
  // Flips run back to back without a wait (catching up) for at most this many
  // milliseconds before the page gets the main thread back once (the sound
  // is mixed there too).
  static constexpr double MaxBurstMs = 8;

  enum class TStep {
    Present,  // show the flip now
    Skip,     // leave it unshown and go on at once
    Wait,     // wait for the next animation frame, then ask again
    Yield,    // give the page the main thread for a moment, then go on (unshown)
  };

  // A new flip: sets its deadline. `nowMs` is the page's clock; `musicMs` the
  // music played so far in milliseconds, or negative when there is no music.
  void BeginFlip(double nowMs, double musicMs);
  // What to do with the current flip at `nowMs`. Present, Skip and Yield end
  // the flip; Wait is followed by AnimationFrame and another Decide.
  TStep Decide(double nowMs);
  // An animation frame came (or the wait for one ended) at `nowMs`.
  void AnimationFrame(double nowMs);

  // Milliseconds the current flip is past its deadline (negative: early).
  double LateMs(double nowMs) const { return nowMs - Due; }
  uint64_t Skipped() const { return FSkipped; }
  uint64_t Presented() const { return FPresented; }
  // The display's refresh interval as measured (0 until known).
  double RefreshMs() const { return FRefreshMs; }

 private:
  void FollowMusic(double nowMs, double musicMs);

  bool Anchored = false;
  double Anchor = 0;
  int64_t FlipsSinceAnchor = 0;
  double Due = 0;

  // Presents since the last animation frame (at most one is made).
  bool PresentedThisFrame = false;
  // Start of the current run of flips without a wait.
  double BurstStart = -1;

  // The refresh interval: the least of the recent gaps between animation frames.
  double LastFrameMs = -1;
  double FRefreshMs = 0;
  double RunLeast = 0;
  int32_t GapsSeen = 0;

  // Following the music (see the SDL backend's window pacing, which this mirrors).
  bool Following = false;
  double MusicStart = 0;
  int64_t MusicFlips = 0;
  double LastMusic = -1;
  double LastMusicChange = 0;

  uint64_t FSkipped = 0, FPresented = 0;
};

}  // namespace velmora
