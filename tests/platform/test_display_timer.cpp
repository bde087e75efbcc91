// The display control's surface, locks, frame line and flips, the rule for
// leaving late pictures unshown, and the frame timer's ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "platform/Timer.h"
#include "platform/headless/Headless.h"

namespace velmora {
namespace {

TEST(DisplayTest, SurfaceExistsOnlyBetweenInitializeAndFinalize) {
  THeadlessDisplay dx;
  int initialized = 0, finalized = 0;
  std::vector<uint64_t> flips;
  dx.OnInitializeSurface = [&] { ++initialized; };
  dx.OnFinalizeSurface = [&] { ++finalized; };
  // Each listener receives the running flip count.
  dx.FlipListeners.push_back([&](uint64_t n) { flips.push_back(n); });

  EXPECT_FALSE(dx.CanDraw());
  EXPECT_EQ(dx.Lock(), nullptr);
  // This flip is numbered 1 even without a surface, which is why the flips seen are {1, 2}.
  dx.Flip();  // counts even though nothing can be shown
  dx.Initialize();
  dx.Initialize();
  EXPECT_EQ(initialized, 1) << "the surface is made once";
  EXPECT_TRUE(dx.CanDraw());
  dx.SetSurfaceWidth(100);
  // The surface keeps its 320 by 200 size, and the request for a width of 100 is ignored.
  EXPECT_EQ(dx.SurfaceWidth(), 320) << "the size is fixed once the surface exists";
  EXPECT_EQ(dx.Surface().size(), 320u * 200u);
  dx.Flip();
  dx.Finalize();
  EXPECT_EQ(finalized, 1);
  EXPECT_FALSE(dx.CanDraw());
  EXPECT_EQ(flips, (std::vector<uint64_t>{1, 2}));
}

TEST(DisplayTest, NestedLocksHoldUntilTheOutermostUnlock) {
  THeadlessDisplay dx;
  dx.Initialize();
  TColor32* outer = dx.Lock();
  TColor32* inner = dx.Lock();
  ASSERT_NE(outer, nullptr);
  // A nested lock returns the same pixels as the outer one.
  EXPECT_EQ(inner, outer);
  dx.Unlock();
  EXPECT_TRUE(dx.IsLocked());
  dx.Unlock();
  EXPECT_FALSE(dx.IsLocked());
  dx.Unlock();  // one too many does no harm
  EXPECT_FALSE(dx.IsLocked());
}

TEST(DisplayTest, FrameRectExcludesRightAndBottom) {
  THeadlessDisplay dx;
  dx.Initialize();
  const int32_t w = dx.SurfaceWidth();
  // The low byte is red in a colour reference; it must come out as Color32(255, 0, 0) on the
  // surface.
  dx.Canvas().Brush.Color = 0x000000FF;  // a colour reference: red
  dx.Canvas().FrameRect(TRect{2, 3, 6, 7});
  const std::vector<TColor32>& s = dx.Surface();
  // The surface is row-major, SurfaceWidth pixels per row.
  auto at = [&](int x, int y) { return s[size_t(y * w + x)]; };
  const TColor32 red = Color32(255, 0, 0);
  for (int x = 2; x <= 5; ++x) {
    EXPECT_EQ(at(x, 3), red) << "top, x " << x;
    EXPECT_EQ(at(x, 6), red) << "bottom, x " << x;
  }
  for (int y = 3; y <= 6; ++y) {
    EXPECT_EQ(at(2, y), red) << "left, y " << y;
    EXPECT_EQ(at(5, y), red) << "right, y " << y;
  }
  EXPECT_EQ(at(6, 3), 0u) << "Right is exclusive";
  EXPECT_EQ(at(2, 7), 0u) << "Bottom is exclusive";
  EXPECT_EQ(at(3, 4), 0u) << "only the outline";
  // FrameRect locks and unlocks by itself, leaving nothing held.
  EXPECT_FALSE(dx.IsLocked());

  dx.Canvas().Brush.Style = TBrushStyle::bsClear;
  dx.Canvas().FrameRect(TRect{10, 10, 20, 20});
  EXPECT_EQ(at(10, 10), 0u) << "a clear brush draws nothing";
  dx.Canvas().Brush.Style = TBrushStyle::bsSolid;
  // All four lines of this rectangle fall off the 320 by 200 surface, so nothing is drawn.
  dx.Canvas().FrameRect(TRect{-5, -5, 400, 300});  // clipped to the surface
  EXPECT_EQ(at(0, 0), 0u);
}

TEST(DisplayTest, FrameRectPartlyOffTheSurfaceDrawsWhatLiesOnIt) {
  // Each outline pixel that lies on the surface is drawn, and nothing else.
  const TRect cases[] = {
      {-5, 10, 50, 300},   // left and bottom lines off the surface
      {300, -3, 330, 40},  // right and top lines off
      {0, 0, 320, 199},    // the frame line of every frame
      {7, 5, 8, 6},        // one pixel
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
  };
  for (const TRect& r : cases) {
    THeadlessDisplay dx;
    dx.Initialize();
    // The sizes are taken as int64_t so that comparisons and Right - 1 with INT32_MIN or INT32_MAX
    // cannot overflow.
    const int64_t w = dx.SurfaceWidth(), h = dx.SurfaceHeight();
    // With the default brush, the outline is expected in white.
    dx.Canvas().FrameRect(r);
    std::vector<TColor32> want(size_t(w * h), 0);
    const TColor32 white = Color32(255, 255, 255);
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
        const bool edge = x == r.Left || x == int64_t(r.Right) - 1 || y == r.Top || y == int64_t(r.Bottom) - 1;
        if (inside && edge) want[size_t(y * w + x)] = white;
      }
    // The whole surface is compared, so a stray pixel anywhere fails the case.
    EXPECT_EQ(dx.Surface(), want) << "rectangle " << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom;
  }
}

// Runs of flips that come equally late and whose frames, when shown, take as long.
struct TFlipRun {
  int Count;
  double LateMs;
  double FrameMs;
};

// Which flips a skipper leaves unshown: "P" for a present made, "S" for one skipped.
std::string Presents(const std::vector<TFlipRun>& runs, uint64_t* skipped = nullptr) {
  // A fresh skipper per call, so no history carries over between cases.
  TPresentSkipper skipper;
  std::string shown;
  for (const TFlipRun& run : runs)
    for (int i = 0; i < run.Count; ++i) {
      const bool skip = skipper.Skip(run.LateMs);
      // Only a picture actually shown reports how long its frame took; skipped ones add nothing to
      // the history.
      if (!skip) skipper.Shown(run.FrameMs);
      shown += skip ? 'S' : 'P';
    }
  if (skipped) *skipped = skipper.Skipped();
  return shown;
}

TEST(PresentSkipperTest, LeavesOutLatePicturesOnlyWhereTheMachineCannotKeepUp) {
  constexpr double Frame = TPresentSkipper::FrameMs;
  // Eight presents fill the skipper's history before the run under test.
  const std::string eight(8, 'P');
  struct TCase {
    const char* What;
    std::vector<TFlipRun> Runs;
    std::string Expected;
  } cases[] = {
      {"frames of 40 ms, flips far behind: at most four skipped in a row",
       {{8, 0, 40}, {12, 100, 40}}, eight + "SSSSPSSSSPSS"},
      {"frames of 40 ms, flips early, on time or a frame late: all shown",
       {{8, 0, 40}, {1, -5, 40}, {1, 0, 40}, {1, Frame, 40}}, eight + "PPP"},
      {"frames of 40 ms, a flip just over a frame late: skipped",
       {{8, 0, 40}, {1, Frame + 0.5, 40}}, eight + "S"},
      {"frames that fit in a frame, however late the flips: all shown",
       {{8, 0, Frame}, {4, 50, 10}, {4, 1000, 10}}, eight + "PPPPPPPP"},
      {"three slow frames of the last eight (the system busy elsewhere): all shown",
       {{5, 0, 5}, {3, 0, 150}, {4, 100, 5}}, eight + "PPPP"},
      {"five slow frames of the last eight: skipped",
       {{3, 0, 5}, {5, 0, 40}, {1, 100, 40}}, eight + "S"},
      {"slow frames: none skipped until five are known",
       {{4, 0, 40}, {3, 100, 40}}, "PPPP" "P" "SS"},
      {"frames that became quick again (a smaller window): all shown",
       {{8, 0, 40}, {4, 0, 3}, {3, 100, 3}}, eight + "PPPP" + "PPP"},
  };
  for (const TCase& c : cases) {
    uint64_t skipped = 0;
    EXPECT_EQ(Presents(c.Runs, &skipped), c.Expected) << c.What;
    // The skipper's own count must equal the number of S results.
    EXPECT_EQ(skipped, uint64_t(std::count(c.Expected.begin(), c.Expected.end(), 'S'))) << c.What << ": the count";
  }
}

TEST(TimerTest, TicksNoSoonerThanTheIntervalWithItsLag) {
  TDXTimer timer;
  timer.SetInterval(17);
  std::vector<int32_t> lags;
  timer.OnTimer = [&](TDXTimer&, int32_t lag) { lags.push_back(lag); };
  timer.Idle(5000);
  EXPECT_TRUE(lags.empty()) << "a disabled timer never ticks";

  // Enabling at 1000 starts the interval from that time.
  timer.SetEnabled(true, 1000);
  timer.Idle(1016);
  EXPECT_TRUE(lags.empty()) << "16 ms after enabling is too soon";
  // This is 17 ms after 1000, so it ticks with lag 1.
  timer.Idle(1017);
  timer.SetEnabled(true, 1030);  // already enabled: the last tick stays at 1017
  // This is 16 ms after the tick at 1017, so no tick. At 1034 it ticks with lag 1.
  timer.Idle(1033);
  timer.Idle(1034);
  // This comes 60 ms after the tick at 1034.
  timer.Idle(1034 + 60);  // 60 ms late: lag 60 div 17
  EXPECT_EQ(lags, (std::vector<int32_t>{1, 1, 3}));

  timer.SetEnabled(false, 2000);
  timer.Idle(3000);
  EXPECT_EQ(lags.size(), 3u);

  timer.SetInterval(-4);
  // A negative interval is stored as 0.
  EXPECT_EQ(timer.Interval(), 0);
  timer.SetEnabled(true, 4000);
  timer.Idle(4000);
  // With interval 0, the tick at 4000 has lag 1 and the one at 4005 has lag 5.
  timer.Idle(4005);
  EXPECT_EQ(lags, (std::vector<int32_t>{1, 1, 3, 1, 5})) << "interval 0 counts lag in single milliseconds";
}

TEST(TimerTest, HeadlessClockReachesTheFirstTickWithoutWaiting) {
  THeadlessApplication app;
  TDXTimer timer;
  timer.SetInterval(17);
  int ticks = 0;
  timer.OnTimer = [&](TDXTimer&, int32_t) { ++ticks; };
  timer.SetEnabled(true, app.NowMs());
  int idles = 0;
  // The cap of 1000 passes stops the loop if the clock never advances.
  while (ticks == 0 && idles < 1000) {
    timer.Idle(app.NowMs());
    app.WaitIdle();
    ++idles;
  }
  EXPECT_EQ(ticks, 1);
  // Exactly 17 passes follow from the steps the headless clock takes in WaitIdle for a 17 ms
  // interval.
  EXPECT_EQ(idles, 17);
}

TEST(HeadlessApplicationTest, SignalsAndPostedInputArriveInProcessMessages) {
  THeadlessApplication app;
  std::vector<uint16_t> keys;
  int closes = 0;
  app.OnKeyDown = [&](uint16_t& key) { keys.push_back(key); };
  app.OnCloseRequest = [&] { ++closes; };
  // Posting only queues the key; delivery waits for ProcessMessages.
  app.PostKey(27);
#ifdef _WIN32
  app.PostCloseRequest();  // a console's Ctrl+C comes through the console, not a signal
#else
  ASSERT_EQ(raise(SIGTERM), 0);
#endif
  EXPECT_EQ(closes, 0) << "nothing happens before the messages are processed";
  // One call delivers both the key and the close request.
  app.ProcessMessages();
  EXPECT_EQ(keys, std::vector<uint16_t>{27});
  EXPECT_EQ(closes, 1);
  // Processing again finds nothing queued, so the close is not repeated.
  app.ProcessMessages();
  EXPECT_EQ(closes, 1) << "one close request per signal";
  app.PostCloseRequest();
  app.ProcessMessages();
  EXPECT_EQ(closes, 2);
}

}  // namespace
}  // namespace velmora
