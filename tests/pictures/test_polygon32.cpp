// The polygon rasteriser: coverage of partly covered pixels, the even-odd
// rule, clipping, short outlines, the edge's joints and buffer reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pictures/Polygon32.h"

namespace velmora {
namespace {

// Opaque black, so a pixel still equal to it exactly means nothing was drawn there; Untouched and
// the direct comparisons below depend on this.
constexpr TColor32 Background = 0xFF000000u;

// Scales pixel units by FixedOne and rounds to the nearest step, so fractional coordinates such as
// 10.5 reach the polygon unchanged.
TFixed Px(double v) { return TFixed(std::lround(v * FixedOne)); }

// The points go in the order given; the edge from the last point back to the first is not added
// here.
TPolygon32 Outline(std::initializer_list<std::pair<double, double>> points) {
  TPolygon32 p;
  for (auto [x, y] : points) p.Add(Px(x), Px(y));
  return p;
}

// Every test starts from a known picture: sized first, then cleared to Background. The default is
// 32 by 32.
TBitmap32 Canvas(int32_t width = 32, int32_t height = 32) {
  TBitmap32 b;
  b.SetSize(width, height);
  b.Clear(Background);
  return b;
}

bool Untouched(const TBitmap32& b) {
  // The product is taken in size_t so that large bitmaps cannot overflow int; every pixel is
  // checked.
  return std::all_of(b.Bits(), b.Bits() + size_t(b.Width()) * size_t(b.Height()),
                     [](TColor32 c) { return c == Background; });
}

TEST(Polygon32, CoverageWeighsTheColourByItsCoveredSamples) {
  const TColor32 white = 0xFFFFFFFFu, halfWhite = 0x80FFFFFFu;
  // Each case names the pixel to read and the red value expected there. White over black makes red
  // equal to the blended weight.
  struct Case {
    const char* what;
    TPolygon32 outline;
    TColor32 color;
    int32_t x, y;
    int red;
  } cases[] = {
      // Half of 64 samples weighs 128; (255 * 128 + 128) div 256 = 128.
      {"vertical edge through the middle", Outline({{2, 2}, {10.5, 2}, {10.5, 20}, {2, 20}}), white, 10, 10, 128},
      {"horizontal edge through the middle", Outline({{2, 2}, {20, 2}, {20, 10.5}, {2, 10.5}}), white, 10, 10, 128},
      {"a quarter of the pixel", Outline({{2, 2}, {10.5, 2}, {10.5, 10.5}, {2, 10.5}}), white, 10, 10, 64},
      {"whole pixel", Outline({{2, 2}, {10.5, 2}, {10.5, 20}, {2, 20}}), white, 5, 10, 254},
      {"pixel past the edge", Outline({{2, 2}, {10.5, 2}, {10.5, 20}, {2, 20}}), white, 11, 10, 0},
      // Coverage times alpha: (129 * 128) div 256 = 64.
      {"half covered, half transparent", Outline({{2, 2}, {10.5, 2}, {10.5, 20}, {2, 20}}), halfWhite, 10, 10, 64},
  };
  // Each case gets a fresh canvas, so no fill carries over into the next check.
  for (Case& c : cases) {
    TBitmap32 b = Canvas();
    c.outline.Fill(b, c.color);
    // A fully covered pixel reads 254, not 255: 64 samples weigh 255, and (255 * 255 + 128) div
    // 256 = 254.
    EXPECT_EQ(RedComponent(*b.PixelPtr(c.x, c.y)), c.red) << c.what;
  }

  // A diagonal through a pixel's corners covers about half of its samples.
  TBitmap32 b = Canvas();
  // The hypotenuse x + y = 20 passes through the corners (10, 10) and (11, 9) of pixel (10, 9).
  // The sample grid makes the split uneven, hence the tolerance of 16.
  Outline({{0, 0}, {20, 0}, {0, 20}}).Fill(b, white);
  EXPECT_NEAR(RedComponent(*b.PixelPtr(10, 9)), 128, 16);
}

// Fill worked out sample by sample: a sample of sub-row y is inside when an
// odd number of edges cross y at or left of the sample's centre, the crossing
// taken at the first sample column on or right of it, as the filler takes it.
TBitmap32 FilledSampleBySample(const std::vector<std::pair<double, double>>& points, int32_t width, int32_t height,
                               TColor32 color) {
  // Each edge is kept with y0 < y1, so the half-open test at the crossing counts a vertex shared
  // by two edges once.
  struct Edge {
    double x0, y0, x1, y1;
  };
  std::vector<Edge> edges;
  // The modulo closes the outline from the last point back to the first.
  for (size_t i = 0; i < points.size(); ++i) {
    const auto [px, py] = points[i];
    const auto [qx, qy] = points[(i + 1) % points.size()];
    // The points go through Px first, so the reference works from the same rounded values the
    // polygon holds.
    const double x0 = Px(px) / 65536.0, y0 = Px(py) / 65536.0, x1 = Px(qx) / 65536.0, y1 = Px(qy) / 65536.0;
    // Horizontal edges cross no sub-row centre, and they would divide by zero in the interpolation
    // below.
    if (y0 == y1) continue;
    edges.push_back(y0 < y1 ? Edge{x0, y0, x1, y1} : Edge{x1, y1, x0, y0});
  }
  TBitmap32 b = Canvas(width, height);
  for (int32_t row = 0; row < height; ++row) {
    std::vector<int> samples(size_t(width), 0);
    // Eight sub-rows times eight sample columns per pixel gives 64 samples, the same grid as the
    // coverage cases above.
    for (int sub = 0; sub < 8; ++sub) {
      const double y = row + (sub + 0.5) / 8;
      std::vector<int64_t> columns;
      for (const Edge& e : edges)
        if (y >= e.y0 && y < e.y1) {
          const double x = e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
          // Column c has its centre at (c + 0.5) / 8, so ceil(8x - 0.5) is the first column whose
          // centre is at or right of x. For x = 10.5 that is ceil(83.5) = 84. Clamping to [0,
          // width * 8] makes a crossing left of the bitmap count for every sample and one past the
          // right count for none.
          columns.push_back(std::clamp<int64_t>(int64_t(std::ceil(x * 8 - 0.5)), 0, int64_t(width) * 8));
        }
      for (int32_t s = 0; s < width * 8; ++s)
        samples[size_t(s / 8)] += std::count_if(columns.begin(), columns.end(), [&](int64_t c) { return c <= s; }) % 2;
    }
    for (int32_t x = 0; x < width; ++x) {
      // The count times 4 is capped at 255, because 64 samples would give 256. One is added and
      // the result is scaled by alpha. For example, 32 samples at alpha 255 give (128 + 1) * 255
      // >> 8 = 128. Zero samples give weight 0.
      const uint32_t weight = samples[size_t(x)] ? ((std::min(255, samples[size_t(x)] * 4) + 1) * (color >> 24)) >> 8 : 0;
      *b.PixelPtr(x, row) = MixChannels(color, *b.PixelPtr(x, row), weight);
    }
  }
  return b;
}

TEST(Polygon32, FillMatchesTheSampleBySampleCount) {
  // Odd widths leave a last group of fewer than four pixels; the outlines run
  // off every side, cross themselves and have spans of every length.
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> points;
    int32_t width, height;
    TColor32 color;
  } cases[] = {
      {"slanted quad", {{2.3, 1.1}, {27.9, 4.6}, {22.2, 19.7}, {5.5, 15.25}}, 31, 21, 0xC8E63C60u},
      {"thin sliver", {{0.2, 0.4}, {36.8, 2.1}, {36.9, 2.3}}, 37, 6, 0xFF40C0FFu},
      {"off every side", {{-6.5, 3.3}, {45.1, -4.2}, {30.7, 29.9}, {-2.2, 40.5}}, 33, 25, 0x7F102030u},
      {"self-crossing bow tie", {{1, 1}, {29.5, 18.5}, {29.5, 1}, {1, 18.5}}, 30, 20, 0xFFFFFFFFu},
      {"star", {{16, 1.2}, {24.8, 28.1}, {1.9, 11.3}, {30.1, 11.3}, {7.2, 28.1}}, 35, 30, 0xB4FF8000u},
      {"whole pixels, as the show draws", {{3, 2}, {25, 4}, {21, 17}, {6, 14}, {3, 2}}, 32, 20, 0xC8F0B840u},
  };
  for (const Case& c : cases) {
    TPolygon32 p;
    // The polygon is built from the same points the reference is given, so both start from
    // identical fixed values.
    for (auto [x, y] : c.points) p.Add(Px(x), Px(y));
    TBitmap32 b = Canvas(c.width, c.height);
    p.Fill(b, c.color);
    const TBitmap32 expected = FilledSampleBySample(c.points, c.width, c.height, c.color);
    // Counting the differing pixels makes a failure report how far off the fill is. Only an exact
    // match passes.
    int32_t wrong = 0;
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) wrong += *b.PixelPtr(x, y) != *expected.PixelPtr(x, y);
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

TEST(Polygon32, EvenOddRuleLeavesTheStarsCentreEmpty) {
  // A pentagram: its centre is wound twice, so even-odd leaves it open.
  TPolygon32 star;
  for (int k = 0; k < 5; ++k) {
    // Each step turns by 144 degrees from the top point, so consecutive points skip a vertex and
    // trace a pentagram rather than a pentagon.
    double angle = (-90 + 144 * k) * 3.14159265358979 / 180;
    star.Add(Px(16 + 14 * std::cos(angle)), Px(16 + 14 * std::sin(angle)));
  }
  TBitmap32 b = Canvas();
  star.Fill(b, 0xFFFFFFFFu);
  EXPECT_EQ(*b.PixelPtr(16, 16), Background) << "centre";
  // Full coverage reads 254, as in the coverage cases.
  EXPECT_EQ(RedComponent(*b.PixelPtr(16, 6)), 254) << "top arm";
  EXPECT_EQ(RedComponent(*b.PixelPtr(8, 12)), 254) << "left arm";
}

TEST(Polygon32, ClipsToTheBitmap) {
  // The outlines lie wholly left, right, above and below the 32 by 32 canvas. Some reach far
  // coordinates, up to ±32768.
  const std::vector<TPolygon32> outside = {
      Outline({{-100, 5}, {-50, 5}, {-50, 20}}),
      Outline({{40, 5}, {5000, 5}, {40, 30}}),
      Outline({{5, -32768}, {20, -32768}, {20, -1}}),
      Outline({{-32768, 32}, {32767, 32}, {32767, 32767}, {-32768, 32767}}),
  };
  for (size_t i = 0; i < outside.size(); ++i) {
    TPolygon32 p = outside[i];
    TBitmap32 b = Canvas();
    p.Fill(b, 0xFFFFFFFFu);
    // The edge must be clipped as well as the fill.
    p.DrawEdge(b, 0xFFFFFFFFu);
    EXPECT_TRUE(Untouched(b)) << "outline " << i;
  }

  // The square reaches into the canvas over pixels 0 to 4 in x and y only.
  TPolygon32 corner = Outline({{-10, -10}, {5, -10}, {5, 5}, {-10, 5}});
  TBitmap32 b = Canvas();
  corner.Fill(b, 0xFFFFFFFFu);
  EXPECT_EQ(RedComponent(*b.PixelPtr(0, 0)), 254);
  EXPECT_EQ(RedComponent(*b.PixelPtr(4, 4)), 254);
  EXPECT_EQ(*b.PixelPtr(5, 4), Background);
  EXPECT_EQ(*b.PixelPtr(31, 31), Background);

  // A bitmap that was never sized has no pixels; both calls must return without drawing.
  TBitmap32 empty;
  corner.Fill(empty, 0xFFFFFFFFu);
  corner.DrawEdge(empty, 0xFFFFFFFFu);
}

TEST(Polygon32, FewerThanThreePointsAreNotFilled) {
  for (size_t n = 0; n < 3; ++n) {
    TPolygon32 p;
    // With n = 0, 1 or 2, the points run along the diagonal.
    for (size_t k = 0; k < n; ++k) p.Add(Px(4 + 10 * k), Px(4 + 10 * k));
    TBitmap32 b = Canvas();
    p.Fill(b, 0xFFFFFFFFu);
    EXPECT_TRUE(Untouched(b)) << n << " points";
  }
  TPolygon32 dot = Outline({{7, 9}});
  TBitmap32 b = Canvas();
  dot.DrawEdge(b, 0xFFFFFFFFu);
  EXPECT_EQ(RedComponent(*b.PixelPtr(7, 9)), 254) << "one point plots one pixel";
  // Exactly one pixel differs from the background.
  EXPECT_EQ(std::count(b.Bits(), b.Bits() + 32 * 32, Background), 32 * 32 - 1);
}

TEST(Polygon32, EdgeIsCrispOnWholePixelsAndBlendsJointsOnce) {
  TPolygon32 square = Outline({{5, 5}, {20, 5}, {20, 20}, {5, 20}});
  TBitmap32 b = Canvas();
  square.DrawEdge(b, 0x80FFFFFFu);
  // This is the colour of one blend at full coverage. A pixel blended twice would come out
  // brighter, so a corner equal to it shows that the joint was drawn once.
  const TColor32 once = BlendCoverage(0x80FFFFFFu, Background, 255);
  EXPECT_EQ(*b.PixelPtr(12, 5), once) << "middle of the top edge";
  EXPECT_EQ(*b.PixelPtr(5, 5), once) << "corner shared by two segments";
  EXPECT_EQ(*b.PixelPtr(5, 12), once) << "closing edge";
  EXPECT_EQ(*b.PixelPtr(12, 6), Background) << "the line is one pixel wide";
  EXPECT_EQ(*b.PixelPtr(12, 12), Background) << "the edge does not fill";
}

TEST(Polygon32, ReuseLeavesNothingOfThePreviousCall) {
  TPolygon32 triangle = Outline({{3.3, 2.7}, {28.1, 9.5}, {11.6, 30.2}});
  TBitmap32 fresh = Canvas(40, 24);
  // Copies are drawn, so this picture comes from polygons used only once, as the reference.
  TPolygon32(triangle).Fill(fresh, 0xC0FF8040u);
  TPolygon32(triangle).DrawEdge(fresh, 0xFF000000u);

  // The same rasteriser first works on a bitmap of another size and a polygon
  // that ends early, then draws the triangle again.
  TPolygon32 reused = Outline({{-5, 1.5}, {50, 1.5}, {50, 60}, {-5, 60}});
  TBitmap32 other = Canvas(64, 64);
  reused.Fill(other, 0xFFFFFFFFu);
  reused.DrawEdge(other, 0xFFFFFFFFu);
  // Clear empties the points, and the triangle's points are added back in their original order.
  reused.Clear();
  for (const TFixedPoint& p : triangle.Points()) reused.Add(p);
  TBitmap32 again = Canvas(40, 24);
  reused.Fill(again, 0xC0FF8040u);
  reused.DrawEdge(again, 0xFF000000u);
  // The two pictures are compared pixel for pixel.
  EXPECT_TRUE(std::equal(fresh.Bits(), fresh.Bits() + 40 * 24, again.Bits()));
}

}  // namespace
}  // namespace velmora
