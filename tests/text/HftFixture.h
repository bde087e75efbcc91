// Builders for .hft font files and temporary text files, shared by the text
// tests and the text benchmark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmora::fixture {

struct TGlyphSpec {
  uint8_t Width = 0;
  std::vector<uint8_t> Kern;    // written only when the font has kerning
  std::vector<uint8_t> Pixels;  // Width * height nibble values, row by row
};

// The bytes of an .hft file: header, character map, two info texts, glyph
// records with their pixels nibble-packed, then `tail` (e.g. a shade map).
inline std::string BuildHft(uint8_t revision, uint8_t height, uint8_t flags, const std::string& charMap,
                            const std::vector<TGlyphSpec>& glyphs, bool kerning,
                            const std::string& tail = "") {
  std::string out = "HFNT";
  out += char(revision);
  out += char(height);
  out += char(flags);
  out += char(uint8_t(charMap.size()));
  out += char(0x5A);  // reserved
  out += charMap;
  out += std::string("info one") + '\0' + "info two" + '\0';
  for (const TGlyphSpec& g : glyphs) {
    out += char(g.Width);
    if (kerning)
      for (size_t j = 0; j < charMap.size(); ++j) out += char(j < g.Kern.size() ? g.Kern[j] : 0);
    const size_t count = size_t(g.Width) * height;
    for (size_t p = 0; p < count; p += 2) {
      const uint8_t hi = p < g.Pixels.size() ? g.Pixels[p] : 0;
      const uint8_t lo = p + 1 < count && p + 1 < g.Pixels.size() ? g.Pixels[p + 1] : 0;
      out += char((hi << 4) | (lo & 15));
    }
  }
  return out + tail;
}

// A glyph of the given size with every pixel set to value.
inline TGlyphSpec SolidGlyph(uint8_t width, uint8_t height, uint8_t value) {
  return TGlyphSpec{width, {}, std::vector<uint8_t>(size_t(width) * height, value)};
}

// A revision-1 font without kerning or shade map: one solid glyph per
// character of charMap, widths[i] wide, pixel value 1 + i % 15; spacing 0.
inline std::string SimpleFont(uint8_t height, const std::string& charMap, const std::vector<uint8_t>& widths) {
  std::vector<TGlyphSpec> glyphs;
  for (size_t i = 0; i < charMap.size(); ++i)
    glyphs.push_back(SolidGlyph(widths[i], height, uint8_t(1 + i % 15)));
  return BuildHft(1, height, 0x00, charMap, glyphs, false);
}

// A file under the temporary folder that is removed again with the object.
class TTempFile {
 public:
  explicit TTempFile(const std::string& content, const std::string& suffix = "") {
    static int counter = 0;
    Path = (std::filesystem::temp_directory_path() /
            ("velmora_text_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + suffix))
               .string();
    std::ofstream(Path, std::ios::binary) << content;
  }
  ~TTempFile() {
    std::error_code ec;
    std::filesystem::remove(Path, ec);
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  std::string Path;
};

}  // namespace velmora::fixture
