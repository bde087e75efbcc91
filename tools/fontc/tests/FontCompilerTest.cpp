// The font compiler against the .hft byte layout. The reader here is written
// from the format table on its own, so the compiler cannot agree with itself
// by mistake; it also reads the two committed fonts strictly.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FontCompiler.h"

using namespace velmora::fontc;

namespace {

struct TParsedGlyph {
  int Width = 0;
  std::vector<int> Kern;
  std::vector<std::vector<int>> Rows;  // [y][x], 0..15
};

struct TParsedFont {
  int Revision = 0, Height = 0, Flags = 0, Count = 0, Reserved = 0;
  std::string CharMap, Info1, Info2;
  std::vector<TParsedGlyph> Glyphs;
  std::vector<int> ShadeMap;  // entries 1..14
  size_t End = 0;             // offset just after the last field
};

// Reads every field strictly: running past the end of the bytes is an error
// here, although the show's loader would pad with zeros.
TParsedFont ParseHft(const std::vector<uint8_t>& b) {
  size_t at = 0;
  auto byte = [&]() -> int {
    if (at >= b.size()) throw std::runtime_error("cut short at offset " + std::to_string(at));
    return b[at++];
  };
  TParsedFont f;
  std::string magic;
  for (int i = 0; i < 4; ++i) magic += char(byte());
  if (magic != "HFNT") throw std::runtime_error("bad magic");
  f.Revision = byte();
  f.Height = byte();
  f.Flags = byte();
  f.Count = byte();
  f.Reserved = byte();
  for (int i = 0; i < f.Count; ++i) f.CharMap += char(byte());
  for (std::string* text : {&f.Info1, &f.Info2})
    for (int c = byte(); c != 0; c = byte()) *text += char(c);
  const bool kerning = f.Flags & 8, shadeMap = f.Flags & 4;
  for (int i = 0; i < f.Count; ++i) {
    TParsedGlyph g;
    g.Width = byte();
    if (kerning)
      for (int j = 0; j < f.Count; ++j) g.Kern.push_back(byte());
    g.Rows.assign(size_t(f.Height), std::vector<int>(size_t(g.Width)));
    int last = 0;
    bool high = true;
    for (int y = 0; y < f.Height; ++y)
      for (int x = 0; x < g.Width; ++x) {
        if (high) last = byte();
        g.Rows[size_t(y)][size_t(x)] = high ? last >> 4 : last & 15;
        high = !high;
      }
    f.Glyphs.push_back(g);
  }
  if (shadeMap)
    for (int k = 1; k <= 14; ++k) f.ShadeMap.push_back(byte());
  f.End = at;
  return f;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FontCompiler, PacksNibblesRowAfterRowHighFirst) {
  struct {
    std::vector<uint8_t> Pixels;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      // 3 x 3: row 1 starts in the low nibble of the second byte; odd count pads a zero nibble
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0x12, 0x34, 0x56, 0x78, 0x90}},
      {{15, 0, 0, 15}, {0xF0, 0x0F}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PackNibbles(c.Pixels), c.Bytes);
}

TEST(FontCompiler, KerningAndShadesFitTheirFields) {
  // Unsigned bytes, and bytes above 200 read back as 0: pulls become 0, pushes stop at 200.
  struct { long Pixels; int Byte; } kerning[] = {{-3, 0}, {0, 0}, {5, 5}, {200, 200}, {201, 200}, {100000, 200}};
  for (auto c : kerning) EXPECT_EQ(KerningByte(c.Pixels), c.Byte) << c.Pixels;
  struct { int Coverage, Shade; } shades[] = {{0, 0}, {8, 0}, {9, 1}, {128, 8}, {255, 15}};
  for (auto c : shades) EXPECT_EQ(Shade(uint8_t(c.Coverage)), c.Shade) << c.Coverage;
}

TEST(FontCompiler, EncodesEveryFieldAtItsOffset) {
  TFont font;
  font.Height = 3;
  font.Spacing = 5;
  font.CharMap = "ab";
  font.Info1 = "one";
  font.Info2 = "";
  font.Glyphs = {{3, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {2, {15, 14, 13, 12, 11, 10}}};
  font.Kerning = {{0, 7}, {200, 1}};
  const std::vector<uint8_t> expected = {
      'H', 'F', 'N', 'T', 1, 3, 0x5C, 2, 0,  // magic, revision, height, flags (spacing 5, kerning, shade map), count, reserved
      'a', 'b', 'o', 'n', 'e', 0, 0,         // character map, two texts
      3, 0, 7, 0x12, 0x34, 0x56, 0x78, 0x90,  // glyph a: width, kerning row, 5 pixel bytes
      2, 200, 1, 0xFE, 0xDC, 0xBA,            // glyph b: starts on a fresh byte
      17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238};
  EXPECT_EQ(EncodeFont(font), expected);

  TParsedFont parsed = ParseHft(expected);
  EXPECT_EQ(parsed.Glyphs[0].Rows[1], (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(parsed.Glyphs[1].Kern, (std::vector<int>{200, 1}));
}

TEST(FontCompiler, RendersAFaceIntoItsCells) {
  TFontOptions options;
  options.FontFile = std::string(VELMORA_FONT_DIR) + "/DejaVuSans.ttf";
  options.Height = 12;
  options.Spacing = 2;
  TParsedFont f = ParseHft(EncodeFont(CompileFont(options)));
  EXPECT_EQ(f.End, EncodeFont(CompileFont(options)).size());
  EXPECT_EQ(f.Height, 12);
  EXPECT_EQ(f.Flags, 0x2C);
  ASSERT_EQ(f.Count, 95);
  for (int i = 0; i < f.Count; ++i) {
    EXPECT_EQ(f.CharMap[size_t(i)], char(32 + i));
    int ink = 0;
    for (const auto& row : f.Glyphs[size_t(i)].Rows)
      for (int v : row) ink += v;
    EXPECT_GT(f.Glyphs[size_t(i)].Width, 0) << "glyph " << i;
    if (i == 0) EXPECT_EQ(ink, 0) << "the blank has no ink";
    else EXPECT_GT(ink, 0) << "glyph '" << char(32 + i) << "' has no ink";
  }
  // Wide letters are wider than narrow ones, and the ink stays inside the rows.
  EXPECT_GT(f.Glyphs['W' - 32].Width, f.Glyphs['i' - 32].Width);
  EXPECT_THROW(CompileFont({"/nonexistent.ttf", 16, 0, 0}), std::runtime_error);
}

class CommittedFont : public ::testing::TestWithParam<const char*> {};

// The loader pads a short file with zeros, so only a strict reading shows a
// font that lost bytes or grew some.
TEST_P(CommittedFont, FollowsTheFormatToTheLastByte) {
  auto bytes = ReadBytes(std::string(VELMORA_SOURCE_DIR) + "/data/" + GetParam());
  TParsedFont f = ParseHft(bytes);
  EXPECT_EQ(f.End, bytes.size()) << "no bytes after the shade map";
  EXPECT_EQ(f.Revision, 1);
  EXPECT_EQ(f.Flags & 3, 0) << "packing method 0";
  EXPECT_EQ(f.Flags & 12, 12) << "kerning rows and shade map";
  EXPECT_EQ(f.Height, 16) << "eight rows on a 160-pixel page";
  EXPECT_EQ(f.CharMap.size(), 95u);
  EXPECT_EQ(f.ShadeMap.size(), 14u);
}

INSTANTIATE_TEST_SUITE_P(Show, CommittedFont, ::testing::Values("zodizurav.hft", "font1.hft"));

}  // namespace
