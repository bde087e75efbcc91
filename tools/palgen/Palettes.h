// The show's palettes as key colours: hand-made tables for the palettes the
// scenes use, a seeded generator for the rest, and the .tpal text they become.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::palgen {

// One line of a palette file: entry Index := Rgb (0xRRGGBB). A ramp key (',')
// also fills the entries since the previous key with a linear ramp; a set key
// ('=') starts a new run, so two keys side by side make a hard edge.
struct TKey {
  int Index = 0;
  char Sep = '=';
  uint32_t Rgb = 0;
};

struct TPaletteDesign {
  int Number = 0;
  std::string Name;  // one line saying what the palette is for
  std::vector<TKey> Keys;
};

constexpr int PaletteCount = 256;

// The palette numbers that the scenes name; all others are generated.
const std::vector<int>& HandMadeNumbers();

// Palette `number` (0..255) as keys: the first key is 0 '=', indices rise
// strictly and the last key is 255.
TPaletteDesign MakePalette(int number);

// The text of pal_<number>.tpal.
std::string FormatPalette(const TPaletteDesign& design);

// The 256 colours (0xRRGGBB) that a reader makes of the keys: the same ramp
// arithmetic as the show (32-bit float steps, ties to even).
std::array<uint32_t, 256> ExpandPalette(const TPaletteDesign& design);

}  // namespace velmora::palgen
