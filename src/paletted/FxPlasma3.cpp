// TFxPlasma3: table build (mirrored over the four quadrants, cached) and the
// per-frame render of the upper half with its mirror image.
#include "paletted/FxPlasma3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Types.h"
#include "base/Trig.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define VELMORA_PLASMA3_AVX2 1
// The lane path runs 32 lanes with AVX2, chosen at run time.
#define VELMORA_PLASMA3_LANES 32
#define VELMORA_LANES_TARGET __attribute__((target("avx2")))
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define VELMORA_PLASMA3_LANES 16
#define VELMORA_LANES_TARGET
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define VELMORA_PLASMA3_LANES 16
#define VELMORA_LANES_TARGET
#endif

namespace velmora {

namespace {

#if defined(VELMORA_PLASMA3_AVX2)
// Wave term plus ring term of eight samples. The ring's push, trunc(ring *
// Wave), is worked out rather than looked up: the product of an 8-bit ring and
// a 24-bit float is exact in a double, and the conversion cuts toward zero.
__attribute__((target("avx2"))) inline __m256i TermAvx2(const uint8_t* angles, const uint8_t* rings,
                                                       const int32_t* wave, __m256d waveFactor, __m256i drift) {
  const __m256i ring = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rings)));
  const __m256i angle = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(angles)));
  const __m128i low = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(ring)), waveFactor));
  const __m128i high =
      _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(ring, 1)), waveFactor));
  const __m256i push = _mm256_add_epi32(_mm256_set_m128i(high, low), drift);
  const __m256i index = _mm256_and_si256(_mm256_add_epi32(angle, push), _mm256_set1_epi32(255));
  return _mm256_add_epi32(_mm256_i32gather_epi32(wave, index, 4), ring);
}

// The inner row of the render, eight pixels at a time with AVX2 and its table
// gathers: the same sums as one pixel at a time. For |Wave| up to 2^20, so
// that a ring's push stays well inside the 32-bit integers.
// Returns the first pixel not done. The row ascends and its mirror image
// descends on the other side of the frame's centre, so the two never meet.
__attribute__((target("avx2"))) int64_t MixRowAvx2(const uint8_t* a1, const uint8_t* r1, const uint8_t* a2,
                                                  const uint8_t* r2, const int32_t* wave, float waveFactor,
                                                  uint8_t drift, int64_t x, int64_t xEnd, uint8_t* row,
                                                  uint8_t* back) {
  const __m256d factor = _mm256_set1_pd(waveFactor);
  const __m256i driftLanes = _mm256_set1_epi32(drift);
  const __m128i reverse = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  for (; x + 8 <= xEnd; x += 8) {
    const __m256i v = _mm256_srli_epi32(
        _mm256_add_epi32(TermAvx2(a1 + x, r1 + x, wave, factor, driftLanes),
                         TermAvx2(a2 + x, r2 + x, wave, factor, driftLanes)),
        2);
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const __m128i bytes = _mm_packus_epi16(words, words);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), bytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(back - x - 7), _mm_shuffle_epi8(bytes, reverse));
  }
  return x;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

#if defined(VELMORA_PLASMA3_LANES)
// A row's pixels a vector at a time, from one source for x86 (32 lanes),
// 64-bit ARM and WebAssembly (16 lanes); only the 16-entry byte lookup differs
// between them. It serves colour waves whose terms repeat every 32 entries
// apart from the zero crossings at multiples of 16, where the rounding of pi
// leaves 127 or 128 (the show's 4 waves per turn): a term is then found with
// 16-entry lookups.
constexpr int Lanes = VELMORA_PLASMA3_LANES;
typedef uint8_t VBytes __attribute__((vector_size(Lanes)));
typedef uint16_t VWords __attribute__((vector_size(Lanes)));
typedef uint32_t VLongs __attribute__((vector_size(Lanes)));

bool HasLanes() {
#if defined(VELMORA_PLASMA3_AVX2)
  return HasAvx2();
#else
  return true;
#endif
}

// table[index] for indices 0..15 (the table repeats in every 16 lanes).
VELMORA_LANES_TARGET inline VBytes Lookup16(VBytes table, VBytes index) {
#if defined(VELMORA_PLASMA3_AVX2)
  return VBytes(_mm256_shuffle_epi8(__m256i(table), __m256i(index)));
#elif defined(__aarch64__)
  return VBytes(vqtbl1q_u8(uint8x16_t(table), uint8x16_t(index)));
#else
  return VBytes(wasm_i8x16_swizzle(v128_t(table), v128_t(index)));
#endif
}

VELMORA_LANES_TARGET inline VBytes Reversed(VBytes v) {
#if VELMORA_PLASMA3_LANES == 32
  return __builtin_shufflevector(v, v, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
#else
  return __builtin_shufflevector(v, v, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
#endif
}

VELMORA_LANES_TARGET inline VBytes Load(const uint8_t* p) {
  VBytes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

VELMORA_LANES_TARGET inline void Store(uint8_t* p, VBytes v) { std::memcpy(p, &v, sizeof v); }

// 16 table entries in every 16 lanes.
VELMORA_LANES_TARGET inline VBytes Table16(const uint8_t* entries) {
  VBytes v;
  for (int i = 0; i < Lanes; i += 16) std::memcpy(reinterpret_cast<uint8_t*>(&v) + i, entries, 16);
  return v;
}

// The colour wave as 16-entry byte tables: the term's low byte, and 64 where
// the term is 256 (its share of a sum of four divided by 4). Cycle[h] holds
// entries 16h..16h+15 of the 32-entry cycle, Zero the zero crossings 16j.
struct TWaveLanes {
  VBytes CycleLow[2], CycleHigh[2], ZeroLow, ZeroHigh;
};

// The wave index of a vector of samples, angle + drift + trunc(ring * Wave)
// modulo 256, with trunc(ring * Wave) = +-((ring * Mult) >> Shift) worked out
// in 32-bit lanes: the product of an 8-bit ring and a 24-bit mantissa fits.
struct TPush {
  uint32_t Mult = 0;
  int32_t Shift = 0;
  bool Negative = false;
  uint8_t Drift = 0;
};

VELMORA_LANES_TARGET inline VBytes WaveIndex(VBytes angle, VBytes ring, const TPush& push) {
  const VLongs r = VLongs(ring);
  const VLongs p0 = (((r & 255) * push.Mult) >> push.Shift) & 255;
  const VLongs p1 = ((((r >> 8) & 255) * push.Mult) >> push.Shift) & 255;
  const VLongs p2 = ((((r >> 16) & 255) * push.Mult) >> push.Shift) & 255;
  const VLongs p3 = (((r >> 24) * push.Mult) >> push.Shift) & 255;
  VBytes p = VBytes(p0 | (p1 << 8) | (p2 << 16) | (p3 << 24));
  if (push.Negative) p = 0 - p;
  return angle + p + push.Drift;
}

// Picks b where mask is set, a elsewhere.
VELMORA_LANES_TARGET inline VBytes Select(VBytes mask, VBytes a, VBytes b) { return (a & ~mask) | (b & mask); }

// The two terms of a vector of samples, added to the even and the odd 16-bit
// lanes; high collects the 64s of terms of 256.
VELMORA_LANES_TARGET inline void AddTerms(const uint8_t* angles, const uint8_t* rings, const TWaveLanes& wave,
                                          const TPush& push, VWords& even, VWords& odd, VBytes& high) {
  const VBytes ring = Load(rings);
  const VBytes index = WaveIndex(Load(angles), ring, push);
  const VBytes low = index & 15;
  const VBytes upper = VBytes((index & 16) != 0);
  const VBytes zero = VBytes(low == 0);
  const VBytes crossing = index >> 4;
  const VBytes term = Select(zero, Select(upper, Lookup16(wave.CycleLow[0], low), Lookup16(wave.CycleLow[1], low)),
                             Lookup16(wave.ZeroLow, crossing));
  high += Select(zero, Select(upper, Lookup16(wave.CycleHigh[0], low), Lookup16(wave.CycleHigh[1], low)),
                 Lookup16(wave.ZeroHigh, crossing));
  const VWords t = VWords(term), r = VWords(ring);
  even += (t & 255) + (r & 255);
  odd += (t >> 8) + (r >> 8);
}

// The inner row of the render for such a colour wave: the same sums as one
// pixel at a time. Returns the first pixel not done; the mirror image runs
// backwards from back, on the other side of the frame's centre.
VELMORA_LANES_TARGET int64_t MixRowLanes(const uint8_t* a1, const uint8_t* r1, const uint8_t* a2, const uint8_t* r2,
                                         const uint8_t* waveBytes, const TPush push, int64_t x, int64_t xEnd,
                                         uint8_t* row, uint8_t* back) {
  TWaveLanes wave;
  for (int h = 0; h < 2; ++h) {
    wave.CycleLow[h] = Table16(waveBytes + 16 * h);
    wave.CycleHigh[h] = Table16(waveBytes + 32 + 16 * h);
  }
  wave.ZeroLow = Table16(waveBytes + 64);
  wave.ZeroHigh = Table16(waveBytes + 80);
  for (; x + Lanes <= xEnd; x += Lanes) {
    VWords even = {}, odd = {};
    VBytes high = {};
    AddTerms(a1 + x, r1 + x, wave, push, even, odd, high);
    AddTerms(a2 + x, r2 + x, wave, push, even, odd, high);
    // A sum of four terms of at most 256 + 255, divided by 4, fits a byte; so
    // does the whole value with the 64s of the terms of 256.
    const VBytes v = VBytes((even >> 2) | ((odd >> 2) << 8)) + high;
    Store(row + x, v);
    Store(back - x - (Lanes - 1), Reversed(v));
  }
  return x;
}
#endif

}  // namespace

std::shared_ptr<const TFxPlasma3::TTables> TFxPlasma3::Build(int32_t width, int32_t height, int32_t param) {
  const plasma::TCellGrid grid = plasma::MakeCellGrid(width, height);
  auto tables = std::make_shared<TTables>();
  tables->AngleMap.resize(grid.Cells);
  tables->RingMap.resize(grid.Cells);
  plasma::FillCellIndex(tables->CellIndex, grid);
  for (int32_t k = 0; k < 256; ++k) {
    tables->WaveTable[k] = float(Sin(static_cast<TExtended>(k) * 2 * param / PiDivisor(128)));
  }
  if (grid.Cells == 0) return tables;

  // A whole-degree angle as a byte angle: the angle times 256, divided by 360.
  std::array<uint8_t, 360> byteAngle{};
  for (int32_t a = 0; a < 360; ++a) byteAngle[a] = uint8_t(Trunc(a * 256 / TExtended(360.0L)));

  uint8_t* angleMap = tables->AngleMap.data();
  uint8_t* ringMap = tables->RingMap.data();
  // Distance and slope depend only on the offsets' magnitudes, so each is
  // computed once for the up to four cells at (+-ax, +-ay).
  for (int32_t ay = 0; ay <= grid.H; ++ay) {
    for (int32_t ax = 0; ax <= grid.W; ++ax) {
      const float slope = plasma::FastSlopeDegrees(ax, ay);
      const float ringArg = plasma::RingArgument(plasma::CellDistance(ax, ay), 20);
      // An exact sine of 1 would give 256, which the byte stores as 0.
      const uint8_t ring = uint8_t(plasma::TruncSinAffine(ringArg, 128, 128));
      plasma::ForEachMirror(grid, ax, ay, [&](std::size_t cell, int32_t dx, int32_t dy) {
        angleMap[cell] = byteAngle[TPalettedFx::AngleFromSlope(dx, dy, slope)];
        ringMap[cell] = ring;
      });
    }
  }
  tables->Dist = plasma::RingArgument(plasma::CellDistance(grid.W - 1, grid.H - 1), 20);
  return tables;
}

std::shared_ptr<const TFxPlasma3::TTables> TFxPlasma3::Tables(int32_t width, int32_t height, int32_t param) {
  const TKey key{width, height, param};
  if (auto found = FCache.Find(key)) return found;
  auto built = Build(width, height, param);
  FCache.Insert(key, built);
  return built;
}

void TFxPlasma3::Prewarm(int32_t width, int32_t height, int32_t param) { Tables(width, height, param); }

void TFxPlasma3::Setup(int32_t width, int32_t height, int32_t param) {
  const auto tables = Tables(width, height, param);
  Width = std::max(width, 0);
  Height = std::max(height, 0);
  CellIndex = tables->CellIndex;
  AngleMap = tables->AngleMap;
  RingMap = tables->RingMap;
  WaveTable = tables->WaveTable;
  if (!tables->AngleMap.empty()) Dist = tables->Dist;
}

TFxPlasma3::TRingPush TFxPlasma3::RingPushSteps(float wave) {
  TRingPush steps;
  if (!(std::fabs(wave) < 8388608.0f)) return steps;  // 2^23 and beyond, infinities, NaN
  steps.Exact = true;
  const uint32_t bits = __builtin_bit_cast(uint32_t, wave);
  const int32_t exponent = int32_t(bits >> 23 & 255);
  steps.Negative = (bits >> 31) != 0;
  // |wave| = mantissa * 2^-shift, shift >= 1 below 2^23; a ring times the
  // mantissa stays below 2^32, so a shift of 32 or more leaves nothing.
  const uint32_t mantissa = (bits & 0x7FFFFF) | (exponent ? 0x800000u : 0);
  const int32_t shift = 150 - std::max(exponent, 1);
  if (shift < 32) {
    steps.Mult = mantissa;
    steps.Shift = shift;
  }
  return steps;
}

void TFxPlasma3::UpdateWaveTerms() {
  if (FWaveTermsReady && FWaveTermSource == WaveTable) return;
  FWaveTermSource = WaveTable;
  FWaveTermsReady = true;
  for (int32_t i = 0; i < 256; ++i) FWaveTerm[i] = Trunc(WaveTable[i] * TExtended(128.0L) + 128);
  // Terms of 0..256 that repeat every 32 entries, apart from the zero
  // crossings at multiples of 16, serve the lane path. Bytes 0..31: the low
  // bytes of the cycle, 32..63 its 64s for terms of 256, 64..79 and 80..95 the
  // same for the crossings.
  FWaveLanes = true;
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t t = FWaveTerm[i];
    if (t < 0 || t > 256 || (i % 16 != 0 && t != FWaveTerm[i % 32])) FWaveLanes = false;
  }
  for (int32_t i = 0; i < 32; ++i) {
    FWaveBytes[i] = uint8_t(FWaveTerm[i]);
    FWaveBytes[32 + i] = FWaveTerm[i] == 256 ? 64 : 0;
  }
  for (int32_t j = 0; j < 16; ++j) {
    FWaveBytes[64 + j] = uint8_t(FWaveTerm[16 * j]);
    FWaveBytes[80 + j] = FWaveTerm[16 * j] == 256 ? 64 : 0;
  }
}

void TFxPlasma3::Render(TPalettedImage& Image, float Wave) {
  const int64_t w = Width, h = Height;
  const int64_t n = w * h;
  const int64_t half = n / 2;
  const TExtended m = Sin(Count / PiDivisor(88)) * Sin(Count / PiDivisor(384));
  const TExtended rot = Rot;
  const int32_t ox = Trunc(Sin(rot / PiDivisor(127)) * (m * (w / TExtended(3.0L)) + 20) + 40 + w / 2);
  const int32_t oy = Trunc(Cos(rot / PiDivisor(127)) * (m * (h / TExtended(3.0L)) + 15) + 10 + h / 2);
  const int64_t rowCells = 2 * w;
  const int64_t first = ox + rowCells * oy;
  const int64_t second = (w - ox) + rowCells * (h - oy);
  SecondOffset = int32_t(second);

  const bool fits = Image.Width == Width && Image.Height == Height && int64_t(Image.Bits.size()) >= n;
  if (fits && half > 1) {
    // Lookup tables: the wave term of each colour-wave index (0..256), kept
    // until the wave table changes, and per frame per ring the drift plus the
    // low byte of trunc(ring * Wave) (exact: an 8-bit ring times a 24-bit
    // float), which the wave index adds up modulo 256.
    UpdateWaveTerms();
    std::array<int32_t, 256> ringPush;
    const uint8_t drift = uint8_t(Trunc(Drift));
    const TRingPush steps = RingPushSteps(Wave);
    for (int32_t i = 0; i < 256; ++i) {
      int32_t t;
      if (steps.Exact) {
        const int32_t q = int32_t(uint32_t(i) * steps.Mult >> steps.Shift);
        t = steps.Negative ? -q : q;
      } else {
        t = Trunc(i * static_cast<TExtended>(Wave));
      }
      ringPush[i] = uint8_t(drift + uint8_t(t));
    }
    const uint8_t* angleMap = AngleMap.data();
    const uint8_t* ringMap = RingMap.data();
    const int32_t* wave = FWaveTerm.data();
    const int32_t* push = ringPush.data();
    const int64_t size = int64_t(std::min(AngleMap.size(), RingMap.size()));
    // Wave term plus ring term of one sample; outside the tables both count 1.
    auto sample = [&](int64_t p) -> uint32_t {
      if (p < 0 || p >= size) return 2;
      const uint8_t ring = ringMap[p];
      return uint32_t(wave[uint8_t(angleMap[p] + push[ring])]) + ring;
    };
    auto cellOf = [&](int64_t k) { return (k / w) * rowCells + k % w; };
    const int64_t lowCell = cellOf(1), highCell = cellOf(half - 1);
    const bool inside = first + lowCell >= 0 && first + highCell < size &&
                        second + lowCell >= 0 && second + highCell < size;

#if defined(VELMORA_PLASMA3_LANES)
    const bool lanes = inside && FWaveLanes && steps.Exact && HasLanes();
    TPush lanePush;
    lanePush.Mult = steps.Mult;
    lanePush.Shift = steps.Shift;
    lanePush.Negative = steps.Negative;
    lanePush.Drift = drift;
#endif
    uint8_t* out = Image.Bits.data();
    const int64_t mirror = 2 * half;
    for (int64_t y = 0; y * w < half; ++y) {
      const int64_t k0 = y * w;
      const int64_t cell = y * rowCells;
      const int64_t x0 = y == 0 ? 1 : 0;
      const int64_t xEnd = std::min(w, half - k0);
      uint8_t* row = out + k0;
      uint8_t* back = out + mirror - k0;  // the mirror image runs backwards from here
      if (inside) {
        // The sum of four terms of at most 256 + 255 is never negative: a shift divides it.
        const uint8_t* a1 = angleMap + first + cell;
        const uint8_t* r1 = ringMap + first + cell;
        const uint8_t* a2 = angleMap + second + cell;
        const uint8_t* r2 = ringMap + second + cell;
        int64_t x = x0;
#if defined(VELMORA_PLASMA3_LANES)
        if (lanes) x = MixRowLanes(a1, r1, a2, r2, FWaveBytes.data(), lanePush, x, xEnd, row, back);
#endif
#if defined(VELMORA_PLASMA3_AVX2)
        if (!lanes && HasAvx2() && std::fabs(Wave) <= 1048576.0f)
          x = MixRowAvx2(a1, r1, a2, r2, wave, Wave, drift, x, xEnd, row, back);
#endif
        for (; x < xEnd; ++x) {
          const uint32_t ring1 = r1[x], ring2 = r2[x];
          const uint32_t sum = wave[uint8_t(a1[x] + push[ring1])] + ring1 + wave[uint8_t(a2[x] + push[ring2])] + ring2;
          const uint8_t v = uint8_t(sum >> 2);
          row[x] = v;
          back[-x] = v;
        }
      } else {
        for (int64_t x = x0; x < xEnd; ++x) {
          const uint8_t v = uint8_t((sample(first + cell + x) + sample(second + cell + x)) >> 2);
          row[x] = v;
          back[-x] = v;
        }
      }
    }
  }

  Count = int32_t(uint32_t(Count) + 1);
  Rot = uint8_t(Rot - 1);
  Drift = float(Drift + TExtended(0.5L));
  if (Drift > 255) Drift = 0;
}

}  // namespace velmora
