// TFxMandelbrot: an escape-time fractal with a fixed c = (0.42, sin(shift)),
// iterated in extended precision over the upper half of the frame at half
// vertical resolution and mirrored through the frame's centre.
#pragma once

#include <cstdint>
#include <vector>

#include "paletted/PalettedFx.h"
#include "paletted/PalettedImage.h"

namespace velmora {

class TFxMandelbrot final : public TPalettedFx {
 public:
  // View -2..2 on both axes.
  void Reset();
  // Keeps the view's centre and gives it the new width and height.
  void SetView(TExtended NewXSize, TExtended NewYSize);

  // Draws the view into Image. Sample (col, r) for r < (Height div 2) div 2 is
  // z = (XMin + col * dx, YMin + r * dy), with dx = view width / Width and
  // dy = view height / (Height div 2), each sum accumulated step by step. It is
  // iterated z <- z^2 + c up to 128 times while |z|^2 < 4; with k steps made,
  // k > 5 writes min(2k, 255) to a 2 x 2 block at p = 2 * Width * r + col
  // (p, p+1, p+Width-1, p+Width) and to its image under i -> N-Width-1-i; k <= 5
  // writes nothing. The last row is never written and nothing is cleared.
  // Shift is the colour shift 0..256: c = (0.42, CImag(Shift)). An Image whose
  // Width * Height differs from its PixelCount or its pixel store is left as it is.
  // The samples are counted many at a time with vector arithmetic; every count
  // is EscapeSteps' own for the same start.
  void Render(TPalettedImage& Image, TExtended Shift);

  // Imaginary part of c for a colour shift: sin(Shift / 255 * 2 * pi).
  static TExtended CImag(TExtended Shift);
  // Steps made from z = (re, im) with c = (0.42, ci), 0..128.
  static int32_t EscapeSteps(TExtended re, TExtended im, TExtended ci);

  TExtended XMin = 0, XMax = 0;  // real range: left and right image edge
  TExtended YMin = 0, YMax = 0;  // imaginary range: top and bottom image edge
  TExtended XSize = 0, YSize = 0;

  // Samples drawn, and those of them counted one at a time in extended
  // precision (on x86, where the double arithmetic could not vouch for them).
  int64_t Samples = 0, Rechecked = 0;

 private:
  // Writes row r's values (RowV, and reversed the same, last sample first).
  void WriteRow(uint8_t* out, int64_t n, int64_t w, int64_t r, int64_t height, const uint8_t* reversed);

  // One row's starts and bytes, kept between frames.
  std::vector<TExtended> RowX;
  // The starts in double, their squares, and (x87 builds) their share of the
  // start's bound.
  std::vector<double> RowXd, RowXSquared, RowXBound;
  std::vector<uint8_t> RowV, RowReversed, RowUnsure;
};

}  // namespace velmora
