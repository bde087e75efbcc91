// The .hft loader and the font's text measuring and glyph drawing.
//
// File layout, every number one byte: "HFNT", revision (0 or 1), height,
// flags (revision 0: the packing method), glyph count N, a reserved byte, the
// N-byte character map, two zero-terminated info texts, N glyph records, and
// in revision 1 with flag bit 2 a 14-byte shade map. A glyph record is its
// width W, a kerning row of N bytes when the font has kerning, then W * H
// nibbles, row by row, high nibble first, starting on a fresh byte.
#include "text/HFont.h"

#include <algorithm>
#include <limits>

#include "platform/Os.h"
#include "text/Readers.h"

namespace velmora {

std::string THFont::LoadFromFile(const std::string& fileName) {
  const os::TFileContents file = os::ReadDataFile(fileName, MaxFontFileBytes);
  switch (file.Status) {
    // A missing font, or a folder or device in its place, has no header.
    case os::TReadStatus::Ok:
    case os::TReadStatus::NotFound:
    case os::TReadStatus::Folder:
    case os::TReadStatus::NotRegular: return LoadFromData(file.Data);
    case os::TReadStatus::TooLarge: return "File " + os::ReadFailureText(file, MaxFontFileBytes, "a font") + ".";
    case os::TReadStatus::ReadFailed: return "Read error: " + file.Reason + ".";
    case os::TReadStatus::OpenFailed: return "The file cannot be opened: " + file.Reason + ".";
  }
  return LoadFromData({});
}

std::string THFont::LoadFromData(const std::string& data) {
  int32_t cursor = 0;
  if (ReadString(data, cursor, 4, 0) != "HFNT") return "Invalid file header.";
  const int32_t revision = ReadByte(data, cursor);
  if (revision > 1)
    return "File format revision (" + std::to_string(revision) + ") unsupported.";
  // The height is taken before the packing check, so a rejected packing
  // leaves it set; every use of the glyphs is bounded by their own columns.
  Height = ReadByte(data, cursor);
  const int32_t flags = ReadByte(data, cursor);
  const int32_t packing = revision == 1 ? (flags & 3) : flags;
  if (packing != 0) return "Packing method (" + std::to_string(packing) + ") unsupported.";

  THFont font;
  font.Height = Height;
  bool hasShadeMap = false;
  if (revision == 0) {
    font.HasKerning = true;
    font.Spacing = 0;
  } else {
    font.HasKerning = (flags & 8) != 0;
    hasShadeMap = (flags & 4) != 0;
    font.Spacing = uint8_t(flags >> 4);
  }
  font.GlyphCount = ReadByte(data, cursor);
  font.Reserved = ReadByte(data, cursor);
  font.CharMap = ReadString(data, cursor, font.GlyphCount, -1);
  font.InfoText1 = ReadString(data, cursor, -1, 0);
  font.InfoText2 = ReadString(data, cursor, -1, 0);

  font.Glyphs.resize(size_t(font.GlyphCount));
  for (HGlyph& glyph : font.Glyphs) {
    glyph.Width = ReadByte(data, cursor);
    glyph.Pixels.assign(size_t(glyph.Width), std::vector<Nybble>(size_t(font.Height), 0));
    if (font.HasKerning) {
      glyph.Kern.resize(size_t(font.GlyphCount));
      for (int16_t& kern : glyph.Kern) {
        const int32_t value = ReadByte(data, cursor);
        kern = int16_t(value > 200 ? 0 : value);
      }
    }
    // Packing runs on across row ends; only a new glyph starts a fresh byte.
    bool high = true;
    int32_t byte = 0;
    for (int32_t y = 0; y < font.Height; ++y) {
      for (int32_t x = 0; x < glyph.Width; ++x) {
        if (high) {
          byte = ReadByte(data, cursor);
          glyph.Pixels[size_t(x)][size_t(y)] = Nybble(byte >> 4);
        } else {
          glyph.Pixels[size_t(x)][size_t(y)] = Nybble(byte & 15);
        }
        high = !high;
      }
    }
  }

  for (int32_t k = 1; k <= 14; ++k)
    font.ShadeMap[size_t(k)] = uint8_t(hasShadeMap ? ReadByte(data, cursor) : 16 * k);
  font.ShadeMap[0] = 0;
  font.ShadeMap[15] = 255;

  *this = std::move(font);
  return "";
}

int32_t THFont::GlyphIndex(char ch) const {
  const size_t at = CharMap.find(ch);
  return at == std::string::npos ? -1 : int32_t(at);
}

std::string THFont::FilterText(const std::string& text) const {
  std::string result;
  FilterText(text, result);
  return result;
}

void THFont::FilterText(const std::string& text, std::string& out) const {
  out.clear();
  for (char ch : text)
    if (CharMap.find(ch) != std::string::npos) out.push_back(ch);
}

namespace {

// Walks text as the font lays it out and reports the width of every prefix:
// onPrefix(m, width) for m = 1..size. Glyph fields are public, so indices are
// checked against what is there.
template <class OnPrefix>
int64_t Measure(const THFont& font, const std::string& text, OnPrefix onPrefix) {
  auto widthOf = [&font](int32_t g) -> int64_t {
    return g >= 0 && size_t(g) < font.Glyphs.size() ? font.Glyphs[size_t(g)].Width : 0;
  };
  auto kernOf = [&font](int32_t p, int32_t g) -> int64_t {
    if (!font.HasKerning || p < 0 || size_t(p) >= font.Glyphs.size()) return 0;
    const auto& kern = font.Glyphs[size_t(p)].Kern;
    return g >= 0 && size_t(g) < kern.size() ? kern[size_t(g)] : 0;
  };
  // Advance of the glyphs before the last one, then the last one's width.
  int64_t advance = 0;
  int32_t previous = -1;
  for (size_t m = 0; m < text.size(); ++m) {
    const int32_t cur = font.GlyphIndex(text[m]);
    if (cur >= 0) {
      if (previous >= 0) advance += widthOf(previous) + font.Spacing + kernOf(previous, cur);
      previous = cur;
    }
    onPrefix(m + 1, previous >= 0 ? advance + widthOf(previous) : 0);
  }
  return previous >= 0 ? advance + widthOf(previous) : 0;
}

int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t THFont::TextWidth(const std::string& text) const {
  return Clamp32(Measure(*this, text, [](size_t, int64_t) {}));
}

std::vector<int32_t> THFont::PrefixWidths(const std::string& text) const {
  std::vector<int32_t> widths;
  PrefixWidths(text, widths);
  return widths;
}

void THFont::PrefixWidths(const std::string& text, std::vector<int32_t>& out) const {
  out.assign(text.size() + 1, 0);
  Measure(*this, text, [&out](size_t m, int64_t width) { out[m] = Clamp32(width); });
}

void THFont::DrawGlyph(TPalettedImage& image, int32_t x, int32_t y, int32_t glyphIndex, uint8_t base,
                       uint16_t scale) const {
  if (glyphIndex < 0 || glyphIndex >= GlyphCount || size_t(glyphIndex) >= Glyphs.size()) return;
  const HGlyph& glyph = Glyphs[size_t(glyphIndex)];
  const int64_t width = std::min<int64_t>(glyph.Width, int64_t(glyph.Pixels.size()));
  // Only the part of the glyph that lies on the image is visited.
  const int64_t c0 = std::max<int64_t>(0, -int64_t(x));
  const int64_t c1 = std::min<int64_t>(width, int64_t(image.Width) - x);
  const int64_t r0 = std::max<int64_t>(0, -int64_t(y));
  const int64_t rows = std::min<int64_t>(Height, int64_t(image.Height) - y);
  if (image.Bits.size() < size_t(std::max(image.Width, 0)) * size_t(std::max(image.Height, 0))) return;
  for (int64_t c = c0; c < c1; ++c) {
    const std::vector<Nybble>& column = glyph.Pixels[size_t(c)];
    const int64_t r1 = std::min<int64_t>(rows, int64_t(column.size()));
    for (int64_t r = r0; r < r1; ++r) {
      const uint32_t v = column[size_t(r)];
      if (v != 0)
        image.Bits[size_t((y + r) * image.Width + x + c)] = uint8_t(v * scale + base);
    }
  }
}

}  // namespace velmora
