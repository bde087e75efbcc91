// The font compiler: renders printable ASCII from a TrueType/OpenType face
// with FreeType into a proportional 4-bit .hft font (revision 1, packing 0,
// shade map, kerning rows, spacing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::fontc {

struct TFontOptions {
  std::string FontFile;  // .ttf / .otf
  int Height = 16;       // glyph cell height in pixels, 1..255
  int Spacing = 0;       // the file's spacing, 0..15; the text writer adds 1
  // Nominal size in 1/64 pixel; 0 picks the largest size whose glyphs fit the cell.
  int Size64 = 0;
};

// One rendered glyph: Width columns, Height rows, nibbles 0..15 row by row.
struct TGlyph {
  int Width = 0;
  std::vector<uint8_t> Pixels;
};

struct TFont {
  int Height = 0;
  int Spacing = 0;
  std::string CharMap;
  std::string Info1, Info2;
  std::vector<TGlyph> Glyphs;
  std::vector<std::vector<uint8_t>> Kerning;  // [left glyph][right glyph], 0..200
};

// Renders the face. Throws std::runtime_error naming the file on failure.
TFont CompileFont(const TFontOptions& options);

// The .hft bytes of a font.
std::vector<uint8_t> EncodeFont(const TFont& font);

// Nibble packing of one glyph: rows top to bottom, left to right, high nibble
// first, running on across row ends; (count + 1) / 2 bytes.
std::vector<uint8_t> PackNibbles(const std::vector<uint8_t>& pixels);

// A kerning distance in whole pixels as the file can hold it: the format
// stores unsigned extra pixels and reads bytes above 200 as 0, so pulls
// (negative kerning) become 0 and pushes stop at 200.
uint8_t KerningByte(long pixels);

// FreeType coverage 0..255 to a 4-bit shade 0..15, rounded.
uint8_t Shade(uint8_t coverage);

}  // namespace velmora::fontc
