// The vector scene routines: the scroller's slots and text feed, the trail
// shift and decay of the Mandelbrot scene, and the cube on the overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "show/ShowState.h"

namespace velmora {
namespace {

// A show state as start-up leaves it for a 320 x 200 frame, with `letters`
// simple letter shapes (a short stroke each) and the given scroll text.
std::unique_ptr<TShowState> MakeShow(size_t letters, const std::string& text) {
  auto s = std::make_unique<TShowState>();
  s->FrameWidth = 320;
  s->FrameHeight = 200;
  s->HalfWidth = 160;
  s->HalfHeight = 100;
  s->MainImage = std::make_unique<TDXPalettedImage>(320, 200, NoTransparency);
  for (auto& overlay : s->Overlays) {
    overlay = std::make_unique<TBitmap32>();
    overlay->SetSize(320, 200);
    overlay->Clear();
  }
  for (size_t j = 0; j < letters; ++j) {
    TPolygon letter;
    letter.Vertices = {MakeVertex(0, 0, 0), MakeVertex(1, 1, 0)};
    letter.Faces = {{0, 1}};
    letter.Flat = true;
    s->Letters.push_back(letter);
  }
  s->ScrollLetters.resize(size_t(s->FrameWidth / 18 + 1));
  for (size_t i = 0; i < s->ScrollLetters.size(); ++i) {
    s->ScrollLetters[i].X = int32_t(i) * 18 - (s->FrameWidth - 1);
    s->ScrollLetters[i].Y = s->HalfHeight;
  }
  s->ScrollText = text;
  s->Random.Seed = 20240601;
  return s;
}

// Makes the scroller calls first .. last (counted from 1); collects the glyph
// of every letter that entered, and the call on which it entered.
void RunScroller(TShowState& s, int first, int last, std::vector<int>& glyphs, std::vector<int>& enteredOn) {
  for (int call = first; call <= last; ++call) {
    int32_t counter = s.ScrollCounter;
    VectorScrollStep(s);
    if (counter >= 18) {
      glyphs.push_back(s.ScrollLetters.back().Glyph);
      enteredOn.push_back(call);
    }
  }
}

TEST(VectorScroll, LettersEnterOnThe19thCallAndEvery18thAfter) {
  auto s = MakeShow(26, "ab");
  std::vector<int> glyphs, enteredOn;
  RunScroller(*s, 1, 18, glyphs, enteredOn);
  EXPECT_TRUE(glyphs.empty());
  EXPECT_TRUE(std::all_of(s->MainImage->Bits.begin(), s->MainImage->Bits.end(), [](uint8_t v) { return v == 0; }))
      << "blank slots draw nothing";

  // The new slot's random draws come in the order SpinA, SpinB, SpinC,
  // DepthBias, PhaseStep, Phase.
  TRandom expected = s->Random;
  RunScroller(*s, 19, 19, glyphs, enteredOn);
  const TScrollLetter& entered = s->ScrollLetters.back();
  EXPECT_EQ(entered.X, 338);
  EXPECT_EQ(entered.Y, 100);
  EXPECT_EQ(entered.SpinA, expected.Random(20) - 10);
  EXPECT_EQ(entered.SpinB, expected.Random(20) - 10);
  EXPECT_EQ(entered.SpinC, expected.Random(30) - 15);
  EXPECT_EQ(entered.DepthBias, expected.Random(30) - 15);
  EXPECT_FLOAT_EQ(entered.PhaseStep, float((expected.Random(30) + 1) / 10.0L));
  EXPECT_FLOAT_EQ(entered.Phase, float(expected.Random(359)));
  EXPECT_EQ(s->ScrollLetters.front().X, 18 - 319 - 4 * 19) << "slot 0 now holds what was slot 1";

  RunScroller(*s, 20, 73, glyphs, enteredOn);
  EXPECT_EQ(enteredOn, (std::vector<int>{19, 37, 55, 73}));
  EXPECT_EQ(glyphs, (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(s->ScrollLetters[16].Glyph, 1);
  EXPECT_EQ(s->ScrollLetters[16].X, 338 - 4 * 18) << "neighbouring letters are 72 pixels apart";
  EXPECT_GT(std::count_if(s->MainImage->Bits.begin(), s->MainImage->Bits.end(), [](uint8_t v) { return v != 0; }),
            0)
      << "entered letters are drawn";
}

TEST(VectorScroll, CharactersOutsideTheGlyphTableEnterAsBlanks) {
  struct Case {
    std::string text;
    std::vector<int> glyphs;
  } cases[] = {
      {"a1.z", {1, 0, 0, 26, 1}},
      {"Q q", {0, 0, 17, 0}},  // the text is lower-cased at start-up, not here
      {"", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto s = MakeShow(26, c.text);
    std::vector<int> glyphs, enteredOn;
    RunScroller(*s, 1, 18 + 18 * int(c.glyphs.size()), glyphs, enteredOn);
    EXPECT_EQ(glyphs, c.glyphs) << "text '" << c.text << "'";
  }
}

TEST(VectorScroll, GlyphsBeyondTheLoadedLettersDrawNothing) {
  auto s = MakeShow(1, "zb");
  std::vector<int> glyphs, enteredOn;
  RunScroller(*s, 1, 120, glyphs, enteredOn);
  EXPECT_EQ(glyphs.size(), 6u);
  EXPECT_TRUE(std::all_of(s->MainImage->Bits.begin(), s->MainImage->Bits.end(), [](uint8_t v) { return v == 0; }));
}

TEST(MandelVector, ShiftRectLeftMovesTheRectangleOnePixel) {
  TDXPalettedImage image(320, 200, NoTransparency);
  for (size_t i = 0; i < image.Bits.size(); ++i) image.Bits[i] = uint8_t(i * 7 % 251);
  const std::vector<uint8_t> old = image.Bits;
  ShiftRectLeft(image);
  auto at = [](const std::vector<uint8_t>& bits, int x, int y) { return bits[size_t(y) * 320 + size_t(x)]; };
  for (int y : {9, 10, 100, 190, 191}) {
    const bool inside = y >= 10 && y <= 190;
    EXPECT_EQ(at(image.Bits, 9, y), at(old, 9, y)) << "row " << y;
    EXPECT_EQ(at(image.Bits, 10, y), at(old, inside ? 11 : 10, y)) << "row " << y;
    EXPECT_EQ(at(image.Bits, 300, y), at(old, inside ? 301 : 300, y)) << "row " << y;
    EXPECT_EQ(at(image.Bits, 301, y), at(old, 301, y)) << "row " << y;
  }
}

TEST(MandelVector, ShiftsOnlyOnEvenTicksThenDecaysAndBlurs) {
  // An empty cube draws nothing, so the frame must equal: the shift on even
  // ticks, then the decay with the same random numbers, then three blur passes.
  // Also on frames whose pixel count is not a multiple of 32 or sixteen, or
  // below them.
  const struct {
    uint8_t Tick;
    int Width, Height;
  } cases[] = {{3, 320, 200}, {4, 320, 200}, {3, 13, 7}, {3, 5, 1}};
  for (const auto& c : cases) {
    const uint8_t tick = c.Tick;
    auto s = MakeShow(0, "");
    s->MainImage = std::make_unique<TDXPalettedImage>(c.Width, c.Height, NoTransparency);
    s->Random.Seed = 12345;
    s->Tick = tick;
    for (size_t i = 0; i < s->MainImage->Bits.size(); ++i) s->MainImage->Bits[i] = uint8_t(i * 13 % 256);
    TDXPalettedImage expected = *s->MainImage;
    TRandom random = s->Random;
    if (tick % 2 == 0) ShiftRectLeft(expected);
    for (uint8_t& v : expected.Bits) v = uint8_t(v - random.Random(5));
    expected.Blur(3, 0, -1);

    MandelVectorStep(*s);
    EXPECT_TRUE(s->MainImage->Bits == expected.Bits) << "tick " << int(tick) << ", " << c.Width << " x " << c.Height;
    EXPECT_EQ(s->Random.Seed, random.Seed) << "one draw per pixel, " << c.Width << " x " << c.Height;
  }
}

TEST(MandelVector, DecayWrapsDarkPixelsToTheTopOfThePalette) {
  auto s = MakeShow(0, "");
  s->Tick = 1;
  s->MainImage->Clear(2);
  MandelVectorStep(*s);
  // The blur reads the last row but never changes it: it shows the bare decay.
  std::set<int> seen(s->MainImage->Bits.end() - 320, s->MainImage->Bits.end());
  EXPECT_EQ(seen, (std::set<int>{254, 255, 0, 1, 2}));
}

TEST(MandelVector, CubeWandersAndLeavesATrail) {
  auto s = MakeShow(0, "");
  s->Cube.Vertices = {MakeVertex(-1, -1, 0), MakeVertex(1, -1, 0), MakeVertex(1, 1, 0)};
  s->Cube.Faces = {{0, 1, 2, 0}};
  s->Tick = 64;
  s->FastPhase = 0;
  MandelVectorStep(*s);
  EXPECT_EQ(s->Cube.X, 240);
  EXPECT_EQ(s->Cube.Y, 133);
  int bright = 0;
  for (int y = 113; y <= 153; ++y)
    for (int x = 220; x <= 260; ++x) bright += s->MainImage->Bits[size_t(y) * 320 + size_t(x)] > 40;
  EXPECT_GT(bright, 20) << "the wireframe in index 255 shows around the cube's position";
}

TEST(CubeOverlay, DrawsIntoTheCurrentOverlayOnly) {
  auto s = MakeShow(0, "");
  s->Cube.Vertices = {MakeVertex(-2, -2, 0), MakeVertex(2, -2, 0), MakeVertex(2, 2, 0), MakeVertex(-2, 2, 0)};
  s->Cube.Faces = {{0, 1, 2, 3}};
  s->Cube.Colors = {0xFFFF0000u};
  s->OverlayIndex = 1;
  DrawCubeOverlay(*s, 160, 100, 180);
  auto changed = [](const TBitmap32& b) {
    return std::count_if(b.Bits(), b.Bits() + 320 * 200, [](TColor32 c) { return c != clBlack32; });
  };
  EXPECT_EQ(changed(*s->Overlays[0]), 0);
  EXPECT_GT(changed(*s->Overlays[1]), 40 * 40 / 2);
}

}  // namespace
}  // namespace velmora
