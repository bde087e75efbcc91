// The paletted image: pixels and rectangles, lines, palette fades and ramps,
// palette files, smoothing, and presentation onto the back surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

#include "paletted/PalettedImage.h"
#include "base/Error.h"

namespace velmora {
namespace {

// A 320 x 200 surface in memory that can be made undrawable.
class TestDisplay final : public TDXDraw {
 public:
  TestDisplay() { Initialize(); }
  bool Drawable = true;
  TColor32 At(int x, int y) const { return Surface()[size_t(y) * 320 + x]; }
  void Fill(TColor32 c) {
    TColor32* s = Lock();
    std::fill(s, s + 320 * 200, c);
    Unlock();
  }

 protected:
  bool BackendCanDraw() override { return Drawable; }
  void Present(const TColor32*, int32_t, int32_t) override {}
};

std::set<std::pair<int, int>> LitPixels(const TPalettedImage& image) {
  std::set<std::pair<int, int>> lit;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      if (image.Bits[size_t(y) * image.Width + x]) lit.insert({x, y});
  return lit;
}

TEST(TPalettedImage, CreateResizeAndRowOffset) {
  TPalettedImage image(320, 200, NoTransparency);
  EXPECT_EQ(image.PixelCount, 64000);
  EXPECT_EQ(image.Bits.size(), 64000u);
  EXPECT_EQ(image.TransparentIndex, NoTransparency);
  const struct {
    int32_t Y, Expected;
  } rows[] = {{0, 0}, {199, 199 * 320}, {200, -1}, {5000, -1}, {-1, -320}};
  for (const auto& r : rows) EXPECT_EQ(image.RowOffset(r.Y), r.Expected) << "row " << r.Y;

  // Two negative sides must not claim pixels that are not there.
  EXPECT_EQ(image.Resize(-3, -4), 0);
  EXPECT_EQ(image.PixelCount, 0);
  image.PutPixel(1, 1, 9);
  image.Line(0, 0, 5, 5, 9);
  EXPECT_TRUE(image.Bits.empty());
}

TEST(TPalettedImage, PutPixelChecksTheLinearIndexOnly) {
  TPalettedImage image(4, 3, NoTransparency);
  image.PutPixel(5, 0, 1);    // past the row end: lands at (1, 1)
  image.PutPixel(-1, 1, 2);   // before the row start: lands at (3, 0)
  image.PutPixel(0, 3, 3);    // past the end: dropped
  image.PutPixel(-1, 0, 4);   // before the start: dropped
  image.PutPixel(INT_MAX, INT_MAX, 5);
  const std::vector<uint8_t> expected = {0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(image.Bits, expected);
}

TEST(TPalettedImage, FillRect) {
  const struct {
    const char* What;
    TRect Rect;
    std::vector<uint8_t> Expected;  // 4 x 3 image
  } cases[] = {
      {"inner rectangle, Right and Bottom exclusive", {1, 0, 3, 2}, {0, 7, 7, 0, 0, 7, 7, 0, 0, 0, 0, 0}},
      {"Right = Left", {2, 0, 2, 3}, std::vector<uint8_t>(12, 0)},
      {"Bottom = Top", {0, 1, 4, 1}, std::vector<uint8_t>(12, 0)},
      {"rows at and below Height skipped", {0, 2, 2, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 0, 0}},
      {"rows above the image skipped", {3, -5, 4, 1}, {0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"columns outside the row stay inside it", {-9, 1, 99, 2}, {0, 0, 0, 0, 7, 7, 7, 7, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    TPalettedImage image(4, 3, NoTransparency);
    image.FillRect(c.Rect, 7);
    EXPECT_EQ(image.Bits, c.Expected) << c.What;
  }
}

TEST(TPalettedImage, ClearAndCopyToBitmap32) {
  TPalettedImage image(3, 2, NoTransparency);
  image.Clear(2);
  image.Bits[4] = 1;
  TPalette palette{};
  palette[1] = 0x00ABCDEFu;  // alpha 0 is copied as it is
  palette[2] = 0xFF102030u;
  TBitmap32 bitmap;
  bitmap.SetSize(7, 7);
  image.CopyToBitmap32(bitmap, palette);
  ASSERT_EQ(bitmap.Width(), 3);
  ASSERT_EQ(bitmap.Height(), 2);
  const std::vector<TColor32> expected = {0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u, 0x00ABCDEFu, 0xFF102030u};
  EXPECT_EQ(std::vector<TColor32>(bitmap.Bits(), bitmap.Bits() + 6), expected);

  TPalettedImage empty(0, 0, NoTransparency);
  empty.CopyToBitmap32(bitmap, palette);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(TPalettedImage, LinesAreClippedAndWalked) {
  using Pixels = std::set<std::pair<int, int>>;
  auto run = [](int x0, int y0, int x1, int y1) {
    Pixels p;
    for (int x = x0; x <= x1; ++x) p.insert({x, y0 + (x - x0) * (y1 - y0) / std::max(x1 - x0, 1)});
    return p;
  };
  const struct {
    const char* What;
    int X0, Y0, X1, Y1;
    Pixels Expected;
  } cases[] = {
      {"clipped at the left edge", -50, 10, 50, 10, run(0, 10, 50, 10)},
      {"|dx| = |dy| walks row by row", 3, 3, 8, 8, run(3, 3, 8, 8)},
      {"|dx| = |dy| upwards and left", 8, 8, 3, 3, run(3, 3, 8, 8)},
      {"a point plots one pixel", 7, 7, 7, 7, {{7, 7}}},
      {"shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"steep", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {"wholly outside", -10, -10, -5, -20, {}},
      {"far-off end points", -2000000000, -2000000000, 2000000000, 2000000000, run(0, 0, 199, 199)},
  };
  for (const auto& c : cases) {
    TPalettedImage image(320, 200, NoTransparency);
    image.MoveTo(c.X0, c.Y0);
    image.LineTo(c.X1, c.Y1, 9);
    EXPECT_EQ(LitPixels(image), c.Expected) << c.What;
    EXPECT_EQ(image.PenX, c.X1) << c.What;
    EXPECT_EQ(image.PenY, c.Y1) << c.What;
  }
}

TEST(TPalettedImage, FadeReachesOneStepShortOfTheTarget) {
  TPalettedImage image(1, 1, NoTransparency);
  TPalette target{};
  image.Palette[0] = Color32(0, 255, 40, 0);
  target[0] = Color32(200, 0, 40);
  image.StartFade(target, 4);
  // Quarters of the way: red 0, 50, 100, 150; green 255, 191.25, 127.5, 63.75
  // rounded half to even; blue stays.
  const TColor32 expected[] = {Color32(0, 255, 40), Color32(50, 191, 40), Color32(100, 128, 40), Color32(150, 64, 40)};
  for (int step = 0; step < 4; ++step) {
    EXPECT_EQ(image.FadeStep(), step + 1);
    EXPECT_EQ(image.Palette[0], expected[step]) << "after step " << step + 1;
  }
  EXPECT_EQ(image.FadeStep(), 5);
  EXPECT_EQ(image.Palette[0], expected[3]) << "a step past the end changes nothing";

  // A fade of no steps only counts.
  image.StartFade(target, 0);
  EXPECT_EQ(image.FadeStep(), 1);
  EXPECT_EQ(image.Palette[0], expected[3]);

  // Every entry and channel in eighths, so that halves round both ways:
  // count * delta + start, rounded half to even.
  TPalettedImage wide(1, 1, NoTransparency);
  TPalette to{};
  for (int k = 0; k < 256; ++k) {
    wide.Palette[k] = Color32(uint8_t(k), uint8_t(255 - k), uint8_t(k / 2));
    to[k] = Color32(uint8_t(255 - k), uint8_t(k), uint8_t(k * 7));
  }
  wide.StartFade(to, 8);
  for (int count = 0; count < 8; ++count) {
    wide.FadeStep();
    for (int k = 0; k < 256; ++k) {
      auto channel = [&](int c) {
        return uint8_t(std::clamp(RoundHalfEven(TExtended(count) * wide.FadeDelta[c] + wide.FadeStart[c]), 0, 255));
      };
      ASSERT_EQ(wide.Palette[k], Color32(channel(k), channel(256 + k), channel(512 + k)))
          << "entry " << k << " after step " << count + 1;
    }
  }
}

TEST(TPalettedImage, GradientRoundsHalfToEven) {
  TPalette p{};
  p[0] = Color32(0, 0, 0, 0);
  p[4] = Color32(255, 0, 100, 0);
  TPalettedImage::Gradient(p, 0, 4);
  const uint8_t reds[] = {0, 64, 128, 191, 255}, blues[] = {0, 25, 50, 75, 100};
  for (int k = 0; k <= 4; ++k) EXPECT_EQ(p[k], Color32(reds[k], 0, blues[k])) << "entry " << k;

  TPalette q{};
  q[3] = 0x00123456u;
  q[9] = 0x00FFFFFFu;
  TPalette unchanged = q;
  TPalettedImage::Gradient(q, 9, 3);
  EXPECT_EQ(q, unchanged) << "Last < First changes nothing";
  TPalettedImage::Gradient(q, 3, 3);
  unchanged[3] = 0xFF123456u;
  EXPECT_EQ(q, unchanged) << "First = Last makes that one entry opaque";
}

constexpr TColor32 Untouched = 0x12345678u;

TPalette Parse(const std::string& text) {
  TPalette p;
  p.fill(Untouched);
  TPalettedImage::ParsePalette(text, "test.tpal", p);
  return p;
}

TEST(TPalettedImage, PaletteFileLines) {
  TPalette grey = Parse("; a grey ramp\n0=000000\n255,FFFFFF\n");
  for (int k = 0; k < 256; ++k) ASSERT_EQ(grey[k], Color32(k, k, k)) << "entry " << k;

  TPalette ends = Parse("; only the ends\n0=000000\n255=FFFFFF\n");
  EXPECT_EQ(ends[0], Color32(0, 0, 0));
  EXPECT_EQ(ends[255], Color32(255, 255, 255));
  EXPECT_EQ(ends[1], Untouched);
  EXPECT_EQ(ends[254], Untouched);

  TPalette first = Parse("10,FF0000\n");
  EXPECT_EQ(first[10], Color32(255, 0, 0));
  EXPECT_EQ(first[0], Untouched) << "the file's first line never ramps";
  EXPECT_EQ(first[9], Untouched);

  TPalette below = Parse("200=FFFFFF\n100,000000\n");
  EXPECT_EQ(below[150], Untouched) << "a ramp down to a lower index does nothing";
  EXPECT_EQ(below[100], Color32(0, 0, 0));

  // CR LF endings, lower-case digits, characters after the sixth ignored, a
  // comment between two lines, runs of delimiters.
  TPalette ramp = Parse("0==000000\r\n; between\r\n\r\n4,,ff0064xx\r\n");
  const uint8_t reds[] = {0, 64, 128, 191, 255}, blues[] = {0, 25, 50, 75, 100};
  for (int k = 0; k <= 4; ++k) EXPECT_EQ(ramp[k], Color32(reds[k], 0, blues[k])) << "entry " << k;
  EXPECT_EQ(ramp[5], Untouched);
}

TEST(TPalettedImage, RampsAreWorkedOutAsIfEachLineWroteThemAtOnce) {
  // The reader keeps each ramp line's two ends and works the entries out when
  // they are read. Each text here is also applied line by line with Gradient,
  // which writes every entry at once: the two must agree to the bit. The
  // texts mix sets and ramps up and down, ramps whose ends were themselves
  // written by earlier ramps, one-entry ramps and blank and comment lines.
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 200; ++round) {
    std::string text;
    TPalette expected;
    expected.fill(Untouched);
    int previous = 0;
    const int lines = 1 + int(next(40));
    for (int line = 1; line <= lines; ++line) {
      if (next(8) == 0) {
        text += next(2) ? "; note\n" : "\n";
        continue;
      }
      // Indices cluster, so that ramps overlap and share their ends.
      const int index = next(3) == 0 ? int(next(256)) : std::clamp(previous + int(next(41)) - 20, 0, 255);
      const TColor32 colour = Color32(uint8_t(next(256)), uint8_t(next(256)), uint8_t(next(256)));
      const bool ramp = next(3) != 0;
      char entry[32];
      std::snprintf(entry, sizeof entry, "%d%c%06X\n", index, ramp ? ',' : '=', unsigned(colour & 0xFFFFFF));
      text += entry;
      expected[size_t(index)] = colour;
      if (line > 1 && ramp) TPalettedImage::Gradient(expected, uint8_t(previous), uint8_t(index));
      previous = index;
    }
    const TPalette got = Parse(text);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(got[size_t(k)], expected[size_t(k)]) << "entry " << k << " of:\n" << text;
  }
}

TEST(TPalettedImage, BadPaletteFileLinesNameFileAndLine) {
  const struct {
    const char* Text;
    int Line;
    std::string Reason;  // a part of it
  } cases[] = {
      {"0=000000\n256=FFFFFF\n", 2, "256=FFFFFF"},
      {"0=000000\n256=FFFFFF\n", 2, "outside 0..255"},
      {"; c\n-1=000000\n", 2, "-1=000000"},
      {"x1=000000\n", 1, InvalidIntegerText("x1")},
      {"99999999999=000000\n", 1, InvalidIntegerText("99999999999")},
      {"5=12345\n", 1, "'12345' is not a colour"},
      {"5=GG0000\n", 1, "'GG0000' is not a colour"},
      {"0=000000\n5\n", 2, "'' is not a colour"},
  };
  for (const auto& c : cases) {
    TPalette p{};
    try {
      TPalettedImage::ParsePalette(c.Text, "pal_7.tpal", p);
      ADD_FAILURE() << "no error for " << c.Text;
    } catch (const TDataError& e) {
      EXPECT_EQ(e.File, "pal_7.tpal");
      EXPECT_EQ(e.Line, c.Line) << c.Text;
      EXPECT_NE(e.Reason.find(c.Reason), std::string::npos) << e.what();
    }
  }
}

TEST(TPalettedImage, LoadPaletteReadsAFile) {
  const auto path = std::filesystem::temp_directory_path() / ("velmora_pal_" + std::to_string(::getpid()) + ".tpal");
  std::ofstream(path) << "0=000000\n255,FFFFFF\n";
  TPalette p{};
  TPalettedImage::LoadPalette(path.string(), p);
  EXPECT_EQ(p[128], Color32(128, 128, 128));
  std::filesystem::remove(path);

  try {
    TPalettedImage::LoadPalette(path.string(), p);
    ADD_FAILURE() << "no error for a missing file";
  } catch (const TDataError& e) {
    EXPECT_EQ(e.File, path.string());
  }
}

TEST(TPalettedImage, BlurSmoothsInPlace) {
  TPalettedImage image(320, 200, NoTransparency);
  image.Bits[10 * 320 + 10] = 200;
  image.Blur(1, 0, -1);
  // The left neighbour is already smoothed, the right one and the one below are not.
  const struct {
    int X, Y, Value;
  } expected[] = {{10, 9, 50}, {11, 9, 12}, {12, 9, 3}, {9, 10, 50}, {10, 10, 62}, {11, 10, 15}, {12, 10, 3}};
  std::vector<uint8_t> want(64000, 0);
  for (const auto& e : expected) want[e.Y * 320 + e.X] = uint8_t(e.Value);
  EXPECT_EQ(image.Bits, want);

  // The last row is read but never changed, and the right neighbour of a
  // row's last pixel is the next row's first.
  TPalettedImage bottom(320, 200, NoTransparency);
  std::fill(bottom.Bits.end() - 320, bottom.Bits.end(), 100);
  bottom.Blur(1, 0, -1);
  EXPECT_EQ(bottom.Bits[198 * 320 + 0], 25);     // (0 + 0 + 0 + 100) div 4
  EXPECT_EQ(bottom.Bits[198 * 320 + 318], 33);   // settled: (33 + 0 + 0 + 100) div 4
  EXPECT_EQ(bottom.Bits[198 * 320 + 319], 58);   // (33 + 0 + 100 + 100) div 4
  EXPECT_EQ(bottom.Bits[199 * 320 + 5], 100);

  // A textured frame over three passes, against the rule pixel by pixel.
  TPalettedImage frame(320, 200, NoTransparency);
  for (size_t i = 0; i < frame.Bits.size(); ++i) frame.Bits[i] = uint8_t((i * 7919u) >> 3 ^ i);
  std::vector<uint8_t> rule = frame.Bits;
  for (int pass = 0; pass < 3; ++pass)
    for (int j = 0; j < 199 * 320; ++j) rule[j] = uint8_t(((j ? rule[j - 1] : 0) + rule[j] + rule[j + 1] + rule[j + 320]) / 4);
  frame.Blur(3, 0, -1);
  EXPECT_EQ(frame.Bits, rule);
}

TEST(TPalettedImage, BlurFollowsTheRuleWhateverTheContent) {
  // The pixel by pixel rule over rows FirstRow .. Height - 2, the neighbour
  // below always 320 pixels on (0 past the end).
  auto rule = [](std::vector<uint8_t> bits, int width, int height, int passes, int firstRow) {
    const int size = width * height, end = (height - 1) * width;
    for (int pass = 0; pass < passes; ++pass) {
      uint32_t left = firstRow > 0 ? bits[firstRow * width - 1] : 0;
      for (int j = firstRow * width; j < end; ++j) {
        left = (left + bits[j] + bits[j + 1] + (j + 320 < size ? bits[j + 320] : 0)) / 4;
        bits[j] = uint8_t(left);
      }
    }
    return bits;
  };
  uint32_t seed = 1;
  auto noise = [&seed] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 23); };
  const struct {
    const char* What;
    int Width, Height, Passes, FirstRow;
    int Fill;  // -1 noise, otherwise every pixel
    int Lead;  // the first pixel's value, -1 to leave it as filled
  } cases[] = {
      {"the largest sums everywhere", 320, 200, 4, 0, 255, -1},
      {"noise, five passes", 320, 200, 5, 0, -1, -1},
      {"noise from row 37", 320, 200, 2, 37, -1, -1},
      {"a wider image", 331, 90, 3, 1, -1, -1},
      {"a narrow image: the lower neighbour is further down", 100, 50, 2, 0, -1, -1},
      // 18981 pixels from row 3: an odd number of groups of 32, then 5 more.
      {"groups of 32 pixels in an odd count, then the tails", 333, 61, 3, 3, -1, -1},
      // In an even field each value sits on the edge between two results,
      // so what came from the left is carried along the whole frame.
      {"an even field after a bright first pixel", 320, 200, 3, 0, 100, 255},
      {"an even field after a dark first pixel", 320, 200, 3, 0, 100, 0},
      {"an even bright field from row 5", 320, 200, 2, 5, 254, 255},
  };
  for (const auto& c : cases) {
    TPalettedImage image(c.Width, c.Height, NoTransparency);
    for (uint8_t& v : image.Bits) v = c.Fill < 0 ? noise() : uint8_t(c.Fill);
    if (c.Lead >= 0) image.Bits[size_t(c.FirstRow * c.Width)] = uint8_t(c.Lead);
    const std::vector<uint8_t> want = rule(image.Bits, c.Width, c.Height, c.Passes, c.FirstRow);
    image.Blur(c.Passes, c.FirstRow, -1);
    EXPECT_EQ(image.Bits, want) << c.What;
  }
}

TEST(TPalettedImage, BlurStaysInsideSmallImages) {
  // On an image narrower than the 320-pixel distance the pixel below lies past
  // the end and counts as 0, as does the missing left neighbour of pixel 0.
  const struct {
    const char* What;
    int Passes, FirstRow, LastRow;
    std::vector<uint8_t> Expected;  // 4 x 2 image of 8s
  } cases[] = {
      {"one pass", 1, 0, -1, {4, 5, 5, 5, 8, 8, 8, 8}},
      {"no passes", 0, 0, -1, std::vector<uint8_t>(8, 8)},
      {"LastRow at Height", 1, 0, 2, std::vector<uint8_t>(8, 8)},
      {"FirstRow at Height", 1, 2, -1, std::vector<uint8_t>(8, 8)},
      {"FirstRow above the image", 1, -5, -1, {4, 5, 5, 5, 8, 8, 8, 8}},
  };
  for (const auto& c : cases) {
    TPalettedImage image(4, 2, NoTransparency);
    image.Clear(8);
    image.Blur(c.Passes, c.FirstRow, c.LastRow);
    EXPECT_EQ(image.Bits, c.Expected) << c.What;
  }
}

// A frame whose pixel i holds i mod 251, with a distinct opaque colour per index.
TDXPalettedImage PatternImage(int w, int h, uint16_t transparentIndex) {
  TDXPalettedImage image(w, h, transparentIndex);
  for (size_t i = 0; i < image.Bits.size(); ++i) image.Bits[i] = uint8_t(i % 251);
  for (int k = 0; k < 256; ++k) image.Palette[k] = 0xFF000000u | uint32_t(k * 0x010203);
  return image;
}

TEST(TDXPalettedImage, DrawCopiesThroughThePalette) {
  TestDisplay display;
  display.Fill(0xFFABCDEFu);
  TDXPalettedImage image = PatternImage(320, 200, 0);
  // 321 pixels per row over 200 rows: each row runs one pixel into the next,
  // and the very last pixel would lie past both buffers.
  image.Draw(display, TRect{0, 0, 320, 200});
  for (int i = 0; i < 64000; ++i) {
    const uint8_t index = image.Bits[i];
    ASSERT_EQ(display.Surface()[i], index == 0 ? 0xFFABCDEFu : image.Palette[index]) << "pixel " << i;
  }
}

TEST(TDXPalettedImage, DrawPlacesAndStaysInsideTheSurface) {
  const struct {
    const char* What;
    TRect Rect;
    int ImageX, ImageY, SurfaceX, SurfaceY;  // a pixel that must arrive
  } cases[] = {
      {"placed at (Left, Top)", {100, 50, 109, 60}, 3, 4, 103, 54},
      {"running off the right edge continues on the next surface row", {300, 10, 339, 20}, 25, 0, 5, 11},
      {"left of the surface: the first pixels are dropped", {-5, 0, 10, 3}, 5, 1, 0, 1},
      {"below the surface: those rows are dropped", {0, 195, 39, 260}, 7, 4, 7, 199},
      {"far outside", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0, -1, -1},
  };
  for (const auto& c : cases) {
    TestDisplay display;
    display.Fill(0);
    TDXPalettedImage image = PatternImage(40, 30, NoTransparency);
    image.Draw(display, c.Rect);
    image.DrawBlend(display, c.Rect, 128);
    if (c.SurfaceX >= 0) {
      EXPECT_EQ(display.At(c.SurfaceX, c.SurfaceY), image.Palette[image.Bits[c.ImageY * 40 + c.ImageX]]) << c.What;
    }
  }
}

TEST(TDXPalettedImage, DrawBlendMixesTheCover) {
  const struct {
    uint8_t Alpha;
    TColor32 Mixed;
  } cases[] = {{0, 0xFF000000u}, {128, 0xFF808080u}, {255, 0xFFFEFEFEu}};
  for (const auto& c : cases) {
    TestDisplay display;
    display.Fill(0xFF000000u);
    TDXPalettedImage cover(320, 200, NoTransparency);
    cover.TransparentIndex = 1;
    cover.Palette[0] = 0xFFFFFFFFu;
    cover.Bits[5] = 1;  // a transparent pixel
    cover.DrawBlend(display, TRect{0, 0, 320, 200}, c.Alpha);
    // 199 rows of 321 pixels: rows 0..198 and the first pixel of row 199.
    EXPECT_EQ(display.At(0, 0), c.Mixed) << "alpha " << int(c.Alpha);
    EXPECT_EQ(display.At(319, 198), c.Mixed) << "alpha " << int(c.Alpha);
    EXPECT_EQ(display.At(0, 199), c.Mixed) << "alpha " << int(c.Alpha);
    EXPECT_EQ(display.At(1, 199), 0xFF000000u) << "alpha " << int(c.Alpha);
    EXPECT_EQ(display.At(5, 0), 0xFF000000u) << "the transparent index is skipped";
  }

  // Without a transparent index the pixels are copied, whatever the weight.
  TestDisplay display;
  display.Fill(0xFF000000u);
  TDXPalettedImage image(320, 200, NoTransparency);
  image.Palette[0] = 0xFFFFFFFFu;
  image.DrawBlend(display, TRect{0, 0, 320, 200}, 10);
  EXPECT_EQ(display.At(7, 7), 0xFFFFFFFFu);
}

TEST(TDXPalettedImage, DrawBlendMixesEveryPixelByCombineReg) {
  // Rows of long transparent runs, long runs of one index and mixed pixels,
  // at several weights, over a surface of varied colours.
  TDXPalettedImage image(320, 200, NoTransparency);
  for (int k = 0; k < 256; ++k) image.Palette[k] = 0x01000000u * uint32_t(255 - k) | uint32_t(k * 0x00030507u);
  image.TransparentIndex = 7;
  for (int i = 0; i < 64000; ++i) {
    const int run = i / 37;  // runs that start anywhere in a group of sixteen
    image.Bits[i] = uint8_t(run % 3 == 0 ? 7 : run % 3 == 1 ? run % 256 : (i * 131) % 256);
  }
  // The whole frame: 199 rows of 321 pixels, each row one pixel into the
  // next, so that the first pixel of rows 1 .. 198 is mixed twice. The text
  // page's rectangle: rows of 306 pixels, which end in blocks of every size.
  const TRect rects[] = {{0, 0, 320, 200}, {15, 20, 320, 180}};
  for (const TRect& rect : rects) {
    for (uint8_t alpha : {1, 100, 255}) {
      TestDisplay display;
      TColor32* surface = display.Lock();
      for (int i = 0; i < 64000; ++i) surface[i] = 0x9E3779B9u * uint32_t(i + 1);
      display.Unlock();
      const std::vector<TColor32> before = display.Surface();
      image.DrawBlend(display, rect, alpha);
      std::vector<TColor32> want = before;
      for (int y = 0; y < rect.Bottom - rect.Top - 1; ++y)
        for (int k = 0; k <= rect.Right - rect.Left; ++k) {
          const uint8_t index = image.Bits[size_t(320 * y + k)];
          TColor32& pixel = want[size_t(320 * (rect.Top + y) + rect.Left + k)];
          if (index != 7) pixel = CombineReg(image.Palette[index], pixel, alpha);
        }
      for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(display.Surface()[i], want[i])
            << "pixel " << i << ", alpha " << int(alpha) << ", rectangle from " << rect.Left << ", " << rect.Top;
    }
  }
}

TEST(TDXPalettedImage, NothingIsDrawnWhenTheDisplayCannotDraw) {
  TestDisplay display;
  display.Fill(0xFF000000u);
  display.Drawable = false;
  TDXPalettedImage image = PatternImage(320, 200, NoTransparency);
  image.Draw(display, TRect{0, 0, 320, 200});
  image.DrawBlend(display, TRect{0, 0, 320, 200}, 200);
  EXPECT_TRUE(std::all_of(display.Surface().begin(), display.Surface().end(), [](TColor32 c) { return c == 0xFF000000u; }));

  TestDisplay finalized;
  finalized.Finalize();
  image.Draw(finalized, TRect{0, 0, 320, 200});  // no surface: nothing to lock
}

}  // namespace
}  // namespace velmora
