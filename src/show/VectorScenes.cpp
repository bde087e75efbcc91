// The three vector scene routines: the filled cube on the overlay, the
// wandering wireframe cube with its decaying trails over the fractal, and the
// scroller of tumbling wireframe letters.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "show/ShowState.h"
#include "base/Trig.h"

namespace velmora {

namespace {

inline TExtended Theta(TExtended v) { return v * ByteAngleToRadians; }

// A blank, then a to z: a character's glyph is its position here minus one.
constexpr std::string_view GlyphTable = " abcdefghijklmnopqrstuvwxyz";

constexpr int32_t LetterSpacing = 18;  // frames between two letters entering

uint8_t GlyphOf(char ch) {
  size_t pos = GlyphTable.find(ch);
  return pos == std::string_view::npos ? 0 : uint8_t(pos);
}

// The generator's step applied `n` times, as one step: seed * Multiplier + Increment.
struct TRandomJump {
  uint32_t Multiplier = 1, Increment = 0;
};

constexpr TRandomJump JumpOf(int n) {
  TRandomJump j;
  for (int i = 0; i < n; ++i) {
    j.Multiplier = j.Multiplier * TRandom::Multiplier;
    j.Increment = j.Increment * TRandom::Multiplier + TRandom::Increment;
  }
  return j;
}

// bits[i] -= random.Random(5) for i = 0 .. count - 1, in that order. The draw
// for a pixel depends only on the seed, and sixteen steps of the generator are
// again one step of the same kind, so sixteen copies of it, each sixteen draws
// apart, make the same numbers sixteen pixels at a time: four vectors of four
// 32-bit seeds, lane m of vector j drawing for pixel 4m + j, so that the
// draws pack into bytes in pixel order by shifts alone.
using TSeeds = uint32_t __attribute__((vector_size(16)));
using TBytes = uint8_t __attribute__((vector_size(16)));

// Random(5) of each lane's seed: (seed x 5) div 2^32, as seed div 2^30 plus
// the carry out of seed + 4 seed in 32 bits.
inline TSeeds DrawFive(TSeeds seed) {
  const TSeeds low = seed + (seed << 2);
  return (seed >> 30) - TSeeds(low < seed);  // a true lane compares as all ones
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VELMORA_DECAY_AVX2 1
// The same draws 32 pixels at a time, in four vectors of eight seeds, where
// AVX2 multiplies 32-bit lanes in one instruction (SSE2 has no such
// multiply). Random(5) is the high half of seed x 5, which the 32 x 32 ->
// 64-bit multiply gives for the even lanes, and for the odd lanes shifted
// down; two saturating packs then put the draws into bytes, lane m of vector
// j (within each 128-bit half h of four lanes) for pixel 16h + 4j + m % 4.
// Decays the whole groups of 32 from bits[0] and returns how many pixels it
// did; Seed ends as the seed of the last draw made.
__attribute__((target("avx2"))) size_t SubtractRandom5Avx2(uint8_t* bits, size_t count, uint32_t& Seed) {
  constexpr int Lanes = 32;
  constexpr TRandomJump Jump = JumpOf(Lanes);
  if (count < Lanes) return 0;
  uint32_t start[4][8];
  uint32_t seed = Seed;
  for (int p = 0; p < Lanes; ++p) {
    seed = seed * TRandom::Multiplier + TRandom::Increment;
    start[(p % 16) / 4][4 * (p / 16) + p % 4] = seed;
  }
  __m256i s[4];
  for (int j = 0; j < 4; ++j) s[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start[j]));
  const __m256i five = _mm256_set1_epi32(5);
  const __m256i multiplier = _mm256_set1_epi32(int32_t(Jump.Multiplier));
  const __m256i increment = _mm256_set1_epi32(int32_t(Jump.Increment));
  size_t i = 0;
  for (; i + Lanes <= count; i += Lanes) {
    __m256i d[4];
    for (int j = 0; j < 4; ++j) {
      const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(s[j], five), 32);
      const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(s[j], 32), five);
      d[j] = _mm256_blend_epi32(even, odd, 0xAA);
    }
    const __m256i draws = _mm256_packus_epi16(_mm256_packus_epi32(d[0], d[1]), _mm256_packus_epi32(d[2], d[3]));
    uint8_t* p = bits + i;
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_sub_epi8(pixels, draws));
    seed = uint32_t(_mm256_extract_epi32(s[3], 7));  // the seed of the last draw made (pixel 31)
    for (__m256i& v : s) v = _mm256_add_epi32(_mm256_mullo_epi32(v, multiplier), increment);
  }
  Seed = seed;
  return i;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

void SubtractRandom5(uint8_t* bits, size_t count, TRandom& random) {
  constexpr int Lanes = 16;
  constexpr TRandomJump Jump = JumpOf(Lanes);
  size_t i = 0;
#if defined(VELMORA_DECAY_AVX2)
  if (HasAvx2()) i = SubtractRandom5Avx2(bits, count, random.Seed);
#endif
  if (count - i >= Lanes) {
    TSeeds seeds[4];
    uint32_t seed = random.Seed;
    for (int k = 0; k < Lanes; ++k) seeds[k % 4][k / 4] = seed = seed * TRandom::Multiplier + TRandom::Increment;
    for (; i + Lanes <= count; i += Lanes) {
      const TSeeds draws = DrawFive(seeds[0]) | DrawFive(seeds[1]) << 8 | DrawFive(seeds[2]) << 16 |
                           DrawFive(seeds[3]) << 24;
      TBytes pixels;
      std::memcpy(&pixels, bits + i, sizeof pixels);
      pixels -= TBytes(draws);
      std::memcpy(bits + i, &pixels, sizeof pixels);
      seed = seeds[3][3];  // the seed of the last draw made
      for (TSeeds& s : seeds) s = s * Jump.Multiplier + Jump.Increment;
    }
    random.Seed = seed;
  }
  for (; i < count; ++i) bits[i] = uint8_t(bits[i] - random.Random(5));
}

}  // namespace

void DrawCubeOverlay(TShowState& s, int32_t x, int32_t y, uint8_t c) {
  TBitmap32* overlay = s.Overlays[s.OverlayIndex % s.Overlays.size()].get();
  if (!overlay) return;
  // The tilt about X swings between -20 and +20 units.
  const uint8_t a = uint8_t(Trunc(20 * Cos(Theta(s.FastPhase))));
  DrawFilled(s.Cube, *overlay, a, s.Tick, c, 255, x, y);
}

void ShiftRectLeft(TDXPalettedImage& image) {
  constexpr int32_t Left = 10, Top = 10, Right = 300, Bottom = 190;
  const int32_t right = std::min(Right, image.Width - 2);  // the pixel right of it must exist
  const int32_t bottom = std::min(Bottom, image.Height - 1);
  for (int32_t y = Top; y <= bottom; ++y) {
    uint8_t* row = image.Bits.data() + size_t(y) * size_t(image.Width);
    for (int32_t x = Left; x <= right; ++x) row[x] = row[x + 1];
  }
}

void MandelVectorStep(TShowState& s) {
  if (!s.MainImage) return;
  TDXPalettedImage& image = *s.MainImage;

  s.Cube.X = Trunc(Sin(Theta(s.Tick)) * (s.FrameWidth / 4) + s.HalfWidth);
  s.Cube.Y = Trunc(Cos(Theta(s.FastPhase)) * (s.FrameHeight / 6) + s.HalfHeight);
  DrawWire(s.Cube, image, 10, s.Tick, 0, 255);

  if (s.Tick % 2 == 0) ShiftRectLeft(image);

  // Every pixel loses 0..4 palette steps; dark pixels wrap to the top.
  const size_t count = std::min(size_t(std::max(image.PixelCount, 0)), image.Bits.size());
  SubtractRandom5(image.Bits.data(), count, s.Random);

  image.Blur(3, 0, -1);
}

void VectorScrollStep(TShowState& s) {
  if (!s.MainImage) return;
  TDXPalettedImage& image = *s.MainImage;

  const float sine = float(Sin(Theta(s.Tick)));
  const float cosine = float(Cos(Theta(s.FastPhase)));
  const int32_t a = Trunc(25 * static_cast<TExtended>(sine) + 255);
  const int32_t b = Trunc(20 * static_cast<TExtended>(cosine) + 255);
  const int32_t c = Trunc(10 * static_cast<TExtended>(cosine) + 259);
  const int32_t d = Trunc(90 * static_cast<TExtended>(sine) + 380);

  for (TScrollLetter& letter : s.ScrollLetters) {
    letter.X -= 4;
    letter.Phase += letter.PhaseStep;
    // A glyph beyond the loaded letter shapes draws nothing.
    if (letter.Glyph == 0 || letter.Glyph > s.Letters.size()) continue;
    const TExtended phase = Theta(letter.Phase);
    const TExtended cosPhase = Cos(phase), sinPhase = Sin(phase);
    DrawWireAt(s.Letters[letter.Glyph - 1], image, uint8_t(a + letter.SpinA), uint8_t(b + letter.SpinB),
               uint8_t(c + letter.SpinC), d + letter.DepthBias, Trunc(5 * cosPhase + 10) + letter.X,
               Trunc(20 * sinPhase + 10) + letter.Y, uint8_t(Trunc(65 * cosPhase) + 124));
  }

  if (s.ScrollCounter >= LetterSpacing) {
    s.ScrollCounter = 0;
    if (!s.ScrollLetters.empty()) {
      for (size_t i = 0; i + 1 < s.ScrollLetters.size(); ++i) s.ScrollLetters[i] = s.ScrollLetters[i + 1];

      ++s.ScrollPos;
      if (s.ScrollPos > int32_t(s.ScrollText.size())) s.ScrollPos = 1;
      // An empty text feeds blank slots.
      const char ch = s.ScrollText.empty() ? ' ' : s.ScrollText[size_t(s.ScrollPos) - 1];

      TScrollLetter& last = s.ScrollLetters.back();
      last.Glyph = GlyphOf(ch);
      last.X = s.FrameWidth + 18;
      last.Y = s.HalfHeight;
      last.SpinA = s.Random.Random(20) - 10;
      last.SpinB = s.Random.Random(20) - 10;
      last.SpinC = s.Random.Random(30) - 15;
      last.DepthBias = s.Random.Random(30) - 15;
      last.PhaseStep = float((s.Random.Random(30) + 1) / TExtended(10.0L));
      last.Phase = float(s.Random.Random(359));
    }
  }
  ++s.ScrollCounter;
}

}  // namespace velmora
