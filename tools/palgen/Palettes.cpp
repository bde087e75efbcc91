// Palette key tables and the generator behind the show's 256 palette files.
//
// What the scenes make of the indices decides the shape of each palette:
// - Plasmas (scenes 1, 2 and 5) average four sines, so their indices span
//   1..255 with most pixels in the middle third: smooth bands, no hard edges.
// - The frame decays by 2 per frame and the scroller and fractal leave trails,
//   so indices 0 and 1 are the darkest background and brightness rises with
//   the index wherever trails fade.
// - The fractal writes even escape counts 12..254 and 255 inside; its decay
//   wraps 0 to 252..255, so the top of those palettes sparkles on purpose.
#include "Palettes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace velmora::palgen {
namespace {

// Hand-made palettes, one key per line of the file: {index, '=' or ',', colour}.
const std::map<int, TPaletteDesign>& HandTables() {
  static const std::map<int, TPaletteDesign> tables = [] {
    std::vector<TPaletteDesign> list = {
        // ---- cover ----
        {0, "Cover: entry 0 is the black every scene fades from and to", {
            {0, '=', 0x000000}, {1, ',', 0x000000}, {64, ',', 0x0A1430},
            {128, ',', 0x24407A}, {192, ',', 0x6A90C8}, {255, ',', 0xE8F0FF}}},

        // ---- text: glyph shades 1..15 and 21..35 ----
        // 1..15: dark ink (scene 1 shadow, credits letters); the faint edge
        // shades sit near the plasma's own brightness, the core is deep navy.
        // 21..35: warm light (scene 1 letters, credits offset edge).
        {132, "Text: dark ink 1..15, warm light 21..35", {
            {0, '=', 0x000000},
            {1, '=', 0x6C7496}, {8, ',', 0x2C3360}, {15, ',', 0x0A0C26},
            {16, '=', 0x101018}, {20, ',', 0x302418},
            {21, '=', 0x6E4A26}, {27, ',', 0xC89858}, {35, ',', 0xFFF6E2},
            {36, '=', 0x2A1C10}, {128, ',', 0x8C6A3C}, {200, ',', 0xD8C8A0},
            {255, ',', 0xFFFFF0}}},

        // ---- scene 1: the page over a dim plasma (cream letters must read) ----
        {223, "Scene 1, deep sea: navy and teal swells", {
            {0, '=', 0x000000}, {1, ',', 0x01030A}, {24, ',', 0x031A33},
            {56, ',', 0x0A4A66}, {84, ',', 0x1C7F8C}, {104, ',', 0x38A8A0},
            {120, ',', 0x1C6E7E}, {144, ',', 0x0B3458}, {168, ',', 0x123A7A},
            {192, ',', 0x2E5FA8}, {212, ',', 0x1A3870}, {236, ',', 0x0A1838},
            {255, ',', 0x2A7090}}},
        {137, "Scene 1, amethyst dusk: violet and plum", {
            {0, '=', 0x000000}, {1, ',', 0x06020A}, {28, ',', 0x1E0A34},
            {60, ',', 0x4A1A6A}, {88, ',', 0x7A3090}, {108, ',', 0xA058A8},
            {124, ',', 0x6A2C80}, {148, ',', 0x341650}, {172, ',', 0x5A2470},
            {196, ',', 0x8E3C8C}, {220, ',', 0x4A1A5A}, {240, ',', 0x240C30},
            {255, ',', 0x6A3A8A}}},
        {25, "Scene 1, embers: smouldering red and orange", {
            {0, '=', 0x000000}, {1, ',', 0x0A0200}, {30, ',', 0x300800},
            {64, ',', 0x6A1A04}, {92, ',', 0x963208}, {112, ',', 0xB85814},
            {128, ',', 0x8A2C0C}, {152, ',', 0x4A0E06}, {176, ',', 0x7A1E10},
            {200, ',', 0xA23C16}, {224, ',', 0x6A1A0C}, {255, ',', 0x301008}}},
        {97, "Scene 1, moss: forest greens with a sea-green turn", {
            {0, '=', 0x000000}, {1, ',', 0x020602}, {32, ',', 0x0A2410},
            {64, ',', 0x1E4A1E}, {92, ',', 0x3E7A2A}, {112, ',', 0x6A9A3A},
            {130, ',', 0x3A6A2A}, {154, ',', 0x18402A}, {178, ',', 0x1E5A50},
            {200, ',', 0x3A8070}, {226, ',', 0x1A4030}, {255, ',', 0x0A1C10}}},
        {235, "Scene 1, midnight gold: indigo with gilded crests", {
            {0, '=', 0x000000}, {1, ',', 0x02020A}, {30, ',', 0x0E0E34},
            {64, ',', 0x221E5A}, {92, ',', 0x3A2A6E}, {112, ',', 0x7A5C34},
            {124, ',', 0xB08438}, {136, ',', 0x7A5A4A}, {160, ',', 0x2A2260},
            {190, ',', 0x1A1A48}, {214, ',', 0x4A3A70}, {236, ',', 0x7A6040},
            {255, ',', 0x2A2050}}},

        // ---- scene 2: the plasma on its own, full colour ----
        {21, "Scene 2, silk: the spectrum in soft folds", {
            {0, '=', 0x000000}, {1, ',', 0x100000}, {20, ',', 0x6A0010},
            {44, ',', 0xD0203A}, {68, ',', 0xFF8A20}, {92, ',', 0xFFE040},
            {116, ',', 0x60D040}, {140, ',', 0x10B0A0}, {164, ',', 0x1060E0},
            {188, ',', 0x6020C0}, {212, ',', 0xC020A0}, {236, ',', 0xFF4060},
            {255, ',', 0xFFB0A0}}},
        {154, "Scene 2, fire and ice: deep blue to white heat", {
            {0, '=', 0x000000}, {1, ',', 0x000008}, {24, ',', 0x001040},
            {52, ',', 0x0040A0}, {80, ',', 0x20A0E0}, {104, ',', 0xC0F0FF},
            {116, ',', 0xFFFFFF}, {128, ',', 0xFFF0A0}, {150, ',', 0xFFB020},
            {176, ',', 0xE05010}, {200, ',', 0x801008}, {228, ',', 0x300418},
            {255, ',', 0x100020}}},
        {136, "Scene 2, candy: pink, mint and lilac", {
            {0, '=', 0x000000}, {1, ',', 0x0A0210}, {24, ',', 0x401050},
            {52, ',', 0xA02890}, {80, ',', 0xF070C0}, {104, ',', 0xFFC0E0},
            {124, ',', 0xC0F0F0}, {148, ',', 0x60D0C0}, {172, ',', 0x40A0E0},
            {196, ',', 0x7050D0}, {220, ',', 0xC060E0}, {240, ',', 0xFFA0D0},
            {255, ',', 0xFFE0F0}}},
        {70, "Scene 2, copper and verdigris", {
            {0, '=', 0x000000}, {1, ',', 0x080402}, {28, ',', 0x3A1A0A},
            {56, ',', 0x8A4A20}, {80, ',', 0xD08A50}, {96, ',', 0xFFD0A0},
            {108, ',', 0xC07040}, {128, ',', 0x5A2A18}, {150, ',', 0x104850},
            {176, ',', 0x20A0A0}, {196, ',', 0x90E8E0}, {212, ',', 0x40A0A0},
            {236, ',', 0x104048}, {255, ',', 0x60B0B0}}},

        // ---- scene 3: vector letters at 59..189, blurred into decaying trails ----
        // The letters are drawn at 59..189 but five smoothing passes a frame
        // spread them thin: what shows is mostly 1..60, so the glow lives there.
        {196, "Scene 3, neon: white-hot letters, cyan and violet trails on black", {
            {0, '=', 0x000000}, {1, ',', 0x000000}, {2, '=', 0x06020E},
            {8, ',', 0x1A0848}, {16, ',', 0x3A18A0}, {26, ',', 0x3C50E8},
            {38, ',', 0x30A8FF}, {52, ',', 0x80E8FF}, {70, ',', 0xD8FCFF},
            {100, ',', 0xFFFFFF}, {255, ',', 0xFFFFFF}}},

        // ---- scene 4: fractal, escape counts 12..254, 255 inside ----
        {218, "Scene 4, frost: night blue to ice white", {
            {0, '=', 0x000000}, {1, ',', 0x000004}, {12, ',', 0x041228},
            {40, ',', 0x123A78}, {80, ',', 0x2A6AB8}, {120, ',', 0x3A90D0},
            {160, ',', 0x80C8F0}, {200, ',', 0xC8F0FF}, {240, ',', 0xFFFFFF},
            {254, ',', 0xFFFFE0}, {255, ',', 0xFFFFFF}}},
        {175, "Scene 4, lava: black through red and orange to yellow-white", {
            {0, '=', 0x000000}, {1, ',', 0x040000}, {12, ',', 0x280400},
            {50, ',', 0x761404}, {100, ',', 0xB02A00}, {150, ',', 0xF06A00},
            {200, ',', 0xFFB020}, {240, ',', 0xFFF0A0}, {255, ',', 0xFFFFFF}}},
        {217, "Scene 4, jade: black through green to mint white", {
            {0, '=', 0x000000}, {1, ',', 0x000200}, {12, ',', 0x02180A},
            {50, ',', 0x0A4A22}, {100, ',', 0x1A7A3A}, {150, ',', 0x40B060},
            {200, ',', 0x90E0A0}, {240, ',', 0xE0FFE8}, {255, ',', 0xFFFFFF}}},
        {203, "Scene 4, orchid: black through purple and pink to white", {
            {0, '=', 0x000000}, {1, ',', 0x020004}, {12, ',', 0x180628},
            {50, ',', 0x48126E}, {100, ',', 0x7A2090}, {150, ',', 0xC04AB0},
            {200, ',', 0xF090D0}, {240, ',', 0xFFE0F4}, {255, ',', 0xFFFFFF}}},

        // ---- scene 5: credits over a light plasma (dark ink must read) ----
        // Plasma3's rings run fine near their centres, so neighbouring keys
        // differ gently in hue and hardly in brightness: no moire, and the
        // dark ink of the credits reads everywhere.
        {255, "Scene 5, pastel morning: peach, cream, mint, lavender and rose", {
            {0, '=', 0x000000}, {1, ',', 0x201820}, {16, ',', 0xF0B4A4},
            {64, ',', 0xF4D49C}, {112, ',', 0xB4E0C4}, {160, ',', 0xACC0F0},
            {208, ',', 0xE0B0DC}, {255, ',', 0xF0BCB0}}},
    };
    std::map<int, TPaletteDesign> byNumber;
    for (auto& design : list) byNumber[design.Number] = design;
    return byNumber;
  }();
  return tables;
}

// A small deterministic generator (SplitMix64), so that the generated
// palettes never depend on the standard library's engines or distributions.
class TSeeded {
 public:
  explicit TSeeded(uint64_t seed) : State(seed) {}
  uint64_t Next() {
    uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi), in steps of 1/1024 so the values print the same everywhere.
  double Range(double lo, double hi) { return lo + (hi - lo) * double(Next() % 1024) / 1024.0; }
  int Below(int n) { return int(Next() % uint64_t(n)); }

 private:
  uint64_t State;
};

uint8_t Channel(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Hue in degrees, saturation and value 0..1, to 0xRRGGBB.
uint32_t Hsv(double hue, double sat, double val) {
  hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
  double c = val * sat;
  double h = hue / 60.0;
  double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (int(h)) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
  }
  double m = val - c;
  return uint32_t(Channel(r + m)) << 16 | uint32_t(Channel(g + m)) << 8 | Channel(b + m);
}

// Generated palettes follow the same rules as the hand-made ones: black at 0,
// the darkest shade at 1, and one of three shapes chosen by the number.
TPaletteDesign Generate(int number) {
  TSeeded rng(0x56454C4D4F5241ull + uint64_t(number) * 7919u);
  TPaletteDesign design;
  design.Number = number;
  double hue = rng.Range(0, 360);
  double turn = rng.Range(40, 150) * (rng.Below(2) ? 1 : -1);
  auto& keys = design.Keys;
  keys.push_back({0, '=', 0x000000});
  keys.push_back({1, ',', Hsv(hue, 0.8, 0.03)});
  switch (number % 3) {
    case 0: {  // glow: dark hue, turning hue, near white (suits trails)
      design.Name = "Generated glow ramp";
      keys.push_back({rng.Below(24) + 48, ',', Hsv(hue, rng.Range(0.75, 1.0), 0.35)});
      keys.push_back({rng.Below(30) + 120, ',', Hsv(hue + turn / 2, rng.Range(0.6, 0.9), 0.7)});
      keys.push_back({rng.Below(24) + 190, ',', Hsv(hue + turn, rng.Range(0.2, 0.45), 0.95)});
      keys.push_back({255, ',', Hsv(hue + turn, 0.06, 1.0)});
      break;
    }
    case 1: {  // bands: alternating crests and troughs for plasmas
      design.Name = "Generated plasma bands";
      int bands = 4 + rng.Below(3);
      double span = 254.0 / (2 * bands);
      for (int i = 1; i <= 2 * bands; ++i) {
        int index = i == 2 * bands ? 255 : 1 + int(std::lround(span * i));
        bool crest = i % 2 == 1;
        double h = hue + turn * i / (2.0 * bands);
        keys.push_back({index, ',', crest ? Hsv(h, rng.Range(0.45, 0.8), rng.Range(0.8, 1.0))
                                          : Hsv(h + 20, rng.Range(0.7, 1.0), rng.Range(0.15, 0.35))});
      }
      break;
    }
    default: {  // duotone: through one hue to a light, then to the other hue
      design.Name = "Generated duotone";
      keys.push_back({rng.Below(20) + 70, ',', Hsv(hue, rng.Range(0.7, 0.95), 0.55)});
      keys.push_back({rng.Below(20) + 140, ',', Hsv(hue + turn / 2, 0.25, 0.95)});
      keys.push_back({rng.Below(20) + 200, ',', Hsv(hue + turn, rng.Range(0.6, 0.9), 0.7)});
      keys.push_back({255, ',', Hsv(hue + turn, rng.Range(0.7, 0.9), 0.4)});
      break;
    }
  }
  return design;
}

}  // namespace

const std::vector<int>& HandMadeNumbers() {
  static const std::vector<int> numbers = [] {
    std::vector<int> list;
    for (const auto& [number, design] : HandTables()) list.push_back(number);
    return list;
  }();
  return numbers;
}

TPaletteDesign MakePalette(int number) {
  auto it = HandTables().find(number);
  return it != HandTables().end() ? it->second : Generate(number);
}

std::string FormatPalette(const TPaletteDesign& design) {
  std::string text = "; pal_" + std::to_string(design.Number) + ".tpal: " + design.Name + "\n";
  text += "; Written by tools/palgen; change the generator, not this file.\n";
  char line[32];
  for (const TKey& key : design.Keys) {
    std::snprintf(line, sizeof line, "%d%c%06X\n", key.Index, key.Sep, unsigned(key.Rgb & 0xFFFFFF));
    text += line;
  }
  return text;
}

std::array<uint32_t, 256> ExpandPalette(const TPaletteDesign& design) {
  std::array<uint32_t, 256> colours{};
  int previous = 0;
  bool first = true;
  for (const TKey& key : design.Keys) {
    colours[key.Index] = key.Rgb & 0xFFFFFF;
    if (!first && key.Sep == ',' && key.Index > previous) {
      uint32_t from = colours[previous], to = colours[key.Index];
      float n = float(key.Index - previous);
      uint32_t rgb[256] = {};
      for (int shift = 16; shift >= 0; shift -= 8) {
        float a = float((from >> shift) & 255);
        float d = (float((to >> shift) & 255) - a) / n;
        for (int k = previous; k <= key.Index; ++k) {
          float v = float(k - previous) * d + a;
          rgb[k] |= uint32_t(std::nearbyint(v)) << shift;  // default rounding mode: ties to even
        }
      }
      for (int k = previous; k <= key.Index; ++k) colours[k] = rgb[k];
    }
    previous = key.Index;
    first = false;
  }
  return colours;
}

}  // namespace velmora::palgen
