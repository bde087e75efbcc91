// Masks, text, lines, blur and compositing for the scene pictures.
#include "Canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora::picgen {

// Clips out-of-range pixels without complaint and saturates coverage at 1, so overlapping glyph
// pixels add up but never exceed full cover (0.7 + 0.6 gives 1).
void TMask::Add(int x, int y, float v) {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  float& c = At(x, y);
  c = std::min(1.f, c + v);
}

// Approximates a Gaussian with three rounds of a horizontal then vertical box filter of width 2 *
// radius + 1. `b` holds the horizontal result and `a` the vertical one. A radius of 0 or less
// returns an unchanged copy.
TMask TMask::Blurred(int radius) const {
  TMask a = *this;
  if (radius <= 0) return a;
  TMask b(Width, Height);
  // For example, radius 2 averages 5 samples, so scale is 1/5.
  const float scale = 1.f / float(2 * radius + 1);
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          int xx = x + k;
          // Samples past the edge count as zero but the sum is still divided by the full window,
          // so coverage fades near the borders.
          if (xx >= 0 && xx < Width) sum += a.At(xx, y);
        }
        b.At(x, y) = sum * scale;
      }
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          int yy = y + k;
          if (yy >= 0 && yy < Height) sum += b.At(x, yy);
        }
        a.At(x, y) = sum * scale;
      }
  }
  return a;
}

// Multiplies every coverage value and clamps it to 0..1, so a factor above 1 can thicken soft
// edges without exceeding full cover.
TMask TMask::Scaled(float factor) const {
  TMask m = *this;
  for (float& c : m.Cover) c = std::clamp(c * factor, 0.f, 1.f);
  return m;
}

// Moves the content by (dx, dy). With dx = 2, pixel x = 5 reads source x = 3. Vacated pixels stay
// 0 and content pushed past the edge is lost.
TMask TMask::Shifted(int dx, int dy) const {
  TMask m(Width, Height);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      int sx = x - dx, sy = y - dy;
      if (sx >= 0 && sy >= 0 && sx < Width && sy < Height) m.At(x, y) = At(sx, sy);
    }
  return m;
}

namespace {

// Owns one FreeType library and face and releases both on destruction, which is why copying is
// deleted.
struct TFace {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  TFace(const std::string& file, float pixelSize) {
    if (FT_Init_FreeType(&Library) != 0) throw std::runtime_error("cannot start FreeType");
    if (FT_New_Face(Library, file.c_str(), 0, &Face) != 0) throw std::runtime_error(file + ": cannot open the font");
    // Sizes are in 26.6 fixed point at 72 dpi, so points equal pixels: pixelSize 16 becomes 1024.
    FT_Set_Char_Size(Face, 0, FT_F26Dot6(std::lround(pixelSize * 64)), 72, 72);
  }
  ~TFace() {
    if (Face) FT_Done_Face(Face);
    if (Library) FT_Done_FreeType(Library);
  }
  TFace(const TFace&) = delete;
  TFace& operator=(const TFace&) = delete;
};

// Lays the text out glyph by glyph; `draw` receives each rendered glyph slot
// with its pen position.
float Layout(TFace& f, const std::u32string& text, float x, float tracking,
             const std::function<void(FT_GlyphSlot, int penX)>& draw) {
  // A `previous` of 0 marks the first glyph, so kerning is applied only between two found glyphs.
  FT_UInt previous = 0;
  for (char32_t ch : text) {
    FT_UInt index = FT_Get_Char_Index(f.Face, FT_ULong(ch));
    if (previous && index && FT_HAS_KERNING(f.Face)) {
      FT_Vector k{};
      FT_Get_Kerning(f.Face, previous, index, FT_KERNING_DEFAULT, &k);
      x += float(k.x) / 64.f;
    }
    if (FT_Load_Glyph(f.Face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
      throw std::runtime_error("cannot render a glyph");
    if (draw) draw(f.Face->glyph, int(std::lround(x)));
    // The advance is 26.6 fixed point, hence the division by 64. Tracking is added after every
    // glyph, including the last.
    x += float(f.Face->glyph->advance.x) / 64.f + tracking;
    previous = index;
  }
  return x;
}

}  // namespace

// Opens the font anew on each call. Each bitmap sits bitmap_left right of the pen and bitmap_top
// above the baseline, so glyph row y lands at base - bitmap_top + y. Returns the pen position
// after the text.
float DrawText(TMask& mask, const std::string& fontFile, float pixelSize, const std::u32string& text, float x,
               float baseline, float tracking) {
  TFace f(fontFile, pixelSize);
  const int base = int(std::lround(baseline));
  return Layout(f, text, x, tracking, [&](FT_GlyphSlot slot, int penX) {
    const FT_Bitmap& bm = slot->bitmap;
    for (unsigned y = 0; y < bm.rows; ++y)
      for (unsigned c = 0; c < bm.width; ++c)
        mask.Add(penX + slot->bitmap_left + int(c), base - slot->bitmap_top + int(y),
                 float(bm.buffer[int(y) * bm.pitch + int(c)]) / 255.f);
  });
}

float TextWidth(const std::string& fontFile, float pixelSize, const std::u32string& text, float tracking) {
  TFace f(fontFile, pixelSize);
  // Removes the tracking that Layout adds after the last glyph. The width is the sum of advances,
  // not the inked extent.
  return Layout(f, text, 0, tracking, nullptr) - tracking;
}

// Scans the segment's box, padded by half the width plus one pixel and clipped to the mask. It
// keeps the larger coverage rather than adding, so crossing lines do not darken where they meet.
void DrawLine(TMask& mask, float x0, float y0, float x1, float y1, float width) {
  const float half = width / 2;
  const int left = std::max(0, int(std::floor(std::min(x0, x1) - half - 1)));
  const int right = std::min(mask.Width - 1, int(std::ceil(std::max(x0, x1) + half + 1)));
  const int top = std::max(0, int(std::floor(std::min(y0, y1) - half - 1)));
  const int bottom = std::min(mask.Height - 1, int(std::ceil(std::max(y0, y1) + half + 1)));
  const float dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      // Distance from the pixel centre to the segment; coverage falls off over one pixel.
      float px = float(x) + 0.5f - x0, py = float(y) + 0.5f - y0;
      // `t` projects the pixel onto the segment. A zero-length segment gives t = 0, drawing a
      // round dot at (x0, y0).
      float t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.f, 1.f) : 0.f;
      float ex = px - t * dx, ey = py - t * dy;
      // Full cover within half - 0.5 of the centre line, none beyond half + 0.5. With width 2, a
      // pixel at distance 1 gets 0.5.
      float cover = std::clamp(half + 0.5f - std::sqrt(ex * ex + ey * ey), 0.f, 1.f);
      if (cover > mask.At(x, y)) mask.At(x, y) = cover;
    }
}

// Composites "over" with straight (non-premultiplied) colour. Output alpha is a + A(1 - a), and
// colour is each side weighted by its alpha and divided by that. Skipping a <= 0 keeps `out`
// positive. At a = 0.5 over an empty pixel, out = 0.5 and the colour is the source's.
void TCanvas::Paint(const TMask& mask, const std::function<TRgb(int, int)>& colour, float opacity) {
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      float a = std::clamp(mask.At(x, y) * opacity, 0.f, 1.f);
      if (a <= 0) continue;
      TPixel& p = Pixels[size_t(y) * size_t(Width) + size_t(x)];
      TRgb c = colour(x, y);
      float out = a + p.A * (1 - a);
      auto blend = [&](float src, float dst) { return (src * a + dst * p.A * (1 - a)) / out; };
      p.C = {blend(c.R, p.C.R), blend(c.G, p.C.G), blend(c.B, p.C.B)};
      p.A = out;
    }
}

TRgb Hex(uint32_t rgb) {
  return {float(rgb >> 16 & 255) / 255.f, float(rgb >> 8 & 255) / 255.f, float(rgb & 255) / 255.f};
}

// `t` is not clamped, so values outside 0..1 extrapolate.
TRgb Mix(TRgb a, TRgb b, float t) {
  return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

}  // namespace velmora::picgen
