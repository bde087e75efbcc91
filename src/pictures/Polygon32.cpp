// Scanline filling with 8 sub-rows per pixel row and exact sample counting
// along each sub-row, and Wu-style antialiased lines for the edge.
#include "pictures/Polygon32.h"
#include "pictures/MixLanes.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {

namespace {

constexpr int32_t SubSamples = 8;  // per pixel along each axis
constexpr double FixedToPixels = 1.0 / FixedOne;

// Covered samples (0..64) as a blend weight (0..255): half a pixel gives 128.
inline uint32_t CoverageWeight(int32_t samples) {
  return uint32_t(std::min(255, samples * 4));
}

// std::floor of a value well inside the 64-bit integers (the rasteriser's
// coordinates stay within +-32768 pixels): the conversion cuts toward zero, and
// one step corrects it where that went the wrong way.
inline double Floor(double v) {
  const double t = double(int64_t(v));
  return t > v ? t - 1 : t;
}

// The first sample column (in 1/8 pixels) whose centre lies at or right of x,
// clamped to 0 .. limit. The ceiling is worked out in integers without a
// branch: which way a crossing falls is as good as random.
inline int32_t SampleColumn(double x, int32_t limit) {
  const double v = x * SubSamples - 0.5;
  int64_t s = int64_t(v);
  s += double(s) < v ? 1 : 0;
  return int32_t(std::clamp<int64_t>(s, 0, limit));
}

// Sorts a sub-row's few crossings (two for a convex face) in place.
inline void SortCrossings(double* c, size_t n) {
  if (n > 16) {
    std::sort(c, c + n);
    return;
  }
  for (size_t i = 1; i < n; ++i) {
    const double v = c[i];
    size_t j = i;
    for (; j > 0 && v < c[j - 1]; --j) c[j] = c[j - 1];
    c[j] = v;
  }
}

// std::lround for 0 <= x < 2^31: the whole part, plus one from a fraction of
// a half or more (x minus its whole part is exact).
inline uint32_t RoundHalfUp(double x) {
  const double whole = double(int64_t(x));
  return uint32_t(int64_t(x)) + (x - whole >= 0.5 ? 1u : 0u);
}

}  // namespace

inline void TPolygon32::SpanToCover(int32_t s0, int32_t s1) {
  // Samples s0 .. s1-1 of the current sub-row: partial pixels at both ends go
  // into FCover, the whole pixels between them into the running difference.
  // Both are 0 or more, so the divisions are shifts.
  const uint32_t u0 = uint32_t(s0), u1 = uint32_t(s1);
  const int32_t p0 = int32_t(u0 / SubSamples), p1 = int32_t(u1 / SubSamples);
  if (p0 == p1) {
    FCover[p0] += s1 - s0;
  } else {
    FCover[p0] += int32_t(SubSamples - u0 % SubSamples);
    if (p0 + 1 < p1) {
      FRun[p0 + 1] += SubSamples;
      FRun[p1] -= SubSamples;
    }
    FCover[p1] += int32_t(u1 % SubSamples);  // FCover has one spare entry for p1 = width
  }
  FSpanFirst = std::min(FSpanFirst, p0);
  FSpanLast = std::max(FSpanLast, p1);
}

void TPolygon32::Fill(TBitmap32& bitmap, TColor32 color) {
  const size_t n = FPoints.size();
  if (n < 3 || bitmap.Empty() || AlphaComponent(color) == 0) return;
  const int32_t width = bitmap.Width(), height = bitmap.Height();

  FEdges.clear();
  double top = 0, bottom = 0;
  for (size_t i = 0; i < n; ++i) {
    const TFixedPoint& p = FPoints[i];
    const TFixedPoint& q = FPoints[(i + 1) % n];
    if (p.Y == q.Y) continue;  // a horizontal edge crosses no sub-row
    TEdge e{p.X * FixedToPixels, p.Y * FixedToPixels, q.X * FixedToPixels, q.Y * FixedToPixels};
    if (e.Y0 > e.Y1) {
      std::swap(e.X0, e.X1);
      std::swap(e.Y0, e.Y1);
    }
    if (FEdges.empty()) {
      top = e.Y0;
      bottom = e.Y1;
    } else {
      top = std::min(top, e.Y0);
      bottom = std::max(bottom, e.Y1);
    }
    FEdges.push_back(e);
  }
  if (FEdges.empty()) return;
  std::sort(FEdges.begin(), FEdges.end(), [](const TEdge& a, const TEdge& b) { return a.Y0 < b.Y0; });

  const int32_t firstRow = std::max<int32_t>(0, int32_t(std::floor(top)));
  const int32_t lastRow = std::min<int32_t>(height - 1, int32_t(std::ceil(bottom)) - 1);
  if (firstRow > lastRow) return;

  if (FRowWidth != width) {
    FCover.assign(size_t(width) + 1, 0);
    FRun.assign(size_t(width) + 1, 0);
    FWeight.assign(size_t(width) + 1, 0);
    FRowWidth = width;
  }
  const int32_t sampleLimit = width * SubSamples;
  const uint32_t alpha = AlphaComponent(color);

  FActive.clear();
  size_t next = 0;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    while (next < FEdges.size() && FEdges[next].Y0 < row + 1) FActive.push_back(uint32_t(next++));
    std::erase_if(FActive, [&](uint32_t k) { return FEdges[k].Y1 <= row; });
    if (FActive.empty()) {
      if (next == FEdges.size()) break;
      continue;
    }

    FSpanFirst = width;
    FSpanLast = -1;
    for (int32_t sub = 0; sub < SubSamples; ++sub) {
      const double y = row + (sub + 0.5) / SubSamples;
      FCrossings.clear();
      for (uint32_t k : FActive) {
        const TEdge& e = FEdges[k];
        if (y < e.Y0 || y >= e.Y1) continue;
        FCrossings.push_back(e.X0 + (y - e.Y0) * (e.X1 - e.X0) / (e.Y1 - e.Y0));
      }
      SortCrossings(FCrossings.data(), FCrossings.size());
      for (size_t c = 0; c + 1 < FCrossings.size(); c += 2) {
        int32_t s0 = SampleColumn(FCrossings[c], sampleLimit);
        int32_t s1 = SampleColumn(FCrossings[c + 1], sampleLimit);
        if (s0 < s1) SpanToCover(s0, s1);
      }
    }

    // The row's weights first, then the mix over the whole span at once: an
    // uncovered pixel has weight 0, which mixes to what it was.
    int32_t run = 0;
    for (int32_t p = FSpanFirst; p <= FSpanLast; ++p) {
      run += FRun[p];
      const int32_t samples = FCover[p] + run;
      FCover[p] = 0;
      FRun[p] = 0;
      FWeight[p] = samples > 0 ? ((CoverageWeight(samples) + 1) * alpha) >> 8 : 0;
    }
    const int32_t last = std::min(FSpanLast, width - 1);
    if (FSpanFirst <= last)
      mix::MixColorOver(bitmap.PixelPtr(FSpanFirst, row), FWeight.data() + FSpanFirst, last - FSpanFirst + 1, color);
  }
}

inline void TPolygon32::PlotEdge(int64_t x, int64_t y, uint32_t coverage) {
  if (coverage == 0 || x < 0 || y < 0 || x >= FEdgeWidth || y >= FEdgeHeight) return;
  uint8_t& cell = FEdgeCover[size_t(y) * size_t(FEdgeWidth) + size_t(x)];
  if (coverage > cell) cell = uint8_t(coverage);
  FBoxLeft = std::min(FBoxLeft, int32_t(x));
  FBoxRight = std::max(FBoxRight, int32_t(x));
  FBoxTop = std::min(FBoxTop, int32_t(y));
  FBoxBottom = std::max(FBoxBottom, int32_t(y));
}

void TPolygon32::EdgeSegment(double x0, double y0, double x1, double y1) {
  // Walk the major axis one pixel at a time; the line's exact position on the
  // minor axis splits full coverage between the two pixels it falls between.
  const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
  if (steep) {
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const double gradient = x1 == x0 ? 0.0 : (y1 - y0) / (x1 - x0);
  // Pixels beyond the bitmap along the major axis are never visible.
  const double majorLimit = steep ? FEdgeHeight : FEdgeWidth;
  const double first = std::max(std::floor(x0 + 0.5), 0.0);
  const double last = std::min(std::floor(x1 + 0.5), majorLimit - 1);
  for (double m = first; m <= last; m += 1) {
    const double minor = y0 + gradient * (m - x0);
    const double base = Floor(minor);
    const double frac = minor - base;
    const uint32_t far = RoundHalfUp(255 * frac);
    const int64_t mi = int64_t(m), bi = int64_t(base);
    if (steep) {
      PlotEdge(bi, mi, 255 - far);
      PlotEdge(bi + 1, mi, far);
    } else {
      PlotEdge(mi, bi, 255 - far);
      PlotEdge(mi, bi + 1, far);
    }
  }
}

void TPolygon32::DrawEdge(TBitmap32& bitmap, TColor32 color) {
  const size_t n = FPoints.size();
  if (n == 0 || bitmap.Empty() || AlphaComponent(color) == 0) return;
  if (FEdgeWidth != bitmap.Width() || FEdgeHeight != bitmap.Height()) {
    FEdgeWidth = bitmap.Width();
    FEdgeHeight = bitmap.Height();
    FEdgeCover.assign(size_t(FEdgeWidth) * size_t(FEdgeHeight), 0);
  }
  FBoxLeft = FEdgeWidth;
  FBoxTop = FEdgeHeight;
  FBoxRight = FBoxBottom = -1;

  for (size_t i = 0; i < n; ++i) {
    const TFixedPoint& p = FPoints[i];
    const TFixedPoint& q = FPoints[(i + 1) % n];
    EdgeSegment(p.X * FixedToPixels, p.Y * FixedToPixels, q.X * FixedToPixels, q.Y * FixedToPixels);
  }

  for (int32_t y = FBoxTop; y <= FBoxBottom; ++y) {
    uint8_t* cover = FEdgeCover.data() + size_t(y) * size_t(FEdgeWidth);
    TColor32* line = bitmap.PixelPtr(0, y);
    int32_t x = FBoxLeft;
    while (x <= FBoxRight) {
#if defined(__SSE2__)
      // Most of the box is untouched: sixteen untouched cells at a time.
      if (x + 16 <= FBoxRight + 1) {
        const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cover + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(cells, _mm_setzero_si128())) == 0xFFFF) {
          x += 16;
          continue;
        }
      }
#endif
      if (cover[x] != 0) {
        line[x] = BlendCoverage(color, line[x], cover[x]);
        cover[x] = 0;
      }
      ++x;
    }
  }
}

}  // namespace velmora
