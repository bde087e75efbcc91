// Shared pieces of the plasma table builds: the cell walk that visits the four
// mirror images of a cell together, fast evaluations of the table formulas that
// fall back to extended precision whenever the result could differ, and a small
// cache of built tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "base/Types.h"

namespace velmora::plasma {

// Cell tables of a W x H frame hold 2W x 2H cells. Throws std::length_error when
// they would not fit the 32-bit cell index; negative sizes count as 0.
struct TCellGrid {
  int32_t W = 0, H = 0;
  std::size_t Cells = 0;   // 2W * 2H
  std::size_t Pixels = 0;  // W * H
};
TCellGrid MakeCellGrid(int32_t width, int32_t height);

// CellIndex[k] = (k div W) * 2W + (k mod W): the cell under frame pixel k.
void FillCellIndex(std::vector<int32_t>& cellIndex, const TCellGrid& grid);

// Distance of the cell at offsets (ax, ay) from the centre, as a 32-bit float.
float CellDistance(int64_t ax, int64_t ay);
// The ring argument: Dist / (Dist * Dist / scale) in extended precision, stored
// as a 32-bit float; 0 stays 0.
float RingArgument(float dist, TExtended scale);

// TPalettedFx::SlopeDegrees, from the double-precision arc tangent when the
// 32-bit float it rounds to cannot differ from the extended-precision one.
float FastSlopeDegrees(int64_t ax, int64_t ay);

// trunc(sin(x) * scale + offset) as extended precision gives it, for an x that
// a double holds exactly. The double-precision sine decides whenever no integer
// lies within its error bound; otherwise the extended sine does. For
// |scale| + |offset| well below 2^31.
int32_t TruncSinAffine(double x, TExtended scale, TExtended offset);

// True when y > margin and no integer lies within margin of y, so that any
// value that close to y truncates as y does. Needs y + margin below 2^31.
inline bool OnSameSide(double y, double margin) {
  return y - margin > 0 && static_cast<int32_t>(y - margin) == static_cast<int32_t>(y + margin);
}

// Visits the cells whose offsets from the centre (W, H) are (+-ax, +-ay), each
// once: visit(cell element, dx, dy) with dx = W - i and dy = H - j. Offsets run
// over -(W-1)..W and -(H-1)..H, so ax = W (or 0) has one image only.
template <class Visit>
inline void ForEachMirror(const TCellGrid& grid, int32_t ax, int32_t ay, Visit&& visit) {
  const int64_t rowCells = 2 * int64_t(grid.W);
  const int32_t dxs[2] = {ax, -ax};
  const int32_t dys[2] = {ay, -ay};
  const int nx = (ax == 0 || ax == grid.W) ? 1 : 2;
  const int ny = (ay == 0 || ay == grid.H) ? 1 : 2;
  for (int b = 0; b < ny; ++b) {
    const int64_t j = grid.H - dys[b];
    for (int a = 0; a < nx; ++a) {
      const int64_t i = grid.W - dxs[a];
      visit(std::size_t(i + rowCells * j), dxs[a], dys[b]);
    }
  }
}

// A few built table sets, the most recently used first. Tables are immutable
// once cached and shared by pointer.
template <class Key, class Tables>
class TTableCache final {
 public:
  static constexpr std::size_t Capacity = 6;

  std::shared_ptr<const Tables> Find(const Key& key) {
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
      if (it->first == key) {
        FEntries.splice(FEntries.begin(), FEntries, it);
        return FEntries.front().second;
      }
    }
    return nullptr;
  }

  void Insert(const Key& key, std::shared_ptr<const Tables> tables) {
    FEntries.emplace_front(key, std::move(tables));
    if (FEntries.size() > Capacity) FEntries.pop_back();
  }

 private:
  std::list<std::pair<Key, std::shared_ptr<const Tables>>> FEntries;
};

}  // namespace velmora::plasma
