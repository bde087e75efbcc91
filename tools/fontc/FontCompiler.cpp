// Renders glyphs with FreeType and writes them in the .hft layout:
// "HFNT", revision, height, flags, glyph count, reserved, character map, two
// zero-terminated texts, the glyph records, then shade map entries 1..14.
#include "FontCompiler.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace velmora::fontc {
namespace {

constexpr int FirstChar = 32, LastChar = 126;  // the blank and printable ASCII
// The text writer lays letters out glyph width + spacing + 1 apart.
constexpr int WriterExtraSpacing = 1;

struct TFreeType {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  ~TFreeType() {
    if (Face) FT_Done_Face(Face);
    if (Library) FT_Done_FreeType(Library);
  }
};

// A glyph as FreeType renders it, before it is placed in its cell.
struct TRendered {
  int Left = 0, Top = 0, Columns = 0, Rows = 0, Advance = 0;
  std::vector<uint8_t> Coverage;  // Rows x Columns, 0..255
};

TRendered Render(FT_Face face, int ch, const std::string& file) {
  if (FT_Load_Char(face, FT_ULong(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
    throw std::runtime_error(file + ": FreeType cannot render character " + std::to_string(ch));
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.rows > 0)
    throw std::runtime_error(file + ": glyph " + std::to_string(ch) + " is not a grey bitmap");
  TRendered r;
  r.Left = slot->bitmap_left;
  r.Top = slot->bitmap_top;
  r.Columns = int(bm.width);
  r.Rows = int(bm.rows);
  r.Advance = int((slot->advance.x + 32) >> 6);
  r.Coverage.resize(size_t(r.Columns) * size_t(r.Rows));
  for (int y = 0; y < r.Rows; ++y)
    for (int x = 0; x < r.Columns; ++x)
      r.Coverage[size_t(y * r.Columns + x)] = bm.buffer[y * bm.pitch + x];
  return r;
}

std::vector<TRendered> RenderAll(FT_Face face, int size64, const std::string& file) {
  if (FT_Set_Char_Size(face, 0, size64, 72, 72) != 0)
    throw std::runtime_error(file + ": cannot set size " + std::to_string(size64) + "/64");
  std::vector<TRendered> glyphs;
  for (int ch = FirstChar; ch <= LastChar; ++ch) glyphs.push_back(Render(face, ch, file));
  return glyphs;
}

// Rows above and below the baseline that the inked glyphs need.
void Extent(const std::vector<TRendered>& glyphs, int& ascent, int& descent) {
  ascent = descent = 0;
  for (const auto& g : glyphs) {
    if (g.Rows == 0) continue;
    ascent = std::max(ascent, g.Top);
    descent = std::max(descent, g.Rows - g.Top);
  }
}

}  // namespace

uint8_t Shade(uint8_t coverage) { return uint8_t((coverage * 15 + 127) / 255); }

uint8_t KerningByte(long pixels) { return uint8_t(std::clamp<long>(pixels, 0, 200)); }

std::vector<uint8_t> PackNibbles(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> bytes((pixels.size() + 1) / 2, 0);
  for (size_t i = 0; i < pixels.size(); ++i) {
    uint8_t v = pixels[i] & 15;
    bytes[i / 2] |= (i % 2 == 0) ? uint8_t(v << 4) : v;
  }
  return bytes;
}

TFont CompileFont(const TFontOptions& options) {
  const std::string& file = options.FontFile;
  if (options.Height < 1 || options.Height > 255) throw std::runtime_error("height must be 1..255");
  if (options.Spacing < 0 || options.Spacing > 15) throw std::runtime_error("spacing must be 0..15");
  TFreeType ft;
  if (FT_Init_FreeType(&ft.Library) != 0) throw std::runtime_error("cannot start FreeType");
  if (FT_New_Face(ft.Library, file.c_str(), 0, &ft.Face) != 0)
    throw std::runtime_error(file + ": cannot open the font");

  // The largest size, in quarter pixels, whose inked glyphs fit the cell.
  int size64 = options.Size64;
  std::vector<TRendered> rendered;
  int ascent = 0, descent = 0;
  if (size64 > 0) {
    rendered = RenderAll(ft.Face, size64, file);
    Extent(rendered, ascent, descent);
  } else {
    for (size64 = options.Height * 64 + 64; size64 > 64; size64 -= 16) {
      rendered = RenderAll(ft.Face, size64, file);
      Extent(rendered, ascent, descent);
      if (ascent + descent <= options.Height) break;
    }
  }
  // Spare rows go half above and half below; anything that does not fit is cut.
  const int baseline = ascent + std::max(0, options.Height - ascent - descent) / 2;

  TFont font;
  font.Height = options.Height;
  font.Spacing = options.Spacing;
  char size[32];
  std::snprintf(size, sizeof size, "%.2f px", size64 / 64.0);
  font.Info1 = std::string(ft.Face->family_name ? ft.Face->family_name : "?") + " " +
               (ft.Face->style_name ? ft.Face->style_name : "") + ", " + size;
  font.Info2 = "Rendered by fontc from " + std::filesystem::path(file).filename().string() +
               "; font licence in FONTS-LICENSE";
  const int advanceCut = options.Spacing + WriterExtraSpacing;
  for (int ch = FirstChar; ch <= LastChar; ++ch) {
    const TRendered& r = rendered[size_t(ch - FirstChar)];
    font.CharMap += char(ch);
    // The cell starts at the pen or at the ink, whichever is further left, and
    // is wide enough for the ink and for the advance less the writer's spacing.
    const int cellLeft = std::min(0, r.Left);
    const int cellRight = std::max({r.Left + r.Columns, r.Advance - advanceCut, cellLeft + 1});
    TGlyph g;
    g.Width = std::min(255, cellRight - cellLeft);
    g.Pixels.assign(size_t(g.Width) * size_t(font.Height), 0);
    for (int y = 0; y < r.Rows; ++y) {
      const int row = baseline - r.Top + y;
      if (row < 0 || row >= font.Height) continue;
      for (int x = 0; x < r.Columns; ++x) {
        const int col = r.Left - cellLeft + x;
        if (col >= g.Width) continue;
        g.Pixels[size_t(row * g.Width + col)] = Shade(r.Coverage[size_t(y * r.Columns + x)]);
      }
    }
    font.Glyphs.push_back(std::move(g));
  }

  // Kerning rows from the face's kerning table, in whole pixels at this size.
  const size_t n = font.Glyphs.size();
  font.Kerning.assign(n, std::vector<uint8_t>(n, 0));
  if (FT_HAS_KERNING(ft.Face)) {
    for (size_t i = 0; i < n; ++i) {
      FT_UInt left = FT_Get_Char_Index(ft.Face, FT_ULong(FirstChar + int(i)));
      for (size_t j = 0; j < n; ++j) {
        FT_UInt right = FT_Get_Char_Index(ft.Face, FT_ULong(FirstChar + int(j)));
        FT_Vector delta{};
        if (FT_Get_Kerning(ft.Face, left, right, FT_KERNING_DEFAULT, &delta) == 0)
          font.Kerning[i][j] = KerningByte((delta.x + 32) >> 6);
      }
    }
  }
  return font;
}

std::vector<uint8_t> EncodeFont(const TFont& font) {
  const size_t n = font.Glyphs.size();
  if (n > 255 || font.CharMap.size() != n) throw std::runtime_error("a font holds 1..255 glyphs, one per character");
  std::vector<uint8_t> out = {'H', 'F', 'N', 'T'};
  out.push_back(1);                                     // revision
  out.push_back(uint8_t(font.Height));
  out.push_back(uint8_t(font.Spacing << 4 | 0x08 | 0x04));  // spacing, kerning rows, shade map, packing 0
  out.push_back(uint8_t(n));
  out.push_back(0);                                     // reserved
  out.insert(out.end(), font.CharMap.begin(), font.CharMap.end());
  for (const std::string* text : {&font.Info1, &font.Info2}) {
    for (char c : *text)
      if (c != 0) out.push_back(uint8_t(c));
    out.push_back(0);
  }
  for (size_t i = 0; i < n; ++i) {
    const TGlyph& g = font.Glyphs[i];
    out.push_back(uint8_t(g.Width));
    for (size_t j = 0; j < n; ++j) out.push_back(font.Kerning.empty() ? 0 : font.Kerning[i][j]);
    auto packed = PackNibbles(g.Pixels);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  for (int k = 1; k <= 14; ++k) out.push_back(uint8_t(17 * k));  // shade k -> index 17k, even steps to 255
  return out;
}

}  // namespace velmora::fontc
