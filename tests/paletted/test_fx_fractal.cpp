// The fractal effect: its view, its colour constant, and which pixels one
// sample writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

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

}  // namespace
}  // namespace velmora
