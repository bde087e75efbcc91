// The text writer's per-frame cost while letters travel: rise mode (only the
// travelling letters are wiped and redrawn) and slide mode (every letter of
// the line, every step), on the show's 319 x 160 writer image.
#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/text/HftFixture.h"
#include "text/TextWriter.h"

namespace velmora {
namespace {

// A 16-pixel font of 26 letters and a blank, 8..12 pixels wide, with a
// pattern of pixel values and transparent holes like a real glyph.
std::string BenchFont() {
  std::string charMap = " ";
  std::vector<fixture::TGlyphSpec> glyphs{fixture::SolidGlyph(5, 16, 0)};
  for (int i = 0; i < 26; ++i) {
    charMap += char('a' + i);
    fixture::TGlyphSpec g{uint8_t(8 + i % 5), {}, {}};
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < g.Width; ++x) g.Pixels.push_back(uint8_t((x + y + i) % 4 == 0 ? 0 : (x + y) % 16));
    glyphs.push_back(g);
  }
  return fixture::BuildHft(1, 16, 0x00, charMap, glyphs, false);
}

std::string BenchText() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "the quick brown fox jumps over\n";
  return text;
}

// Times Step only while a line is travelling (State 0); holds and page ends
// run untimed, and a finished writer is built anew.
void RunTravelling(benchmark::State& state, uint8_t mode) {
  const fixture::TTempFile font(BenchFont()), text(BenchText());
  auto make = [&] { return std::make_unique<TTextWriter>(319, 160, mode, 2, text.Path, font.Path, 0, 20); };
  auto writer = make();
  int64_t steps = 0;
  for (auto _ : state) {
    if (writer->State != 0) {
      state.PauseTiming();
      while (writer->State != 0)
        if (!writer->Step()) writer = make();
      state.ResumeTiming();
    }
    writer->Step();
    ++steps;
  }
  state.SetItemsProcessed(steps);
}

void BM_TextWriterRiseStep(benchmark::State& state) { RunTravelling(state, 0); }
void BM_TextWriterSlideStep(benchmark::State& state) { RunTravelling(state, 2); }

BENCHMARK(BM_TextWriterRiseStep);
BENCHMARK(BM_TextWriterSlideStep);

}  // namespace
}  // namespace velmora
