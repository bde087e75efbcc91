// 32-bit bitmaps, the byte map, and the per-channel mix that every layer of the
// frame is blended with.
#include "pictures/Bitmap32.h"
#include "pictures/MixLanes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace velmora {

namespace {

// Pixel count of a width x height map, negative sides counting as 0. Sizes past
// the 32-bit pixel index are refused rather than wrapped.
size_t PixelTotal(int32_t& width, int32_t& height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const uint64_t total = uint64_t(width) * uint64_t(height);
  if (total > uint64_t(std::numeric_limits<int32_t>::max()))
    throw std::length_error("bitmap size " + std::to_string(width) + " x " + std::to_string(height) + " is too large");
  return size_t(total);
}

// Fa = 0 keeps B (a zero weight mixes to B exactly); Fa = 255 takes F.
inline TColor32 BlendFull(TColor32 f, TColor32 b) {
  const uint32_t fa = f >> 24;
  return fa == 255 ? f : MixChannels(f, b, fa);
}

// M < 255: a zero weight (Fa = 0 or a small product) mixes to B exactly.
inline TColor32 BlendPartial(TColor32 f, TColor32 b, uint32_t m) {
  return MixChannels(f, b, (((f >> 24) + 1) * m) >> 8);
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VELMORA_BITMAP_AVX2 1
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// BlendFullRow eight pixels at a time, in the lanes of MixChannels4 widened to
// 256 bits. Returns where it stopped (fewer than eight pixels before n).
// Called only where the processor has AVX2.
__attribute__((target("avx2"))) int32_t BlendFullRowAvx2(const TColor32* src, TColor32* dst, int32_t n) {
  typedef uint32_t TPixels8 __attribute__((vector_size(32)));
  typedef uint16_t TLanes16 __attribute__((vector_size(32)));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    TPixels8 f, b;
    std::memcpy(&f, src + i, sizeof f);
    std::memcpy(&b, dst + i, sizeof b);
    const TPixels8 fa = f >> 24;
    const TLanes16 wl = TLanes16(fa | (fa << 16)), vl = 256 - wl;
    const TLanes16 xl = TLanes16(f), yl = TLanes16(b);
    const TLanes16 rb = ((xl & 0x00FF) * wl + (yl & 0x00FF) * vl + 128) >> 8;
    const TLanes16 ag = ((xl >> 8) * wl + (yl >> 8) * vl + 128) & 0xFF00;
    const TPixels8 take = TPixels8(fa == 255u);  // all ones where the pixel is opaque
    const TPixels8 out = (take & f) | (~take & TPixels8(rb | ag));
    std::memcpy(dst + i, &out, sizeof out);
  }
  return i;
}
#endif

// A row of BlendFull, four pixels at a time (eight with AVX2).
void BlendFullRow(const TColor32* src, TColor32* dst, int32_t n) {
  int32_t i = 0;
#if defined(VELMORA_BITMAP_AVX2)
  if (HasAvx2()) i = BlendFullRowAvx2(src, dst, n);
#endif
  for (; i + 4 <= n; i += 4) {
    const mix::TPixels4 f = mix::Load4(src + i), b = mix::Load4(dst + i);
    const mix::TPixels4 fa = f >> 24;
    const mix::TPixels4 mixed = mix::MixChannels4(f, b, mix::SpreadWeights(fa));
    const mix::TPixels4 take = mix::TPixels4(fa == 255u);  // all ones where the pixel is opaque
    mix::Store4(dst + i, (take & f) | (~take & mixed));
  }
  for (; i < n; ++i) dst[i] = BlendFull(src[i], dst[i]);
}

// A row of BlendPartial. (Fa + 1) * M is at most 256 * 254.
void BlendPartialRow(const TColor32* src, TColor32* dst, int32_t n, uint32_t m) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const mix::TPixels4 f = mix::Load4(src + i), b = mix::Load4(dst + i);
    // The product in 16-bit lanes: it fits, and the upper lane of each pixel stays 0.
    const mix::TLanes8 product = mix::TLanes8((f >> 24) + 1) * mix::TLanes8(mix::TPixels4{m, m, m, m});
    const mix::TPixels4 w = mix::TPixels4(product) >> 8;
    mix::Store4(dst + i, mix::MixChannels4(f, b, mix::SpreadWeights(w)));
  }
  for (; i < n; ++i) dst[i] = BlendPartial(src[i], dst[i], m);
}

}  // namespace

void TBitmap32::SetSize(int32_t width, int32_t height) {
  const size_t total = PixelTotal(width, height);
  FWidth = width;
  FHeight = height;
  FBits.assign(total, 0);
}

void TBitmap32::Clear(TColor32 color) { std::fill(FBits.begin(), FBits.end(), color); }

void TBitmap32::DrawTo(TBitmap32& Dest, int32_t x, int32_t y) const {
  DrawToPixels(Dest.Bits(), Dest.FWidth, Dest.FHeight, Dest.FWidth, x, y);
}

void TBitmap32::DrawToPixels(TColor32* dest, int32_t width, int32_t height, int64_t stride, int32_t x,
                             int32_t y) const {
  if (Empty() || width <= 0 || height <= 0) return;
  if (DrawMode == TDrawMode::dmBlend && MasterAlpha == 0) return;

  // Clip the source rectangle to the destination, in 64 bits so that far-off
  // positions cannot overflow.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t(x) + FWidth, width);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + FHeight, height);
  if (left >= right || top >= bottom) return;

  const int32_t count = int32_t(right - left);
  const int32_t srcX = int32_t(left - x);
  const uint32_t m = MasterAlpha;
  for (int64_t row = top; row < bottom; ++row) {
    const TColor32* src = PixelPtr(srcX, int32_t(row - y));
    TColor32* dst = dest + row * stride + left;
    if (DrawMode == TDrawMode::dmOpaque) {
      std::memcpy(dst, src, size_t(count) * sizeof(TColor32));
    } else if (m == 255) {
      BlendFullRow(src, dst, count);
    } else {
      BlendPartialRow(src, dst, count, m);
    }
  }
}

void TByteMap::SetSize(int32_t width, int32_t height) {
  const size_t total = PixelTotal(width, height);
  Width = width;
  Height = height;
  Bits.assign(total, 0);
}

}  // namespace velmora
