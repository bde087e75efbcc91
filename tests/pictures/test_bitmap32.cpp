// The blend arithmetic and the 32-bit bitmap: sizes, clearing, and drawing one
// bitmap onto another, opaque or blended, with clipping.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "pictures/Bitmap32.h"

namespace velmora {
namespace {

constexpr TColor32 White = 0xFFFFFFFFu;
constexpr TColor32 Black = 0xFF000000u;

// The mix written out one channel at a time.
TColor32 ReferenceMix(TColor32 x, TColor32 y, uint32_t w) {
  TColor32 result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t cx = (x >> shift) & 255, cy = (y >> shift) & 255;
    result |= ((cx * w + cy * (256 - w) + 128) / 256) << shift;
  }
  return result;
}

std::string Hex(TColor32 c) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", c);
  return text;
}

TEST(CombineReg, MixesEveryChannelWithRounding) {
  struct Case {
    TColor32 X, Y;
    uint32_t W;
    TColor32 Expected;
  };
  const Case cases[] = {
      {White, 0x00000000u, 128, 0x80808080u},  // (255 * 128 + 128) div 256 = 128
      {White, 0x00000000u, 255, 0xFEFEFEFEu},  // weight 255 stops one short of X
      {0x12345678u, 0x9ABCDEF0u, 0, 0x9ABCDEF0u},
      {White, Black, 1, 0xFF010101u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(CombineReg(c.X, c.Y, c.W)), Hex(c.Expected)) << Hex(c.X) << " over " << Hex(c.Y) << " at " << c.W;

  // The channels are mixed two at a time; no channel may spill into the next.
  const TColor32 samples[] = {0, White, 0x00FF00FFu, 0xFF00FF00u, 0x80808080u, 0x7F7F7F7Fu, 0x01FE01FEu, 0xDEADBEEFu};
  for (TColor32 x : samples)
    for (TColor32 y : samples)
      for (uint32_t w = 0; w < 256; ++w)
        ASSERT_EQ(Hex(CombineReg(x, y, w)), Hex(ReferenceMix(x, y, w))) << Hex(x) << " over " << Hex(y) << " at " << w;
}

TEST(BlendMaster, WeightsByPixelAlphaAndMasterAlpha) {
  struct Case {
    const char* What;
    TColor32 F, B;
    uint32_t M;
    TColor32 Expected;
  };
  const Case cases[] = {
      {"transparent source keeps B", 0x00FFFFFFu, 0xFF123456u, 255, 0xFF123456u},
      {"opaque source at full master replaces B", 0xFF654321u, 0xFF123456u, 255, 0xFF654321u},
      // Colour channels (255 * 128 + 128) div 256 = 128; alpha mixes too.
      {"half alpha white over opaque black", 0x80FFFFFFu, Black, 255, 0xC0808080u},
      // W = (256 * 180) div 256 = 180; (255 * 180 + 128) div 256 = 179.
      {"master 180, opaque white over black", White, Black, 180, 0xFFB3B3B3u},
      {"master 0 keeps B", White, Black, 0, Black},
      {"master 1 gives weight 1", White, Black, 1, 0xFF010101u},
      {"transparent source at master 100 keeps B", 0x00FFFFFFu, Black, 100, Black},
      // W = (2 * 127) div 256 = 0 keeps B.
      {"weight rounding to 0 keeps B", 0x01FFFFFFu, Black, 127, Black},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(BlendMaster(c.F, c.B, c.M)), Hex(c.Expected)) << c.What;
}

TEST(BlendCoverage, WeightsByCoverageTimesPixelAlpha) {
  struct Case {
    const char* What;
    TColor32 F, B;
    uint32_t M;
    TColor32 Expected;
  };
  const Case cases[] = {
      {"transparent source keeps B", 0x00FFFFFFu, Black, 255, Black},
      {"no coverage keeps B", White, Black, 0, Black},
      // W = (256 * 255) div 256 = 255: full coverage of an opaque pixel is still a mix.
      {"full coverage, opaque white", White, Black, 255, 0xFFFEFEFEu},
      {"half coverage, opaque white", White, Black, 127, 0xFF7F7F7Fu},
      {"full coverage, half alpha", 0x80FFFFFFu, Black, 255, 0xC0808080u},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(BlendCoverage(c.F, c.B, c.M)), Hex(c.Expected)) << c.What;
}

TEST(TBitmap32, SizeAndClear) {
  TBitmap32 bitmap;
  EXPECT_TRUE(bitmap.Empty());
  bitmap.SetSize(3, 2);
  ASSERT_EQ(bitmap.Width(), 3);
  ASSERT_EQ(bitmap.Height(), 2);
  bitmap.Clear();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bitmap.Bits()[i], Black);
  EXPECT_EQ(bitmap.PixelPtr(1, 1), bitmap.Bits() + 4);

  bitmap.SetSize(2, 2);  // a new size starts from 0
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bitmap.Bits()[i], 0u);

  bitmap.SetSize(-4, 5);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_TRUE(bitmap.Empty());
}

// A 4 x 3 destination of 0x11..0x1C and a 2 x 2 source of 0x80000001..4
// (alpha 128); the expectation places the source by hand.
struct DrawFixture {
  TBitmap32 Dest, Source;
  DrawFixture() {
    Dest.SetSize(4, 3);
    for (int i = 0; i < 12; ++i) Dest.Bits()[i] = 0xFF000011u + i;
    Source.SetSize(2, 2);
    for (int i = 0; i < 4; ++i) Source.Bits()[i] = 0x80000001u + i;
  }
  std::vector<TColor32> Expected(int x, int y, TColor32 (*combine)(TColor32 f, TColor32 b)) const {
    std::vector<TColor32> e(Dest.Bits(), Dest.Bits() + 12);
    for (int sy = 0; sy < 2; ++sy)
      for (int sx = 0; sx < 2; ++sx) {
        const int dx = x + sx, dy = y + sy;
        if (dx >= 0 && dx < 4 && dy >= 0 && dy < 3) e[dy * 4 + dx] = combine(Source.Bits()[sy * 2 + sx], e[dy * 4 + dx]);
      }
    return e;
  }
  std::vector<TColor32> Result() const { return {Dest.Bits(), Dest.Bits() + 12}; }
};

TEST(TBitmap32, DrawToClipsToTheDestination) {
  const struct {
    int X, Y;
  } positions[] = {{0, 0}, {1, 1}, {3, 2}, {-1, -1}, {-1, 2}, {4, 0}, {0, 3}, {-2, 0}, {-2000000000, 2000000000}};
  for (const auto& p : positions) {
    for (TDrawMode mode : {TDrawMode::dmOpaque, TDrawMode::dmBlend}) {
      DrawFixture f;
      f.Source.DrawMode = mode;
      const auto expected = mode == TDrawMode::dmOpaque
                                ? f.Expected(p.X, p.Y, [](TColor32 s, TColor32) { return s; })
                                : f.Expected(p.X, p.Y, [](TColor32 s, TColor32 b) { return BlendMaster(s, b, 255); });
      f.Source.DrawTo(f.Dest, p.X, p.Y);
      EXPECT_EQ(f.Result(), expected) << "at (" << p.X << ", " << p.Y << ") mode " << int(mode);
    }
  }
}

TEST(TBitmap32, DrawToBlendUsesMasterAlpha) {
  DrawFixture f;
  f.Source.DrawMode = TDrawMode::dmBlend;
  f.Source.MasterAlpha = 100;
  const auto expected = f.Expected(1, 0, [](TColor32 s, TColor32 b) { return BlendMaster(s, b, 100); });
  f.Source.DrawTo(f.Dest, 1, 0);
  EXPECT_EQ(f.Result(), expected);

  // Master alpha 0 in blend mode, and an empty source, draw nothing.
  DrawFixture g;
  const auto untouched = g.Result();
  g.Source.DrawMode = TDrawMode::dmBlend;
  g.Source.MasterAlpha = 0;
  g.Source.DrawTo(g.Dest, 0, 0);
  EXPECT_EQ(g.Result(), untouched);
  TBitmap32().DrawTo(g.Dest, 0, 0);
  EXPECT_EQ(g.Result(), untouched);
}

TEST(TBitmap32, DrawToBlendsEveryPixelAsTheOnePixelBlend) {
  // A row of every alpha and assorted colours over an assorted background, at
  // full and partial master alpha: the row is blended several pixels at a
  // time, and each must come out as BlendMaster gives it. An odd width leaves
  // pixels over at the row's end.
  constexpr int32_t Width = 259;
  TBitmap32 source, background;
  source.SetSize(Width, 1);
  background.SetSize(Width, 1);
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int32_t i = 0; i < Width; ++i) {
    source.Bits()[i] = (uint32_t(i % 256) << 24) | (next() >> 8);
    background.Bits()[i] = next();
  }
  for (uint32_t master : {255u, 254u, 128u, 1u}) {
    TBitmap32 dest = background;
    source.DrawMode = TDrawMode::dmBlend;
    source.MasterAlpha = uint8_t(master);
    source.DrawTo(dest, 0, 0);
    for (int32_t i = 0; i < Width; ++i)
      ASSERT_EQ(Hex(dest.Bits()[i]), Hex(BlendMaster(source.Bits()[i], background.Bits()[i], master)))
          << "pixel " << i << " at master alpha " << master;
  }
}

}  // namespace
}  // namespace velmora
