// Proportional bitmap fonts with 4-bit pixels, loaded from .hft files (magic
// "HFNT"). A font filters a text down to the characters it has, measures it
// with spacing and kerning, and draws glyphs into a paletted image.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "paletted/PalettedImage.h"

namespace velmora {

// One glyph pixel, 0..15; 0 is transparent.
using Nybble = uint8_t;

struct HGlyph {
  int32_t Width = 0;  // pixels, 0..255
  // Kern[j]: extra pixels when this glyph is followed by glyph j. Empty when
  // the font has no kerning.
  std::vector<int16_t> Kern;
  // Pixels[x][y]: column x, row y (row 0 at the top); Width columns of the
  // font's Height values each.
  std::vector<std::vector<Nybble>> Pixels;
};

class THFont final {
 public:
  // Fills the font from an .hft file. Returns "" on success, otherwise
  // "Invalid file header.", "File format revision (n) unsupported." or
  // "Packing method (n) unsupported."; a file cut short loads as if padded
  // with zero bytes. Never throws.
  // A file that cannot be read to its end is not taken as a shorter one: it
  // gives "Read error: REASON.", and a file over MaxFontFileBytes "File larger
  // than the limit of 16 MiB for a font."
  std::string LoadFromFile(const std::string& fileName);
  // 256 glyphs of 255 x 255 pixels at four bits a pixel stay below this.
  static constexpr uint64_t MaxFontFileBytes = 16u << 20;
  // The same from the file's bytes.
  std::string LoadFromData(const std::string& data);

  // The glyph that draws ch: its first position in CharMap, or -1.
  int32_t GlyphIndex(char ch) const;
  // The characters of text that the font has, in their order.
  std::string FilterText(const std::string& text) const;
  // The same into `out`, reusing its storage (out may not be text).
  void FilterText(const std::string& text, std::string& out) const;
  // Width in pixels of text as laid out: glyph widths, Spacing between
  // glyphs, and the kerning entry of every adjacent pair.
  int32_t TextWidth(const std::string& text) const;
  // Result[m] is TextWidth of the first m characters of text, m = 0..size.
  std::vector<int32_t> PrefixWidths(const std::string& text) const;
  // The same into `out`, reusing its storage.
  void PrefixWidths(const std::string& text, std::vector<int32_t>& out) const;
  // Draws glyph glyphIndex with its top-left pixel at (x, y): each pixel of
  // value v > 0 becomes index (v * scale + base) mod 256. Clipped to the
  // image on all four sides; an unknown glyph index draws nothing.
  void DrawGlyph(TPalettedImage& image, int32_t x, int32_t y, int32_t glyphIndex, uint8_t base,
                 uint16_t scale) const;

  std::string InfoText1, InfoText2;  // kept, never interpreted
  uint8_t Spacing = 0;               // extra pixels between glyphs
  bool HasKerning = false;
  int32_t Height = 0;      // of every glyph, 0..255
  int32_t GlyphCount = 0;  // 0..255
  int32_t Reserved = 0;    // header byte 8, kept
  std::string CharMap;     // CharMap[i] is drawn by glyph i
  std::vector<HGlyph> Glyphs;
  // Pixel value to palette index: 0 -> 0, 15 -> 255, 1..14 from the file or
  // 16 * k. Loaded and kept; DrawGlyph does not use it.
  std::array<uint8_t, 16> ShadeMap{};
};

}  // namespace velmora
