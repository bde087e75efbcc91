// The .hft bitmap font: loading, filtering, measuring and drawing glyphs.
#include <gtest/gtest.h>

#include <climits>

#include "paletted/PalettedImage.h"
#include "text/HFont.h"
#include "text/HftFixture.h"

namespace velmora {
namespace {

using fixture::BuildHft;
using fixture::SolidGlyph;
using fixture::TGlyphSpec;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(uint8_t(v));
  return s;
}

TEST(HFontLoad, HeaderChecks) {
  const std::string glyphs = Bytes({'a', 0, 0, 1, 0x10});  // charmap, two empty texts, one 1x1 glyph
  struct Case {
    const char* name;
    std::string file;
    std::string error;
  };
  const Case cases[] = {
      {"bad magic", "HFNX" + Bytes({1, 1, 0, 1, 0}) + glyphs, "Invalid file header."},
      {"short file", "HFN", "Invalid file header."},
      {"empty file", "", "Invalid file header."},
      {"revision 2", "HFNT" + Bytes({2, 1, 0, 1, 0}) + glyphs, "File format revision (2) unsupported."},
      {"revision 0 reads byte 6 whole", "HFNT" + Bytes({0, 1, 4, 1, 0}) + glyphs, "Packing method (4) unsupported."},
      {"revision 1 packing bits", "HFNT" + Bytes({1, 1, 0xF1, 1, 0}) + glyphs, "Packing method (1) unsupported."},
      {"revision 1 byte 4 is a shade map", "HFNT" + Bytes({1, 1, 4, 1, 0}) + glyphs, ""},
      {"bare magic reads as zeros", "HFNT", ""},
  };
  for (const Case& c : cases) {
    THFont font;
    EXPECT_EQ(font.LoadFromData(c.file), c.error) << c.name;
  }
}

TEST(HFontLoad, FailedLoadKeepsTheFont) {
  THFont font;
  ASSERT_EQ(font.LoadFromData(fixture::SimpleFont(4, "ab", {2, 3})), "");
  EXPECT_EQ(font.LoadFromData("HFNX"), "Invalid file header.");
  EXPECT_EQ(font.LoadFromData("HFNT" + Bytes({7})), "File format revision (7) unsupported.");
  EXPECT_EQ(font.CharMap, "ab");
  EXPECT_EQ(font.Height, 4);

  // A rejected packing method has already taken the new height; drawing
  // must still stay within the glyphs that are there.
  EXPECT_EQ(font.LoadFromData("HFNT" + Bytes({0, 200, 3})), "Packing method (3) unsupported.");
  EXPECT_EQ(font.Height, 200);
  EXPECT_EQ(font.CharMap, "ab");
  TPalettedImage image(8, 8, NoTransparency);
  font.DrawGlyph(image, 0, 0, 1, 0, 1);
  EXPECT_EQ(image.Bits[0], 2);
  EXPECT_EQ(image.Bits[8 * 4], 0) << "only the glyph's own four rows";
}

TEST(HFontLoad, MissingFileLeavesAnEmptyFont) {
  THFont font;
  EXPECT_EQ(font.LoadFromFile("/nonexistent/velmora/font.hft"), "Invalid file header.");
  EXPECT_EQ(font.FilterText("anything"), "");
  EXPECT_EQ(font.TextWidth("anything"), 0);
  TPalettedImage image(4, 4, NoTransparency);
  font.DrawGlyph(image, 0, 0, 0, 7, 1);
  EXPECT_EQ(image.Bits, std::vector<uint8_t>(16, 0));
}

TEST(HFontLoad, FlagsAndShadeMap) {
  // 0x38: packing 0, kerning rows, no shade map, spacing 3.
  THFont plain;
  ASSERT_EQ(plain.LoadFromData(BuildHft(1, 1, 0x38, "a", {SolidGlyph(1, 1, 1)}, true)), "");
  EXPECT_TRUE(plain.HasKerning);
  EXPECT_EQ(plain.Spacing, 3);
  EXPECT_EQ(plain.Reserved, 0x5A);
  EXPECT_EQ(plain.InfoText1, "info one");
  EXPECT_EQ(plain.InfoText2, "info two");
  for (int k = 1; k <= 14; ++k) EXPECT_EQ(plain.ShadeMap[k], 16 * k) << k;
  EXPECT_EQ(plain.ShadeMap[0], 0);
  EXPECT_EQ(plain.ShadeMap[15], 255);

  // 0x04: a shade map follows the glyphs; no kerning, no spacing.
  std::string shades;
  for (int k = 1; k <= 14; ++k) shades += char(100 + k);
  THFont shaded;
  ASSERT_EQ(shaded.LoadFromData(BuildHft(1, 1, 0x04, "a", {SolidGlyph(1, 1, 1)}, false, shades)), "");
  EXPECT_FALSE(shaded.HasKerning);
  EXPECT_TRUE(shaded.Glyphs[0].Kern.empty());
  EXPECT_EQ(shaded.Spacing, 0);
  for (int k = 1; k <= 14; ++k) EXPECT_EQ(shaded.ShadeMap[k], 100 + k) << k;
  EXPECT_EQ(shaded.ShadeMap[15], 255);

  // Revision 0 always has kerning rows and never spacing.
  THFont old;
  ASSERT_EQ(old.LoadFromData(BuildHft(0, 1, 0, "ab", {SolidGlyph(1, 1, 1), SolidGlyph(1, 1, 2)}, true)), "");
  EXPECT_TRUE(old.HasKerning);
  EXPECT_EQ(old.Spacing, 0);
  EXPECT_EQ(old.Glyphs[1].Kern.size(), 2u);
}

TEST(HFontLoad, NibblesRunOnAcrossRowsAndRestartPerGlyph) {
  // Height 3, no kerning. Glyph 0 is 3 x 3: nine nibbles in five bytes, the
  // last low nibble unused. Glyph 1 is 1 x 3 and starts on a fresh byte.
  const std::string file = "HFNT" + Bytes({1, 3, 0, 2, 0, 'x', 'y', 0, 0}) +
                           Bytes({3, 0x12, 0x34, 0x56, 0x78, 0x9F}) + Bytes({1, 0xAB, 0xC0});
  THFont font;
  ASSERT_EQ(font.LoadFromData(file), "");
  const auto& p = font.Glyphs[0].Pixels;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0][1], 4) << "row 1 starts in the low nibble of the second byte";
  EXPECT_EQ(p[1][1], 5);
  EXPECT_EQ(p[2][1], 6);
  EXPECT_EQ(p[2][0], 3);
  EXPECT_EQ(p[2][2], 9);
  const auto& q = font.Glyphs[1].Pixels;
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0], (std::vector<Nybble>{0xA, 0xB, 0xC}));
}

TEST(HFontLoad, KerningAboveTwoHundredIsZero) {
  std::vector<TGlyphSpec> glyphs = {SolidGlyph(1, 1, 1), SolidGlyph(1, 1, 1), SolidGlyph(1, 1, 1)};
  glyphs[0].Kern = {200, 201, 255};
  THFont font;
  ASSERT_EQ(font.LoadFromData(BuildHft(1, 1, 0x08, "abc", glyphs, true)), "");
  EXPECT_EQ(font.Glyphs[0].Kern, (std::vector<int16_t>{200, 0, 0}));
}

TEST(HFontLoad, TruncatedFileReadsAsZeroPadded) {
  std::vector<TGlyphSpec> glyphs = {SolidGlyph(2, 4, 7), SolidGlyph(3, 4, 9)};
  glyphs[0].Kern = {1, 2};
  glyphs[1].Kern = {3, 4};
  const std::string full = BuildHft(1, 4, 0x08 | 0x04, "ab", glyphs, true, std::string(14, char(50)));
  THFont whole;
  ASSERT_EQ(whole.LoadFromData(full), "");

  // Every cut loads without reading outside the data; what was there is kept.
  for (size_t cut = 4; cut < full.size(); ++cut) {
    THFont font;
    ASSERT_EQ(font.LoadFromData(full.substr(0, cut)), "") << cut;
    EXPECT_EQ(font.Glyphs.size(), size_t(font.GlyphCount)) << cut;
  }
  // Cut inside glyph 1's pixels: its width and kerning are read, the rest is zero.
  const size_t glyph1Pixels = full.size() - 14 - 6;
  THFont font;
  ASSERT_EQ(font.LoadFromData(full.substr(0, glyph1Pixels + 2)), "");
  EXPECT_EQ(font.Glyphs[1].Width, 3);
  EXPECT_EQ(font.Glyphs[1].Kern, (std::vector<int16_t>{3, 4}));
  EXPECT_EQ(font.Glyphs[1].Pixels[0][0], 9);
  EXPECT_EQ(font.Glyphs[1].Pixels[2][3], 0);
  EXPECT_EQ(font.ShadeMap[7], 0) << "a shade map cut off reads as zeros";
  EXPECT_EQ(font.Glyphs[0].Pixels, whole.Glyphs[0].Pixels);

  // A file that claims the largest sizes but holds nothing loads quickly.
  THFont huge;
  ASSERT_EQ(huge.LoadFromData("HFNT" + Bytes({1, 255, 0x08, 255, 0})), "");
  EXPECT_EQ(huge.GlyphCount, 255);
  EXPECT_EQ(huge.CharMap, "") << "the character map was cut off";
  EXPECT_EQ(huge.FilterText("abc"), "");
}

TEST(HFontText, FilterAndWidth) {
  // Spacing 1 (flags 0x18), kerning 2 for the pair "ab"; 'a' is 5 wide, 'b' 6,
  // and the repeated 'a' at glyph 2 (9 wide) is never used.
  std::vector<TGlyphSpec> glyphs = {SolidGlyph(5, 2, 1), SolidGlyph(6, 2, 2), SolidGlyph(9, 2, 3)};
  glyphs[0].Kern = {0, 2, 0};
  THFont font;
  ASSERT_EQ(font.LoadFromData(BuildHft(1, 2, 0x18, "aba", glyphs, true)), "");
  EXPECT_EQ(font.FilterText("a?b!a"), "aba");
  EXPECT_EQ(font.GlyphIndex('a'), 0) << "the first occurrence wins";
  struct Case {
    std::string text;
    int32_t width;
  };
  const Case cases[] = {
      {"ab", 5 + 1 + 2 + 6}, {"a?b", 14}, {"ba", 6 + 1 + 0 + 5}, {"b", 6}, {"a", 5}, {"??", 0}, {"", 0},
      {"aab", 5 + 1 + 5 + 1 + 2 + 6},
  };
  for (const Case& c : cases) EXPECT_EQ(font.TextWidth(c.text), c.width) << '"' << c.text << '"';
  EXPECT_EQ(font.PrefixWidths("a?b"), (std::vector<int32_t>{0, 5, 5, 14}));
}

TEST(HFontDraw, ValuesAndTransparency) {
  // A 16 x 1 glyph with pixel values 0..15.
  TGlyphSpec ramp{16, {}, {}};
  for (int v = 0; v < 16; ++v) ramp.Pixels.push_back(uint8_t(v));
  THFont font;
  ASSERT_EQ(font.LoadFromData(BuildHft(1, 1, 0, "r", {ramp}, false)), "");
  TPalettedImage image(16, 1, NoTransparency);
  image.Clear(99);
  font.DrawGlyph(image, 0, 0, 0, 20, 1);
  EXPECT_EQ(image.Bits[0], 99) << "value 0 leaves the pixel";
  for (int v = 1; v < 16; ++v) EXPECT_EQ(image.Bits[v], 20 + v) << v;
  font.DrawGlyph(image, 0, 0, 0, 20, 17);
  EXPECT_EQ(image.Bits[15], (15 * 17 + 20) % 256);
  image.Clear(0);
  font.DrawGlyph(image, 0, 0, 1, 20, 1);
  font.DrawGlyph(image, 0, 0, -1, 20, 1);
  EXPECT_EQ(image.Bits, std::vector<uint8_t>(16, 0)) << "unknown glyph indices draw nothing";
}

TEST(HFontDraw, ClipsOnEverySide) {
  // A 3 x 2 glyph, values 1..6, drawn into a 5 x 4 image at many positions.
  THFont font;
  ASSERT_EQ(font.LoadFromData(BuildHft(1, 2, 0, "g", {TGlyphSpec{3, {}, {1, 2, 3, 4, 5, 6}}}, false)), "");
  const int32_t positions[][2] = {{1, 1},  {3, 1},   {1, 3},      {4, 3},       {-1, -1}, {-2, 2},
                                  {2, -1}, {5, 0},   {0, 4},      {-3, 0},      {0, -2},  {INT32_MAX, 0},
                                  {0, INT32_MAX}, {INT32_MIN, INT32_MIN}, {INT32_MAX - 1, INT32_MAX - 1}};
  for (const auto& pos : positions) {
    const int32_t x = pos[0], y = pos[1];
    TPalettedImage image(5, 4, NoTransparency);
    font.DrawGlyph(image, x, y, 0, 20, 1);
    std::vector<uint8_t> expected(20, 0);
    for (int64_t r = 0; r < 2; ++r)
      for (int64_t c = 0; c < 3; ++c) {
        const int64_t px = int64_t(x) + c, py = int64_t(y) + r;
        if (px >= 0 && px < 5 && py >= 0 && py < 4) expected[size_t(py * 5 + px)] = uint8_t(20 + 1 + r * 3 + c);
      }
    EXPECT_EQ(image.Bits, expected) << "at " << x << ", " << y;
  }
}

}  // namespace
}  // namespace velmora
