// The palette effects per frame, and the plasma table builds at a scene start:
// a first build and a repeated Setup with the same arguments (from the cache).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

#include "paletted/FxFractal.h"
#include "paletted/FxPlasma2.h"
#include "paletted/FxPlasma3.h"
#include "paletted/PalettedImage.h"

namespace velmora {
namespace {

void BM_Plasma2Render(benchmark::State& state) {
  TFxPlasma2 fx;
  fx.Setup(320, 200, state.range(0) != 0, 4);
  TPalettedImage image(320, 200, NoTransparency);
  for (auto _ : state) {
    fx.Render(image);
    benchmark::DoNotOptimize(image.Bits.data());
  }
}
BENCHMARK(BM_Plasma2Render)->ArgName("angleOnly")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Frames of a Plasma3 with `param` colour waves per turn, its phase stepping
// as the show's does.
void RenderPlasma3Frames(benchmark::State& state, int32_t param) {
  TFxPlasma3 fx;
  fx.Setup(320, 200, param);
  TPalettedImage image(320, 200, NoTransparency);
  float phase = 0;
  for (auto _ : state) {
    fx.Render(image, float(std::sin(phase * 0.024543692606170259676L) * 4 + 4));
    phase = phase + 0.1f >= 256 ? 0 : phase + 0.1f;
    benchmark::DoNotOptimize(image.Bits.data());
  }
}

void BM_Plasma3Render(benchmark::State& state) { RenderPlasma3Frames(state, 4); }
BENCHMARK(BM_Plasma3Render)->Unit(benchmark::kMicrosecond);

// One fixed view: zoom (view size) and colour shift. Zoom 5 at shift 0 is the
// middle of the scene's breathing; zoom 3 at shift 119 and zoom 3.055 at shift
// 246.5 are the slowest views found on a scan of zoom 3..7 and all shifts.
void BM_MandelbrotRender(benchmark::State& state) {
  const long double zoom = state.range(0) / 1000.0L;
  const long double shift = state.range(1) / 100.0L;
  TFxMandelbrot fx;
  fx.Reset();
  fx.SetView(zoom, zoom);
  TPalettedImage image(320, 200, NoTransparency);
  for (auto _ : state) {
    fx.Render(image, shift);
    benchmark::DoNotOptimize(image.Bits.data());
  }
}
BENCHMARK(BM_MandelbrotRender)
    ->ArgNames({"zoom_milli", "shift_centi"})
    ->Args({5000, 0})
    ->Args({5000, 6375})
    ->Args({7000, 12800})
    ->Args({3000, 11900})
    ->Args({3055, 24650})
    ->Unit(benchmark::kMicrosecond);

// Time spent on this thread, so that other processes on the machine do not
// count toward a frame.
double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A whole colour-shift cycle of the scene (1,024 frames), with the zoom
// breathing as the scene drives it; reports the median and the slowest frame
// in thread time, the slowest in wall time, and the share of samples counted
// again one at a time in extended precision (x86).
void BM_MandelbrotCycle(benchmark::State& state) {
  TFxMandelbrot fx;
  fx.Reset();
  TPalettedImage image(320, 200, NoTransparency);
  std::vector<double> frameMs;
  double worstWallMs = 0;
  for (auto _ : state) {
    float fastPhase = 0;
    long double shift = 0;
    for (int frame = 0; frame < 1024; ++frame) {
      fastPhase = float(fastPhase + 0.03L);
      const long double zoom = std::sin(static_cast<long double>(fastPhase)) * 2 + 5;
      const auto start = std::chrono::steady_clock::now();
      const double startCpu = ThreadMs();
      fx.SetView(zoom, zoom);
      fx.Render(image, shift);
      frameMs.push_back(ThreadMs() - startCpu);
      worstWallMs = std::max(
          worstWallMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      shift += 0.25L;
      if (shift >= 256) shift = 0;
    }
    benchmark::DoNotOptimize(image.Bits.data());
  }
  std::sort(frameMs.begin(), frameMs.end());
  state.counters["median_cpu_ms"] = frameMs[frameMs.size() / 2];
  state.counters["worst_cpu_ms"] = frameMs.back();
  state.counters["worst_wall_ms"] = worstWallMs;
  state.counters["rechecked_share"] = double(fx.Rechecked) / double(std::max<int64_t>(fx.Samples, 1));
}
BENCHMARK(BM_MandelbrotCycle)->Iterations(3)->Unit(benchmark::kMillisecond);

// First Setup of a fresh object: the whole table build.
void BM_Plasma2SetupFirst(benchmark::State& state) {
  for (auto _ : state) {
    TFxPlasma2 fx;
    fx.Setup(320, 200, state.range(0) != 0, int32_t(state.range(1)));
    benchmark::DoNotOptimize(fx.AngleMap.data());
  }
}
BENCHMARK(BM_Plasma2SetupFirst)
    ->ArgNames({"angleOnly", "param"})
    ->Args({0, 4})
    ->Args({1, 4})
    ->Args({1, 7})
    ->Unit(benchmark::kMillisecond);

void BM_Plasma3SetupFirst(benchmark::State& state) {
  for (auto _ : state) {
    TFxPlasma3 fx;
    fx.Setup(320, 200, 4);
    benchmark::DoNotOptimize(fx.AngleMap.data());
  }
}
BENCHMARK(BM_Plasma3SetupFirst)->Unit(benchmark::kMillisecond);

// A scene start after Prewarm: the show alternates between its parameter sets,
// each Setup finds its tables in the cache.
void BM_Plasma2SetupRepeated(benchmark::State& state) {
  TFxPlasma2 fx;
  fx.Prewarm(320, 200, false, 4);
  fx.Prewarm(320, 200, true, 4);
  bool angleOnly = false;
  for (auto _ : state) {
    fx.Setup(320, 200, angleOnly, 4);
    angleOnly = !angleOnly;
    benchmark::DoNotOptimize(fx.AngleMap.data());
  }
}
BENCHMARK(BM_Plasma2SetupRepeated)->Unit(benchmark::kMicrosecond);

void BM_Plasma3SetupRepeated(benchmark::State& state) {
  TFxPlasma3 fx;
  fx.Prewarm(320, 200, 4);
  for (auto _ : state) {
    fx.Setup(320, 200, 4);
    benchmark::DoNotOptimize(fx.AngleMap.data());
  }
}
BENCHMARK(BM_Plasma3SetupRepeated)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The show's start-up: the three Plasma2 tables of one object (they share the
// cell geometry) and the Plasma3 table.
void BM_PlasmaPrewarmShow(benchmark::State& state) {
  for (auto _ : state) {
    TFxPlasma2 p2;
    TFxPlasma3 p3;
    p2.Prewarm(320, 200, true, 7);
    p2.Prewarm(320, 200, true, 4);
    p2.Prewarm(320, 200, false, 4);
    p3.Prewarm(320, 200, 4);
    benchmark::DoNotOptimize(&p2);
    benchmark::DoNotOptimize(&p3);
  }
}
BENCHMARK(BM_PlasmaPrewarmShow)->Unit(benchmark::kMillisecond);

// Colour waves that the lane path does not serve (7 and 2 waves per turn)
// against the show's 4.
void BM_Plasma3RenderParam(benchmark::State& state) { RenderPlasma3Frames(state, int32_t(state.range(0))); }
BENCHMARK(BM_Plasma3RenderParam)->ArgName("param")->Arg(4)->Arg(7)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora
