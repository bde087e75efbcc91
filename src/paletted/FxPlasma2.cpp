// TFxPlasma2: table build (mirrored over the four quadrants, cached) and the
// per-frame render.
#include "paletted/FxPlasma2.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/Types.h"
#include "base/Trig.h"

namespace velmora {

namespace {

constexpr double Eps = 1.0 / 9007199254740992.0;  // 2^-53

// The warped direction value of one cell: trunc(sin(u * param / ExactDegree) *
// 127 + 128) with u = a + 30 * sin(dist * pi/70), all in extended precision.
uint8_t ExactWarpedAngle(int32_t a, float dist, int32_t param) {
  const TExtended u = a + 30 * Sin(static_cast<TExtended>(dist) / PiDivisor(70));
  return uint8_t(Trunc(Sin(u * param / ExactDegree) * 127 + 128));
}

// One frame row: the average of the four table rows under it. The frame and
// the tables never overlap, which lets the compiler vectorise the loop.
void AverageRow(uint8_t* __restrict out, const uint8_t* __restrict a1, const uint8_t* __restrict r1,
                const uint8_t* __restrict a2, const uint8_t* __restrict r2, int64_t count) {
  for (int64_t x = 0; x < count; ++x) out[x] = uint8_t((a1[x] + r1[x] + a2[x] + r2[x]) >> 2);
}

}  // namespace

std::shared_ptr<TFxPlasma2::TGeometry> TFxPlasma2::MakeGeometry(int32_t width, int32_t height) {
  auto geometry = std::make_shared<TGeometry>();
  geometry->Grid = plasma::MakeCellGrid(width, height);
  const plasma::TCellGrid& grid = geometry->Grid;
  if (grid.Cells == 0) return geometry;
  const std::size_t cells = std::size_t(grid.W + 1) * std::size_t(grid.H + 1);
  geometry->Dist.resize(cells);
  geometry->Slope.resize(cells);
  geometry->Ring.resize(cells);
  std::size_t k = 0;
  for (int32_t ay = 0; ay <= grid.H; ++ay) {
    for (int32_t ax = 0; ax <= grid.W; ++ax, ++k) {
      const float dist = plasma::CellDistance(ax, ay);
      geometry->Dist[k] = dist;
      geometry->Slope[k] = plasma::FastSlopeDegrees(ax, ay);
      geometry->Ring[k] = uint8_t(plasma::TruncSinAffine(plasma::RingArgument(dist, grid.H), 127, 128));
    }
  }
  return geometry;
}

std::shared_ptr<const TFxPlasma2::TTables> TFxPlasma2::Build(const TGeometry& geometry, bool angleOnly,
                                                           int32_t param) {
  const plasma::TCellGrid& grid = geometry.Grid;
  auto tables = std::make_shared<TTables>();
  tables->AngleMap.resize(grid.Cells);
  tables->RingMap.resize(grid.Cells);
  plasma::FillCellIndex(tables->CellIndex, grid);
  if (grid.Cells == 0) return tables;

  // The plain direction table depends on the whole-degree angle alone.
  std::array<uint8_t, 360> angleWave{};
  if (angleOnly) {
    for (int32_t a = 0; a < 360; ++a) {
      angleWave[a] = uint8_t(Trunc(Sin(a / ShortDegree * param) * 127 + 128));
    }
  }
  const double degree = double(ExactDegree);
  const double div70 = double(PiDivisor(70));
  const double paramSlope = std::fabs(double(param)) / 57;
  uint8_t* angleMap = tables->AngleMap.data();
  uint8_t* ringMap = tables->RingMap.data();

  // Distance, slope and ring depend only on the offsets' magnitudes, so each
  // comes once from the geometry for the up to four cells at (+-ax, +-ay).
  std::size_t k = 0;
  for (int32_t ay = 0; ay <= grid.H; ++ay) {
    for (int32_t ax = 0; ax <= grid.W; ++ax, ++k) {
      const float dist = geometry.Dist[k];
      const float slope = geometry.Slope[k];
      const uint8_t ring = geometry.Ring[k];
      if (angleOnly) {
        plasma::ForEachMirror(grid, ax, ay, [&](std::size_t cell, int32_t dx, int32_t dy) {
          angleMap[cell] = angleWave[TPalettedFx::AngleFromSlope(dx, dy, slope)];
          ringMap[cell] = ring;
        });
        continue;
      }
      // The warped table in double precision, with a bound on its distance from
      // the extended-precision value: the warp term, the sum u (|u| < 390), the
      // argument x and the scaled sine each add their roundings (Eps = 2^-53),
      // and the margin takes sixteen times the total. Only results that land
      // within the margin of an integer are recomputed in extended precision.
      const double g = double(dist) / div70;
      const double warp = 30 * std::sin(g);
      const double uErr = 30 * Eps * (4 * g + 4) + Eps * 391;
      const double xErr = paramSlope * uErr + 4 * Eps * (390 * paramSlope + 1);
      const double margin = 16 * (127 * (xErr + 3 * Eps) + 512 * Eps);
      plasma::ForEachMirror(grid, ax, ay, [&](std::size_t cell, int32_t dx, int32_t dy) {
        const int32_t a = TPalettedFx::AngleFromSlope(dx, dy, slope);
        ringMap[cell] = ring;
        if (param == 0) {  // x is exactly 0 in both precisions
          angleMap[cell] = 128;
          return;
        }
        const double y = std::sin((a + warp) * param / degree) * 127 + 128;
        angleMap[cell] = plasma::OnSameSide(y, margin) ? uint8_t(TruncInRange(y))
                                                       : ExactWarpedAngle(a, dist, param);
      });
    }
  }
  // The scratch field ends as the last cell of a column-by-column walk leaves it.
  tables->Dist = plasma::RingArgument(plasma::CellDistance(grid.W - 1, grid.H - 1), grid.H);
  return tables;
}

std::shared_ptr<const TFxPlasma2::TTables> TFxPlasma2::Tables(int32_t width, int32_t height,
                                                            bool angleOnly, int32_t param) {
  const TKey key{width, height, angleOnly, param};
  if (auto found = FCache.Find(key)) return found;
  // The show builds three tables of one size: they share the geometry.
  if (!FGeometry || FGeometry->Width != width || FGeometry->Height != height) {
    FGeometry = MakeGeometry(width, height);
    FGeometry->Width = width;
    FGeometry->Height = height;
  }
  auto built = Build(*FGeometry, angleOnly, param);
  FCache.Insert(key, built);
  return built;
}

void TFxPlasma2::Prewarm(int32_t width, int32_t height, bool angleOnly, int32_t param) {
  Tables(width, height, angleOnly, param);
}

void TFxPlasma2::Setup(int32_t width, int32_t height, bool angleOnly, int32_t param) {
  const auto tables = Tables(width, height, angleOnly, param);
  Width = std::max(width, 0);
  Height = std::max(height, 0);
  AngleMap = tables->AngleMap;
  RingMap = tables->RingMap;
  CellIndex = tables->CellIndex;
  if (!tables->AngleMap.empty()) Dist = tables->Dist;
}

void TFxPlasma2::Render(TPalettedImage& Image) {
  const int64_t w = Width, h = Height;
  const int64_t n = w * h;
  const bool fits = Image.Width == Width && Image.Height == Height &&
                    int64_t(Image.Bits.size()) >= n && n >= 4;
  if (fits) {
    const float s = float(Sin(Phase / PiDivisor(88)));
    const TExtended rot = Rot;
    const int32_t ox = Trunc(Sin(rot / ShortDegree) * (static_cast<TExtended>(s) * 110) + 25 + w / 2);
    const int32_t oy = Trunc(Cos(rot / ShortDegree) * (TExtended(0.9L) * s * 70) + 20 + h / 2);
    const int64_t rowCells = 2 * w;
    const int64_t first = ox + rowCells * oy;            // window around (ox, oy)
    const int64_t second = (w - ox) + rowCells * (h - oy);  // the opposite window
    const int64_t last = n - 4;  // the last pixel computed; three copies follow
    const int64_t lastCell = (last / w) * rowCells + last % w;
    const int64_t size = int64_t(std::min(AngleMap.size(), RingMap.size()));
    const bool inside = first >= 0 && first + lastCell < size && second >= 0 && second + lastCell < size;

    const uint8_t* angleMap = AngleMap.data();
    const uint8_t* ringMap = RingMap.data();
    uint8_t* out = Image.Bits.data();
    auto sample = [&](int64_t p) -> int32_t {
      return (p >= 0 && p < size) ? angleMap[p] + ringMap[p] : 2;
    };
    for (int64_t y = 0; y * w <= last; ++y) {
      uint8_t* row = out + y * w;
      const int64_t count = std::min(w, last - y * w + 1);
      const int64_t cell = y * rowCells;
      if (inside) {
        AverageRow(row, angleMap + first + cell, ringMap + first + cell, angleMap + second + cell,
                   ringMap + second + cell, count);
      } else {
        for (int64_t x = 0; x < count; ++x) {
          row[x] = uint8_t((sample(first + cell + x) + sample(second + cell + x)) >> 2);
        }
      }
    }
    out[n - 3] = out[n - 2] = out[n - 1] = out[last];
  }

  Phase += TExtended(0.1L);
  const int64_t rot = int64_t(Rot) - 2;
  Rot = rot < 0 ? 359 : int32_t(rot);
}

}  // namespace velmora
