// MixChannels over runs of pixels, each with its own weight, four pixels at a
// time in 16-bit vector lanes. The vector types are the compilers' own, so the
// same source becomes SSE2 on x86, NEON on 64-bit ARM and SIMD128 in
// WebAssembly. Per lane a channel times its weight stays below 65536 (at most
// 255 * 256), and so does the lane's whole sum (255 * 256 + 128), so each lane
// gives what MixChannels gives.
#pragma once

#include <cstdint>
#include <cstring>

#include "pictures/Bitmap32.h"

namespace velmora::mix {

// Four pixels, and the same 128 bits as eight 16-bit lanes (blue and red in
// the low bytes of their lanes, green and alpha in the high bytes).
typedef uint32_t TPixels4 __attribute__((vector_size(16)));
typedef uint16_t TLanes8 __attribute__((vector_size(16)));

inline TPixels4 Load4(const TColor32* p) {
  TPixels4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store4(TColor32* p, TPixels4 v) { std::memcpy(p, &v, sizeof v); }

// MixChannels(x, y, w) of four pixels; w holds each pixel's weight (0..255)
// in both 16-bit halves of its 32 bits.
inline TPixels4 MixChannels4(TPixels4 x, TPixels4 y, TPixels4 w) {
  const TLanes8 wl = TLanes8(w), vl = 256 - wl;
  const TLanes8 xl = TLanes8(x), yl = TLanes8(y);
  const TLanes8 rb = ((xl & 0x00FF) * wl + (yl & 0x00FF) * vl + 128) >> 8;
  const TLanes8 ag = ((xl >> 8) * wl + (yl >> 8) * vl + 128) & 0xFF00;
  return TPixels4(rb | ag);
}

// Four 32-bit weights (0..255) spread over both halves of their lanes.
inline TPixels4 SpreadWeights(TPixels4 w) { return w | (w << 16); }

// dst[i] := MixChannels(color, dst[i], weights[i]) for i < n.
inline void MixColorOver(TColor32* dst, const uint32_t* weights, int64_t n, TColor32 color) {
  int64_t i = 0;
  const TPixels4 x = {color, color, color, color};
  for (; i + 4 <= n; i += 4) {
    TPixels4 w;
    std::memcpy(&w, weights + i, sizeof w);
    Store4(dst + i, MixChannels4(x, Load4(dst + i), SpreadWeights(w)));
  }
  for (; i < n; ++i) dst[i] = MixChannels(color, dst[i], weights[i]);
}

}  // namespace velmora::mix
