// MixChannels over runs of pixels, each with its own weight: four pixels at a
// time in 16-bit vector lanes where SSE2 is there, one at a time elsewhere.
// Per lane a channel times its weight stays below 65536 (at most 255 * 256),
// and so does the lane's whole sum (255 * 256 + 128), so each lane gives what
// MixChannels gives.
#pragma once

#include <cstdint>

#include "pictures/Bitmap32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora::mix {

#if defined(__SSE2__)
// MixChannels(x, y, w) of four pixels; w holds each pixel's weight (0..255)
// in both 16-bit halves of its 32 bits.
inline __m128i MixChannels4(__m128i x, __m128i y, __m128i w) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i v = _mm_sub_epi16(_mm_set1_epi16(256), w);
  const __m128i half = _mm_set1_epi16(128);
  const __m128i rb = _mm_add_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(x, low), w), _mm_mullo_epi16(_mm_and_si128(y, low), v)), half);
  const __m128i ag = _mm_add_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(x, 8), w), _mm_mullo_epi16(_mm_srli_epi16(y, 8), v)), half);
  return _mm_or_si128(_mm_srli_epi16(rb, 8), _mm_andnot_si128(low, ag));
}

// Four 32-bit weights (0..255) spread over both halves of their lanes.
inline __m128i SpreadWeights(__m128i w) { return _mm_or_si128(w, _mm_slli_epi32(w, 16)); }
#endif

// dst[i] := MixChannels(color, dst[i], weights[i]) for i < n.
inline void MixColorOver(TColor32* dst, const uint32_t* weights, int64_t n, TColor32 color) {
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i x = _mm_set1_epi32(int32_t(color));
  for (; i + 4 <= n; i += 4) {
    const __m128i w = SpreadWeights(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i)));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), MixChannels4(x, y, w));
  }
#endif
  for (; i < n; ++i) dst[i] = MixChannels(color, dst[i], weights[i]);
}

}  // namespace velmora::mix
