// 32-bit bitmaps with draw mode, master alpha and the blend arithmetic, and
// the 8-bit byte map that the paletted image is built on.
//
// Colour values are TColor32 (alpha 24..31, red 16..23, green 8..15, blue 0..7).
// Pixel (x, y) is element y * Width + x; rows follow each other without gaps.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Types.h"

namespace velmora {

// The mix of every channel, for a weight W of 0..255: red and blue sit in the
// low bytes of two 16-bit lanes, alpha and green in the high bytes. Each lane
// peaks at 255 * 256 + 128 < 65536, so the lanes never spill into each other.
// (Inline: the polygon filler and the draws call it once per pixel.)
inline TColor32 MixChannels(TColor32 x, TColor32 y, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t rb = (((x & 0x00FF00FFu) * w + (y & 0x00FF00FFu) * v + 0x00800080u) >> 8) & 0x00FF00FFu;
  const uint32_t ag = (((x >> 8) & 0x00FF00FFu) * w + ((y >> 8) & 0x00FF00FFu) * v + 0x00800080u) & 0xFF00FF00u;
  return rb | ag;
}

// Per channel, alpha included: (X * W + Y * (256 - W) + 128) div 256.
// W = 0 gives Y exactly; W = 255 gives one short of X in some channels.
inline TColor32 CombineReg(TColor32 X, TColor32 Y, uint32_t W) { return MixChannels(X, Y, W < 255u ? W : 255u); }

// Blend of F over B at master alpha M, as a bitmap draw in dmBlend mixes:
// M = 255: Fa = 0 keeps B, Fa = 255 gives F, otherwise CombineReg(F, B, Fa).
// M < 255: W = ((Fa + 1) * M) div 256; W = 0 keeps B, else CombineReg(F, B, W).
// (A zero weight mixes to B exactly, so Fa = 0 and W = 0 need no test.)
inline TColor32 BlendMaster(TColor32 F, TColor32 B, uint32_t M) {
  if (M >= 255) return (F >> 24) == 255 ? F : MixChannels(F, B, F >> 24);
  return MixChannels(F, B, (((F >> 24) + 1) * M) >> 8);
}

// Blend with a coverage weight M (0..255) from the polygon filler:
// Fa = 0 keeps B; W = ((M + 1) * Fa) div 256; W = 0 keeps B, else CombineReg(F, B, W).
inline TColor32 BlendCoverage(TColor32 F, TColor32 B, uint32_t M) {
  if (M > 255u) M = 255u;
  return MixChannels(F, B, ((M + 1) * (F >> 24)) >> 8);
}

enum class TDrawMode : uint8_t { dmOpaque = 0, dmBlend = 1 };

class TBitmap32 final {
 public:
  TBitmap32() = default;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }

  // Reallocates to the new size, every pixel 0. Negative sizes count as 0.
  void SetSize(int32_t width, int32_t height);
  // Every pixel := opaque black; size unchanged.
  void Clear() { Clear(clBlack32); }
  void Clear(TColor32 color);

  TColor32* Bits() { return FBits.data(); }
  const TColor32* Bits() const { return FBits.data(); }
  // Address of pixel (x, y); no range check.
  TColor32* PixelPtr(int32_t x, int32_t y) { return FBits.data() + (int64_t(y) * FWidth + x); }
  const TColor32* PixelPtr(int32_t x, int32_t y) const { return FBits.data() + (int64_t(y) * FWidth + x); }

  // Draws this whole bitmap with its top-left corner at (x, y) of Dest, clipped
  // to Dest: dmOpaque copies, dmBlend blends by BlendMaster at MasterAlpha.
  // Nothing happens when this bitmap is empty, or in dmBlend with MasterAlpha 0.
  void DrawTo(TBitmap32& Dest, int32_t x, int32_t y) const;
  // The same draw onto width x height pixels at `dest`, rows `stride` pixels
  // apart (a part of another surface).
  void DrawToPixels(TColor32* dest, int32_t width, int32_t height, int64_t stride, int32_t x, int32_t y) const;

  TDrawMode DrawMode = TDrawMode::dmOpaque;
  uint8_t MasterAlpha = 255;

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<TColor32> FBits;
};

// The 8-bit map: Width x Height unsigned bytes, row-major, all 0 after SetSize.
class TByteMap {
 public:
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Bits;

  // Negative sizes count as 0.
  void SetSize(int32_t width, int32_t height);
};

}  // namespace velmora
