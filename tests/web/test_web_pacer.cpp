// The page's pacing against a simulated page: the show keeps its music queued
// ahead of the speakers through stalls of the page's main thread, slow scenes
// and set-ups, at any refresh rate, and gives the page its thread back often.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/web/WebPacer.h"

namespace velmora {
namespace {

constexpr double FrameMs = TWebPacer::FrameMs;
// The worklet starts to play with this much queued (web/page.js).
constexpr double StartMs = 750;

struct TPage {
  double RefreshHz = 60;
  double WorkMs = 3;         // the show's work per flip
  double StallMs = 0;        // the page's main thread blocked this long ...
  double StallEveryMs = 2000;  // ... this often
  double SetUpAtMs = -1;     // one flip at this time takes SetUpMs (a scene's set-up)
  double SetUpMs = 0;
  double TimerMs = 0;        // > 0: a hidden tab, whose waits end by a timer
};

struct TRun {
  double Now = 0;
  uint64_t Flips = 0;
  int32_t Breaks = 0;          // the worklet ran dry after it had started
  double MaxAheadMs = 0;
  double MinAheadMs = 1e9;     // after the start
  double LongestTurnMs = 0;    // the show's work between two returns to the page, after 2 s
};

// Plays `seconds` of show: the music is heard in real time from the moment
// its queue first held StartMs, and runs dry when the show falls behind.
TRun Play(const TPage& page, double seconds) {
  TWebPacer pacer;
  TRun run;
  const double period = 1000.0 / page.RefreshHz;
  double made = 0;        // music made, in milliseconds
  double startedAt = -1;  // when the speakers began
  double heardBefore = 0; // heard before the last break
  double nextStall = page.StallEveryMs;
  double turnStart = 0;
  auto heard = [&] {
    if (startedAt < 0) return 0.0;
    return std::min(made, heardBefore + (run.Now - startedAt));
  };
  // The music as the worklet plays it up to now: starts, and breaks.
  auto listen = [&] {
    if (startedAt < 0) {
      if (made >= StartMs) startedAt = run.Now;
      return;
    }
    const double ahead = made - heard();
    if (ahead <= 0) {
      ++run.Breaks;
      heardBefore = made;
      startedAt = -1;
      return;
    }
    run.MinAheadMs = std::min(run.MinAheadMs, ahead);
  };
  while (run.Now < seconds * 1000) {
    listen();
    if (pacer.Decide(run.Now, made - heard(), false) == TWebPacer::TStep::Wait) {
      if (turnStart >= 2000) run.LongestTurnMs = std::max(run.LongestTurnMs, run.Now - turnStart);
      // The page's turn: its own stall, if one is due, then the next frame.
      if (page.StallMs > 0 && run.Now >= nextStall) {
        run.Now += page.StallMs;
        nextStall += page.StallEveryMs;
        listen();
      }
      double next = page.TimerMs > 0 ? run.Now + page.TimerMs : (std::floor(run.Now / period) + 1) * period;
      if (next <= run.Now + 1e-6) next += period;
      run.Now = next;
      turnStart = run.Now;
      pacer.Resumed(run.Now);
      continue;
    }
    const bool setUp = page.SetUpAtMs >= 0 && run.Now >= page.SetUpAtMs && run.Now < page.SetUpAtMs + page.SetUpMs + 100;
    run.Now += setUp && run.Now - page.SetUpAtMs < page.WorkMs ? page.SetUpMs : page.WorkMs;
    // The flip's music joins the queue as the flip ends.
    listen();
    made += FrameMs;
    ++run.Flips;
    run.MaxAheadMs = std::max(run.MaxAheadMs, made - heard());
  }
  return run;
}

TEST(WebPacer, TheMusicNeverBreaksThroughStallsOfThePage) {
  struct TCase {
    const char* What;
    TPage Page;
  } cases[] = {
      {"a quiet page", {}},
      {"100 ms stalls every 2 s", {.StallMs = 100}},
      {"250 ms stalls every 2 s", {.StallMs = 250}},
      {"500 ms stalls every 2 s", {.StallMs = 500}},
      {"250 ms stalls, 144 Hz", {.RefreshHz = 144, .StallMs = 250}},
      {"250 ms stalls, a slow scene", {.WorkMs = 9, .StallMs = 250}},
      {"a 400 ms set-up", {.SetUpAtMs = 5000, .SetUpMs = 400}},
      {"a hidden tab's timer", {.TimerMs = FrameMs}},
  };
  for (const TCase& c : cases) {
    const TRun run = Play(c.Page, 20);
    EXPECT_EQ(run.Breaks, 0) << c.What;
    EXPECT_GT(run.MinAheadMs, 100) << c.What << ": never near running dry";
    // 60 flips a second, less at most a second to fill the queue at the start.
    EXPECT_GE(double(run.Flips), 1200 - 60) << c.What << ": 60 flips a second";
    EXPECT_LE(run.MaxAheadMs, TWebPacer::AheadMs + FrameMs) << c.What << ": the queue stays bounded";
  }
}

TEST(WebPacer, ThePageGetsItsThreadBackOften) {
  // With music enough queued, the show works in short slices, so that the
  // page draws at every animation frame; refilling after a stall, in bursts.
  TPage quiet;
  EXPECT_LE(Play(quiet, 10).LongestTurnMs, TWebPacer::SliceMs + quiet.WorkMs);
  TPage stalled;
  stalled.StallMs = 500;
  EXPECT_LE(Play(stalled, 10).LongestTurnMs, TWebPacer::MaxBurstMs + stalled.WorkMs);
}

TEST(WebPacer, Decisions) {
  struct TCase {
    double WorkMs, AheadMs;
    bool Full;
    TWebPacer::TStep Want;
  } cases[] = {
      {0, 0, false, TWebPacer::TStep::Go},
      {0, 0, true, TWebPacer::TStep::Wait},  // the page holds all the pictures it can
      {0, TWebPacer::AheadMs, false, TWebPacer::TStep::Wait},
      {TWebPacer::SliceMs, TWebPacer::LowMs, false, TWebPacer::TStep::Wait},
      {TWebPacer::SliceMs, TWebPacer::LowMs - 1, false, TWebPacer::TStep::Go},
      {TWebPacer::MaxBurstMs, 0, false, TWebPacer::TStep::Wait},
  };
  for (const auto& c : cases) {
    TWebPacer pacer;
    pacer.Resumed(1000);
    EXPECT_EQ(pacer.Decide(1000 + c.WorkMs, c.AheadMs, c.Full), c.Want)
        << "after " << c.WorkMs << " ms of work, " << c.AheadMs << " ms ahead" << (c.Full ? ", pictures full" : "");
  }
}

}  // namespace
}  // namespace velmora
