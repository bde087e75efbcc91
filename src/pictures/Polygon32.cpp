// Scanline filling with 8 sub-rows per pixel row and exact sample counting
// along each sub-row, and Wu-style antialiased lines for the edge.
#include "pictures/Polygon32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

constexpr int32_t SubSamples = 8;  // per pixel along each axis
constexpr double FixedToPixels = 1.0 / FixedOne;

// A sample count in both 16-bit halves of a 32-bit entry.
constexpr uint32_t BothHalves = 0x00010001u;
// Entries of a row's counts past the bitmap's width: the spare for a span that
// ends at the right edge, and the rest of the last group of four.
constexpr size_t RowSpare = 8;

// Four 32-bit entries, and the same 16 bytes as eight 16-bit lanes. The
// compilers turn these into SSE2, NEON or WebAssembly SIMD alike.
using TLanes32 = uint32_t __attribute__((vector_size(16)));
using TLanes16 = uint16_t __attribute__((vector_size(16)));

inline TLanes32 Load4(const uint32_t* p) {
  TLanes32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store4(uint32_t* p, TLanes32 v) { std::memcpy(p, &v, sizeof v); }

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

// Sorts a sub-row's few crossing columns (two for a convex face) in place.
inline void SortColumns(int32_t* c, size_t n) {
  if (n > 16) {
    std::sort(c, c + n);
    return;
  }
  for (size_t i = 1; i < n; ++i) {
    const int32_t v = c[i];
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
    FCover[size_t(p0)] += (u1 - u0) * BothHalves;
  } else {
    FCover[size_t(p0)] += (SubSamples - u0 % SubSamples) * BothHalves;
    if (p0 + 1 < p1) {
      FRun[size_t(p0) + 1] += SubSamples * BothHalves;
      FRun[size_t(p1)] -= SubSamples * BothHalves;  // wraps; the sums come right
    }
    FCover[size_t(p1)] += (u1 % SubSamples) * BothHalves;  // FCover has spare entries for p1 = width
  }
  FSpanFirst = std::min(FSpanFirst, p0);
  FSpanLast = std::max(FSpanLast, p1);
}

void TPolygon32::MixRow(TColor32* line, int32_t width, TColor32 color) {
  // Four pixels at a time from the group that holds the span's first pixel:
  // the counts (the running sum taken across the lanes and carried from group
  // to group), their weights and the mix, all in 16-bit lanes. Uncovered
  // pixels have weight 0 and mix to what they were; the counts are cleared
  // for the next row as they are read.
  const TLanes32 zero = {0, 0, 0, 0};
  const TLanes16 alpha = TLanes16{} + uint16_t(AlphaComponent(color));
  const TLanes16 x = TLanes16(zero + color);
  const TLanes16 xLow = x & 0xFF, xHigh = x >> 8;
  uint32_t* cover = FCover.data();
  uint32_t* run = FRun.data();
  TLanes32 carry = zero;
  for (int32_t p = FSpanFirst & ~3; p <= FSpanLast; p += 4) {
    TLanes32 sum = Load4(run + p);
    sum += __builtin_shufflevector(zero, sum, 0, 4, 5, 6);
    sum += __builtin_shufflevector(zero, sum, 0, 1, 4, 5);
    sum += carry;
    carry = __builtin_shufflevector(sum, sum, 3, 3, 3, 3);
    const TLanes16 count = TLanes16(Load4(cover + p) + sum);
    Store4(cover + p, zero);
    Store4(run + p, zero);
    // (min(255, 4 x count) + 1) x alpha div 256, with count at most 64.
    const TLanes16 weight = ((count << 2) - (count >> 6) + 1) * alpha >> 8;
    if (p + 4 <= width) {
      const TLanes16 y = TLanes16(Load4(line + p));
      const TLanes16 v = 256 - weight;
      const TLanes16 rb = (xLow * weight + (y & 0xFF) * v + 128) >> 8;
      const TLanes16 ag = (xHigh * weight + (y >> 8) * v + 128) & 0xFF00;
      Store4(line + p, TLanes32(rb | ag));
    } else {
      for (int32_t i = 0; i < 4 && p + i < width; ++i) line[p + i] = MixChannels(color, line[p + i], weight[2 * i]);
    }
  }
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
    TEdge e{p.X * FixedToPixels, p.Y * FixedToPixels, q.X * FixedToPixels, q.Y * FixedToPixels, 0, 0};
    if (e.Y0 > e.Y1) {
      std::swap(e.X0, e.X1);
      std::swap(e.Y0, e.Y1);
    }
    e.DX = e.X1 - e.X0;
    e.DY = e.Y1 - e.Y0;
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
    FCover.assign(size_t(width) + RowSpare, 0);
    FRun.assign(size_t(width) + RowSpare, 0);
    FRowWidth = width;
  }
  FColumnStride = FEdges.size();
  if (FColumns.size() < SubSamples * FColumnStride) FColumns.resize(SubSamples * FColumnStride);
  const int32_t sampleLimit = width * SubSamples;

  FActive.clear();
  size_t next = 0;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    while (next < FEdges.size() && FEdges[next].Y0 < row + 1) FActive.push_back(uint32_t(next++));
    std::erase_if(FActive, [&](uint32_t k) { return FEdges[k].Y1 <= row; });
    if (FActive.empty()) {
      if (next == FEdges.size()) break;
      continue;
    }

    // Each active edge's crossings of the row's sub-rows, as the sample
    // columns where the spans between them begin and end. The column follows
    // the crossing's order, so sorting the columns pairs them as sorting the
    // crossings would.
    int32_t counts[SubSamples] = {};
    for (uint32_t k : FActive) {
      const TEdge& e = FEdges[k];
      for (int32_t sub = 0; sub < SubSamples; ++sub) {
        const double y = row + (sub + 0.5) / SubSamples;
        if (y < e.Y0 || y >= e.Y1) continue;
        const double x = e.X0 + (y - e.Y0) * e.DX / e.DY;
        FColumns[size_t(sub) * FColumnStride + size_t(counts[sub]++)] = SampleColumn(x, sampleLimit);
      }
    }

    FSpanFirst = width;
    FSpanLast = -1;
    for (int32_t sub = 0; sub < SubSamples; ++sub) {
      int32_t* c = FColumns.data() + size_t(sub) * FColumnStride;
      const size_t count = size_t(counts[sub]);
      if (count == 2) {  // the common case: one span, as across a convex face
        const int32_t s0 = std::min(c[0], c[1]), s1 = std::max(c[0], c[1]);
        if (s0 < s1) SpanToCover(s0, s1);
        continue;
      }
      SortColumns(c, count);
      for (size_t i = 0; i + 1 < count; i += 2)
        if (c[i] < c[i + 1]) SpanToCover(c[i], c[i + 1]);
    }
    if (FSpanFirst <= FSpanLast) MixRow(bitmap.PixelPtr(0, row), width, color);
  }
}

inline void TPolygon32::PlotEdge(int64_t x, int64_t y, uint32_t coverage) {
  if (coverage == 0 || x < 0 || y < 0 || x >= FEdgeWidth || y >= FEdgeHeight) return;
  const size_t index = size_t(y) * size_t(FEdgeWidth) + size_t(x);
  uint8_t& cell = FEdgeCover[index];
  if (cell == 0) FTouched.push_back(index);
  if (coverage > cell) cell = uint8_t(coverage);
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
  FTouched.clear();

  for (size_t i = 0; i < n; ++i) {
    const TFixedPoint& p = FPoints[i];
    const TFixedPoint& q = FPoints[(i + 1) % n];
    EdgeSegment(p.X * FixedToPixels, p.Y * FixedToPixels, q.X * FixedToPixels, q.Y * FixedToPixels);
  }

  // Each touched pixel once, with the highest coverage it got.
  TColor32* bits = bitmap.Bits();
  for (size_t index : FTouched) {
    bits[index] = BlendCoverage(color, bits[index], FEdgeCover[index]);
    FEdgeCover[index] = 0;
  }
}

}  // namespace velmora
