// The 8-bit paletted image: pixels, lines, palette fades and ramps, palette
// files, smoothing, and presentation onto the display's back surface.
#include "paletted/PalettedImage.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/Error.h"
#include "base/Quote.h"
#include "platform/Os.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace velmora {

namespace {

uint8_t ClampByte(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

// RoundHalfEven without library calls for the usual case 0 <= v < 2^31: the
// conversion cuts toward zero, which is the floor there, and v minus its floor
// is exact. Anything else goes the general way.
inline int32_t RoundHalfEvenFast(TExtended v) {
  if (!(v >= 0 && v < TExtended(2147483647.0L))) return RoundHalfEven(v);
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
  // On x87 a conversion toward zero switches the rounding mode there and
  // back, which costs more than the rest of a palette entry. Instead: in
  // v + 2^63 the last place of the 64-bit mantissa is 1, so the sum is v
  // rounded half to even (the default rounding) plus 2^63, and that integer
  // is the mantissa itself.
  if constexpr (std::is_same_v<TExtended, long double>) {
    const long double shifted = v + 0x1p63L;
    uint64_t mantissa = 0;
    std::memcpy(&mantissa, &shifted, sizeof mantissa);
    return int32_t(mantissa - (uint64_t(1) << 63));
  }
#endif
  const int64_t f = int64_t(v);
  const TExtended diff = v - (TExtended)f;
  if (diff > TExtended(0.5L)) return int32_t(f + 1);
  if (diff < TExtended(0.5L)) return int32_t(f);
  return int32_t(f + (f & 1));
}

// dst[i] := palette[src[i]] for i < n. The lookups go four at a time into a
// vector and out with one store, which halves the stores of a pixel at a time
// (on x86, 64-bit ARM and WebAssembly alike).
void LookUpSpan(const uint8_t* src, TColor32* dst, int64_t n, const TColor32* palette) {
  typedef uint32_t TLanes __attribute__((vector_size(16)));
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const TLanes a = {palette[src[i]], palette[src[i + 1]], palette[src[i + 2]], palette[src[i + 3]]};
    const TLanes b = {palette[src[i + 4]], palette[src[i + 5]], palette[src[i + 6]], palette[src[i + 7]]};
    std::memcpy(dst + i, &a, sizeof a);
    std::memcpy(dst + i + 4, &b, sizeof b);
  }
  for (; i < n; ++i) dst[i] = palette[src[i]];
}

// Keeps the surface locked for one draw.
class TSurfaceLock final {
 public:
  explicit TSurfaceLock(TDXDraw& display) : Display(display), Pixels(display.Lock()) {}
  ~TSurfaceLock() {
    if (Pixels) Display.Unlock();
  }
  TSurfaceLock(const TSurfaceLock&) = delete;
  TSurfaceLock& operator=(const TSurfaceLock&) = delete;

  TDXDraw& Display;
  TColor32* const Pixels;
};

// One row of a presentation: `count` pixels starting at image element `src`
// and surface pixel `dst`. A row may run on into the following rows of both
// (the frame is drawn 321 pixels wide), but never outside either buffer: the
// part that would is dropped.
struct TSpan {
  int64_t Src = 0, Dst = 0, Count = 0;
};

TSpan ClipSpan(int64_t src, int64_t dst, int64_t count, int64_t srcSize, int64_t dstSize) {
  const int64_t skip = std::max<int64_t>({0, -src, -dst});
  const int64_t end = std::min({count, srcSize - src, dstSize - dst});
  if (end <= skip) return {};
  return {src + skip, dst + skip, end - skip};
}

// Walks the rows of Draw/DrawBlend: rows image rows from the top-left corner,
// Right - Left + 1 pixels each, placed at (Left, Top) of the surface.
template <typename TRowFn>
void ForEachSpan(const TPalettedImage& image, TDXDraw& display, const TRect& rect, int64_t rows, TRowFn rowFn) {
  if (!display.CanDraw()) return;
  TSurfaceLock lock(display);
  if (!lock.Pixels) return;
  const int64_t sw = display.SurfaceWidth();
  const int64_t surfaceSize = int64_t(display.Surface().size());
  const int64_t imageSize = int64_t(image.Bits.size());
  const int64_t count = int64_t(rect.Right) - rect.Left + 1;
  if (count <= 0) return;
  for (int64_t y = 0; y < rows; ++y) {
    const int64_t src = y * image.Width;
    const int64_t dst = rect.Left + sw * (rect.Top + y);
    const TSpan span = ClipSpan(src, dst, count, imageSize, surfaceSize);
    if (span.Count > 0) rowFn(image.Bits.data() + span.Src, lock.Pixels + span.Dst, span.Count);
  }
}

// One smoothing pass over pixels [j, stop), each of which has its neighbour
// below (320 on); `left` is the new value of the pixel before j, and becomes
// that of the last pixel done. Each new value is (left + s) div 4, s being the
// sum of the old pixel, its right and its lower neighbour, so a chain runs
// through the whole pass. Nested divisions by 4 fold into one, so that over a
// block of four pixels the k-th new value is (L + T_k) div 4^(k+1), with L the
// value left of the block and T_k = s_0 + 4 s_1 + ... + 4^k s_k, which fits 16
// bits (at most 765 * 85). The T_k of many blocks are vector sums; only
// L' = (L + T_3) div 256 remains from block to block. Returns where it stopped
// (fewer than eight pixels before `stop`).
int64_t BlurBlocks(uint8_t* bits, int64_t j, int64_t stop, uint32_t& left) {
#if defined(__SSE2__)
  constexpr int64_t Chunk = 1024;  // pixels per round: the sums of a round stay in the first-level cache
  alignas(16) uint16_t sums[Chunk];
  alignas(16) uint16_t lefts[Chunk / 4 + 4];
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights = _mm_setr_epi16(1, 4, 16, 64, 1, 4, 16, 64);
  // (x * 2^(16 - n)) div 2^16 = x div 2^n, for n = 2, 4, 6, 8.
  const __m128i divisors = _mm_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 14, 1 << 12, 1 << 10, 1 << 8);
  while (stop - j >= 8) {
    const int64_t n = std::min<int64_t>(Chunk, (stop - j) & ~int64_t(7));
    uint8_t* p = bits + j;
    // All sums of the round from the old pixels, before any is overwritten;
    // the round's own writes come after, and the next round reads only from
    // its own first pixel on.
    for (int64_t k = 0; k < n; k += 8) {
      const __m128i here = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)), zero);
      const __m128i right = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k + 1)), zero);
      const __m128i below = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k + 320)), zero);
      __m128i t = _mm_mullo_epi16(_mm_add_epi16(_mm_add_epi16(here, right), below), weights);
      t = _mm_add_epi16(t, _mm_slli_epi64(t, 16));  // running sums within each block of four
      t = _mm_add_epi16(t, _mm_slli_epi64(t, 32));
      _mm_store_si128(reinterpret_cast<__m128i*>(sums + k), t);
    }
    // The chain steps two blocks at a time: (L + T + 256 T') div 65536 is
    // the value left of the block after next.
    uint32_t l = left;
    for (int64_t b = 0; b < n / 4; b += 2) {
      const uint32_t first = sums[4 * b + 3], second = sums[4 * b + 7];
      lefts[b] = uint16_t(l);
      lefts[b + 1] = uint16_t((l + first) >> 8);
      l = (l + first + (second << 8)) >> 16;
    }
    left = l;
    for (int64_t k = 0; k < n; k += 8) {
      // The values left of the two blocks, each spread over its four lanes.
      uint32_t pair;
      std::memcpy(&pair, lefts + k / 4, sizeof pair);
      __m128i base = _mm_cvtsi32_si128(int32_t(pair));
      base = _mm_unpacklo_epi16(base, base);
      base = _mm_unpacklo_epi32(base, base);
      const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(sums + k));
      const __m128i v = _mm_mulhi_epu16(_mm_add_epi16(base, t), divisors);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p + k), _mm_packus_epi16(v, v));
    }
    j += n;
  }
#else
  (void)bits;
  (void)stop;
  (void)left;
#endif
  return j;
}

// The chain through L, run as a carry chain. Over blocks b = 0, 1, ..., with
// L_0 the value left of the first, L_{b+1} = (L_b + T3_b) div 256 = q_b + c_b,
// where q_b = T3_b div 256, r_b = T3_b mod 256 and the carry c_b = [L_b + r_b
// >= 256]. With u_b = q_{b-1} + r_b (q_{-1} = L_0) that is c_b = [u_b +
// c_{b-1} >= 256]: block b makes a carry when u_b >= 256 and passes one on
// when u_b = 255, which is binary addition. So one integer sum over the blocks
// of a group, from bits that say which blocks make and pass carries, gives
// every carry of the group at once.

#if !defined(__SSE2__) && defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VELMORA_BLUR_VECTOR 1
constexpr int64_t CarryGroup = 16;  // pixels of BlurCarryVector: four blocks

// For the carries into four blocks, in bits 0, 2, 4, 6: 1 in the lanes of the
// blocks that receive one.
struct TCarryQuads {
  uint32_t Lanes[0x56][4];
};
constexpr TCarryQuads MakeCarryQuads() {
  TCarryQuads t{};
  for (int index = 0; index < 0x56; ++index)
    for (int b = 0; b < 4; ++b) t.Lanes[index][b] = index >> (2 * b) & 1;
  return t;
}
constexpr TCarryQuads CarryQuads = MakeCarryQuads();

// The carry chain in 128-bit vectors, four blocks (16 pixels) at a time in one
// sweep, for processors without SSE2 (64-bit ARM, WebAssembly): the compilers
// turn these vector types into their own vector instructions. The blocks keep
// their four pixels in the four bytes of a 32-bit lane, so that the T_k of all
// lanes are plain vector sums and each k shifts by one amount (WebAssembly has
// no shift by a different amount in each lane). Returns where it stopped
// (fewer than 16 pixels before `stop`).
int64_t BlurCarryVector(uint8_t* bits, int64_t j, int64_t stop, uint32_t& left) {
  typedef uint32_t TLanes __attribute__((vector_size(16)));
  // Block b's field of two bits, u >= 255 plus u >= 256, moved to bit 2b; the
  // 256 of each multiplier keeps the compilers from making it a shift by a
  // different amount in each lane, and is masked off after the sum.
  const TLanes places = {1 + 256, 4 + 256, 16 + 256, 64 + 256};
  // q of the block before in lane 3 (L itself before the first block, with no
  // carry: L = q + c).
  TLanes previous = {left, left, left, left};
  uint32_t carry = 0;
  for (; j + CarryGroup <= stop; j += CarryGroup) {
    uint8_t* c = bits + j;
    TLanes w, wn, wb;
    std::memcpy(&w, c, sizeof w);
    std::memcpy(&wn, c + 4, sizeof wn);
    std::memcpy(&wb, c + 320, sizeof wb);
    // e = (s_0, s_2) and o = (s_1, s_3) in the 16-bit halves of a block's lane.
    const TLanes odd = (w >> 8) & 0x00FF00FFu;
    const TLanes e = (w & 0x00FF00FFu) + odd + (wb & 0x00FF00FFu);
    const TLanes o = odd + (((w >> 16) | (wn << 16)) & 0x00FF00FFu) + ((wb >> 8) & 0x00FF00FFu);
    const TLanes a = e + (o << 2);
    const TLanes t0 = e & 0xFFFFu;
    const TLanes t1 = a & 0xFFFFu;
    const TLanes t2 = t1 + ((e >> 16) << 4);
    const TLanes t3 = t1 + ((a >> 16) << 4);
    const TLanes q = t3 >> 8;
    const TLanes qBefore = __builtin_shufflevector(previous, q, 3, 4, 5, 6);
    previous = q;
    // A field of x + y, x = [u >= 255] and y = [u >= 256] (y implies x), plus
    // 2 overflows its two bits where y is set, and with a carry into it too
    // where x is: the carries into the fields are in bits 2b of sum xor f.
    const TLanes u = qBefore + (t3 & 0xFFu);
    TLanes fields = (((u + 1) >> 8) + (u >> 8)) * places;
    fields += __builtin_shufflevector(fields, fields, 2, 3, 0, 1);
    const uint32_t f = (fields[0] + fields[1]) & 0xFF;
    const uint32_t sum = f + 0xAA + carry;
    carry = sum >> 8;
    TLanes carries;
    std::memcpy(&carries, CarryQuads.Lanes[(sum ^ f) & 0x55], sizeof carries);
    const TLanes lb = qBefore + carries;
    const TLanes out = ((lb + t0) >> 2) | (((lb + t1) >> 4) << 8) | (((lb + t2) >> 6) << 16) |
                       (((lb + t3) >> 8) << 24);
    std::memcpy(c, &out, sizeof out);
  }
  left = previous[3] + carry;
  return j;
}
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VELMORA_BLUR_AVX2 1
// The carries into a group's eight blocks, bits 4b of a word, gathered into
// one byte by a multiply: bit 4b moves to bit 21 + CarryOrder[b], and no two of the
// shifted copies meet in bits 21 .. 28 or carry into them (checked below).
// The byte comes out as the byte offset of its row of CarryLanes (32 bytes).
constexpr int CarryOrder[8] = {0, 4, 1, 5, 2, 6, 3, 7};
constexpr uint32_t CarryRowOffset(uint32_t carries) { return ((carries & 0x11111111u) * 0x204081u) >> 16 & 0x1FE0; }

// For each byte of carries, 1 in both 16-bit halves of the lanes of the blocks
// that receive one.
struct TCarryLanes {
  alignas(32) uint32_t Lanes[256][8];
};
constexpr TCarryLanes MakeCarryLanes() {
  TCarryLanes t{};
  for (int index = 0; index < 256; ++index)
    for (int b = 0; b < 8; ++b) t.Lanes[index][b] = (index >> CarryOrder[b] & 1) ? 0x00010001u : 0u;
  return t;
}
constexpr TCarryLanes CarryLanes = MakeCarryLanes();

// Every pattern of carries finds the row that adds them, whatever the other bits.
constexpr bool CarryRowsMatch() {
  for (uint32_t pattern = 0; pattern < 256; ++pattern) {
    uint32_t carries = 0xEEEEEEEEu;
    for (int b = 0; b < 8; ++b) carries |= (pattern >> b & 1) << (4 * b);
    const uint32_t offset = CarryRowOffset(carries);
    if (offset % 32 != 0) return false;
    for (int b = 0; b < 8; ++b)
      if (CarryLanes.Lanes[offset / 32][b] != ((pattern >> b & 1) ? 0x00010001u : 0u)) return false;
  }
  return true;
}
static_assert(CarryRowsMatch());

// The carry chain with 256-bit vectors, eight blocks (32 pixels) at a time in
// one sweep: each group's carries come from one 32-bit sum with the carry out
// of the group before, so the sums T_k never leave the registers. Pixel pairs
// share a 16-bit lane: a block's 32-bit lane holds (T_1, T_3) in one vector and
// (T_0, T_2) in another, so that the results of even pixels land in the low
// bytes and those of odd pixels in the high bytes, in pixel order, with no
// byte shuffle. Returns where it stopped (fewer than 32 pixels before `stop`).
// Called only where the processor has AVX2.
__attribute__((target("avx2"))) int64_t BlurCarryAvx2(uint8_t* bits, int64_t j, int64_t stop, uint32_t& left) {
  constexpr int64_t Group = 32;
  // Byte weights of the sums, pairwise into the 16-bit halves of a block's
  // lane: with s_k the sum of pixel k, its right and its lower neighbour,
  // p = (s_0 + 4 s_1, 16 s_2 + 64 s_3) and o = (4 s_1, 64 s_3). The multiply-add
  // saturates at 32767; the largest pair, 64 (p3 + p4), is 32640.
  const __m256i hereWeights = _mm256_set1_epi32(0x10100101);   // p0 + p1, 16 (p2 + p3)
  const __m256i rightWeights = _mm256_set1_epi32(0x40400404);  // 4 (p1 + p2), 64 (p3 + p4)
  const __m256i belowWeights = _mm256_set1_epi32(0x40100401);  // b0 + 4 b1, 16 b2 + 64 b3
  const __m256i oddWeights = _mm256_set1_epi32(0x40000400);    // 4 b1, 64 b3
  // u >= 255 in the low half of a lane, u >= 256 in the high half.
  const __m256i thresholds = _mm256_set1_epi32(255 << 16 | 254);
  // (x * 2^(16 - n)) div 2^16 = x div 2^n for n = 2, 6 (T_0, T_2); for
  // n = 4, 8 (T_1, T_3) the result is the high byte of x * 2^(8 - n), as
  // L + T_1 < 4096 and L + T_3 < 65536; a byte blend puts it beside the other.
  const __m256i divideEven = _mm256_set1_epi32((1 << 10) << 16 | 1 << 14);
  const __m256i scaleOdd = _mm256_set1_epi32(1 << 16 | 1 << 4);
  const __m256i highBytes = _mm256_set1_epi16(int16_t(0x8000));  // the blend takes bytes whose top bit is set
  // Byte shuffles within each lane: q = T_3 div 256 into both halves; r =
  // T_3 mod 256 into both halves.
  const __m256i quotient = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1,
                                            7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  const __m256i remainder = _mm256_setr_epi8(2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1, 2, -1, 2, -1,
                                             6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1);
  const __m256i rotate = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
  // q of the block before in both halves of lane 0 (L itself before the
  // first block, with no carry: L = q + c).
  __m256i previous = _mm256_set1_epi32(int32_t(left * 0x10001u));
  uint32_t carry = 0;
#pragma GCC unroll 2
  for (; j + Group <= stop; j += Group) {
    uint8_t* c = bits + j;
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
    const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 1));
    const __m256i wb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 320));
    const __m256i r4 = _mm256_maddubs_epi16(right, rightWeights);
    const __m256i o = _mm256_add_epi16(r4, _mm256_maddubs_epi16(wb, oddWeights));
    const __m256i p = _mm256_add_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(w, hereWeights), r4),
                                       _mm256_maddubs_epi16(wb, belowWeights));
    // (T_1, T_3) = p + (0, p's low half); T_3 <= 765 * 85 fits. (T_0, T_2) = that - o.
    const __m256i t13 = _mm256_add_epi16(p, _mm256_slli_epi32(p, 16));
    const __m256i rotated = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(t13, quotient), rotate);
    const __m256i qBefore = _mm256_blend_epi32(rotated, previous, 1);
    previous = rotated;
    // u = q before + r (< 512) in both halves. The compare's byte signs give
    // block b the four bits x x y y at bit 4b, x = [u >= 255] and y = [u >=
    // 256], a field of value 3x + 12y. Plus 12 it overflows where y is set,
    // and with a carry into it too where x is: the binary addition of the
    // carry chain, its carries into the fields in bits 4b of sum xor m.
    const __m256i u = _mm256_add_epi16(qBefore, _mm256_shuffle_epi8(t13, remainder));
    const uint64_t m = uint32_t(_mm256_movemask_epi8(_mm256_cmpgt_epi16(u, thresholds)));
    const uint64_t sum = m + 0xCCCCCCCCu + carry;
    carry = uint32_t(sum >> 32);
    const uint32_t carries = uint32_t(sum ^ m);  // bit 4b: the carry into block b
    // L_b = q_{b-1} + c_{b-1} in both halves, the carries from the table.
    const __m256i lb = _mm256_add_epi16(
        qBefore, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                     reinterpret_cast<const uint8_t*>(CarryLanes.Lanes) + CarryRowOffset(carries))));
    const __m256i odd = _mm256_add_epi16(t13, lb);
    const __m256i even = _mm256_mulhi_epu16(_mm256_sub_epi16(odd, o), divideEven);
    const __m256i out = _mm256_blendv_epi8(even, _mm256_mullo_epi16(odd, scaleOdd), highBytes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c), out);
  }
  left = (uint32_t(_mm256_cvtsi256_si32(previous)) & 0xFFFF) + carry;
  return j;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// One palette entry's share of a mix: per 16-bit lane, colour * alpha + 128.
struct TBlendLanes {
  uint32_t RB, AG;
};

// CombineReg(palette entry, surface pixel, alpha) of one pixel.
inline TColor32 BlendPixel(const TBlendLanes& w, TColor32 d, uint32_t back) {
  const uint32_t rb = ((w.RB + (d & 0x00FF00FFu) * back) >> 8) & 0x00FF00FFu;
  const uint32_t ag = (w.AG + ((d >> 8) & 0x00FF00FFu) * back) & 0xFF00FF00u;
  return rb | ag;
}

#if defined(VELMORA_BLUR_AVX2)
// Eight surface pixels at `out` mixed with their entries' shares, in the
// lanes of the one-pixel mix.
__attribute__((target("avx2"), always_inline)) inline __m256i Mix8Avx2(const TColor32* out, __m256i rbShare,
                                                                      __m256i agShare, __m256i backLanes) {
  const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i highBytes = _mm256_set1_epi32(int32_t(0xFF00FF00u));
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
  const __m256i rb =
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(d, lowBytes), backLanes), rbShare), 8);
  const __m256i ag =
      _mm256_and_si256(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(d, 8), backLanes), agShare), highBytes);
  return _mm256_or_si256(rb, ag);
}

// BlendSpan's blocks of 32 pixels with 256-bit vectors, eight pixels to a
// vector: the same lanes and the same sums. Returns where it stopped (fewer
// than 32 pixels before n). Called only where the processor has AVX2.
__attribute__((target("avx2"))) int64_t BlendSpanAvx2(const uint8_t* src, TColor32* dst, int64_t n,
                                                     const TBlendLanes* weighted, uint32_t back, uint32_t skip) {
  const __m256i skipBytes = _mm256_set1_epi8(char(uint8_t(skip)));
  const __m256i skipLanes = _mm256_set1_epi32(int32_t(skip));
  const __m256i backLanes = _mm256_set1_epi16(int16_t(back));
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i indices = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const uint32_t skipped =
        skip <= 255 ? uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(indices, skipBytes))) : 0u;
    if (skipped == 0xFFFFFFFFu) continue;
    const uint8_t first = src[i];
    if (skipped == 0 &&
        uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(indices, _mm256_set1_epi8(char(first))))) == 0xFFFFFFFFu) {
      const __m256i rbShare = _mm256_set1_epi32(int32_t(weighted[first].RB));
      const __m256i agShare = _mm256_set1_epi32(int32_t(weighted[first].AG));
      for (int64_t k = i; k < i + 32; k += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), Mix8Avx2(dst + k, rbShare, agShare, backLanes));
      continue;
    }
    // Mixed indices: groups of eight skipped pixels stay as they are, and in
    // the others the skipped pixels are put back.
    for (int64_t k = i; k < i + 32; k += 8) {
      const uint32_t groupSkipped = (skipped >> (k - i)) & 0xFFu;
      if (groupSkipped == 0xFFu) continue;
      const uint8_t* idx = src + k;
      const __m256i rbShare = _mm256_setr_epi32(
          int32_t(weighted[idx[0]].RB), int32_t(weighted[idx[1]].RB), int32_t(weighted[idx[2]].RB),
          int32_t(weighted[idx[3]].RB), int32_t(weighted[idx[4]].RB), int32_t(weighted[idx[5]].RB),
          int32_t(weighted[idx[6]].RB), int32_t(weighted[idx[7]].RB));
      const __m256i agShare = _mm256_setr_epi32(
          int32_t(weighted[idx[0]].AG), int32_t(weighted[idx[1]].AG), int32_t(weighted[idx[2]].AG),
          int32_t(weighted[idx[3]].AG), int32_t(weighted[idx[4]].AG), int32_t(weighted[idx[5]].AG),
          int32_t(weighted[idx[6]].AG), int32_t(weighted[idx[7]].AG));
      TColor32* out = dst + k;
      __m256i mixed = Mix8Avx2(out, rbShare, agShare, backLanes);
      if (groupSkipped != 0) {
        const __m256i keep = _mm256_cmpeq_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(idx))), skipLanes);
        mixed = _mm256_blendv_epi8(mixed, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out)), keep);
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), mixed);
    }
  }
  return i;
}
#endif

// Mixes `n` pixels of indices over the surface; the index `skip` (a value
// above 255 for none) is left out. Runs of sixteen transparent pixels are
// passed over whole, and runs of sixteen pixels of one index are mixed four
// at a time with vector arithmetic: per 16-bit lane, the channel times the
// weight plus the entry's share stays below 65536 (at most 255 * 256 + 128),
// as in the one-pixel mix. SSE2 on x86; elsewhere (64-bit ARM, WebAssembly)
// the compilers' own vector types.
void BlendSpan(const uint8_t* src, TColor32* dst, int64_t n, const TBlendLanes* weighted, uint32_t back,
               uint32_t skip) {
  int64_t i = 0;
#if defined(VELMORA_BLUR_AVX2)
  if (HasAvx2()) i = BlendSpanAvx2(src, dst, n, weighted, back, skip);
#endif
#if defined(__SSE2__)
  const __m128i skipBytes = _mm_set1_epi8(char(uint8_t(skip)));
  const __m128i backLanes = _mm_set1_epi16(int16_t(back));
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i highBytes = _mm_set1_epi32(int32_t(0xFF00FF00u));
  for (; i + 16 <= n; i += 16) {
    const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (skip <= 255 && _mm_movemask_epi8(_mm_cmpeq_epi8(indices, skipBytes)) == 0xFFFF) continue;
    const uint8_t first = src[i];
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(indices, _mm_set1_epi8(char(first)))) == 0xFFFF) {
      const __m128i rbShare = _mm_set1_epi32(int32_t(weighted[first].RB));
      const __m128i agShare = _mm_set1_epi32(int32_t(weighted[first].AG));
      for (int64_t k = i; k < i + 16; k += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
        __m128i rb = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, lowBytes), backLanes), rbShare);
        __m128i ag = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(d, 8), backLanes), agShare);
        rb = _mm_srli_epi16(rb, 8);
        ag = _mm_and_si128(ag, highBytes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_or_si128(rb, ag));
      }
      continue;
    }
    // Mixed indices: each pixel's share from its entry, four pixels at a time,
    // and the pixels of the skipped index put back as they were.
    const __m128i skipped = skip <= 255 ? _mm_cmpeq_epi8(indices, skipBytes) : _mm_setzero_si128();
    for (int64_t g = 0; g < 4; ++g) {
      const uint8_t* idx = src + i + 4 * g;
      const TBlendLanes &w0 = weighted[idx[0]], &w1 = weighted[idx[1]], &w2 = weighted[idx[2]], &w3 = weighted[idx[3]];
      const __m128i rbShare = _mm_setr_epi32(int32_t(w0.RB), int32_t(w1.RB), int32_t(w2.RB), int32_t(w3.RB));
      const __m128i agShare = _mm_setr_epi32(int32_t(w0.AG), int32_t(w1.AG), int32_t(w2.AG), int32_t(w3.AG));
      TColor32* out = dst + i + 4 * g;
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
      const __m128i rb = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, lowBytes), backLanes), rbShare), 8);
      const __m128i ag = _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(d, 8), backLanes), agShare), highBytes);
      // The group's four skip bytes, each spread over its pixel's 32 bits.
      __m128i keep = _mm_srli_si128(skipped, 0);
      if (g == 1) keep = _mm_srli_si128(skipped, 4);
      if (g == 2) keep = _mm_srli_si128(skipped, 8);
      if (g == 3) keep = _mm_srli_si128(skipped, 12);
      keep = _mm_unpacklo_epi8(keep, keep);
      keep = _mm_unpacklo_epi16(keep, keep);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, _mm_or_si128(rb, ag))));
    }
  }
#else
  typedef uint32_t TPixels __attribute__((vector_size(16)));
  typedef uint16_t TLanes __attribute__((vector_size(16)));
  const bool skips = skip <= 255;
  const uint32_t skip4 = uint32_t(uint8_t(skip)) * 0x01010101u;
  const uint64_t skip8 = uint64_t(skip4) * 0x100000001u;
  const TLanes backLanes = TLanes(TPixels{back, back, back, back} * 0x10001u);
  // Four surface pixels mixed with their entries' shares.
  auto mix4 = [backLanes](TColor32* out, TPixels rbShare, TPixels agShare) {
    TPixels d;
    std::memcpy(&d, out, sizeof d);
    const TLanes dl = TLanes(d);
    const TLanes rb = ((dl & 0x00FF) * backLanes + TLanes(rbShare)) >> 8;
    const TLanes ag = ((dl >> 8) * backLanes + TLanes(agShare)) & 0xFF00;
    return TPixels(rb | ag);
  };
  for (; i + 16 <= n; i += 16) {
    uint64_t lo, hi;
    std::memcpy(&lo, src + i, sizeof lo);
    std::memcpy(&hi, src + i + 8, sizeof hi);
    if (skips && lo == skip8 && hi == skip8) continue;
    const uint64_t first8 = uint64_t(src[i]) * 0x0101010101010101u;
    if (lo == first8 && hi == first8) {
      const TBlendLanes& w = weighted[src[i]];
      const TPixels rbShare = {w.RB, w.RB, w.RB, w.RB}, agShare = {w.AG, w.AG, w.AG, w.AG};
      for (int64_t k = i; k < i + 16; k += 4) {
        const TPixels mixed = mix4(dst + k, rbShare, agShare);
        std::memcpy(dst + k, &mixed, sizeof mixed);
      }
      continue;
    }
    // Mixed indices, four at a time: groups of the skipped index stay as
    // they are, and in the others its pixels are put back.
    for (int64_t k = i; k < i + 16; k += 4) {
      uint32_t four;
      std::memcpy(&four, src + k, sizeof four);
      if (skips && four == skip4) continue;
      const TBlendLanes &w0 = weighted[src[k]], &w1 = weighted[src[k + 1]], &w2 = weighted[src[k + 2]],
                        &w3 = weighted[src[k + 3]];
      TPixels mixed = mix4(dst + k, TPixels{w0.RB, w1.RB, w2.RB, w3.RB}, TPixels{w0.AG, w1.AG, w2.AG, w3.AG});
      if (skips) {
        const TPixels indices = {src[k], src[k + 1], src[k + 2], src[k + 3]};
        const TPixels keep = TPixels(indices == skip);  // all ones where skipped
        TPixels d;
        std::memcpy(&d, dst + k, sizeof d);
        mixed = (keep & d) | (~keep & mixed);
      }
      std::memcpy(dst + k, &mixed, sizeof mixed);
    }
  }
#endif
  for (; i < n; ++i) {
    const uint32_t index = src[i];
    if (index != skip) dst[i] = BlendPixel(weighted[index], dst[i], back);
  }
}

// The integer value of a word, as the string-to-integer routine reads it:
// optional blanks around an optionally signed decimal number.
bool ParseInteger(std::string_view word, int32_t& value) {
  size_t i = 0, n = word.size();
  while (i < n && (word[i] == ' ' || word[i] == '\t')) ++i;
  while (n > i && (word[n - 1] == ' ' || word[n - 1] == '\t')) --n;
  bool negative = false;
  if (i < n && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  if (i == n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    v = v * 10 + (word[i] - '0');
    if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  v = negative ? -v : v;
  if (v > std::numeric_limits<int32_t>::max()) return false;
  value = int32_t(v);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RRGGBB from the first six characters of the word; anything after them is
// ignored.
bool ParseColour(std::string_view word, TColor32& colour) {
  if (word.size() < 6) return false;
  int digits[6];
  for (int i = 0; i < 6; ++i)
    if ((digits[i] = HexDigit(word[i])) < 0) return false;
  colour = Color32(uint8_t(digits[0] * 16 + digits[1]), uint8_t(digits[2] * 16 + digits[3]),
                   uint8_t(digits[4] * 16 + digits[5]));
  return true;
}

// The first `count` words of a palette line (split at "," and "=", empty
// words dropped) into `words`; returns how many there are, at most `count`.
size_t FirstWords(std::string_view line, std::string_view* words, size_t count) {
  size_t found = 0, start = 0;
  for (size_t i = 0; i <= line.size() && found < count; ++i) {
    if (i == line.size() || line[i] == ',' || line[i] == '=') {
      if (i > start) words[found++] = line.substr(start, i - start);
      start = i + 1;
    }
  }
  return found;
}

bool IsBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// One ramp of a palette line: what Gradient would write into entries
// first..last, kept as its two end colours until an entry is read.
struct TRamp {
  uint8_t First = 0, Last = 0;
  float StartR = 0, StartG = 0, StartB = 0, DR = 0, DG = 0, DB = 0;
};

TRamp MakeRamp(TColor32 from, TColor32 to, uint8_t first, uint8_t last) {
  TRamp ramp;
  ramp.First = first;
  ramp.Last = last;
  const float n = float(last - first);
  ramp.StartR = RedComponent(from), ramp.StartG = GreenComponent(from), ramp.StartB = BlueComponent(from);
  ramp.DR = (float(RedComponent(to)) - ramp.StartR) / n;
  ramp.DG = (float(GreenComponent(to)) - ramp.StartG) / n;
  ramp.DB = (float(BlueComponent(to)) - ramp.StartB) / n;
  return ramp;
}

// Entry k of a ramp: each channel is t * d + start as a 32-bit float, then
// rounded half to even.
TColor32 RampEntry(const TRamp& ramp, int k) {
  const float t = float(k - ramp.First);
  const float r = t * ramp.DR + ramp.StartR, g = t * ramp.DG + ramp.StartG, b = t * ramp.DB + ramp.StartB;
  return Color32(ClampByte(RoundHalfEvenFast(r)), ClampByte(RoundHalfEvenFast(g)), ClampByte(RoundHalfEvenFast(b)));
}

// A palette while a file is read. A ramp line would rewrite up to 256
// entries, and a file of a megabyte holds some 50,000 of them; instead each
// entry remembers the ramp that wrote it last, and its colour is worked out
// only when it is read. Reading a file then takes time in proportion to its
// length, not to its length times the palette's.
class TPaletteBuilder final {
 public:
  explicit TPaletteBuilder(TPalette& palette) : Palette(palette) { Owner.fill(None); }

  void Set(int index, TColor32 colour) {
    Palette[size_t(index)] = colour;
    Owner[size_t(index)] = None;
  }

  void Gradient(uint8_t first, uint8_t last) {
    if (last < first) return;
    if (first == last) {
      // A ramp of one entry is that entry, made opaque.
      Set(first, Get(first) | 0xFF000000u);
      return;
    }
    // The ramps of a file are kept until its end: an entry may name any of them.
    Ramps.push_back(MakeRamp(Get(first), Get(last), first, last));
    std::fill(Owner.begin() + first, Owner.begin() + last + 1, int32_t(Ramps.size() - 1));
  }

  // Works out every entry that a ramp wrote last.
  void Finish() {
    for (int k = 0; k < 256; ++k) Get(k);
  }

 private:
  static constexpr int32_t None = -1;

  TColor32 Get(int k) {
    if (Owner[size_t(k)] != None) Set(k, RampEntry(Ramps[size_t(Owner[size_t(k)])], k));
    return Palette[size_t(k)];
  }

  TPalette& Palette;
  std::array<int32_t, 256> Owner{};  // the ramp that wrote each entry last, or None
  std::vector<TRamp> Ramps;
};

}  // namespace

TPalettedImage::TPalettedImage(int32_t width, int32_t height, uint16_t transparentIndex)
    : TransparentIndex(transparentIndex) {
  Resize(width, height);
}

int32_t TPalettedImage::Resize(int32_t width, int32_t height) {
  SetSize(width, height);
  // The pixel count is taken from the map as allocated, so that a pair of
  // negative sides cannot claim pixels that do not exist.
  PixelCount = int32_t(Bits.size());
  return PixelCount;
}

int32_t TPalettedImage::RowOffset(int32_t y) const {
  if (y >= Height) return -1;
  const int64_t offset = int64_t(y) * Width;
  return int32_t(std::max<int64_t>(offset, std::numeric_limits<int32_t>::min()));
}

void TPalettedImage::Clear(uint8_t index) { std::fill(Bits.begin(), Bits.end(), index); }

void TPalettedImage::PutPixel(int32_t x, int32_t y, uint8_t index) {
  const int64_t p = int64_t(x) + int64_t(y) * Width;
  if (p >= 0 && p < PixelCount) Bits[size_t(p)] = index;
}

void TPalettedImage::FillRect(const TRect& rect, uint8_t index) {
  // Rows above the image have a negative offset and rows at or below it none,
  // so only rows 0 .. Height-1 are visited. Columns are kept inside the row.
  const int32_t top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, Height);
  const int32_t left = std::max(rect.Left, 0), right = std::min(rect.Right, Width);
  if (left >= right) return;
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* row = Bits.data() + RowOffset(y);
    std::fill(row + left, row + right, index);
  }
}

void TPalettedImage::CopyToBitmap32(TBitmap32& bitmap, const TPalette& palette) const {
  // Every pixel is written below, so a bitmap of the right size is reused as it is.
  if (bitmap.Width() != Width || bitmap.Height() != Height) bitmap.SetSize(Width, Height);
  LookUpSpan(Bits.data(), bitmap.Bits(), int64_t(Bits.size()), palette.data());
}

void TPalettedImage::CopyRowsToPixels(TColor32* dst, int64_t dstStride, int32_t rows, int32_t columns,
                                      const TPalette& palette) const {
  rows = std::clamp(rows, 0, Height);
  columns = std::clamp(columns, 0, Width);
  for (int32_t y = 0; y < rows; ++y)
    LookUpSpan(Bits.data() + int64_t(y) * Width, dst + y * dstStride, columns, palette.data());
}

void TPalettedImage::LineTo(int32_t x, int32_t y, uint8_t index) {
  ClipLine(TRect{0, 0, Width - 1, Height - 1}, index, PenX, PenY, x, y);
  MoveTo(x, y);
}

void TPalettedImage::ClipLine(const TRect& clip, uint8_t index, double x0, double y0, double x1, double y1) {
  const double left = clip.Left, top = clip.Top, right = clip.Right, bottom = clip.Bottom;
  auto regionCode = [&](double x, double y) {
    int code = 0;
    if (y > bottom) code = 8;
    else if (y < top) code = 4;
    if (x > right) code += 2;
    else if (x < left) code += 1;
    return code;
  };
  int code0 = regionCode(x0, y0), code1 = regionCode(x1, y1);
  // Each end point crosses at most two edges, so a few rounds settle any
  // segment; the cap only guards against rounding making two edges trade places.
  bool accept = false;
  for (int round = 0; round < 16; ++round) {
    if ((code0 | code1) == 0) {
      accept = true;
      break;
    }
    if ((code0 & code1) != 0) break;
    const int out = code0 != 0 ? code0 : code1;
    double x, y;
    if (out & 8) {
      x = x0 + (x1 - x0) * (bottom - y0) / (y1 - y0);
      y = bottom;
    } else if (out & 4) {
      x = x0 + (x1 - x0) * (top - y0) / (y1 - y0);
      y = top;
    } else if (out & 2) {
      y = y0 + (y1 - y0) * (right - x0) / (x1 - x0);
      x = right;
    } else {
      y = y0 + (y1 - y0) * (left - x0) / (x1 - x0);
      x = left;
    }
    if (out == code0) {
      x0 = x, y0 = y;
      code0 = regionCode(x0, y0);
    } else {
      x1 = x, y1 = y;
      code1 = regionCode(x1, y1);
    }
  }
  if (accept) Line(Trunc(x0), Trunc(y0), Trunc(x1), Trunc(y1), index);
}

void TPalettedImage::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index) {
  PutPixel(x0, y0, index);
  // Linear positions in 64 bits: far-off end points cannot overflow.
  int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  int64_t sx = 1, rowStep = Width;
  if (dy < 0) {
    dy = -dy;
    rowStep = -rowStep;
  }
  if (dx < 0) {
    dx = -dx;
    sx = -1;
  }
  const int64_t ax = 2 * dx, ay = 2 * dy;
  int64_t r = int64_t(y0) * Width;
  const int64_t rEnd = int64_t(y1) * Width;
  int64_t c = x0;
  const int64_t count = PixelCount;
  uint8_t* bits = Bits.data();
  auto plot = [&] {
    const int64_t p = c + r;
    if (p >= 0 && p < count) bits[p] = index;
  };
  if (ax > ay) {
    int64_t err = ay - dx;
    while (c != x1) {
      if (err >= 0) {
        r += rowStep;
        err -= ax;
      }
      c += sx;
      err += ay;
      plot();
    }
  } else {
    int64_t err = ax - dy;
    while (r != rEnd) {
      if (err >= 0) {
        c += sx;
        err -= ay;
      }
      r += rowStep;
      err += ax;
      plot();
    }
  }
}

void TPalettedImage::StartFade(const TPalette& target, int32_t steps) {
  FadeSteps = float(steps);
  FadeCount = 0;
  for (int i = 0; i < 256; ++i) {
    const TColor32 from = Palette[i], to = target[i];
    FadeStart[i] = RedComponent(from);
    FadeStart[256 + i] = GreenComponent(from);
    FadeStart[512 + i] = BlueComponent(from);
    // The quotient is taken in extended precision and stored as a 32-bit float.
    FadeDelta[i] = float((TExtended)(int(RedComponent(to)) - FadeStart[i]) / FadeSteps);
    FadeDelta[256 + i] = float((TExtended)(int(GreenComponent(to)) - FadeStart[256 + i]) / FadeSteps);
    FadeDelta[512 + i] = float((TExtended)(int(BlueComponent(to)) - FadeStart[512 + i]) / FadeSteps);
  }
}

int32_t TPalettedImage::FadeStep() {
  if (float(FadeCount) < FadeSteps) {
    // count * delta + start is exact in extended precision (a 24-bit mantissa
    // times a 31-bit count), then rounded half to even.
    const TExtended count = FadeCount;
    auto channel = [&](int k) { return ClampByte(RoundHalfEvenFast(count * FadeDelta[k] + FadeStart[k])); };
    for (int i = 0; i < 256; ++i) Palette[i] = Color32(channel(i), channel(256 + i), channel(512 + i));
  }
  if (FadeCount < std::numeric_limits<int32_t>::max()) ++FadeCount;
  return FadeCount;
}

void TPalettedImage::Gradient(TPalette& palette, uint8_t first, uint8_t last) {
  if (last < first) return;
  if (first == last) {
    // A ramp of one entry is that entry, made opaque (no zero-length division).
    palette[first] |= 0xFF000000u;
    return;
  }
  const TRamp ramp = MakeRamp(palette[first], palette[last], first, last);
  for (int k = first; k <= last; ++k) palette[size_t(k)] = RampEntry(ramp, k);
}

void TPalettedImage::LoadPalette(const std::string& fileName, TPalette& palette) try {
  const os::TFileContents file = os::ReadDataFile(fileName, MaxPaletteFileBytes);
  switch (file.Status) {
    case os::TReadStatus::Ok: break;
    case os::TReadStatus::NotFound: throw TDataError(fileName, 0, "cannot open the palette file");
    case os::TReadStatus::TooLarge:
      throw TDataError(fileName, 0, os::ReadFailureText(file, MaxPaletteFileBytes, "a palette file"));
    case os::TReadStatus::ReadFailed:
      throw TDataError(fileName, 0, "cannot read the palette file: " + file.Reason);
    default:
      throw TDataError(fileName, 0,
                       "cannot open the palette file: " + os::ReadFailureText(file, MaxPaletteFileBytes, {}));
  }
  ParsePalette(file.Data, fileName, palette);
} catch (const std::bad_alloc&) {
  throw OutOfMemoryLoading(fileName);
}

void TPalettedImage::ParsePalette(const std::string& text, const std::string& fileName, TPalette& palette) {
  const std::string_view all = WithoutByteOrderMark(text);
  TPaletteBuilder builder(palette);
  int32_t previous = 0;
  int lineNumber = 0;
  // Lines end at CR LF, LF or CR alone; text after the last line end is a line too.
  for (size_t start = 0; start < all.size();) {
    size_t end = start;
    while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
    const std::string_view line = all.substr(start, end - start);
    start = end + (end + 1 < all.size() && all[end] == '\r' && all[end + 1] == '\n' ? 2 : 1);
    ++lineNumber;
    // A line of blanks counts as empty rather than as a bad number.
    if (line.empty() || line[0] == ';' || IsBlank(line)) continue;
    std::string_view words[2];
    const size_t count = FirstWords(line, words, 2);
    if (count == 0) throw TDataError(fileName, lineNumber, QuoteText(line) + " has no palette index");
    int32_t index = 0;
    if (!ParseInteger(words[0], index)) throw TDataError(fileName, lineNumber, InvalidIntegerText(words[0]));
    if (index < 0 || index > 255)
      throw TDataError(fileName, lineNumber,
                       "palette index " + std::to_string(index) + " is outside 0..255 in " + QuoteText(line));
    TColor32 colour = 0;
    if (count < 2 || !ParseColour(words[1], colour))
      throw TDataError(fileName, lineNumber,
                       QuoteText(count < 2 ? std::string_view() : words[1]) + " is not a colour RRGGBB in " +
                           QuoteText(line));
    builder.Set(index, colour);
    // The first line of a file never ramps.
    if (lineNumber > 1 && line.find(',') != std::string_view::npos) builder.Gradient(uint8_t(previous), uint8_t(index));
    previous = index;
  }
  builder.Finish();
}

void TPalettedImage::Blur(int32_t passes, int32_t firstRow, int32_t lastRow) {
  // The neighbour below is always 320 pixels on, the row length of the main
  // frame. Neighbours that would lie outside the pixel array (left of the first
  // pixel, or below the end on an image narrower or shorter than that) count as 0.
  constexpr int64_t Below = 320;
  if (firstRow >= Height) return;
  const int64_t size = int64_t(Bits.size());
  const int64_t start = std::max<int64_t>(RowOffset(firstRow), 0);
  const int64_t end = std::min<int64_t>(RowOffset(std::max(lastRow, Height - 1)), size - 1);
  if (start >= end) return;
  // Below the last j whose neighbour below exists the loop needs no checks.
  const int64_t safeEnd = std::clamp<int64_t>(size - Below, start, end);
  uint8_t* bits = Bits.data();
  for (int32_t pass = 0; pass < passes; ++pass) {
    uint32_t left = start > 0 ? bits[start - 1] : 0;
    int64_t j = start;
#if defined(VELMORA_BLUR_AVX2)
    if (HasAvx2()) j = BlurCarryAvx2(bits, j, safeEnd, left);
#elif defined(VELMORA_BLUR_VECTOR)
    j = BlurCarryVector(bits, j, safeEnd, left);
#endif
    j = BlurBlocks(bits, j, safeEnd, left);
    // Four pixels at a time, to shorten the chain through the left neighbour.
    // With s the sum of a pixel's old value, its right and its lower neighbour,
    // ((L + s0) div 4 + s1) div 4 = (L + s0 + 4 s1) div 16, and so on: each of
    // the four results comes straight from L, exactly as one pixel at a time.
    for (; j + 4 <= safeEnd; j += 4) {
      const uint8_t* p = bits + j;
      const uint32_t s0 = p[0] + p[1] + p[Below], s1 = p[1] + p[2] + p[Below + 1];
      const uint32_t s2 = p[2] + p[3] + p[Below + 2], s3 = p[3] + p[4] + p[Below + 3];
      const uint32_t q0 = left + s0, q1 = q0 + 4 * s1, q2 = q1 + 16 * s2, q3 = q2 + 64 * s3;
      bits[j] = uint8_t(q0 >> 2);
      bits[j + 1] = uint8_t(q1 >> 4);
      bits[j + 2] = uint8_t(q2 >> 6);
      left = q3 >> 8;
      bits[j + 3] = uint8_t(left);
    }
    for (; j < safeEnd; ++j) {
      left = (left + bits[j] + bits[j + 1] + bits[j + Below]) >> 2;
      bits[j] = uint8_t(left);
    }
    for (; j < end; ++j) {
      left = (left + bits[j] + bits[j + 1]) >> 2;
      bits[j] = uint8_t(left);
    }
  }
}

void TDXPalettedImage::Draw(TDXDraw& display, const TRect& rect) const {
  const int64_t rows = std::min<int64_t>(Height, int64_t(rect.Bottom) - rect.Top);
  const TColor32* palette = Palette.data();
  if (TransparentIndex == NoTransparency) {
    ForEachSpan(*this, display, rect, rows, [palette](const uint8_t* src, TColor32* dst, int64_t n) {
      LookUpSpan(src, dst, n, palette);
    });
  } else {
    const uint32_t skip = TransparentIndex;
    ForEachSpan(*this, display, rect, rows, [palette, skip](const uint8_t* src, TColor32* dst, int64_t n) {
      for (int64_t i = 0; i < n; ++i)
        if (src[i] != skip) dst[i] = palette[src[i]];
    });
  }
}

void TDXPalettedImage::DrawBlend(TDXDraw& display, const TRect& rect, uint8_t alpha) const {
  // One row fewer than Draw: the 321-pixel rows of the full-frame rectangle
  // then end inside the image and the surface.
  const int64_t rows = std::min<int64_t>(Height, int64_t(rect.Bottom) - rect.Top) - 1;
  if (TransparentIndex == NoTransparency) {
    const TColor32* palette = Palette.data();
    ForEachSpan(*this, display, rect, rows, [palette](const uint8_t* src, TColor32* dst, int64_t n) {
      LookUpSpan(src, dst, n, palette);
    });
    return;
  }
  // CombineReg(Palette[index], surface, alpha) with the palette's share taken
  // once per entry: per 16-bit lane, colour * alpha + 128.
  TBlendLanes weighted[256];
  for (int i = 0; i < 256; ++i) {
    weighted[i].RB = (Palette[i] & 0x00FF00FFu) * alpha + 0x00800080u;
    weighted[i].AG = ((Palette[i] >> 8) & 0x00FF00FFu) * alpha + 0x00800080u;
  }
  const uint32_t back = 256 - alpha;
  const uint32_t skip = TransparentIndex;
  ForEachSpan(*this, display, rect, rows, [&weighted, back, skip](const uint8_t* src, TColor32* dst, int64_t n) {
    BlendSpan(src, dst, n, weighted, back, skip);
  });
}

}  // namespace velmora
