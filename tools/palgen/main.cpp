// palgen <output folder> [--strips <file.ppm>]
// Writes pal_0.tpal .. pal_255.tpal into the folder. With --strips it also
// draws every palette as a 256-pixel strip (one row of 4 pixels per palette,
// hand-made palettes marked at the left) so they can be looked at.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "Palettes.h"

using namespace velmora::palgen;

namespace {

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out.flush());
}

bool WriteStrips(const std::string& path) {
  const int width = 16 + 512, rowHeight = 4;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << PaletteCount * rowHeight << "\n255\n";
  for (int n = 0; n < PaletteCount; ++n) {
    TPaletteDesign design = MakePalette(n);
    auto colours = ExpandPalette(design);
    bool hand = false;
    for (int h : HandMadeNumbers()) hand |= h == n;
    for (int y = 0; y < rowHeight; ++y) {
      for (int x = 0; x < width; ++x) {
        uint32_t c = x < 16 ? (hand ? 0xFFFFFF : 0x404040) : colours[(x - 16) / 2];
        if (y == rowHeight - 1) c = 0;
        char rgb[3] = {char(c >> 16), char(c >> 8), char(c)};
        out.write(rgb, 3);
      }
    }
  }
  return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--strips")) {
    std::cerr << "usage: palgen <output folder> [--strips <file.ppm>]\n";
    return 2;
  }
  std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (int n = 0; n < PaletteCount; ++n) {
    auto path = folder / ("pal_" + std::to_string(n) + ".tpal");
    if (!WriteText(path, FormatPalette(MakePalette(n)))) {
      std::cerr << "palgen: cannot write " << path.string() << "\n";
      return 1;
    }
  }
  if (argc == 4 && !WriteStrips(argv[3])) {
    std::cerr << "palgen: cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
