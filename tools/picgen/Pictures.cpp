// The scene pictures. The show loads a picture over opaque black, which
// multiplies its colours by alpha, and then blends it over the frame by alpha
// again: soft edges therefore darken what lies under them. The pictures lean
// on that: every mark sits on a soft dark shadow that keeps it readable over
// any plasma, and the bright parts are opaque.
#include "Pictures.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace velmora::picgen {
namespace {

constexpr float Pi = 3.14159265358979f;

// A vertical gradient through the given stops (position 0..1 over [top, bottom]).
std::function<TRgb(int, int)> VerticalGradient(float top, float bottom, std::vector<std::pair<float, TRgb>> stops) {
  return [=](int, int y) {
    float t = std::clamp((float(y) + 0.5f - top) / (bottom - top), 0.f, 1.f);
    for (size_t i = 1; i < stops.size(); ++i)
      if (t <= stops[i].first)
        return Mix(stops[i - 1].second, stops[i].second, (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first));
    return stops.back().second;
  };
}

// The dark bed under a mark: a wide soft shadow and a tight dark rim.
void Shadow(TCanvas& c, const TMask& shape, int offset, int blur, float opacity) {
  c.Paint(shape.Shifted(offset, offset).Blurred(blur).Scaled(1.6f), Hex(0x000000), opacity);
  c.Paint(shape.Blurred(1).Scaled(2.5f), Hex(0x000000), 0.85f);
}

// Scene 1, bottom left: the title, gilded, over a soft shadow, with a swash.
TPicture Title(const std::string& fonts) {
  TPicture p{"9.png", TPngKind::Rgba, TCanvas(158, 56)};
  const std::string serif = fonts + "/DejaVuSerif-Bold.ttf";
  const std::u32string text = U"Velmora";
  TMask word(158, 56);
  const float size = 30, tracking = 0.5f;
  float x = (158 - TextWidth(serif, size, text, tracking)) / 2;
  DrawText(word, serif, size, text, x, 36, tracking);
  TMask swash(158, 56);
  DrawLine(swash, 16, 44.5f, 142, 44.5f, 1.2f);
  TMask all = word;
  for (size_t i = 0; i < all.Cover.size(); ++i) all.Cover[i] = std::max(word.Cover[i], swash.Cover[i]);
  Shadow(p.Canvas, all, 2, 3, 0.9f);
  p.Canvas.Paint(word, VerticalGradient(12, 37, {{0.f, Hex(0xFFF6D8)}, {0.45f, Hex(0xF4C460)}, {1.f, Hex(0xB0641E)}}));
  // The swash fades out at both ends.
  p.Canvas.Paint(swash, [](int x, int) {
    float t = std::sin(std::clamp((float(x) - 16) / 126.f, 0.f, 1.f) * Pi);
    return Mix(Hex(0x6A3A10), Hex(0xF4C460), t);
  });
  return p;
}

// Scene 2, bottom right: a ring with a wave through it, the plasma's sign.
TPicture Wave(const std::string&) {
  TPicture p{"10.png", TPngKind::Rgba, TCanvas(64, 64)};
  const float cx = 31.5f, cy = 31.5f, r = 22;
  TMask ring(64, 64), wave(64, 64);
  for (int i = 0; i < 96; ++i) {
    float a0 = 2 * Pi * float(i) / 96, a1 = 2 * Pi * float(i + 1) / 96;
    DrawLine(ring, cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), 2.6f);
  }
  // One and a half periods of a sine, kept inside the ring.
  auto waveY = [&](float x) { return cy + 7 * std::sin((x - cx) / (2 * r) * 3 * Pi); };
  for (float x = cx - r + 5; x < cx + r - 5; x += 0.5f) DrawLine(wave, x, waveY(x), x + 0.5f, waveY(x + 0.5f), 2.2f);
  TMask all = ring;
  for (size_t i = 0; i < all.Cover.size(); ++i) all.Cover[i] = std::max(ring.Cover[i], wave.Cover[i]);
  Shadow(p.Canvas, all, 2, 3, 0.9f);
  p.Canvas.Paint(ring, VerticalGradient(8, 56, {{0.f, Hex(0xFFF4E8)}, {1.f, Hex(0xF0A0C8)}}));
  p.Canvas.Paint(wave, [&](int x, int) { return Mix(Hex(0x80E8FF), Hex(0xFFE070), float(x) / 64); });
  return p;
}

// Scene 3, bottom right: a wireframe cube and the word, neon on black. Stored
// opaque with black as the transparent key: the scroller's background is black,
// so the dark edges of the lines melt into it.
TPicture Vectors(const std::string& fonts) {
  TPicture p{"7.png", TPngKind::RgbBlackKey, TCanvas(112, 40)};
  TMask cube(112, 40), word(112, 40);
  // A cube seen from above right: front square, back square, four edges.
  const float f[4][2] = {{6, 14}, {24, 14}, {24, 32}, {6, 32}};
  const float dx = 9, dy = -8;
  for (int i = 0; i < 4; ++i) {
    int j = (i + 1) % 4;
    DrawLine(cube, f[i][0], f[i][1], f[j][0], f[j][1], 1.6f);
    DrawLine(cube, f[i][0] + dx, f[i][1] + dy, f[j][0] + dx, f[j][1] + dy, 1.6f);
    DrawLine(cube, f[i][0], f[i][1], f[i][0] + dx, f[i][1] + dy, 1.6f);
  }
  DrawText(word, fonts + "/DejaVuSans-Bold.ttf", 15, U"vectors", 40, 28, 0.5f);
  TCanvas& c = p.Canvas;
  for (auto& px : c.Pixels) px = {Hex(0x000000), 1.f};
  c.Paint(cube.Blurred(2).Scaled(1.5f), Hex(0x3A18A0));  // violet glow, like the scroller's trails
  c.Paint(cube, VerticalGradient(6, 32, {{0.f, Hex(0xFFFFFF)}, {1.f, Hex(0x30A8FF)}}));
  c.Paint(word.Blurred(2).Scaled(1.2f), Hex(0x3A18A0));
  c.Paint(word, VerticalGradient(16, 29, {{0.f, Hex(0xFFFFFF)}, {1.f, Hex(0x60E0F0)}}));
  return p;
}

// Scene 4, bottom right: the formula the fractal iterates.
TPicture Formula(const std::string& fonts) {
  TPicture p{"11.png", TPngKind::Rgba, TCanvas(112, 44)};
  TMask text(112, 44);
  const std::string italic = fonts + "/DejaVuSerif-Italic.ttf";
  const std::u32string formula = U"z\u00B2 + c";
  float x = (112 - TextWidth(italic, 26, formula)) / 2;
  DrawText(text, italic, 26, formula, x, 30);
  Shadow(p.Canvas, text, 2, 3, 0.95f);
  p.Canvas.Paint(text, VerticalGradient(10, 31, {{0.f, Hex(0xFFFFFF)}, {1.f, Hex(0xB8DCFF)}}));
  return p;
}

// Scene 5, bottom right: a paper seal with "fin", in grey, for the pale
// credits plasma.
TPicture Seal(const std::string& fonts) {
  TPicture p{"12.png", TPngKind::GreyAlpha, TCanvas(60, 60)};
  const float cx = 29.5f, cy = 29.5f, r = 23;
  TMask ring(60, 60), text(60, 60);
  for (int i = 0; i < 96; ++i) {
    float a0 = 2 * Pi * float(i) / 96, a1 = 2 * Pi * float(i + 1) / 96;
    DrawLine(ring, cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), 1.6f);
  }
  const std::string italic = fonts + "/DejaVuSerif-BoldItalic.ttf";
  float x = (60 - TextWidth(italic, 20, U"fin")) / 2;
  DrawText(text, italic, 20, U"fin", x, 36);
  TMask all = ring;
  for (size_t i = 0; i < all.Cover.size(); ++i) all.Cover[i] = std::max(ring.Cover[i], text.Cover[i]);
  // An opaque paper disc, lifted by a soft shadow, with the ink on it.
  TMask disc(60, 60);
  for (int y = 0; y < 60; ++y)
    for (int x2 = 0; x2 < 60; ++x2) {
      float d = std::hypot(float(x2) + 0.5f - cx, float(y) + 0.5f - cy);
      disc.At(x2, y) = std::clamp(r + 3.5f - d, 0.f, 1.f);
    }
  p.Canvas.Paint(disc.Shifted(2, 2).Blurred(2), Hex(0x000000), 0.45f);
  p.Canvas.Paint(disc, Hex(0xF8F4EC));
  p.Canvas.Paint(all, Hex(0x141830));
  return p;
}

uint8_t Byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255)); }

}  // namespace

std::vector<TPicture> MakePictures(const std::string& fontDir) {
  std::vector<TPicture> pictures;
  pictures.push_back(Vectors(fontDir));
  pictures.push_back(Title(fontDir));
  pictures.push_back(Wave(fontDir));
  pictures.push_back(Formula(fontDir));
  pictures.push_back(Seal(fontDir));
  return pictures;
}

std::vector<uint8_t> Samples(const TPicture& picture) {
  std::vector<uint8_t> out;
  for (const auto& px : picture.Canvas.Pixels) {
    uint8_t a = Byte(px.A);
    uint8_t r = Byte(px.C.R), g = Byte(px.C.G), b = Byte(px.C.B);
    switch (picture.Kind) {
      case TPngKind::Rgba:
        if (a == 0) r = g = b = 0;
        break;
      case TPngKind::GreyAlpha:
        r = g = b = a == 0 ? 0 : Byte(0.299f * px.C.R + 0.587f * px.C.G + 0.114f * px.C.B);
        break;
      case TPngKind::RgbBlackKey:
        r = Byte(px.C.R * px.A);
        g = Byte(px.C.G * px.A);
        b = Byte(px.C.B * px.A);
        a = (r | g | b) ? 255 : 0;
        break;
    }
    out.insert(out.end(), {r, g, b, a});
  }
  return out;
}

namespace {

struct TPngRows {
  int Width = 0, Height = 0, Channels = 0, ColourType = 0;
  bool BlackKey = false;
  std::vector<uint8_t> Bytes;  // rows of Width * Channels samples
};

// libpng reports errors by longjmp, so this function keeps nothing of its own
// that would need unwinding.
bool Encode(FILE* file, const TPngRows& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, png_uint_32(image.Width), png_uint_32(image.Height), 8, image.ColourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image.BlackKey) {
    png_color_16 key{};
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  for (int y = 0; y < image.Height; ++y)
    png_write_row(png, image.Bytes.data() + size_t(y) * size_t(image.Width) * size_t(image.Channels));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void WritePng(const TPicture& picture, const std::string& path) {
  TPngRows image;
  image.Width = picture.Canvas.Width;
  image.Height = picture.Canvas.Height;
  const bool grey = picture.Kind == TPngKind::GreyAlpha;
  image.BlackKey = picture.Kind == TPngKind::RgbBlackKey;
  image.Channels = grey ? 2 : image.BlackKey ? 3 : 4;
  image.ColourType = grey ? PNG_COLOR_TYPE_GRAY_ALPHA : image.BlackKey ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
  const auto samples = Samples(picture);
  for (size_t i = 0; i < samples.size() / 4; ++i)
    for (int c = 0; c < image.Channels; ++c) image.Bytes.push_back(samples[i * 4 + size_t(grey && c == 1 ? 3 : c)]);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file || !Encode(file.get(), image)) throw std::runtime_error(path + ": cannot write the PNG");
}

}  // namespace velmora::picgen
