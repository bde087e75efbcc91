// The committed data files read by the show's own loaders: every file the
// tools write or we write by hand must load cleanly, with what the scenes need.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "paletted/PalettedImage.h"
#include "pictures/Bitmap32.h"
#include "pictures/Png.h"
#include "base/Random.h"
#include "text/HFont.h"
#include "vectors/Vectors.h"

using namespace velmora;

namespace {

const std::string Data = std::string(VELMORA_SOURCE_DIR) + "/data/";

TEST(ShowLoadsContent, EveryPaletteFileLoads) {
  TPalette buffer{};
  TPalette cover{};
  for (int n = 0; n < 256; ++n) {
    ASSERT_NO_THROW(TPalettedImage::LoadPalette(Data + "pal/pal_" + std::to_string(n) + ".tpal", buffer)) << n;
    if (n == 0) cover = buffer;
  }
  EXPECT_EQ(cover[0], clBlack32) << "the cover colour";
}

TEST(ShowLoadsContent, BothFontsLoadAndHoldTheirTexts) {
  struct { const char* Font; const char* Text; } cases[] = {{"zodizurav.hft", "otter"}, {"font1.hft", "credits"}};
  for (auto c : cases) {
    THFont font;
    EXPECT_EQ(font.LoadFromFile(Data + c.Font), "") << c.Font;
    EXPECT_EQ(font.Height, 16) << c.Font;
    std::ifstream in(Data + c.Text);
    std::string line;
    int shown = 0;
    font.Spacing += 1;  // as the text writer lays it out
    while (std::getline(in, line)) {
      if (line == "@") continue;
      EXPECT_EQ(font.FilterText(line), line) << c.Font << " lacks a character of \"" << line << "\"";
      EXPECT_LE(font.TextWidth(line), 294) << "\"" << line << "\" would not right-align";
      shown += !line.empty();
    }
    EXPECT_GE(shown, 5) << c.Text;
  }
}

TEST(ShowLoadsContent, VectorObjectsLoadWithTheirShapes) {
  TRandom random;
  TPolygon cube;
  LoadVecFile(Data + "cube.vec", cube, random);
  ASSERT_EQ(cube.Faces.size(), 6u);
  ASSERT_EQ(cube.Colors.size(), 6u);
  for (const auto& face : cube.Faces) {
    ASSERT_GE(face.size(), 4u);
    EXPECT_EQ(face.front(), face.back()) << "the wireframe outline must close";
  }
  // The projection divides by distance - Z with distances from 255 up: every
  // vertex must stay far nearer the origin than that whatever the rotation.
  for (const auto& v : cube.Vertices) EXPECT_LT(std::hypot(double(v.X), double(v.Y), double(v.Z)), 80.0);

  TPolygonArray letters;
  LoadVecArray(Data + "letters.vec", letters, random);
  ASSERT_EQ(letters.size(), 26u);
  for (size_t i = 0; i < letters.size(); ++i) {
    EXPECT_FALSE(letters[i].Faces.empty()) << char('a' + i);
    for (const auto& v : letters[i].Vertices) {
      EXPECT_LE(std::abs(v.X), 40) << char('a' + i) << " leaves the 0..4 grid";
      EXPECT_LE(std::abs(v.Y), 40) << char('a' + i) << " leaves the 0..4 grid";
    }
  }
}

TEST(ShowLoadsContent, EveryPictureLoadsWithTransparency) {
  for (const char* name : {"7", "9", "10", "11", "12"}) {
    TBitmap32 picture;
    bool alphaUsed = false;
    ASSERT_TRUE(LoadPNGIntoBitmap32(picture, Data + "gfx/" + name + ".png", alphaUsed)) << name;
    EXPECT_TRUE(alphaUsed) << name;
    EXPECT_LE(picture.Width(), 160) << name;
    EXPECT_LE(picture.Height(), 100) << name;
  }
}

}  // namespace
