// The polygon rasteriser of the filled vector draw: one outline of 16.16
// fixed-point points, filled by the even-odd rule with 8 x 8 samples per pixel
// and edged by a closed, antialiased line one pixel wide, both clipped to the
// bitmap and mixed in by BlendCoverage.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/Bitmap32.h"
#include "base/Types.h"

namespace velmora {

// 16.16 fixed point: 65536 is one pixel.
using TFixed = int32_t;
constexpr TFixed FixedOne = 65536;

// An integer pixel coordinate as 16.16; values beyond -32768 .. 32767 saturate.
constexpr TFixed FixedFromInt(int64_t v) {
  if (v < -32768) v = -32768;
  if (v > 32767) v = 32767;
  return TFixed(v * FixedOne);
}

struct TFixedPoint {
  TFixed X = 0, Y = 0;
};

// Geometry: for the fill, pixel (i, j) is the square [i, i+1) x [j, j+1) and
// its samples sit at i + (k + 0.5) / 8, j + (l + 0.5) / 8, so a polygon on
// whole-pixel corners fills crisply. For the edge, point (i, j) is the centre
// of pixel (i, j), so a line along whole coordinates is crisp too.
//
// The buffers are kept between calls; once they have grown to the bitmap's
// size, filling and edging allocate nothing. Not reentrant.
class TPolygon32 final {
 public:
  void Clear() { FPoints.clear(); }
  void Add(TFixedPoint p) { FPoints.push_back(p); }
  void Add(TFixed x, TFixed y) { FPoints.push_back({x, y}); }
  const std::vector<TFixedPoint>& Points() const { return FPoints; }

  // Even-odd fill. Each pixel's coverage, (covered samples) x 4 capped at 255,
  // is the weight M of BlendCoverage(color, pixel, M), so the coverage times
  // the colour's alpha decides the mix. Fewer than three points fill nothing.
  void Fill(TBitmap32& bitmap, TColor32 color);

  // The closed outline, from the last point back to the first, as an
  // antialiased line one pixel wide. Every pixel the line touches is blended
  // once, with the highest coverage any segment gives it, so joints do not
  // darken. One point plots one pixel; no point draws nothing.
  void DrawEdge(TBitmap32& bitmap, TColor32 color);

 private:
  struct TEdge {
    double X0, Y0, X1, Y1;  // pixel units, Y0 < Y1
    double DX, DY;          // X1 - X0 and Y1 - Y0
  };

  // Raises the edge coverage of the cell `minor` steps of `minorStride` on
  // from `lineStart`, when that lies within the bitmap.
  void PlotEdge(size_t lineStart, int64_t minor, int64_t minorLimit, size_t minorStride, uint32_t coverage);
  void EdgeSegment(double x0, double y0, double x1, double y1);

  std::vector<TFixedPoint> FPoints;

  // Fill work: the edges sorted by top, the active ones, one sub-row's
  // crossings as sample columns, and one pixel row's sample counts: partial
  // pixels in FCover, whole pixels as a running difference in FRun. Both hold
  // a count in each 16-bit half of an entry, as the mix of four pixels in
  // 16-bit lanes wants its weights, and run a few entries past the row so
  // that the mix takes whole groups of four.
  std::vector<TEdge> FEdges;
  std::vector<uint32_t> FActive;
  std::vector<int32_t> FColumns;
  std::vector<uint32_t> FCover;
  std::vector<uint32_t> FRun;
  int32_t FRowWidth = 0;

  // Edge work: one coverage byte per bitmap pixel, zero except at the cells
  // listed in FTouched (each once, in the order the line first reached them).
  std::vector<uint8_t> FEdgeCover;
  std::vector<size_t> FTouched;
  int32_t FEdgeWidth = 0, FEdgeHeight = 0;
};

}  // namespace velmora
