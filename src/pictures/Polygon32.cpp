// Scanline filling with 8 sub-rows per pixel row and exact sample counting
// along each sub-row, and Wu-style antialiased lines for the edge.
#include "pictures/Polygon32.h"

#include <algorithm>
#include <array>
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

// The sub-rows' heights within a pixel row: sample centres at (k + 0.5) / 8.
constexpr std::array<double, SubSamples> SubRowY = [] {
  std::array<double, SubSamples> y{};
  for (int32_t sub = 0; sub < SubSamples; ++sub) y[size_t(sub)] = (sub + 0.5) / SubSamples;
  return y;
}();

// Two doubles, and two 32-bit integers, in vector lanes.
using TDoubles2 = double __attribute__((vector_size(16)));
using TInts2 = int32_t __attribute__((vector_size(8)));

// SampleColumn of an edge's crossings of all eight sub-rows of a row, each as
// the scalar code gives it (x0 + (y - y0) * dx / dy, then the column), two
// sub-rows at a time in vector lanes. The columns fit 32 bits: coordinates
// stay within +-32768 pixels.
inline void EdgeColumns(double x0, double y0, double dx, double dy, int32_t row, int32_t limit, int32_t* out) {
  for (int32_t sub = 0; sub < SubSamples; sub += 2) {
    const TDoubles2 y = row + TDoubles2{SubRowY[size_t(sub)], SubRowY[size_t(sub) + 1]};
    const TDoubles2 x = x0 + (y - y0) * dx / dy;
    const TDoubles2 v = x * SubSamples - 0.5;
    TDoubles2 t = __builtin_convertvector(__builtin_convertvector(v, TInts2), TDoubles2);
    t = t < v ? t + 1 : t;
    t = t < 0 ? 0 : t;
    t = t > limit ? limit : t;
    const TInts2 c = __builtin_convertvector(t, TInts2);
    out[sub] = c[0];
    out[sub + 1] = c[1];
  }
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

// One pixel row's sample counts while its sub-rows are worked out, and the
// range of pixels they touch.
struct TRowCounts {
  uint32_t* Cover;
  uint32_t* Run;
  int32_t First, Last;

  // Samples s0 .. s1-1 of a sub-row: partial pixels at both ends go into
  // Cover, the whole pixels between them into the running difference. Both
  // are 0 or more, so the divisions are shifts.
  void AddSpan(int32_t s0, int32_t s1) {
    const uint32_t u0 = uint32_t(s0), u1 = uint32_t(s1);
    const uint32_t p0 = u0 / SubSamples, p1 = u1 / SubSamples;
    if (p0 == p1) {
      Cover[p0] += (u1 - u0) * BothHalves;
    } else {
      Cover[p0] += (SubSamples - u0 % SubSamples) * BothHalves;
      Run[p0 + 1] += SubSamples * BothHalves;
      Run[p1] -= SubSamples * BothHalves;  // wraps; the sums come right
      Cover[p1] += (u1 % SubSamples) * BothHalves;  // Cover has spare entries for p1 = width
    }
    First = std::min(First, int32_t(p0));
    Last = std::max(Last, int32_t(p1));
  }
};

// Mixes the colour into a row of pixels by the counts of pixels First to Last
// (less those at or past the width), and clears the counts for the next row.
// Four pixels at a time from the group that holds the first pixel: the counts
// (the running sum taken across the lanes and carried from group to group),
// their weights and the mix, all in 16-bit lanes. Uncovered pixels have
// weight 0 and mix to what they were.
void MixRow(TRowCounts& counts, TColor32* line, int32_t width, TColor32 color) {
  const TLanes32 zero = {0, 0, 0, 0};
  const TLanes16 alpha = TLanes16{} + uint16_t(AlphaComponent(color));
  const TLanes16 x = TLanes16(zero + color);
  const TLanes16 xLow = x & 0xFF, xHigh = x >> 8;
  uint32_t* cover = counts.Cover;
  uint32_t* run = counts.Run;
  TLanes32 carry = zero;
  for (int32_t p = counts.First & ~3; p <= counts.Last; p += 4) {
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

}  // namespace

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
  const size_t stride = FEdges.size();
  if (FColumns.size() < SubSamples * stride) FColumns.resize(SubSamples * stride);
  int32_t* columns = FColumns.data();
  const TEdge* edges = FEdges.data();
  const int32_t sampleLimit = width * SubSamples;
  TRowCounts counts{FCover.data(), FRun.data(), 0, -1};

  FActive.clear();
  size_t next = 0;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    while (next < FEdges.size() && FEdges[next].Y0 < row + 1) FActive.push_back(uint32_t(next++));
    std::erase_if(FActive, [&](uint32_t k) { return FEdges[k].Y1 <= row; });
    if (FActive.empty()) {
      if (next == FEdges.size()) break;
      continue;
    }

    counts.First = width;
    counts.Last = -1;
    auto crossesAll = [&](const TEdge& e) { return row + SubRowY.front() >= e.Y0 && row + SubRowY.back() < e.Y1; };
    if (FActive.size() == 2 && crossesAll(edges[FActive[0]]) && crossesAll(edges[FActive[1]])) {
      // The common case, as across a convex face: two edges that cross every
      // sub-row, one span each.
      const TEdge &e = edges[FActive[0]], &f = edges[FActive[1]];
      int32_t c[SubSamples], d[SubSamples];
      EdgeColumns(e.X0, e.Y0, e.DX, e.DY, row, sampleLimit, c);
      EdgeColumns(f.X0, f.Y0, f.DX, f.DY, row, sampleLimit, d);
      for (size_t sub = 0; sub < SubSamples; ++sub) {
        const int32_t s0 = std::min(c[sub], d[sub]), s1 = std::max(c[sub], d[sub]);
        if (s0 < s1) counts.AddSpan(s0, s1);
      }
      if (counts.First <= counts.Last) MixRow(counts, bitmap.PixelPtr(0, row), width, color);
      continue;
    }

    // Otherwise each sub-row's crossings (sub-row k's in columns[k * stride]
    // on) as the sample columns where the spans between them begin and end.
    // The column follows the crossing's order, so sorting the columns pairs
    // them as sorting the crossings would.
    size_t found[SubSamples] = {};
    for (uint32_t k : FActive) {
      const TEdge& e = edges[k];
      if (crossesAll(e)) {
        int32_t c[SubSamples];
        EdgeColumns(e.X0, e.Y0, e.DX, e.DY, row, sampleLimit, c);
        for (size_t sub = 0; sub < SubSamples; ++sub) columns[sub * stride + found[sub]++] = c[sub];
        continue;
      }
      for (size_t sub = 0; sub < SubSamples; ++sub) {
        const double y = row + SubRowY[sub];
        if (y < e.Y0 || y >= e.Y1) continue;
        columns[sub * stride + found[sub]++] = SampleColumn(e.X0 + (y - e.Y0) * e.DX / e.DY, sampleLimit);
      }
    }

    for (size_t sub = 0; sub < SubSamples; ++sub) {
      int32_t* c = columns + sub * stride;
      const size_t n = found[sub];
      SortColumns(c, n);
      for (size_t i = 0; i + 1 < n; i += 2)
        if (c[i] < c[i + 1]) counts.AddSpan(c[i], c[i + 1]);
    }
    if (counts.First <= counts.Last) MixRow(counts, bitmap.PixelPtr(0, row), width, color);
  }
}

inline void TPolygon32::PlotEdge(size_t lineStart, int64_t minor, int64_t minorLimit, size_t minorStride,
                                 uint32_t coverage) {
  if (coverage == 0 || uint64_t(minor) >= uint64_t(minorLimit)) return;
  const size_t index = lineStart + size_t(minor) * minorStride;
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
  // The walk stays within the bitmap along the major axis; only the minor
  // axis needs a check. A steep line walks down the rows, a flat one along.
  const size_t width = size_t(FEdgeWidth);
  const int64_t minorLimit = steep ? FEdgeWidth : FEdgeHeight;
  const size_t majorStride = steep ? width : 1, minorStride = steep ? 1 : width;
  for (double m = first; m <= last; m += 1) {
    const double minor = y0 + gradient * (m - x0);
    const double base = Floor(minor);
    const double frac = minor - base;
    const uint32_t far = RoundHalfUp(255 * frac);
    const size_t lineStart = size_t(int64_t(m)) * majorStride;
    const int64_t bi = int64_t(base);
    PlotEdge(lineStart, bi, minorLimit, minorStride, 255 - far);
    PlotEdge(lineStart, bi + 1, minorLimit, minorStride, far);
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
