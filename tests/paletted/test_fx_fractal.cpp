// The fractal effect: its view, its colour constant, and which pixels one
// sample writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>

#include "base/Trig.h"
#include "paletted/FxFractal.h"
#include "paletted/PalettedImage.h"

namespace velmora {
namespace {

TEST(FxMandelbrotView, SetViewKeepsTheCentre) {
  TFxMandelbrot fx;
  fx.Reset();
  EXPECT_EQ(fx.XMin, -2.0L);
  EXPECT_EQ(fx.XMax, 2.0L);
  EXPECT_EQ(fx.YSize, 4.0L);

  fx.SetView(5, 5);
  EXPECT_EQ(fx.XMin, -2.5L);
  EXPECT_EQ(fx.XMax, 2.5L);
  EXPECT_EQ(fx.YMin, -2.5L);
  EXPECT_EQ(fx.YMax, 2.5L);

  // A view centred at (1, -1) of size 2 grows to size 3 around the same centre.
  fx.XMin = 0, fx.XMax = 2, fx.YMin = -2, fx.YMax = 0, fx.XSize = 2, fx.YSize = 2;
  fx.SetView(3, 3);
  EXPECT_EQ(fx.XMin, -0.5L);
  EXPECT_EQ(fx.XMax, 2.5L);
  EXPECT_EQ(fx.YMin, -2.5L);
  EXPECT_EQ(fx.YMax, 0.5L);
  EXPECT_EQ(fx.XSize, 3.0L);
}

TEST(FxMandelbrotRender, ShiftSwingsTheImaginaryPartOfC) {
  EXPECT_EQ(TFxMandelbrot::CImag(0), 0.0L);
  EXPECT_EQ(TFxMandelbrot::CImag(63.75L), 1.0L) << "a quarter of the 255 divisor is sin(pi/2)";
  EXPECT_LT(TFxMandelbrot::CImag(191.25L), -0.999999L);
}

// A 320 x 200 view whose only slow sample is (col 0, row 0) at z0: every other
// sample lies 10 or more away from the origin and escapes at once.
TPalettedImage RenderOneSample(long double re, long double im, long double shift) {
  TPalettedImage image(320, 200, NoTransparency);
  image.Clear(3);
  TFxMandelbrot fx;
  fx.XMin = re, fx.XMax = re + 3200, fx.YMin = im, fx.YMax = im + 1000;
  fx.XSize = 3200, fx.YSize = 1000;
  fx.Render(image, shift);
  return image;
}

struct SampleCase {
  long double re, im, shift;
  int expected;  // index written, or -1 for none
  const char* what;
};

TEST(FxMandelbrotRender, OneSampleWritesItsBlockAndTheMirrorBlock) {
  const long double fixedIm = std::sqrt(4 * 0.42L - 1) / 2;  // a fixed point of z^2 + 0.42
  const SampleCase cases[] = {
      {0, 0, 0, 12, "escapes after exactly 6 steps"},
      {0.4L, 0, 0, -1, "escapes after 5 steps: nothing"},
      {0.6L, 0, 0, -1, "escapes after 4 steps: nothing"},
      {0.5L, fixedIm, 0, 255, "never escapes: 128 steps"},
      {0, 0, 63.75L, -1, "c = (0.42, 1) escapes after 3 steps"},
  };
  const int32_t n = 64000;
  const std::set<int32_t> block = {0, 1, 319, 320, n - 321, n - 322, n - 640, n - 641};
  for (const SampleCase& c : cases) {
    const TPalettedImage image = RenderOneSample(c.re, c.im, c.shift);
    for (int32_t i = 0; i < n; ++i) {
      const int want = (c.expected >= 0 && block.count(i)) ? c.expected : 3;
      ASSERT_EQ(image.Bits[i], want) << c.what << ", pixel " << i;
    }
  }
}

TEST(FxMandelbrotRender, SlowSamplesCoverEveryRowButTheLast) {
  // Around the origin with c = (0.42, 0) every sample takes 6 steps.
  TPalettedImage image(320, 200, NoTransparency);
  image.Clear(3);
  TFxMandelbrot fx;
  fx.Reset();
  fx.SetView(1e-6L, 1e-6L);
  fx.Render(image, 0);
  for (int32_t i = 0; i < 64000; ++i) {
    ASSERT_EQ(image.Bits[i], i < 199 * 320 ? 12 : 3) << "pixel " << i;
  }
}

TEST(FxMandelbrotRender, InconsistentImageIsLeftAlone) {
  TPalettedImage image(320, 200, NoTransparency);
  image.Clear(3);
  image.PixelCount = 128000;  // claims more pixels than it holds
  TFxMandelbrot fx;
  fx.Reset();
  fx.SetView(1e-6L, 1e-6L);
  fx.Render(image, 0);
  EXPECT_EQ(std::count(image.Bits.begin(), image.Bits.end(), 3), 64000);
}

// The render as one sample at a time in extended precision, written as the
// effect's description reads: the reference for the vector render.
void ReferenceRender(const TFxMandelbrot& fx, TPalettedImage& image, TExtended shift) {
  const int64_t w = image.Width, n = image.PixelCount, half = image.Height / 2;
  const TExtended ci = TFxMandelbrot::CImag(shift);
  const TExtended dx = (fx.XMax - fx.XMin) / w, dy = (fx.YMax - fx.YMin) / half;
  TExtended y = fx.YMin;
  for (int64_t r = 0; r < half / 2; ++r) {
    TExtended x = fx.XMin;
    for (int64_t col = 0; col < w; ++col) {
      const int32_t k = TFxMandelbrot::EscapeSteps(x, y, ci);
      if (k > 5) {
        const uint8_t v = uint8_t(std::min(2 * k, 255));
        const int64_t p = 2 * w * r + col;
        for (int64_t i : {p, p + 1, p + w - 1, p + w, n - w - 1 - p, n - w - 2 - p, n - 2 * w - p, n - 2 * w - 1 - p}) {
          image.Bits[size_t(i)] = v;
        }
      }
      x += dx;
    }
    y += dy;
  }
}

// Renders one view both ways over the same picture (its pixels numbered, so
// that a pixel written by one way only shows) and names the first difference.
std::string CompareWithReference(TFxMandelbrot& fx, int32_t width, int32_t height, TExtended shift) {
  TPalettedImage fast(width, height, NoTransparency), slow(width, height, NoTransparency);
  for (size_t i = 0; i < fast.Bits.size(); ++i) fast.Bits[i] = slow.Bits[i] = uint8_t(i * 7 + 1);
  fx.Render(fast, shift);
  ReferenceRender(fx, slow, shift);
  for (size_t i = 0; i < fast.Bits.size(); ++i) {
    if (fast.Bits[i] != slow.Bits[i]) {
      return "pixel " + std::to_string(i) + ": " + std::to_string(fast.Bits[i]) + " instead of " +
             std::to_string(slow.Bits[i]);
    }
  }
  return "";
}

TEST(FxMandelbrotRender, EveryViewOfTheSceneEqualsTheOneSampleRender) {
  // The scene's views: the zoom breathes with a float phase and the colour
  // shift runs through its 1,024 values, twice, at different zooms.
  TFxMandelbrot fx;
  fx.Reset();
  float fastPhase = 0;
  TExtended shift = 0;
  for (int32_t frame = 0; frame < 2048; ++frame) {
    fastPhase = float(TExtended(fastPhase) + TExtended(0.03L));
    const TExtended zoom = Sin(TExtended(fastPhase)) * 2 + 5;
    fx.SetView(zoom, zoom);
    const std::string diff = CompareWithReference(fx, 320, 200, shift);
    ASSERT_EQ(diff, "") << "frame " << frame << ", zoom " << double(zoom) << ", shift " << double(shift);
    shift += TExtended(0.25L);
    if (shift >= 256) shift = 0;
  }
  // The double arithmetic vouches for nearly every sample of these views; a
  // bound grown loose would send them all to the slow count.
  EXPECT_LT(fx.Rechecked * 1000, fx.Samples) << fx.Rechecked << " of " << fx.Samples << " samples counted again";
}

TEST(FxMandelbrotRender, RandomViewsEqualTheOneSampleRender) {
  // Deep and shallow views at any shift, each centred on a point that takes
  // many steps: there double arithmetic alone would count differently now and
  // then, and the bound grows to all sizes. The pictures' sizes take the
  // writes of a pair of rows through both ways (rows too narrow, the rows
  // near the middle) and give widths that are no multiple of the lanes.
  std::mt19937_64 random(25);
  std::uniform_real_distribution<double> unit(0, 1);
  const int32_t sizes[][2] = {{320, 200}, {317, 123}, {5, 9}, {64, 4}, {3, 14}, {4, 202}};
  TFxMandelbrot fx;
  for (int32_t view = 0; view < 240; ++view) {
    const TExtended shift = TExtended(unit(random)) * 256;
    // Towards a point of a chosen count of steps (10 to 128): random steps,
    // shorter and shorter.
    const int32_t target = 10 + view % 119;
    TExtended cx = 0, cy = 0, reach = 2;
    int32_t best = 1000;
    for (int32_t round = 0; round < 40; ++round, reach *= TExtended(0.6L)) {
      const TExtended fromX = cx, fromY = cy;
      for (int32_t i = 0; i < 16; ++i) {
        const TExtended x = fromX + (TExtended(unit(random)) * 2 - 1) * reach;
        const TExtended y = fromY + (TExtended(unit(random)) * 2 - 1) * reach;
        const int32_t off = std::abs(TFxMandelbrot::EscapeSteps(x, y, TFxMandelbrot::CImag(shift)) - target);
        if (off < best) best = off, cx = x, cy = y;
      }
    }
    const TExtended size = std::pow(TExtended(10), TExtended(-15 + 16.5 * unit(random)));
    fx.XMin = cx - size / 2, fx.XMax = cx + size / 2, fx.YMin = cy - size / 2, fx.YMax = cy + size / 2;
    fx.XSize = fx.YSize = size;
    const int32_t* wh = sizes[view % 6];
    const std::string diff = CompareWithReference(fx, wh[0], wh[1], shift);
    ASSERT_EQ(diff, "") << "view " << view << ": size " << double(size) << " at (" << double(cx) << ", "
                        << double(cy) << "), shift " << double(shift) << ", " << wh[0] << " x " << wh[1];
  }
}

TEST(FxMandelbrotRender, ViewsAtAndBeyondTheEscapeCircleEqualTheOneSampleRender) {
  // Samples that escape at the first test are left out early, from each end of
  // a row: here whole rows and pictures of them, runs that end inside a group,
  // starts whose sum lies within the double arithmetic's reach of 4 (counted
  // again), and a view flipped so that the starts fall along the row.
  struct TView {
    long double xMin, xMax, yMin, yMax;
  };
  const TView views[] = {
      {3, 5, 3, 5},                                  // outside: writes nothing
      {-3, 3, -3, 3},                                // runs of all lengths at the ends
      {2 - 1e-15L, 2 + 1e-15L, -1e-15L, 1e-15L},     // on the circle, all sums near 4
      {1.2L - 1e-9L, 1.2L + 1e-9L, 1.6L - 1e-9L, 1.6L + 1e-9L},
      {-2 - 1e-3L, -2 + 1e-3L, -1e-3L, 1e-3L},
      {3, -3, 2.5L, -2.5L},                          // flipped
  };
  const int32_t sizes[][2] = {{320, 200}, {317, 123}, {5, 9}};
  for (const TView& v : views) {
    for (const auto& wh : sizes) {
      TFxMandelbrot fx;
      fx.XMin = v.xMin, fx.XMax = v.xMax, fx.YMin = v.yMin, fx.YMax = v.yMax;
      fx.XSize = std::fabs(fx.XMax - fx.XMin), fx.YSize = std::fabs(fx.YMax - fx.YMin);
      EXPECT_EQ(CompareWithReference(fx, wh[0], wh[1], 64), "")
          << "view " << double(v.xMin) << ".." << double(v.xMax) << " x " << double(v.yMin) << ".." << double(v.yMax)
          << ", " << wh[0] << " x " << wh[1];
    }
  }
}

TEST(FxMandelbrotRender, ViewsThatDoubleAloneCountsWronglyEqualTheOneSampleRender) {
  // Deep views, found by a search, where double arithmetic alone gives some
  // samples other counts than extended precision does. In the first, one of
  // them is told apart only by how near its sum comes to 4; in the others the
  // distance between the two sequences grows too large to vouch for.
  struct TView {
    long double cx, cy, size, shift;
  };
  const TView views[] = {
      {-0xe.4aee9d01d917847p-4L, -0x8.fd67518d45b5af5p-3L, 0x8.2874e22b36eed7cp-38L, 0xa.c5e0048569908p+4L},
      {0xc.f0cedf61746a137p-4L, 0xe.73061ded48b58c6p-4L, 0x9.5989f544d2105f2p-40L, 0xe.0e7ffd460f63p+4L},
      {0x8.7d1aad137c83134p-4L, -0xd.160b9349c2725e4p-4L, 0xd.5124ee7b6f39a0fp-47L, 0x8.707fa761a7c68p+1L},
  };
  TFxMandelbrot fx;
  for (const TView& v : views) {
    const TExtended cx = TExtended(v.cx), cy = TExtended(v.cy), size = TExtended(v.size);
    fx.XMin = cx - size / 2, fx.XMax = cx + size / 2, fx.YMin = cy - size / 2, fx.YMax = cy + size / 2;
    fx.XSize = fx.YSize = size;
    EXPECT_EQ(CompareWithReference(fx, 320, 200, TExtended(v.shift)), "") << "view at (" << double(cx) << ", " << double(cy) << ")";
  }
}

}  // namespace
}  // namespace velmora
