// The direction measure and the two plasma effects: table builds against a
// straightforward build, the animation state, and the pixels each render writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Trig.h"
#include "paletted/FxPlasma2.h"
#include "paletted/FxPlasma3.h"
#include "paletted/PalettedFx.h"
#include "paletted/PalettedImage.h"
#include "base/Types.h"

namespace velmora {
namespace {

// Clearing to a known fill lets the render tests see which pixels a render left untouched.
TPalettedImage Frame(int32_t w, int32_t h, uint8_t fill) {
  TPalettedImage image(w, h, NoTransparency);
  image.Clear(fill);
  return image;
}

// ---------------------------------------------------------------- Angle

struct AngleCase {
  // A point (x, y), the centre (cx, cy) it is measured from, and the direction in whole degrees
  // the test expects.
  int32_t x, y, cx, cy, expected;
  const char* what;
};

// Every check in this table is on the rounding, not the geometry: the centre itself is expected at
// 225, the same as the upper-left diagonal, and the two extreme cases use offsets whose
// differences do not fit in 32 bits.
TEST(PalettedFxAngle, DirectionsAroundTheCentre) {
  const AngleCase cases[] = {
      {5, 5, 5, 5, 225, "the centre itself"},
      {5, 9, 5, 5, 0, "straight below"},
      {5, 1, 5, 5, 180, "straight above"},
      {9, 5, 5, 5, 90, "to the right"},
      {1, 5, 5, 5, 270, "to the left"},
      {0, 0, 10, 10, 225, "upper-left diagonal"},
      {20, 20, 10, 10, 45, "lower-right diagonal"},
      {20, 0, 10, 10, 135, "upper-right diagonal"},
      {0, 20, 10, 10, 315, "lower-left diagonal"},
      // 57.2859 instead of 180/pi moves these across a whole degree.
      {17, 20, 10, 10, 35, "slope 10/7 below right (180/pi gives 34)"},
      {3, 20, 10, 10, 324, "slope 10/7 below left (180/pi gives 325)"},
      {std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(), 0, 270,
       "offsets beyond 32 bits"},
      {0, std::numeric_limits<int32_t>::max(), 1, std::numeric_limits<int32_t>::min(), 359,
       "the steepest slope of a quadrant stays below the next axis"},
  };
  // Each case is checked on its own, so one wrong direction names itself without hiding the rest.
  for (const AngleCase& c : cases) {
    EXPECT_EQ(TPalettedFx::Angle(c.x, c.y, c.cx, c.cy), c.expected) << c.what;
  }
}

// ---------------------------------------------------------------- table builds

// The tables exactly as the build is written: every cell on its own, columns
// outer, rows inner, the distance scratch carried from cell to cell.
struct ReferenceTables {
  // angleMap and ringMap each hold 2w x 2h cells, row-major with a row length of 2w; cellIndex has
  // one entry per pixel of the w x h frame.
  std::vector<uint8_t> angleMap, ringMap;
  std::vector<int32_t> cellIndex;
  // The distance scratch carries its last value past the loops; ExpectTables compares that final
  // value with the effect's own Dist.
  float dist = 0;
};

// Maps pixel k of a w-wide frame to the same row and column of the 2w-wide table: for w = 64 and k
// = 130, row 2 and column 2 give 2 * 128 + 2 = 258.
void FillReferenceCellIndex(ReferenceTables& t, int32_t w, int32_t h) {
  t.cellIndex.resize(size_t(w) * h);
  for (int32_t k = 0; k < w * h; ++k) t.cellIndex[k] = (k / w) * 2 * w + k % w;
}

// Walks every cell of the 2w x 2h table with (w, h) as its centre: the angle value comes from the
// direction alone or from the direction warped by the distance, and the ring value from the sine
// of h divided by the distance.
ReferenceTables ReferencePlasma2(int32_t w, int32_t h, bool angleOnly, int32_t param) {
  ReferenceTables t;
  t.angleMap.resize(size_t(4) * w * h);
  t.ringMap.resize(size_t(4) * w * h);
  for (int32_t i = 0; i < 2 * w; ++i) {
    for (int32_t j = 0; j < 2 * h; ++j) {
      // The squared offsets are summed in 32-bit integers before the square root in extended
      // precision, then rounded to float.
      t.dist = float(std::sqrt(static_cast<TExtended>((i - w) * (i - w) + (j - h) * (j - h))));
      const int32_t a = TPalettedFx::Angle(i, j, w, h);
      const size_t cell = size_t(i) + size_t(2) * w * j;
      // The angle-only branch divides by 57.2859, while the warped branch divides by
      // 57.29577951308232, so the two kinds use different degree factors.
      if (angleOnly) {
        t.angleMap[cell] = uint8_t(Trunc(std::sin(a / TExtended(57.2859L) * param) * 127 + 128));
      } else {
        const TExtended u = a + 30 * std::sin(t.dist / (70 / FxPi));
        t.angleMap[cell] = uint8_t(Trunc(std::sin(u * param / TExtended(57.29577951308232L)) * 127 + 128));
      }
      // At the centre the distance is 0 and stays 0, so its ring value is Trunc(0 * 127 + 128) =
      // 128, which the Plasma2 test checks.
      if (t.dist != 0) {
        const TExtended d = t.dist;
        // Kept as d / (d * d / h) instead of h / d, since the two may round to different floats
        // and the tables are compared byte for byte.
        t.dist = float(d / (d * d / h));
      }
      t.ringMap[cell] = uint8_t(Trunc(std::sin(static_cast<TExtended>(t.dist)) * 127 + 128));
    }
  }
  FillReferenceCellIndex(t, w, h);
  return t;
}

// Like the Plasma2 build, but the direction is scaled from 360 degrees to 256 steps (90 degrees
// gives 64), the ring radius is a fixed 20 instead of h, and the ring amplitude is 128.
ReferenceTables ReferencePlasma3(int32_t w, int32_t h) {
  ReferenceTables t;
  t.angleMap.resize(size_t(4) * w * h);
  t.ringMap.resize(size_t(4) * w * h);
  for (int32_t i = 0; i < 2 * w; ++i) {
    for (int32_t j = 0; j < 2 * h; ++j) {
      t.dist = float(std::sqrt(static_cast<TExtended>((i - w) * (i - w) + (j - h) * (j - h))));
      const size_t cell = size_t(i) + size_t(2) * w * j;
      t.angleMap[cell] = uint8_t(Trunc(TPalettedFx::Angle(i, j, w, h) * 256 / TExtended(360)));
      if (t.dist != 0) {
        const TExtended d = t.dist;
        t.dist = float(d / (d * d / 20));
      }
      t.ringMap[cell] = uint8_t(Trunc(std::sin(static_cast<TExtended>(t.dist)) * 128 + 128));
    }
  }
  FillReferenceCellIndex(t, w, h);
  return t;
}

// Index of the first differing element, or -1.
template <class T>
long FirstDifference(const std::vector<T>& a, const std::vector<T>& b) {
  // A size mismatch reports element 0, so a table of the wrong length always fails the check.
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return long(i);
  }
  return -1;
}

// Passes only if all three tables and the final distance scratch equal the reference build.
void ExpectTables(const ReferenceTables& want, const std::vector<uint8_t>& angleMap,
                  const std::vector<uint8_t>& ringMap, const std::vector<int32_t>& cellIndex, float dist,
                  const std::string& what) {
  EXPECT_EQ(FirstDifference(angleMap, want.angleMap), -1) << what << ": AngleMap, first differing cell";
  EXPECT_EQ(FirstDifference(ringMap, want.ringMap), -1) << what << ": RingMap, first differing cell";
  EXPECT_EQ(FirstDifference(cellIndex, want.cellIndex), -1) << what << ": CellIndex";
  EXPECT_EQ(dist, want.dist) << what << ": Dist scratch";
}

struct Plasma2Key {
  int32_t w, h;
  bool angleOnly;
  int32_t param;
};

std::string Describe(const Plasma2Key& k) {
  return std::to_string(k.w) + "x" + std::to_string(k.h) + (k.angleOnly ? " angle-only" : " warped") +
         " param " + std::to_string(k.param);
}

// The keys include zero, negative and large params, odd sizes, a 1 x 1 and a 2 x 1 frame, and the
// full 320 x 200 frame in both kinds.
TEST(FxPlasma2Setup, TablesMatchTheCellByCellBuild) {
  const Plasma2Key keys[] = {
      {64, 40, true, 7},   {64, 40, false, 4},  {64, 40, false, 0},     {64, 40, true, -3},
      {64, 40, false, -9}, {63, 41, false, 1000}, {7, 3, false, 5},     {1, 1, true, 4},
      {2, 1, false, 4},    {320, 200, false, 4}, {320, 200, true, 4},   {320, 200, true, 7},
  };
  for (const Plasma2Key& k : keys) {
    TFxPlasma2 fx;
    fx.Setup(k.w, k.h, k.angleOnly, k.param);
    ExpectTables(ReferencePlasma2(k.w, k.h, k.angleOnly, k.param), fx.AngleMap, fx.RingMap, fx.CellIndex,
                 fx.Dist, Describe(k));
    // Index w + 2w * h is column w of row h, the centre cell, whose ring value is 128.
    EXPECT_EQ(fx.RingMap[size_t(k.w) + size_t(2) * k.w * k.h], 128) << Describe(k) << ": centre cell";
  }
}

// One object switches between sizes and kinds in turn, so any cell left over from an earlier build
// would show as a difference.
TEST(FxPlasma2Setup, OneObjectBuildsTablesOfSeveralSizesAndKinds) {
  const Plasma2Key keys[] = {
      {64, 40, true, 7}, {64, 40, false, 4}, {32, 20, true, 4}, {64, 40, false, 9}, {63, 41, true, 4},
  };
  TFxPlasma2 fx;
  for (const Plasma2Key& k : keys) {
    fx.Setup(k.w, k.h, k.angleOnly, k.param);
    ExpectTables(ReferencePlasma2(k.w, k.h, k.angleOnly, k.param), fx.AngleMap, fx.RingMap, fx.CellIndex,
                 fx.Dist, Describe(k));
  }
}

// The param is fixed at 4 here; the reference build of the Plasma3 tables takes no param.
TEST(FxPlasma3Setup, TablesMatchTheCellByCellBuild) {
  const int32_t sizes[][2] = {{64, 40}, {63, 41}, {7, 3}, {1, 1}, {320, 200}};
  for (const auto& s : sizes) {
    TFxPlasma3 fx;
    fx.Setup(s[0], s[1], 4);
    const std::string what = std::to_string(s[0]) + "x" + std::to_string(s[1]);
    ExpectTables(ReferencePlasma3(s[0], s[1]), fx.AngleMap, fx.RingMap, fx.CellIndex, fx.Dist, what);
  }
}

TEST(FxPlasma3Setup, WaveTableFollowsParam) {
  for (int32_t param : {0, 4, 7, -5}) {
    TFxPlasma3 fx;
    fx.Setup(8, 4, param);
    for (int32_t k = 0; k < 256; ++k) {
      // Entry k is the sine of 2 * pi * k * param / 128, so param 4 repeats every 32 entries and
      // param 0 makes every entry zero.
      const float want = float(Sin(static_cast<TExtended>(k) * 2 * param / (128 / FxPi)));
      ASSERT_EQ(fx.WaveTable[k], want) << "param " << param << ", entry " << k;
    }
  }
}

// ---------------------------------------------------------------- Setup, cache, Prewarm

TEST(FxPlasma2Setup, KeepsTheAnimationAndReusesBuiltTables) {
  TFxPlasma2 fx;
  // The animation state is set before Setup, so the test can show that Setup neither resets it nor
  // reads it.
  fx.Phase = TExtended(12.3L);
  fx.Rot = 77;
  fx.Setup(64, 40, true, 7);
  const std::vector<uint8_t> firstAngle = fx.AngleMap, firstRing = fx.RingMap;

  // Prewarm builds the tables for another key but must leave the current tables and Width in
  // place.
  fx.Prewarm(32, 20, false, 4);
  EXPECT_EQ(fx.AngleMap, firstAngle) << "Prewarm must not replace the current tables";
  EXPECT_EQ(fx.Width, 64);

  // Setup on the prewarmed key must still give exactly the reference tables.
  fx.Setup(32, 20, false, 4);
  ExpectTables(ReferencePlasma2(32, 20, false, 4), fx.AngleMap, fx.RingMap, fx.CellIndex, fx.Dist,
               "prewarmed 32x20");
  // More keys than the cache holds, then the first key again.
  for (int32_t param = 1; param <= 8; ++param) fx.Setup(16, 10, false, param);
  // After eight other keys the first key must come back with identical tables, whether it comes
  // from the cache or from a new build.
  fx.Setup(64, 40, true, 7);
  EXPECT_EQ(fx.AngleMap, firstAngle);
  EXPECT_EQ(fx.RingMap, firstRing);
  EXPECT_EQ(fx.Width, 64);
  EXPECT_EQ(fx.Height, 40);
  EXPECT_EQ(fx.Phase, TExtended(12.3L));
  EXPECT_EQ(fx.Rot, 77);
}

TEST(FxPlasma3Setup, KeepsTheAnimationAndReusesBuiltTables) {
  TFxPlasma3 fx;
  fx.Rot = 9;
  fx.Count = 1234;
  fx.Drift = 100.5f;
  fx.Setup(64, 40, 4);
  const std::vector<uint8_t> firstRing = fx.RingMap;
  // Plasma3 also keeps a wave table per param, so it is compared along with the ring table.
  const auto firstWave = fx.WaveTable;

  fx.Prewarm(32, 20, 0);
  EXPECT_EQ(fx.RingMap, firstRing) << "Prewarm must not replace the current tables";
  EXPECT_EQ(fx.WaveTable, firstWave);

  fx.Setup(32, 20, 0);
  ExpectTables(ReferencePlasma3(32, 20), fx.AngleMap, fx.RingMap, fx.CellIndex, fx.Dist, "prewarmed 32x20");
  for (int32_t param = 1; param <= 8; ++param) fx.Setup(16, 10, param);
  fx.Setup(64, 40, 4);
  EXPECT_EQ(fx.RingMap, firstRing);
  EXPECT_EQ(fx.WaveTable, firstWave);
  EXPECT_EQ(fx.Rot, 9);
  EXPECT_EQ(fx.Count, 1234);
  EXPECT_EQ(fx.Drift, 100.5f);
}

TEST(FxPlasmaSetup, RejectsFramesTooLargeForTheCellIndex) {
  TFxPlasma2 p2;
  TFxPlasma3 p3;
  // 40000 x 40000 gives 1.6e9 pixels and 6.4e9 table cells, too many for a 32-bit cell index; both
  // Setup and Prewarm must throw std::length_error.
  EXPECT_THROW(p2.Setup(40000, 40000, true, 4), std::length_error);
  EXPECT_THROW(p3.Prewarm(40000, 40000, 4), std::length_error);
  p2.Setup(-5, 10, true, 4);  // negative sizes count as 0
  EXPECT_EQ(p2.Width, 0);
  EXPECT_TRUE(p2.AngleMap.empty());
}

// ---------------------------------------------------------------- Render

// Plasma2 frame as written: CellIndex walk, no bound test needed on 320 x 200;
// elsewhere a sample outside the tables counts 1 for both terms.
std::vector<uint8_t> ReferenceRender2(const TFxPlasma2& fx) {
  // Two windows into the tables move with Phase and Rot; the second window is the first mirrored
  // through the centre.
  const int32_t w = fx.Width, h = fx.Height, n = w * h;
  const float s = float(std::sin(fx.Phase / (88 / FxPi)));
  // With Phase 0 and Rot 0 on 320 x 200, s is 0, so ox = 25 + 160 = 185 and oy = 20 + 100 = 120,
  // giving a = 185 + 640 * 120 = 76985 and b = 135 + 640 * 80 = 51335.
  const int32_t ox = Trunc(std::sin(fx.Rot / TExtended(57.2859L)) * (static_cast<TExtended>(s) * 110) + 25 + w / 2);
  const int32_t oy = Trunc(std::cos(fx.Rot / TExtended(57.2859L)) * (TExtended(0.9L) * s * 70) + 20 + h / 2);
  const int64_t a = ox + 2 * w * oy, b = (w - ox) + 2 * w * (h - oy);
  // Offsets are 64-bit, so a window moved far off the tables cannot wrap around; a sample outside
  // the tables counts 2.
  auto sample = [&](int64_t p) {
    return p >= 0 && p < int64_t(fx.AngleMap.size()) ? fx.AngleMap[p] + fx.RingMap[p] : 2;
  };
  std::vector<uint8_t> out(n);
  // Only pixels 0 to n - 4 are computed; the last three copy pixel n - 4.
  for (int32_t k = 0; k <= n - 4; ++k) {
    const int32_t c = fx.CellIndex[k];
    out[k] = uint8_t((sample(a + c) + sample(b + c)) / 4);
  }
  for (int32_t k = n - 3; k < n; ++k) out[k] = out[n - 4];
  return out;
}

TEST(FxPlasma2Render, FramesFollowTheWindowsAndAdvanceTheAnimation) {
  // 64 x 40 moves the windows off the tables, 320 x 200 never does.
  const int32_t sizes[][2] = {{320, 200}, {64, 40}, {5, 2}};
  for (const auto& s : sizes) {
    TFxPlasma2 fx;
    fx.Setup(s[0], s[1], false, 4);
    TPalettedImage image = Frame(s[0], s[1], 0);
    for (int frame = 0; frame < 60; ++frame) {
      // The reference is taken from the state before Render, so Render must draw with the current
      // Phase and Rot and only then advance them.
      const std::vector<uint8_t> want = ReferenceRender2(fx);
      fx.Render(image);
      ASSERT_EQ(FirstDifference(image.Bits, want), -1) << s[0] << "x" << s[1] << " frame " << frame;
    }
    const size_t n = image.Bits.size();
    EXPECT_EQ(image.Bits[n - 1], image.Bits[n - 4]);
    EXPECT_EQ(image.Bits[n - 2], image.Bits[n - 4]);
    EXPECT_EQ(image.Bits[n - 3], image.Bits[n - 4]);
  }
}

TEST(FxPlasma2Render, RotStepsTwoDegreesDownAndWrapsTo359) {
  TFxPlasma2 fx;
  fx.Setup(320, 200, true, 7);
  TPalettedImage image = Frame(320, 200, 0);
  std::vector<int32_t> seen;
  // Rot is recorded before each frame: 0, then 359 down to 1 in steps of 2, then 359 and 357
  // again, which is 183 values, so both 0 and 1 wrap to 359.
  for (int frame = 0; frame < 183; ++frame) {
    seen.push_back(fx.Rot);
    fx.Render(image);
  }
  std::vector<int32_t> want = {0};
  for (int32_t r = 359; r >= 1; r -= 2) want.push_back(r);
  want.push_back(359);
  want.push_back(357);
  EXPECT_EQ(seen, want);
  TExtended phase = 0;
  for (int i = 0; i < 183; ++i) phase += TExtended(0.1L);
  // Phase is compared exactly, so it must be built up by 183 separate additions of 0.1 in extended
  // precision.
  EXPECT_EQ(fx.Phase, phase) << "Phase steps by 0.1 in extended precision";
}

// Plasma3 frame as written.
std::vector<uint8_t> ReferenceRender3(const TFxPlasma3& fx, float wave, std::vector<uint8_t> out) {
  // half is w * h / 2 in integer division; pixels 1 to half - 1 are computed and each is also
  // written at 2 * half - k, so pixel 0, pixel half and, for an odd pixel count, the last pixel
  // are never written.
  const int32_t w = fx.Width, h = fx.Height, half = w * h / 2, size = 4 * w * h;
  const TExtended m = std::sin(fx.Count / (88 / FxPi)) * std::sin(fx.Count / (384 / FxPi));
  const int32_t ox = Trunc(std::sin(fx.Rot / (127 / FxPi)) * (m * (w / TExtended(3)) + 20) + 40 + w / 2);
  const int32_t oy = Trunc(std::cos(fx.Rot / (127 / FxPi)) * (m * (h / TExtended(3)) + 15) + 10 + h / 2);
  const int32_t a = ox + 2 * w * oy, b = (w - ox) + 2 * w * (h - oy);
  auto terms = [&](int32_t p) {
    if (p < 0 || p >= size) return 2;
    // The sum may be negative or above 255; uint8_t(e) wraps it into the 256-entry wave table.
    const int32_t e = Trunc(fx.Drift) + fx.AngleMap[p] + Trunc(fx.RingMap[p] * static_cast<TExtended>(wave));
    return Trunc(fx.WaveTable[uint8_t(e)] * TExtended(128) + 128) + fx.RingMap[p];
  };
  for (int32_t k = 1; k <= half - 1; ++k) {
    const uint8_t v = uint8_t((terms(fx.CellIndex[k] + a) + terms(fx.CellIndex[k] + b)) / 4);
    out[k] = v;
    out[2 * half - k] = v;
  }
  return out;
}

TEST(FxPlasma3Render, FramesFollowTheWindowsAndTheColourWave) {
  const int32_t sizes[][2] = {{320, 200}, {64, 40}, {5, 3}};
  const float waves[] = {0.0f, 3.7f, 8.0f, -2.5f};  // a negative Wave still wraps within the colour wave
  for (const auto& s : sizes) {
    TFxPlasma3 fx;
    fx.Setup(s[0], s[1], 4);
    // With Drift at 250, the first table index already goes past 255 and must wrap.
    fx.Drift = 250;  // the drift wraps the colour-wave index within these frames
    TPalettedImage image = Frame(s[0], s[1], 7);
    for (int frame = 0; frame < 40; ++frame) {
      const float wave = waves[frame % 4];
      const std::vector<uint8_t> want = ReferenceRender3(fx, wave, image.Bits);
      fx.Render(image, wave);
      ASSERT_EQ(FirstDifference(image.Bits, want), -1) << s[0] << "x" << s[1] << " frame " << frame;
    }
  }
}

TEST(FxPlasma3Render, EveryColourWaveShapeAndChangesToTheWaveTable) {
  // Param 4's terms repeat every 32 entries (but for the zero crossings), 7's
  // and 2's do not; a WaveTable changed between frames shows in the next one.
  for (int32_t param : {4, 7, 2, 0}) {
    TFxPlasma3 fx;
    fx.Setup(320, 200, param);
    TPalettedImage image = Frame(320, 200, 7);
    for (int frame = 0; frame < 6; ++frame) {
      // Frames 0 to 2 use the table Setup built; each later frame changes one entry, and the
      // render must pick up the change.
      if (frame == 3) fx.WaveTable[17] = 1.0f;      // a term of 256 out of step
      if (frame == 4) fx.WaveTable[200] = -0.5f;    // one entry off the cycle
      if (frame == 5) fx.WaveTable[16] = 0.25f;     // a zero crossing moved
      const float wave = 1.5f + frame;
      const std::vector<uint8_t> want = ReferenceRender3(fx, wave, image.Bits);
      fx.Render(image, wave);
      ASSERT_EQ(FirstDifference(image.Bits, want), -1) << "param " << param << " frame " << frame;
    }
  }
}

TEST(FxPlasma3Render, FlatWaveAndEmptyRingsLeaveOnlyTheTwoUnwrittenPixels) {
  // Param 0 makes every wave term 128; with RingMap emptied each written pixel
  // is (128 + 0 + 128 + 0) div 4 = 64.
  TFxPlasma3 fx;
  fx.Setup(320, 200, 0);
  std::fill(fx.RingMap.begin(), fx.RingMap.end(), 0);
  TPalettedImage image = Frame(320, 200, 200);
  fx.Render(image, 4.0f);
  for (size_t k = 0; k < image.Bits.size(); ++k) {
    // Pixel 0 and pixel half = 32000 lie outside 1..31999 and its mirror, so they keep the fill of
    // 200.
    const uint8_t want = (k == 0 || k == 32000) ? 200 : 64;
    ASSERT_EQ(image.Bits[k], want) << "pixel " << k;
  }
}

TEST(FxPlasma3Render, OddFrameMirrorsThroughTwiceHalf) {
  // 5 x 3: half = 7, pixels 1..6 and 8..13 are written; 0, 7 and 14 are not.
  TFxPlasma3 fx;
  fx.Setup(5, 3, 4);
  TPalettedImage image = Frame(5, 3, 222);
  fx.Render(image, 2.0f);
  for (int32_t k = 0; k < 15; ++k) {
    const bool unwritten = k == 0 || k == 7 || k == 14;
    EXPECT_EQ(image.Bits[k] == 222, unwritten) << "pixel " << k;
  }
  // In the 5 x 3 frame, pixel k is mirrored to pixel 14 - k.
  for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(image.Bits[k], image.Bits[14 - k]) << "pixel " << k;
}

TEST(FxPlasma3Render, DriftRotAndCountSequences) {
  TFxPlasma3 fx;
  fx.Setup(16, 10, 4);
  TPalettedImage image = Frame(16, 10, 0);
  // Drift grows by 0.5 a frame and is 0 again after the frame drawn at 255; Rot drops by 1 a frame
  // and wraps as an 8-bit value; Count goes up by 1 a frame.
  for (int frame = 0; frame <= 511; ++frame) {
    const float want = frame <= 510 ? 0.5f * frame : 0.0f;
    ASSERT_EQ(fx.Drift, want) << "drift before frame " << frame;
    ASSERT_EQ(fx.Rot, uint8_t(-frame)) << "rot before frame " << frame;
    ASSERT_EQ(fx.Count, frame);
    fx.Render(image, 4.0f);
  }
}

TEST(FxPlasmaRender, ImageOfAnotherSizeIsLeftAloneButTheAnimationMoves) {
  TFxPlasma2 p2;
  TFxPlasma3 p3;
  TPalettedImage image = Frame(320, 200, 9);
  // With no tables, and later with tables for 64 x 40, the 320 x 200 image gets no pixels written,
  // yet each call still advances Rot and Count.
  p2.Render(image);  // before any Setup
  p3.Render(image, 4.0f);
  p2.Setup(64, 40, true, 7);
  p3.Setup(64, 40, 4);
  p2.Render(image);
  p3.Render(image, 4.0f);
  EXPECT_EQ(std::count(image.Bits.begin(), image.Bits.end(), 9), 64000);
  EXPECT_EQ(p2.Rot, 357);
  EXPECT_EQ(p3.Count, 2);
  // A default-constructed image is rendered too; the test only requires these calls to return.
  TPalettedImage empty;
  p2.Render(empty);
  p3.Render(empty, 4.0f);
}

}  // namespace
}  // namespace velmora
