// The page's pacing against simulated displays: the show keeps 60 flips a
// second with its music at any refresh rate, in a hidden tab and with a
// music clock that runs off; only presents are skipped or repeated.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/web/WebPacer.h"

namespace velmora {
namespace {

constexpr double FrameMs = TWebPacer::FrameMs;

struct TPage {
  double RefreshHz = 60;
  double WorkMs = 3;           // the show's work per flip
  int32_t SpikeEvery = 0;      // every so many flips, one takes SpikeMs
  double SpikeMs = 0;
  double MusicRate = 1.0;      // music milliseconds per page millisecond
  bool HasMusic = true;
  // Hidden from HiddenFrom to HiddenUntil: no animation frames; a wait ends
  // by the page's timer after TimerMs.
  double HiddenFrom = -1, HiddenUntil = -1;
  double TimerMs = 1000;
};

struct TRun {
  double Now = 0;
  uint64_t Flips = 0, Presents = 0, AnimationFrames = 0, Yields = 0;
  double LongestBurstMs = 0;       // show work between two returns to the page
  double WorstLagMs = 0;           // |flip time - music time| after settling
  int32_t PresentsInOneFrame = 0;  // more than one present between animation frames
};

bool Hidden(const TPage& page, double t) { return t >= page.HiddenFrom && t < page.HiddenUntil; }

// Plays `seconds` of show on the simulated page.
TRun Play(const TPage& page, double seconds, double settleFromMs = 1000) {
  TWebPacer pacer;
  TRun run;
  const double period = 1000.0 / page.RefreshHz;
  double burstStart = 0;
  int presentsThisFrame = 0;
  auto music = [&] { return page.HasMusic ? run.Now * page.MusicRate : -1.0; };
  auto backToPage = [&] {
    run.LongestBurstMs = std::max(run.LongestBurstMs, run.Now - burstStart);
  };
  while (run.Now < seconds * 1000) {
    pacer.BeginFlip(run.Now, music());
    for (bool done = false; !done;) {
      switch (pacer.Decide(run.Now)) {
        case TWebPacer::TStep::Present:
          ++run.Presents;
          if (++presentsThisFrame > 1) ++run.PresentsInOneFrame;
          done = true;
          break;
        case TWebPacer::TStep::Skip:
          done = true;
          break;
        case TWebPacer::TStep::Yield:
          backToPage();
          ++run.Yields;
          run.Now += 0.1;
          burstStart = run.Now;
          done = true;
          break;
        case TWebPacer::TStep::Wait: {
          backToPage();
          double next = (std::floor(run.Now / period) + 1) * period;
          if (next <= run.Now + 1e-6) next += period;  // rounding at a frame's own time
          if (Hidden(page, next)) next = std::min(run.Now + page.TimerMs, page.HiddenUntil);
          run.Now = next;
          burstStart = run.Now;
          presentsThisFrame = 0;
          ++run.AnimationFrames;
          pacer.AnimationFrame(run.Now);
          break;
        }
      }
    }
    ++run.Flips;
    // Flip n (from 0) shows the show's moment n / 60 s; the music is heard at Now.
    // (Not while hidden, nor in the half second that catches up afterwards.)
    const bool settled = run.Now >= settleFromMs && !(run.Now >= page.HiddenFrom && run.Now < page.HiddenUntil + 500);
    if (settled && page.HasMusic) {
      const double lag = std::fabs(double(run.Flips - 1) * FrameMs - music());
      run.WorstLagMs = std::max(run.WorstLagMs, lag);
    }
    run.Now += page.SpikeEvery > 0 && run.Flips % uint64_t(page.SpikeEvery) == 0 ? page.SpikeMs : page.WorkMs;
  }
  return run;
}

TEST(WebPacer, SixtyFlipsASecondInStepWithTheMusicAtAnyRefreshRate) {
  struct TCase {
    double Hz;
    double MinPresentsPerSecond, MaxPresentsPerSecond;
  } cases[] = {
      {60, 59, 60.5}, {120, 59, 60.5}, {144, 59, 60.5}, {75, 59, 60.5},
      {50, 49, 50.5},  // a slow display: every sixth flip goes unshown
      {30, 29, 30.5},
  };
  for (const TCase& c : cases) {
    TPage page;
    page.RefreshHz = c.Hz;
    const TRun run = Play(page, 20);
    const std::string at = std::to_string(int(c.Hz)) + " Hz";
    EXPECT_NEAR(double(run.Flips), 1200, 3) << at << ": the timeline runs at 60 flips a second";
    EXPECT_LT(run.WorstLagMs, 2 * FrameMs + page.WorkMs) << at << ": the picture stays with the music";
    EXPECT_GE(run.Presents / 20.0, c.MinPresentsPerSecond) << at;
    EXPECT_LE(run.Presents / 20.0, c.MaxPresentsPerSecond) << at;
    EXPECT_EQ(run.PresentsInOneFrame, 0) << at << ": one picture per animation frame";
  }
}

TEST(WebPacer, AHiddenTabCatchesUpWithTheMusicInShortBursts) {
  // A hidden tab's timers come once a second at most, or more often in a tab
  // that plays sound.
  for (double timerMs : {1000.0, 100.0, FrameMs}) {
    TPage page;
    page.HiddenFrom = 3000;
    page.HiddenUntil = 63000;
    page.TimerMs = timerMs;
    page.WorkMs = 2;
    const TRun run = Play(page, 70);
    const std::string at = "timer " + std::to_string(int(timerMs)) + " ms";
    EXPECT_NEAR(double(run.Flips), 4200, 4) << at << ": no flip lost or added while hidden";
    EXPECT_LT(run.WorstLagMs, 2 * FrameMs + page.WorkMs) << at;
    // Catching up, the page gets its thread back every few milliseconds (the
    // music is mixed there).
    EXPECT_LE(run.LongestBurstMs, TWebPacer::MaxBurstMs + 2 * page.WorkMs) << at;
    if (timerMs > 2 * FrameMs) {
      EXPECT_GT(run.Yields, 0u) << at;
    }
  }
}

TEST(WebPacer, FollowsAMusicClockThatRunsOff) {
  for (double rate : {0.995, 1.005}) {
    TPage page;
    page.MusicRate = rate;
    const TRun run = Play(page, 60, 5000);
    EXPECT_NEAR(double(run.Flips), 3600 * rate, 4) << "music rate " << rate;
    EXPECT_LT(run.WorstLagMs, 2 * FrameMs + page.WorkMs) << "music rate " << rate;
  }
}

TEST(WebPacer, WithoutMusicThePageClockPaces) {
  TPage page;
  page.HasMusic = false;
  page.RefreshHz = 144;
  const TRun run = Play(page, 10);
  EXPECT_NEAR(double(run.Flips), 600, 2);
  EXPECT_NEAR(double(run.Presents), 600, 3);
}

TEST(WebPacer, SlowFlipsSkipPresentsNotTime) {
  // Every fifth flip takes 40 ms (a scene set-up, a collection): the pictures
  // after it are left unshown until the timeline is back with the music.
  TPage page;
  page.SpikeEvery = 5;
  page.SpikeMs = 40;
  const TRun run = Play(page, 20);
  EXPECT_NEAR(double(run.Flips), 1200, 3);
  EXPECT_LT(run.WorstLagMs, 3 * FrameMs + page.SpikeMs);
  EXPECT_LT(run.Presents, run.Flips - 100);
  EXPECT_EQ(run.PresentsInOneFrame, 0);
}

}  // namespace
}  // namespace velmora
