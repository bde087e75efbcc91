// The 8-bit paletted image: a byte map of palette indices with its own palette,
// a pen for lines, a palette fade, smoothing, and presentation onto the
// display's 32-bit back surface (opaque or mixed).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pictures/Bitmap32.h"
#include "platform/Display.h"
#include "base/Types.h"

namespace velmora {

constexpr uint16_t NoTransparency = 256;

class TPalettedImage : public TByteMap {
 public:
  TPalettedImage() = default;
  // Stores TransparentIndex, then Resize(width, height).
  TPalettedImage(int32_t width, int32_t height, uint16_t transparentIndex);

  // PixelCount := width * height, then the byte map's size (negative counts as 0), all 0.
  int32_t Resize(int32_t width, int32_t height);
  // -1 when y >= Height, otherwise y * Width (negative y gives a negative result).
  int32_t RowOffset(int32_t y) const;
  void Clear(uint8_t index);
  // p = x + y * Width; written only when 0 <= p < PixelCount.
  void PutPixel(int32_t x, int32_t y, uint8_t index);
  // Rows Top .. Bottom-1 (rows with RowOffset < 0 skipped), columns Left .. Right-1 clamped to the row.
  void FillRect(const TRect& rect, uint8_t index);
  // Bitmap := Width x Height, pixel i := palette[Bits[i]] (all 32 bits).
  void CopyToBitmap32(TBitmap32& bitmap, const TPalette& palette) const;
  // The same lookup straight into other memory: image rows 0 .. rows-1, pixels
  // 0 .. columns-1 of each (both clamped to the image), row y going to
  // dst + y * dstStride.
  void CopyRowsToPixels(TColor32* dst, int64_t dstStride, int32_t rows, int32_t columns, const TPalette& palette) const;

  void MoveTo(int32_t x, int32_t y) { PenX = x; PenY = y; }
  // Clipped line from the pen to (x, y) against (0, 0, Width-1, Height-1); the
  // pen then moves to (x, y) even when nothing was drawn.
  void LineTo(int32_t x, int32_t y, uint8_t index);
  // Cohen-Sutherland in 64-bit floats against the inclusive rectangle, then Line
  // with the end points truncated toward zero.
  void ClipLine(const TRect& clip, uint8_t index, double x0, double y0, double x1, double y1);
  // Integer Bresenham walk over linear positions, both end points included.
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index);

  // Fade of Palette toward target in `steps` steps.
  void StartFade(const TPalette& target, int32_t steps);
  // Advances the fade one step; returns FadeCount after the increment.
  int32_t FadeStep();
  // Linear ramp between entries first and last of `palette` (32-bit floats,
  // round half to even). Last < First changes nothing; First = Last sets that entry.
  static void Gradient(TPalette& palette, uint8_t first, uint8_t last);
  // Reads a palette text file into `palette`; entries the file does not name
  // keep their values. Throws TDataError (file, line, reason) on a bad line or
  // a file that cannot be opened.
  static void LoadPalette(const std::string& fileName, TPalette& palette);
  // A palette file is a few kilobytes; larger is refused before it is read.
  static constexpr uint64_t MaxPaletteFileBytes = 1u << 20;
  // Same, from text already in memory; `fileName` only names it in errors.
  static void ParsePalette(const std::string& text, const std::string& fileName, TPalette& palette);

  // In-place smoothing passes over rows FirstRow .. max(LastRow, Height-1) - 1,
  // with the neighbour below at a fixed distance of 320 pixels.
  void Blur(int32_t passes, int32_t firstRow, int32_t lastRow);

  int32_t PenX = 0, PenY = 0;
  TPalette Palette{};
  int32_t PixelCount = 0;
  int32_t FadeCount = 0;
  float FadeSteps = 0;
  std::array<float, 3 * 256> FadeDelta{};    // red 0..255, then green, then blue
  std::array<uint8_t, 3 * 256> FadeStart{};  // red 0..255, then green, then blue
  uint16_t TransparentIndex = NoTransparency;
};

class TDXPalettedImage : public TPalettedImage {
 public:
  using TPalettedImage::TPalettedImage;

  // Opaque copy through Palette onto the back surface at rect (Right inclusive,
  // Bottom exclusive); pixels equal to TransparentIndex are skipped.
  void Draw(TDXDraw& display, const TRect& rect) const;
  // As Draw over one row fewer, mixing each drawn pixel with the surface by
  // `alpha` when a transparent index is set.
  void DrawBlend(TDXDraw& display, const TRect& rect, uint8_t alpha) const;
};

}  // namespace velmora
