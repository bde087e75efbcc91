// Checks the committed palette files against the format and against what the
// scenes need of them. The files are read with a small reader written here
// from the file format, independent of the generator.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Palettes.h"

namespace {

struct TParsed {
  std::array<uint32_t, 256> Rgb{};
  std::array<bool, 256> Defined{};
  std::string Problem;  // empty when the file follows the format
};

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines; ';' comments; words split at runs of ',' and '='; word 1 decimal
// index, word 2 six hex digits; a ',' after the first line ramps from the
// previous index (32-bit float steps, ties to even).
TParsed Parse(const std::string& text) {
  TParsed p;
  std::istringstream in(text);
  std::string line;
  int previous = 0, lineNo = 0;
  bool firstLine = true;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool wasFirst = firstLine;
    firstLine = false;
    if (line.empty() || line[0] == ';') continue;
    std::vector<std::string> words;
    std::string word;
    for (char c : line + ",") {
      if (c == ',' || c == '=') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    auto fail = [&](const std::string& why) { p.Problem = "line " + std::to_string(lineNo) + ": " + why; };
    if (words.size() != 2) return fail("expected index and colour"), p;
    if (words[0].find_first_not_of("0123456789") != std::string::npos) return fail("index not decimal"), p;
    int index = std::stoi(words[0]);
    if (index > 255) return fail("index above 255"), p;
    if (words[1].size() != 6 || words[1].find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
      return fail("colour is not six hex digits"), p;
    bool ramp = line.find(',') != std::string::npos && !wasFirst;
    if (ramp && index <= previous) return fail("ramp that does not move forward"), p;
    p.Rgb[index] = uint32_t(std::stoul(words[1], nullptr, 16));
    p.Defined[index] = true;
    if (ramp) {
      uint32_t from = p.Rgb[previous], to = p.Rgb[index];
      float n = float(index - previous);
      for (int k = previous; k <= index; ++k) {
        uint32_t c = 0;
        for (int shift = 16; shift >= 0; shift -= 8) {
          float a = float((from >> shift) & 255);
          float d = (float((to >> shift) & 255) - a) / n;
          c |= uint32_t(std::nearbyint(float(k - previous) * d + a)) << shift;
        }
        p.Rgb[k] = c;
        p.Defined[k] = true;
      }
    }
    previous = index;
  }
  return p;
}

// Perceived brightness 0..255 (Rec. 601 weights).
double Luma(uint32_t rgb) {
  return 0.299 * double(rgb >> 16 & 255) + 0.587 * double(rgb >> 8 & 255) + 0.114 * double(rgb & 255);
}

TParsed Committed(int n) {
  std::string path = std::string(VELMORA_SOURCE_DIR) + "/data/pal/pal_" + std::to_string(n) + ".tpal";
  auto text = ReadFile(path);
  TParsed p;
  if (!text) p.Problem = "missing " + path;
  else p = Parse(*text);
  return p;
}

TEST(PaletteFiles, EveryFileFollowsTheFormatAndDefinesAllEntries) {
  for (int n = 0; n < 256; ++n) {
    TParsed p = Committed(n);
    ASSERT_EQ(p.Problem, "") << "pal_" << n;
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(p.Defined[i]) << "pal_" << n << " leaves entry " << i << " to the previous file";
  }
}

TEST(PaletteFiles, CoverColourIsBlack) { EXPECT_EQ(Committed(0).Rgb[0], 0x000000u); }

TEST(PaletteFiles, IndicesZeroAndOneAreTheDarkest) {
  for (int n = 0; n < 256; ++n) {
    if (n == 132) continue;  // the text palette: index 0 is the writer's transparent background
    TParsed p = Committed(n);
    double darkest = std::max(Luma(p.Rgb[0]), Luma(p.Rgb[1]));
    for (int i = 2; i < 256; ++i)
      ASSERT_LE(darkest, Luma(p.Rgb[i]) + 0.5) << "pal_" << n << " entry " << i << " is darker than 0 and 1";
  }
}

// Where trails decay toward 0 a brighter index must never look darker.
TEST(PaletteFiles, TrailPalettesBrightenWithTheIndex) {
  struct { int Palette, First, Last; } cases[] = {
      {196, 0, 189},                                         // scroller letters and their trails
      {218, 0, 255}, {175, 0, 255}, {217, 0, 255}, {203, 0, 255},  // fractal and cube trails
  };
  for (auto c : cases) {
    TParsed p = Committed(c.Palette);
    for (int i = c.First + 1; i <= c.Last; ++i)
      EXPECT_GE(Luma(p.Rgb[i]) + 1.0, Luma(p.Rgb[i - 1])) << "pal_" << c.Palette << " darkens at " << i;
  }
}

TEST(PaletteFiles, TextPaletteHasADarkAndALightRamp) {
  TParsed p = Committed(132);
  for (int v = 2; v <= 15; ++v) {
    EXPECT_LE(Luma(p.Rgb[v]), Luma(p.Rgb[v - 1])) << "ink ramp must deepen toward full coverage, shade " << v;
    EXPECT_GE(Luma(p.Rgb[20 + v]), Luma(p.Rgb[19 + v])) << "light ramp must brighten, shade " << v;
  }
  EXPECT_LT(Luma(p.Rgb[15]), 40.0);
  EXPECT_GT(Luma(p.Rgb[35]), 220.0);
}

TEST(PaletteGenerator, ExpansionMatchesTheFileReader) {
  for (int n = 0; n < 256; ++n) {
    auto design = velmora::palgen::MakePalette(n);
    EXPECT_EQ(Parse(velmora::palgen::FormatPalette(design)).Rgb, velmora::palgen::ExpandPalette(design)) << "pal_" << n;
  }
}

}  // namespace
