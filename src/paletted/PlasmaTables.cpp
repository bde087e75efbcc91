// Shared pieces of the plasma table builds.
#include "paletted/PlasmaTables.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "paletted/PalettedFx.h"
#include "base/Types.h"
#include "base/Trig.h"

namespace velmora::plasma {

TCellGrid MakeCellGrid(int32_t width, int32_t height) {
  TCellGrid grid;
  grid.W = width < 0 ? 0 : width;
  grid.H = height < 0 ? 0 : height;
  const int64_t cells = 4 * int64_t(grid.W) * grid.H;
  if (cells > std::numeric_limits<int32_t>::max()) {
    throw std::length_error("plasma frame too large for its cell tables");
  }
  grid.Cells = std::size_t(cells);
  grid.Pixels = std::size_t(int64_t(grid.W) * grid.H);
  return grid;
}

void FillCellIndex(std::vector<int32_t>& cellIndex, const TCellGrid& grid) {
  cellIndex.resize(grid.Pixels);
  std::size_t k = 0;
  for (int32_t y = 0; y < grid.H; ++y) {
    const int32_t row = y * 2 * grid.W;
    for (int32_t x = 0; x < grid.W; ++x) cellIndex[k++] = row + x;
  }
}

float CellDistance(int64_t ax, int64_t ay) {
  return float(std::sqrt(static_cast<TExtended>(ax * ax + ay * ay)));
}

float RingArgument(float dist, TExtended scale) {
  if (dist == 0) return 0;
  const TExtended d = dist;
  return float(d / (d * d / scale));
}

float FastSlopeDegrees(int64_t ax, int64_t ay) {
  if (ax == ay || ax == 0 || ay == 0 || ax > (int64_t(1) << 40) || ay > (int64_t(1) << 40)) {
    return TPalettedFx::SlopeDegrees(ax, ay);
  }
  // The double value is within about 1e-13 of the extended one (arc tangent and
  // quotient within an ulp, times 57.3); a float rounds both alike unless one
  // of its rounding boundaries lies between them.
  constexpr double margin = 1e-9;
  const double v = std::atan(double(ay) / double(ax)) * double(ShortDegree);
  const float f = float(v);
  // f is a positive normal float below 90: its neighbours are the next bit
  // patterns down and up. (__builtin_bit_cast: not every standard library has
  // std::bit_cast yet.)
  const uint32_t bits = __builtin_bit_cast(uint32_t, f);
  const double below = (double(f) + double(__builtin_bit_cast(float, bits - 1))) / 2;
  const double above = (double(f) + double(__builtin_bit_cast(float, bits + 1))) / 2;
  if (v - below > margin && above - v > margin) return f;
  return TPalettedFx::SlopeDegrees(ax, ay);
}

int32_t TruncSinAffine(double x, TExtended scale, TExtended offset) {
  // Both sines are within an ulp of the true one; the margin covers that times
  // the scale, the rounding of the sum, and a wide safety factor.
  const double margin = 1e-9 * (1 + std::fabs(double(scale)));
  const double y = std::sin(x) * double(scale) + double(offset);
  if (OnSameSide(y, margin)) return TruncInRange(y);
  return Trunc(Sin(static_cast<TExtended>(x)) * scale + offset);
}

}  // namespace velmora::plasma
