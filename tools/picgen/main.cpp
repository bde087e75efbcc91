// picgen <output folder> [--fonts <folder>] [--preview <folder>]
// Draws the scene pictures (7, 9, 10, 11, 12 .png) into the output folder.
// --preview also writes each picture as the show will paint it, over a dark
// and a light background, 3x enlarged, as PPM files to look at.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>

#include "Pictures.h"

using namespace velmora::picgen;

namespace {

// The show's way: loaded over opaque black (colours times alpha), then blended
// over the frame by alpha.
void WritePreview(const TPicture& picture, const std::string& path) {
  const int w = picture.Canvas.Width, h = picture.Canvas.Height, scale = 3, pad = 8;
  const int bw = 2 * (w + 2 * pad);
  const auto s = Samples(picture);
  std::vector<uint8_t> out;
  for (int y = 0; y < h + 2 * pad; ++y)
    for (int x = 0; x < bw; ++x) {
      bool light = x >= w + 2 * pad;
      int px = x - (light ? w + 2 * pad : 0) - pad, py = y - pad;
      // Background: a dark or a light diagonal wash, a stand-in for a plasma.
      float t = float(x + y) / float(bw + h);
      uint8_t bg[3] = {uint8_t(light ? 240 - 40 * t : 20 + 60 * t), uint8_t(light ? 200 + 30 * t : 30 + 20 * t),
                       uint8_t(light ? 210 : 70 + 60 * t)};
      if (px >= 0 && py >= 0 && px < w && py < h) {
        const uint8_t* p = &s[size_t(py * w + px) * 4];
        int a = p[3];
        bool keyed = picture.Kind == TPngKind::RgbBlackKey;
        for (int c = 0; c < 3; ++c) {
          int loaded = keyed ? p[c] : (p[c] * a + 255) / 256;
          if (a == 255) bg[c] = uint8_t(loaded);
          else if (a > 0) bg[c] = uint8_t((loaded * a + bg[c] * (256 - a) + 128) / 256);
        }
      }
      out.insert(out.end(), bg, bg + 3);
    }
  std::ofstream file(path, std::ios::binary);
  file << "P6\n" << bw * scale << " " << (h + 2 * pad) * scale << "\n255\n";
  for (int y = 0; y < (h + 2 * pad) * scale; ++y)
    for (int x = 0; x < bw * scale; ++x) file.write(reinterpret_cast<const char*>(&out[size_t((y / scale) * bw + x / scale) * 3]), 3);
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, fonts = "/usr/share/fonts/truetype/dejavu", preview;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--fonts" || a == "--preview") && i + 1 < argc) (a == "--fonts" ? fonts : preview) = argv[++i];
    else if (output.empty() && a.rfind("--", 0) != 0) output = a;
    else {
      std::cerr << "usage: picgen <output folder> [--fonts <folder>] [--preview <folder>]\n";
      return 2;
    }
  }
  if (output.empty()) {
    std::cerr << "usage: picgen <output folder> [--fonts <folder>] [--preview <folder>]\n";
    return 2;
  }
  try {
    for (const TPicture& p : MakePictures(fonts)) {
      WritePng(p, output + "/" + p.FileName);
      if (!preview.empty()) WritePreview(p, preview + "/" + p.FileName + ".ppm");
    }
  } catch (const std::exception& e) {
    std::cerr << "picgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
