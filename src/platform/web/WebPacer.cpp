// The page's pacing: deadlines per flip that follow the music, one present
// per animation frame, and late flips left unshown.
#include "platform/web/WebPacer.h"

#include <algorithm>

namespace velmora {

namespace {

// The music counts as stopped when its position has not moved for this long
// (a suspended audio context, a lost device): the page's clock paces alone.
constexpr double MusicStallMs = 100;
// Gaps between animation frames longer than this are waits in a hidden tab,
// not refreshes.
constexpr double LongestRefreshMs = 50;

}  // namespace

void TWebPacer::BeginFlip(double nowMs, double musicMs) {
  if (!Anchored) {
    Anchor = nowMs;
    FlipsSinceAnchor = 0;
    Anchored = true;
  } else {
    ++FlipsSinceAnchor;
  }
  Due = Anchor + double(FlipsSinceAnchor) * FrameMs;
  if (nowMs > Due + MaxLagMs) {
    // A long stall (a hidden tab, a debugger): go on from now, unless the
    // music says otherwise below.
    Anchor = Due = nowMs;
    FlipsSinceAnchor = 0;
  }
  FollowMusic(nowMs, musicMs);
}

void TWebPacer::FollowMusic(double nowMs, double musicMs) {
  if (musicMs < 0) {
    Following = false;
    return;
  }
  // Stalled by the clock, not by flips: flips that catch up come microseconds
  // apart, and the music has not moved between them.
  if (musicMs != LastMusic) {
    LastMusic = musicMs;
    LastMusicChange = nowMs;
  }
  if (nowMs - LastMusicChange > MusicStallMs) {
    Following = false;
    return;
  }
  if (!Following) {
    Following = true;
    MusicStart = musicMs;
    MusicFlips = 0;
    return;
  }
  ++MusicFlips;
  // Positive when the music is ahead of the picture.
  const double aheadMs = (musicMs - MusicStart) - double(MusicFlips) * FrameMs;
  if (aheadMs > MaxLagMs) {
    // Far behind after a stall while the music played on: this flip was due
    // where the music is, and the flips after it catch up unshown.
    Due = nowMs - aheadMs;
    Anchor = Due - double(FlipsSinceAnchor) * FrameMs;
    return;
  }
  // A twentieth of the difference a flip, at most 1 ms: the audio clock's
  // steps are smoothed and the picture stays within milliseconds of the music.
  const double stepMs = std::clamp(aheadMs / 20.0, -1.0, 1.0);
  Anchor -= stepMs;
  Due -= stepMs;
}

TWebPacer::TStep TWebPacer::Decide(double nowMs) {
  const double late = nowMs - Due;
  // Half a refresh early still shows at this animation frame rather than
  // one refresh late at the next.
  const double tolerance = FRefreshMs > 0 ? std::clamp(FRefreshMs / 2, 1.0, FrameMs / 2) : FrameMs / 2;
  if (!PresentedThisFrame && late >= -tolerance) {
    PresentedThisFrame = true;
    ++FPresented;
    return TStep::Present;
  }
  if (late > FrameMs) {
    ++FSkipped;
    if (BurstStart < 0) BurstStart = nowMs;
    if (nowMs - BurstStart > MaxBurstMs) {
      BurstStart = -1;
      return TStep::Yield;
    }
    return TStep::Skip;
  }
  return TStep::Wait;
}

void TWebPacer::AnimationFrame(double nowMs) {
  PresentedThisFrame = false;
  BurstStart = nowMs;
  if (LastFrameMs >= 0) {
    const double gap = nowMs - LastFrameMs;
    if (gap > 0 && gap <= LongestRefreshMs) {
      // The least gap of a run of 32: a late frame does not count, and a
      // display that changes its rate is followed within half a second.
      RunLeast = GapsSeen == 0 ? gap : std::min(RunLeast, gap);
      if (++GapsSeen == 32) {
        FRefreshMs = RunLeast;
        GapsSeen = 0;
      } else if (FRefreshMs == 0 && GapsSeen >= 4) {
        FRefreshMs = RunLeast;
      }
    }
  }
  LastFrameMs = nowMs;
}

}  // namespace velmora
