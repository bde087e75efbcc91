// TFxPlasma3: a plasma whose direction table runs through a sine colour wave;
// two windows wobble around the table centre, and only the upper half of the
// frame is computed and mirrored through the frame's centre.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "paletted/PalettedFx.h"
#include "paletted/PalettedImage.h"
#include "paletted/PlasmaTables.h"

namespace velmora {

class TFxPlasma3 final : public TPalettedFx {
 public:
  // Sizes and fills the tables and the colour wave for a Width x Height frame;
  // Param is the number of colour waves per turn. Rot, Count and Drift are
  // kept. Tables built before for the same arguments are copied from a small
  // cache. Throws std::length_error when 4 * Width * Height exceeds 2^31 - 1.
  void Setup(int32_t Width, int32_t Height, int32_t Param);
  // Builds and caches the tables for these arguments without touching the
  // current tables or the animation, so that a later Setup only copies them.
  void Prewarm(int32_t Width, int32_t Height, int32_t Param);

  // Writes pixels 1 .. half-1 (half = W*H div 2) and their mirror images
  // 2*half - k; pixel 0 and pixel half keep their values. Wave (0..8 in the
  // show) scales the distance table's push on the colour wave. Then advances
  // Count, Rot (-1, byte wrap) and Drift (+0.5, back to 0 once above 255). An
  // Image whose size differs from the Setup size is left as it is; the
  // animation still advances.
  void Render(TPalettedImage& Image, float Wave);

  uint8_t Rot = 0;       // byte angle, -1 per frame
  float Dist = 0;        // Setup scratch: the last cell's distance term
  float Drift = 0;       // colour drift, +0.5 per frame
  int32_t Width = 0, Height = 0;
  int32_t Count = 0;         // frames rendered
  int32_t SecondOffset = 0;  // cell offset of the opposite window in the last frame
  std::vector<int32_t> CellIndex;  // W x H: frame pixel k -> cell element
  std::vector<uint8_t> AngleMap;   // 2W x 2H, cell (i, j) at i + 2W * j; 0..255 per turn
  std::vector<uint8_t> RingMap;    // 2W x 2H
  std::array<float, 256> WaveTable{};

 private:
  struct TTables {
    std::vector<int32_t> CellIndex;
    std::vector<uint8_t> AngleMap, RingMap;
    std::array<float, 256> WaveTable{};
    float Dist = 0;
  };
  using TKey = std::tuple<int32_t, int32_t, int32_t>;

  // trunc(ring * Wave) for an 8-bit ring as +-((ring * Mult) >> Shift), exact
  // for finite |Wave| below 2^23.
  struct TRingPush {
    bool Exact = false;
    bool Negative = false;
    uint32_t Mult = 0;
    int32_t Shift = 0;
  };
  static TRingPush RingPushSteps(float wave);
  // Brings the wave terms up to date with WaveTable.
  void UpdateWaveTerms();

  std::shared_ptr<const TTables> Tables(int32_t width, int32_t height, int32_t param);
  static std::shared_ptr<const TTables> Build(int32_t width, int32_t height, int32_t param);

  plasma::TTableCache<TKey, TTables> FCache;
  // The wave terms trunc(WaveTable[i] * 128 + 128), worked out again only when
  // WaveTable differs from the copy they were made from, and their byte tables
  // for the render's lane path where the terms' shape suits it.
  std::array<float, 256> FWaveTermSource{};
  std::array<int32_t, 256> FWaveTerm{};
  std::array<uint8_t, 96> FWaveBytes{};
  bool FWaveTermsReady = false;
  bool FWaveLanes = false;
};

}  // namespace velmora
