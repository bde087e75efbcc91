// The five scene pictures and how each is stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Canvas.h"

namespace velmora::picgen {

// How a picture is written: the show's PNG loader treats each differently.
enum class TPngKind {
  Rgba,         // colour with an alpha channel
  GreyAlpha,    // grey with an alpha channel
  RgbBlackKey,  // colour, opaque, with a tRNS key on black: black pixels become transparent
};

struct TPicture {
  std::string FileName;  // e.g. "9.png"
  TPngKind Kind = TPngKind::Rgba;
  TCanvas Canvas;
};

// Draws every picture; fonts are read from `fontDir` (DejaVu).
std::vector<TPicture> MakePictures(const std::string& fontDir);

// Writes the picture as PNG, deterministically (no time or text chunks).
// Throws std::runtime_error when the file cannot be written.
void WritePng(const TPicture& picture, const std::string& path);

// The 8-bit samples as written: RGBA per pixel for every kind (grey repeated
// in R, G, B; alpha 0 or 255 for the key kind).
std::vector<uint8_t> Samples(const TPicture& picture);

}  // namespace velmora::picgen
