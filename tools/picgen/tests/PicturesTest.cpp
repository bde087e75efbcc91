// The committed scene pictures, read back with libpng: size, the kind of
// transparency each carries (the show's loader takes a different path for an
// alpha channel and for a colour key), and that their edges are clear.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Pictures.h"

namespace {

struct TRead {
  bool Ok = false;
  int Width = 0, Height = 0, ColourType = -1, BitDepth = 0;
  bool HasKey = false;
  int KeyR = -1, KeyG = -1, KeyB = -1;
  std::vector<uint8_t> Rgba;  // after expanding to 8-bit RGBA (key pixels alpha 0)
};

TRead ReadPng(const std::string& path) {
  TRead r;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return r;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    r.Ok = false;
    return r;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  r.Width = int(png_get_image_width(png, info));
  r.Height = int(png_get_image_height(png, info));
  r.ColourType = png_get_color_type(png, info);
  r.BitDepth = png_get_bit_depth(png, info);
  png_color_16p key = nullptr;
  if (png_get_tRNS(png, info, nullptr, nullptr, &key) && key) {
    r.HasKey = true;
    r.KeyR = key->red, r.KeyG = key->green, r.KeyB = key->blue;
  }
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  r.Rgba.resize(size_t(r.Width) * size_t(r.Height) * 4);
  for (int y = 0; y < r.Height; ++y) png_read_row(png, r.Rgba.data() + size_t(y) * size_t(r.Width) * 4, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  r.Ok = true;
  return r;
}

struct TCase {
  const char* File;
  int ColourType;
  bool Key;
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.File; }

class ScenePicture : public ::testing::TestWithParam<TCase> {};

TEST_P(ScenePicture, IsSmallAndCarriesItsTransparency) {
  const TCase c = GetParam();
  TRead r = ReadPng(std::string(VELMORA_SOURCE_DIR) + "/data/gfx/" + c.File);
  ASSERT_TRUE(r.Ok) << c.File << " does not read as PNG";
  EXPECT_LE(r.Width, 160);
  EXPECT_LE(r.Height, 100);
  EXPECT_EQ(r.BitDepth, 8);
  EXPECT_EQ(r.ColourType, c.ColourType);
  EXPECT_EQ(r.HasKey, c.Key);
  if (c.Key) {
    // Pixels the loader leaves unpainted keep the black it cleared to, so only a
    // black key makes anything transparent.
    EXPECT_EQ(r.KeyR + r.KeyG + r.KeyB, 0) << "the colour key must be black";
  }
  // Corners are clear, and something in the picture is fully opaque.
  int opaque = 0;
  for (size_t i = 3; i < r.Rgba.size(); i += 4) opaque += r.Rgba[i] == 255;
  EXPECT_GT(opaque, 20) << c.File;
  for (auto [x, y] : {std::pair{0, 0}, {r.Width - 1, 0}, {0, r.Height - 1}, {r.Width - 1, r.Height - 1}})
    EXPECT_EQ(r.Rgba[size_t(y * r.Width + x) * 4 + 3], 0) << c.File << " corner " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Show, ScenePicture,
                         ::testing::Values(TCase{"7.png", PNG_COLOR_TYPE_RGB, true},
                                           TCase{"9.png", PNG_COLOR_TYPE_RGB_ALPHA, false},
                                           TCase{"10.png", PNG_COLOR_TYPE_RGB_ALPHA, false},
                                           TCase{"11.png", PNG_COLOR_TYPE_RGB_ALPHA, false},
                                           TCase{"12.png", PNG_COLOR_TYPE_GRAY_ALPHA, false}),
                         [](const auto& info) { return std::string(info.param.File).substr(0, info.param.File[1] == '.' ? 1 : 2); });

TEST(PictureSamples, KeyedPicturesKeepEveryDrawnPixelOpaque) {
  // A drawn pixel dark enough to round to black would turn transparent; the
  // writer makes exactly the black ones transparent and no others.
  velmora::picgen::TPicture p{"k.png", velmora::picgen::TPngKind::RgbBlackKey, velmora::picgen::TCanvas(3, 1)};
  p.Canvas.Pixels = {{{0, 0, 0}, 1}, {{1, 1, 1}, 0.001f}, {{0.5f, 0, 0}, 1}};
  auto s = velmora::picgen::Samples(p);
  EXPECT_EQ(s, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 255}));
}

}  // namespace
