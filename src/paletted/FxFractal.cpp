// TFxMandelbrot: view handling and the render. The samples of a row are
// iterated in double with vector arithmetic; with the x87 80-bit type as the
// extended type, a sample whose count double cannot vouch for is counted again
// in extended precision (see FxFractalLanes.inc).
#include "paletted/FxFractal.h"
#include "base/Trig.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velmora {
namespace {

// The byte a sample of k steps writes; 0 where it writes nothing (the values
// written are 12 or more).
inline uint8_t SampleValue(int32_t k) { return uint8_t(k > 5 ? std::min(2 * k, 255) : 0); }

// One row of samples for EscapeRow: Count starts (a multiple of the lanes) with
// the imaginary part Y. It puts each sample's value in V and, in reverse order,
// in Reversed, and marks a sample whose count is unsure in Unsure (x87 builds
// only).
struct TRowJob {
  const double* X = nullptr;
  // X[col] * X[col], and (x87 builds) Unit |X[col]| Growth, rounded up.
  const double* XSquared = nullptr;
  const double* XBound = nullptr;
  double Y = 0, CR = 0, CI = 0;
  // Bound on what one step that goes on adds to the distance between the
  // double and 80-bit sequences (x87 builds only; see FxFractalLanes.inc).
  double StepError = 0;
  int64_t Count = 0;
  uint8_t* V = nullptr;
  uint8_t* Reversed = nullptr;
  uint8_t* Unsure = nullptr;
};

#if LDBL_MANT_DIG == 64 && defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VELMORA_FRACTAL_BOUNDED 1

// The bound's constants (see FxFractalLanes.inc).
struct TBound {
  // The unit roundoff of double, which also bounds the 80-bit type's (2^-64,
  // or 2^-53 under a 53-bit precision control).
  static constexpr double Unit = 0x1p-53;
  // The largest bound taken.
  static constexpr double Limit = 0.5;
  // 2|w| <= (s + 1) (1 + 1.01 Unit); Growth also covers the rounding of the
  // bound's own arithmetic.
  static constexpr double Growth = 1 + 0x1p-40;
  // Both sums of squares: 2.01 Unit (|w|^2 + |x|^2) <= SumError (s + 1) with
  // |x| <= |w| + 1.
  static constexpr double SumError = 10.1 * Unit;
  // Absolute allowance for results below the smallest normal double.
  static constexpr double Tiny = 0x1p-1000;
};

#define VELMORA_BOUNDED 1

namespace lanes2 {
#define VELMORA_LANES 2
#include "paletted/FxFractalLanes.inc"
#undef VELMORA_LANES
}  // namespace lanes2

// Every function of the four-lane kind is compiled for AVX2 (GCC takes the
// pragma, clang the attribute) and called only where the processor has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace lanes4 {
#define VELMORA_LANES 4
#include "paletted/FxFractalLanes.inc"
#undef VELMORA_LANES
}  // namespace lanes4
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool EscapeRow(const TRowJob& job) { return HasAvx2() ? lanes4::EscapeRow(job) : lanes2::EscapeRow(job); }

constexpr int64_t RowLanes = 4;
#undef VELMORA_BOUNDED

#elif !(LDBL_MANT_DIG == 64)
// The extended type is double: the vector loop gives EscapeSteps' own counts.
#define VELMORA_BOUNDED 0
#define VELMORA_LANES 2
#include "paletted/FxFractalLanes.inc"
#undef VELMORA_LANES
#undef VELMORA_BOUNDED
constexpr int64_t RowLanes = 2;

#else
// Neither: one sample at a time in extended precision.
constexpr int64_t RowLanes = 1;
#endif

// a where a is written (nonzero), else b.
inline uint8_t Latest(uint8_t a, uint8_t b) { return uint8_t(a | (uint8_t(uint8_t(0) - uint8_t(a == 0)) & b)); }

// One vector of Overlay at dst (TVector: bytes, 16 or 32 of them).
template <typename TVector>
__attribute__((always_inline)) inline void OverlayVector(uint8_t* __restrict dst, const uint8_t* a, const uint8_t* b) {
  TVector x, y, d;
  __builtin_memcpy(&x, a, sizeof x);
  __builtin_memcpy(&y, b, sizeof y);
  __builtin_memcpy(&d, dst, sizeof d);
  y |= TVector(y == 0) & d;
  x |= TVector(x == 0) & y;
  __builtin_memcpy(dst, &x, sizeof x);
}

// Overlay a vector at a time, count >= the vector's size: doing it twice gives
// the same, so the last vector may overlap the ones before.
template <typename TVector>
__attribute__((always_inline)) inline void OverlayVectors(uint8_t* __restrict dst, const uint8_t* a, const uint8_t* b,
                                                          int64_t count) {
  constexpr int64_t n = sizeof(TVector);
  for (int64_t o = 0; o + n < count; o += n) OverlayVector<TVector>(dst + o, a + o, b + o);
  OverlayVector<TVector>(dst + count - n, a + count - n, b + count - n);
}

typedef uint8_t TBytes16 __attribute__((vector_size(16)));

#if defined(VELMORA_FRACTAL_BOUNDED)
// 32 bytes at a time, where the processor has AVX2.
__attribute__((target("avx2"))) void Overlay32(uint8_t* __restrict dst, const uint8_t* a, const uint8_t* b,
                                                int64_t count) {
  typedef uint8_t TBytes32 __attribute__((vector_size(32)));
  OverlayVectors<TBytes32>(dst, a, b, count);
}
#endif

// dst[o] = the first of a[o], b[o] and dst[o] that is written (nonzero), for
// o < count: the bytes of a pair of rows where two samples write, a the later.
void Overlay(uint8_t* __restrict dst, const uint8_t* a, const uint8_t* b, int64_t count) {
#if defined(VELMORA_FRACTAL_BOUNDED)
  if (count >= 32 && HasAvx2()) return Overlay32(dst, a, b, count);
#endif
  if (count < 16) {
    for (int64_t o = 0; o < count; ++o) dst[o] = Latest(a[o], Latest(b[o], dst[o]));
    return;
  }
  OverlayVectors<TBytes16>(dst, a, b, count);
}

// Writes the last of the values written at each byte of a pair of rows over
// the bytes that none wrote, from the values of the samples (v) in the order
// they write: sample col writes the bytes col and col + 1 of the upper row (up)
// and col - 1 and col of the lower one, which directly follows the upper, and
// the byte past the row's end wraps to the next row's start. w >= 4.
void WritePair(uint8_t* __restrict up, const uint8_t* v, int64_t w) {
  uint8_t* low = up + w;
  // The bytes at the rows' ends, each by its own samples (up[w - 1] by sample
  // 0's wrap before samples w - 2 and w - 1, low[0] by sample w - 1's wrap
  // after samples 0 and 1).
  const uint8_t upFirst = Latest(v[0], up[0]), upLast = Latest(v[w - 1], Latest(v[w - 2], Latest(v[0], up[w - 1])));
  const uint8_t lowFirst = Latest(v[w - 1], Latest(v[1], Latest(v[0], low[0]))), lowLast = Latest(v[w - 1], low[w - 1]);
  Overlay(up + 1, v + 1, v, w - 2);
  Overlay(low + 1, v + 2, v + 1, w - 2);
  up[0] = upFirst, up[w - 1] = upLast, low[0] = lowFirst, low[w - 1] = lowLast;
}

// WritePair's image under i -> 2w - 1 - i, from the values in reverse order,
// u[c] = v[w - 1 - c]: the mirrored pair of rows at m.
void WritePairReversed(uint8_t* __restrict m, const uint8_t* u, int64_t w) {
  const uint8_t first = Latest(u[0], m[0]), upLast = Latest(u[0], Latest(u[w - 2], Latest(u[w - 1], m[w - 1])));
  const uint8_t lowFirst = Latest(u[0], Latest(u[1], Latest(u[w - 1], m[w]))), last = Latest(u[w - 1], m[2 * w - 1]);
  Overlay(m + 1, u, u + 1, w - 2);
  Overlay(m + w + 1, u + 1, u + 2, w - 2);
  m[0] = first, m[w - 1] = upLast, m[w] = lowFirst, m[2 * w - 1] = last;
}

}  // namespace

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

// Row r's samples write, one sample after the other, the bytes p, p+1, p+w-1
// and p+w (p = 2wr + col), all within the rows 2r and 2r+1, and their images
// under i -> n-w-1-i (row a, column b to row H-2-a, column w-1-b). Where those
// two pairs of rows do not meet (4r + 5 <= H) and the rows are long enough,
// each byte gets the value of the last sample that wrote it, sixteen bytes at
// a time, and its image the same. Elsewhere the writes go one by one.
void TFxMandelbrot::WriteRow(uint8_t* out, int64_t n, int64_t w, int64_t r, int64_t height, const uint8_t* reversed) {
  const uint8_t* v = RowV.data();
  if (w < 4 || 4 * r + 5 > height) {
    for (int64_t col = 0; col < w; ++col) {
      if (v[col]) {
        const int64_t p = 2 * w * r + col;
        out[p] = v[col];
        out[p + 1] = v[col];
        out[p + w - 1] = v[col];
        out[p + w] = v[col];
        out[n - w - 1 - p] = v[col];
        out[n - w - 2 - p] = v[col];
        out[n - 2 * w - p] = v[col];
        out[n - 2 * w - 1 - p] = v[col];
      }
    }
    return;
  }
  WritePair(out + 2 * w * r, v, w);
  WritePairReversed(out + (n - 3 * w - 2 * w * r), reversed, w);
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

  // Every row starts at XMin and steps by dx: the starts are the same in each.
  RowX.resize(size_t(w));
  TExtended x = XMin;
  for (int64_t col = 0; col < w; ++col) {
    RowX[size_t(col)] = x;
    x += dx;
  }
  // The lanes past the row's end start at 8: they escape at once, surely.
  const int64_t padded = (w + RowLanes - 1) / RowLanes * RowLanes;
  RowXd.assign(size_t(padded), 8.0);
  for (int64_t col = 0; col < w; ++col) RowXd[size_t(col)] = double(RowX[size_t(col)]);
  RowXSquared.resize(size_t(padded));
  RowXBound.resize(size_t(padded));
  for (size_t col = 0; col < size_t(padded); ++col) {
    RowXSquared[col] = RowXd[col] * RowXd[col];
#if defined(VELMORA_FRACTAL_BOUNDED)
    RowXBound[col] = TBound::Unit * std::fabs(RowXd[col]) * TBound::Growth;
#endif
  }
  RowV.resize(size_t(padded));
  RowReversed.resize(size_t(padded));
  RowUnsure.assign(size_t(padded), 0);
  TRowJob job;
  job.X = RowXd.data();
  job.XSquared = RowXSquared.data();
  job.XBound = RowXBound.data();
  job.Count = padded;
  job.V = RowV.data();
  job.Reversed = RowReversed.data();
  job.Unsure = RowUnsure.data();
  job.CR = double(TExtended(0.42L));
  job.CI = double(ci);
#if defined(VELMORA_FRACTAL_BOUNDED)
  {
    // Each sequence's rounding of one step that goes on (|w|^2 < 4.0002,
    // |x|^2 < 9.0002) and the difference of the c.
    const TExtended cr = TExtended(0.42L), crd = job.CR, cid = job.CI;
    const TExtended e = (66 + TExtended(1.01L) * (std::fabs(crd) + std::fabs(cid) + std::fabs(cr) + std::fabs(ci))) *
                            TBound::Unit +
                        std::fabs(crd - cr) + std::fabs(cid - ci) + TBound::Tiny;
    job.StepError = double(e * (1 + TExtended(0x1p-50L)));
  }
#endif

  TExtended y = YMin;
  for (int64_t r = 0; r < rows; ++r) {
    job.Y = double(y);
#if defined(VELMORA_FRACTAL_BOUNDED) || !(LDBL_MANT_DIG == 64)
    const bool recheck = EscapeRow(job);
#else
    const bool recheck = true;
    std::fill(RowUnsure.begin(), RowUnsure.end(), 1);
#endif
    uint8_t* v = RowV.data();
    uint8_t* reversed = RowReversed.data() + (padded - w);  // the row's own, last sample first
    if (recheck) {
      for (int64_t col = 0; col < w; ++col) {
        if (RowUnsure[size_t(col)]) {
          v[col] = reversed[w - 1 - col] = SampleValue(EscapeSteps(RowX[size_t(col)], y, ci));
          RowUnsure[size_t(col)] = 0;
          ++Rechecked;
        }
      }
    }
    Samples += w;
    WriteRow(out, n, w, r, Image.Height, reversed);
    y += dy;
  }
}

}  // namespace velmora
