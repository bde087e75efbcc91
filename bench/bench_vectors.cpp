// The per-frame vector work: the filled cube, the filler on its own, one
// scroller frame with 18 letters on screen, and one Mandelbrot-scene overlay
// frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "show/ShowState.h"
#include "pictures/Polygon32.h"
#include "vectors/Vectors.h"

namespace velmora {
namespace {

// A cube of side 40 * half around the origin with six translucent faces; the
// show's cube has half = 1.
TPolygon MakeCube(int32_t half = 1) {
  TPolygon cube;
  for (int z : {-1, 1})
    for (int y : {-1, 1})
      for (int x : {-1, 1}) cube.Vertices.push_back(MakeVertex(half * x, half * y, half * z));
  cube.Faces = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  for (size_t i = 0; i < cube.Faces.size(); ++i) cube.Colors.push_back(Color32(uint8_t(40 * i), 90, 200, 180));
  return cube;
}

// The letters from the show's data when they are there, otherwise 26 simple
// shapes of the same kind: a 2-D outline of ten points.
TPolygonArray MakeLetters(TRandom& random) {
  TPolygonArray letters;
  const std::string file = std::string(VELMORA_SOURCE_DIR) + "/data/letters.vec";
  if (std::filesystem::exists(file)) LoadVecArray(file, letters, random);
  if (letters.size() >= 26) return letters;
  letters.assign(26, TPolygon{});
  for (int j = 0; j < 26; ++j) {
    TPolygon& p = letters[size_t(j)];
    const int points[][2] = {{0, 0}, {3, 0}, {4, 1}, {4, 4}, {3, 5}, {0, 5}, {0, 3}, {3, 3}, {3, 1}, {0, 0}};
    TFace face;
    for (const auto& pt : points) {
      face.push_back(uint8_t(p.Vertices.size()));
      p.Vertices.push_back(MakeVertex(pt[0] - 2 + j % 2, pt[1] - 2, 0));
    }
    p.Faces = {face};
    p.Flat = true;
  }
  return letters;
}

std::unique_ptr<TShowState> MakeShow() {
  auto s = std::make_unique<TShowState>();
  s->FrameWidth = 320;
  s->FrameHeight = 200;
  s->HalfWidth = 160;
  s->HalfHeight = 100;
  s->MainImage = std::make_unique<TDXPalettedImage>(320, 200, NoTransparency);
  for (auto& overlay : s->Overlays) {
    overlay = std::make_unique<TBitmap32>();
    overlay->SetSize(320, 200);
    overlay->Clear();
  }
  s->Random.Seed = 12345;
  s->Cube = MakeCube();
  s->Letters = MakeLetters(s->Random);
  return s;
}

void BM_DrawFilledCube(benchmark::State& state) {
  TPolygon cube = MakeCube(int32_t(state.range(0)));
  TBitmap32 bitmap;
  bitmap.SetSize(320, 200);
  bitmap.Clear();
  uint8_t tick = 0;
  for (auto _ : state) {
    DrawFilled(cube, bitmap, 20, tick++, 180, 255, 160, 100);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawFilledCube)->Arg(1)->Arg(3);  // the show's size, and one 200 pixels across

// The filler alone on an outline that is not convex: a five-pointed star
// 180 pixels across, whose rows cross four edges, turned a little each time.
void BM_FillStar(benchmark::State& state) {
  TBitmap32 bitmap;
  bitmap.SetSize(320, 200);
  bitmap.Clear();
  TPolygon32 star;
  int turn = 0;
  for (auto _ : state) {
    star.Clear();
    for (int k = 0; k < 5; ++k) {
      const double angle = (turn + 144 * k) * 3.14159265358979 / 180;
      star.Add(TFixed((160 + 90 * std::cos(angle)) * FixedOne), TFixed((100 + 90 * std::sin(angle)) * FixedOne));
    }
    star.Fill(bitmap, Color32(200, 120, 40, 180));
    turn = (turn + 7) % 360;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillStar);

void BM_VectorScrollStep18Letters(benchmark::State& state) {
  auto s = MakeShow();
  // Every slot holds a letter on screen; the slots move 4 pixels a frame, so
  // they are put back each time to keep all 18 in view.
  s->ScrollLetters.resize(18);
  for (size_t i = 0; i < 18; ++i) {
    TScrollLetter& l = s->ScrollLetters[i];
    l.Glyph = uint8_t(1 + i);
    l.Y = 100;
    l.SpinA = int32_t(i % 20) - 10;
    l.PhaseStep = 1.5f;
  }
  s->ScrollText = "vector letters";
  for (auto _ : state) {
    for (size_t i = 0; i < 18; ++i) s->ScrollLetters[i].X = int32_t(i) * 18;
    s->ScrollCounter = 1;  // no recycling: the cost of the drawing alone
    VectorScrollStep(*s);
    ++s->Tick;
    s->FastPhase += 0.03f;
  }
}
BENCHMARK(BM_VectorScrollStep18Letters);

void BM_MandelVectorStep(benchmark::State& state) {
  auto s = MakeShow();
  for (auto _ : state) {
    MandelVectorStep(*s);
    ++s->Tick;
    s->FastPhase += 0.03f;
  }
}
BENCHMARK(BM_MandelVectorStep);

}  // namespace
}  // namespace velmora
