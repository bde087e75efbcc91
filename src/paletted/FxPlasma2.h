// TFxPlasma2: a plasma that averages a direction table and a distance table read
// through two windows circling the table centre on a pulsing ellipse.
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "paletted/PalettedFx.h"
#include "paletted/PalettedImage.h"
#include "paletted/PlasmaTables.h"

namespace velmora {

class TFxPlasma2 final : public TPalettedFx {
 public:
  // Sizes and fills the tables for a Width x Height frame (2W x 2H cells).
  // AngleOnly picks the plain direction table over the distance-warped one;
  // Param is the number of waves around the centre. Phase and Rot are kept.
  // Tables built before for the same arguments are copied from a small cache,
  // which is cheap; a first build for 320 x 200 costs a few milliseconds.
  // Throws std::length_error when 4 * Width * Height exceeds 2^31 - 1.
  void Setup(int32_t Width, int32_t Height, bool AngleOnly, int32_t Param);
  // Builds and caches the tables for these arguments without touching the
  // current tables or the animation, so that a later Setup only copies them.
  void Prewarm(int32_t Width, int32_t Height, bool AngleOnly, int32_t Param);

  // Writes every pixel of Image (pixels N-3..N-1 repeat pixel N-4), then
  // advances Phase by 0.1 and Rot by -2 degrees. A sample that falls outside the
  // tables (only on frames other than 320 x 200) counts 1 for both its terms.
  // An Image whose size differs from the Setup size is left as it is; the
  // animation still advances.
  void Render(TPalettedImage& Image);

  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> AngleMap;   // 2W x 2H, cell (i, j) at i + 2W * j
  std::vector<uint8_t> RingMap;    // 2W x 2H
  std::vector<int32_t> CellIndex;  // W x H: frame pixel k -> cell element
  float Dist = 0;                  // Setup scratch: the last cell's distance term
  TExtended Phase = 0;           // pulse phase, +0.1 per frame
  int32_t Rot = 0;                 // degrees, -2 per frame, 359 after going below 0

 private:
  struct TTables {
    std::vector<uint8_t> AngleMap, RingMap;
    std::vector<int32_t> CellIndex;
    float Dist = 0;
  };
  using TKey = std::tuple<int32_t, int32_t, bool, int32_t>;

  // Per quadrant cell (ax, ay), at ax + (W + 1) * ay: the distance, the slope
  // and the distance table's value, which every table of one size shares.
  struct TGeometry {
    int32_t Width = 0, Height = 0;  // as asked for
    plasma::TCellGrid Grid;
    std::vector<float> Dist, Slope;
    std::vector<uint8_t> Ring;
  };

  std::shared_ptr<const TTables> Tables(int32_t width, int32_t height, bool angleOnly, int32_t param);
  static std::shared_ptr<TGeometry> MakeGeometry(int32_t width, int32_t height);
  static std::shared_ptr<const TTables> Build(const TGeometry& geometry, bool angleOnly, int32_t param);

  plasma::TTableCache<TKey, TTables> FCache;
  std::shared_ptr<TGeometry> FGeometry;  // of the last size built
};

}  // namespace velmora
