// TFxMandelbrot: view handling and the extended-precision render.
#include "paletted/FxFractal.h"
#include "base/Trig.h"

#include <algorithm>
#include <cmath>

namespace velmora {

void TFxMandelbrot::Reset() {
  XMin = -2;
  XMax = 2;
  YMin = -2;
  YMax = 2;
  XSize = std::fabs(XMin - XMax);
  YSize = std::fabs(YMin - YMax);
}

void TFxMandelbrot::SetView(TExtended NewXSize, TExtended NewYSize) {
  const TExtended cx = XMin + XSize / 2;
  const TExtended cy = YMin + YSize / 2;
  XSize = NewXSize;
  YSize = NewYSize;
  XMin = cx - XSize / 2;
  XMax = cx + XSize / 2;
  YMin = cy - YSize / 2;
  YMax = cy + YSize / 2;
}

TExtended TFxMandelbrot::CImag(TExtended Shift) { return Sin(Shift / 255 * 2 * FxPi); }

int32_t TFxMandelbrot::EscapeSteps(TExtended re, TExtended im, TExtended ci) {
  TExtended re2 = re * re, im2 = im * im;
  int32_t k = 0;
  while (re2 + im2 < 4 && k < 128) {
    im = 2 * re * im + ci;
    re = re2 - im2 + TExtended(0.42L);
    re2 = re * re;
    im2 = im * im;
    ++k;
  }
  return k;
}

void TFxMandelbrot::Render(TPalettedImage& Image, TExtended Shift) {
  const int64_t w = Image.Width;
  const int64_t n = Image.PixelCount;
  if (w <= 0 || Image.Height < 0 || n != w * Image.Height || int64_t(Image.Bits.size()) < n) return;
  const int64_t half = Image.Height / 2;
  const int64_t rows = half / 2;
  const TExtended ci = CImag(Shift);
  const TExtended dx = (XMax - XMin) / w;
  const TExtended dy = (YMax - YMin) / half;
  uint8_t* out = Image.Bits.data();

  TExtended y = YMin;
  for (int64_t r = 0; r < rows; ++r) {
    TExtended x = XMin;
    for (int64_t col = 0; col < w; ++col) {
      const int32_t k = EscapeSteps(x, y, ci);
      if (k > 5) {
        const uint8_t v = uint8_t(std::min(2 * k, 255));
        const int64_t p = 2 * w * r + col;
        out[p] = v;
        out[p + 1] = v;
        out[p + w - 1] = v;
        out[p + w] = v;
        out[n - w - 1 - p] = v;
        out[n - w - 2 - p] = v;
        out[n - 2 * w - p] = v;
        out[n - 2 * w - 1 - p] = v;
      }
      x += dx;
    }
    y += dy;
  }
}

}  // namespace velmora
