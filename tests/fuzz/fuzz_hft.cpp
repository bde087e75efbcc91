// .hft fonts: any bytes either load or give one of the loader's messages, and
// a loaded font measures and draws every glyph inside the image, wherever it
// is placed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "paletted/PalettedImage.h"
#include "text/HFont.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  THFont font;
  const std::string error = font.LoadFromData(bytes);
  if (!error.empty()) {
    if (error.back() != '.' || !font.Glyphs.empty() || !font.CharMap.empty()) std::abort();
    return 0;
  }
  if (font.Glyphs.size() != size_t(font.GlyphCount) || font.CharMap.size() > size_t(font.GlyphCount)) std::abort();

  // Measure the font's own characters and a few bytes of the file.
  std::string text = font.CharMap + bytes.substr(0, 64);
  const int32_t width = font.TextWidth(text);
  const auto prefixes = font.PrefixWidths(text);
  if (prefixes.size() != text.size() + 1 || prefixes.back() != width) std::abort();
  (void)font.FilterText(text);

  // Draw every glyph at places around and across the edges of a small image.
  TPalettedImage image(37, 23, NoTransparency);
  const int32_t places[][2] = {{0, 0}, {-5, -3}, {30, 20}, {-300, 5}, {5, -300}, {36, 22}, {INT32_MIN, INT32_MAX}};
  for (int32_t g = -1; g <= font.GlyphCount; ++g)
    for (const auto& p : places) font.DrawGlyph(image, p[0], p[1], g, uint8_t(g), uint16_t(g * 3));
  return 0;
}
