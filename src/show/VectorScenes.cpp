// The three vector scene routines: the filled cube on the overlay, the
// wandering wireframe cube with its decaying trails over the fractal, and the
// scroller of tumbling wireframe letters.
#include <algorithm>
#include <cmath>
#include <string_view>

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
// for a pixel depends only on the seed, and eight steps of the generator are
// again one step of the same kind, so sixteen copies of it, each sixteen
// draws apart, make the same numbers without waiting on one another.
void SubtractRandom5(uint8_t* bits, size_t count, TRandom& random) {
  constexpr int Lanes = 16;
  constexpr TRandomJump Jump = JumpOf(Lanes);
  typedef uint32_t TWords __attribute__((vector_size(16)));
  typedef uint8_t TBytes __attribute__((vector_size(16)));
  size_t i = 0;
  if (count >= Lanes) {
    // seeds[j][l] draws for pixel 4 l + j, so that the four words' draws,
    // shifted into bytes 0 to 3 of each lane, are the pixels in order.
    TWords seeds[4];
    uint32_t seed = random.Seed;
    for (int p = 0; p < Lanes; ++p) seeds[p % 4][p / 4] = seed = seed * TRandom::Multiplier + TRandom::Increment;
    for (; i + Lanes <= count; i += Lanes) {
      TWords draws = {};
      for (int j = 0; j < 4; ++j) {
        // (seed * 5) >> 32 in 32-bit lanes: the high word of 4 seed + seed is
        // seed >> 30 plus the carry out of the low words.
        const TWords low = seeds[j] << 2, sum = low + seeds[j];
        draws |= ((seeds[j] >> 30) - TWords(sum < low)) << (8 * j);
      }
      TBytes b;
      __builtin_memcpy(&b, bits + i, sizeof b);
      b -= TBytes(draws);
      __builtin_memcpy(bits + i, &b, sizeof b);
      seed = seeds[3][3];
      for (int j = 0; j < 4; ++j) seeds[j] = seeds[j] * Jump.Multiplier + Jump.Increment;
    }
    random.Seed = seed;  // the seed of the last draw made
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
    DrawWireAt(s.Letters[letter.Glyph - 1], image, uint8_t(a + letter.SpinA), uint8_t(b + letter.SpinB),
               uint8_t(c + letter.SpinC), d + letter.DepthBias, Trunc(5 * Cos(phase) + 10) + letter.X,
               Trunc(20 * Sin(phase) + 10) + letter.Y, uint8_t(Trunc(65 * Cos(phase)) + 124));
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
