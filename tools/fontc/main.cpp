// fontc [--height H] [--spacing S] [--size PIXELS] <font.ttf> <output.hft> [--specimen <file.pgm>]
// Compiles printable ASCII of a TrueType/OpenType font into a 4-bit .hft
// font. --specimen also draws every glyph as a grey picture to look at.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "FontCompiler.h"

using namespace velmora::fontc;

namespace {

// Draws the glyphs into a binary PGM (P5) picture at twice their size. The background is grey 40.
// Unlit pixels inside each glyph's cell are 70, so every cell's bounds show. Each text line is
// font.Height + 4 rows tall, and each glyph sits 2 rows down and 1 column into its cell.
void WriteSpecimen(const TFont& font, const std::string& path) {
  // 16 glyphs per line, each in a cell of its own width + 2, drawn 2x.
  const int perLine = 16, scale = 2;
  // Ceiling division: 95 glyphs at 16 per line give 6 lines.
  int lines = int(font.Glyphs.size() + perLine - 1) / perLine;
  int width = 0;
  // The picture is as wide as its widest line, counting each glyph as Width + 2 for one blank
  // column on either side.
  for (int l = 0; l < lines; ++l) {
    int w = 0;
    for (int i = l * perLine; i < std::min<int>(int(font.Glyphs.size()), (l + 1) * perLine); ++i)
      w += font.Glyphs[size_t(i)].Width + 2;
    width = std::max(width, w);
  }
  const int height = lines * (font.Height + 4);
  std::vector<uint8_t> grey(size_t(width * height), 40);
  for (int l = 0; l < lines; ++l) {
    int x0 = 0;
    for (int i = l * perLine; i < std::min<int>(int(font.Glyphs.size()), (l + 1) * perLine); ++i) {
      const TGlyph& g = font.Glyphs[size_t(i)];
      for (int y = 0; y < font.Height; ++y)
        for (int x = 0; x < g.Width; ++x) {
          uint8_t v = g.Pixels[size_t(y * g.Width + x)];
          // Shades 1..15 map to 17..255 by multiplying by 17, so shade 15 becomes 255.
          grey[size_t((l * (font.Height + 4) + 2 + y) * width + x0 + 1 + x)] = v ? uint8_t(v * 17) : 70;
        }
      x0 += g.Width + 2;
    }
  }
  std::ofstream out(path, std::ios::binary);
  // The 2x scale replicates pixels: each output pixel reads grey at (y / scale, x / scale).
  out << "P5\n" << width * scale << " " << height * scale << "\n255\n";
  for (int y = 0; y < height * scale; ++y)
    for (int x = 0; x < width * scale; ++x) out.put(char(grey[size_t((y / scale) * width + x / scale)]));
}

}  // namespace

int main(int argc, char** argv) {
  TFontOptions options;
  std::string output, specimen;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the next argument as the option's value, or exits with code 2 when none is left.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "fontc: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    // atoi and atof give 0 for text that is not a number; no range is checked here.
    if (a == "--height") options.Height = std::atoi(value().c_str());
    else if (a == "--spacing") options.Spacing = std::atoi(value().c_str());
    else if (a == "--size") options.Size64 = int(std::atof(value().c_str()) * 64 + 0.5);
    else if (a == "--specimen") specimen = value();
    else files.push_back(a);
  }
  // Usage errors exit with 2; compile and write failures exit with 1 from the catch below.
  if (files.size() != 2) {
    std::cerr << "usage: fontc [--height H] [--spacing S] [--size PIXELS] <font.ttf> <output.hft> [--specimen <file.pgm>]\n";
    return 2;
  }
  options.FontFile = files[0];
  output = files[1];
  try {
    TFont font = CompileFont(options);
    auto bytes = EncodeFont(font);
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The flush result is checked so a failed write of the .hft raises before the specimen is
    // drawn or success is reported.
    if (!out.flush()) throw std::runtime_error(output + ": cannot write");
    if (!specimen.empty()) WriteSpecimen(font, specimen);
    std::cout << output << ": " << font.Info1 << ", " << font.Glyphs.size() << " glyphs, " << bytes.size() << " bytes\n";
  } catch (const std::exception& e) {
    std::cerr << "fontc: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
