// The show's own per-frame steps on the real form with the show's data:
// the composition of a frame (FX_RenderToScreen), the fractal scene's step as
// the scene calls it (MandelbrotStep), and the end-of-frame decay. Also the
// whole show headless, counting the allocations made by the frames of each
// scene once it runs (a steady state allocates nothing).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "show/Demo.h"
#include "show/Fader.h"
#include "show/ShowLength.h"
#include "paletted/FxFractal.h"
#include "platform/OpenMptSound.h"
#include "platform/headless/Headless.h"
#include "text/TextWriter.h"
#include "platform/Os.h"

// Every allocation of this program is counted. The operators pair malloc
// with free throughout, which the compiler cannot see across them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<uint64_t> Allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace velmora {
namespace {

const std::string DataDir = std::string(VELMORA_SOURCE_DIR) + "/data/";

// A created and shown form on the headless platform, its surface made.
struct TShow {
  THeadlessApplication App;
  THeadlessDisplay Display;
  THeadlessAudioOutput Output;
  TOpenMptSound Sound{Output};
  TPlatform Platform{App, Display, Sound, std::string(VELMORA_SOURCE_DIR) + "/"};
  std::unique_ptr<TForm1> Form;

  TShow() {
    TOptions options;
    options.Headless = true;
    options.Seed = 1;
    options.DataDir = DataDir;
    Form = std::make_unique<TForm1>(Platform, options);
    if (!Form->FormCreate()) std::abort();
    Display.Initialize();
    Display.OnInitializeSurface = [this] { Form->dxInitializeSurface(); };
  }
  ~TShow() { Form->FormDestroy(); }
};

// The composition of one frame: picture onto the overlay, the overlay onto the
// surface, the writer and the fade cover mixed over it, the frame line.
// Arguments: whether a writer is up (scene 1's), and the fader's level.
void BM_FX_RenderToScreen(benchmark::State& state) {
  TShow show;
  TForm1& form = *show.Form;
  form.InitPlasmaEffect(3, 4, 9, 3, 223);  // scene 1: its picture at the bottom left
  if (state.range(0)) {
    form.S.Writer = std::make_unique<TTextWriter>(319, 160, 0, 2, DataDir + "otter", DataDir + "zodizurav.hft", 0, 20);
    form.S.Writer->Palette = form.S.MainImage->Palette;
    form.S.Writer->TransparentIndex = 0;
    // A page with letters on it, shown at full weight.
    for (int i = 0; i < 400; ++i) form.S.Writer->Step();
    form.S.Writer->ShowLevel = 100;
  }
  form.S.Fader->Level = int32_t(state.range(1));
  for (auto _ : state) {
    form.FX_RenderToScreen();
    benchmark::DoNotOptimize(show.Display.Surface().data());
  }
}
BENCHMARK(BM_FX_RenderToScreen)
    ->ArgNames({"writer", "fader"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 128})
    ->Unit(benchmark::kMicrosecond);

// The fractal scene's step as the scene calls it: the view breathes and the
// colour shift moves on every call, so iterations walk through the scene.
void BM_MandelbrotStep(benchmark::State& state) {
  TShow show;
  TForm1& form = *show.Form;
  form.InitPlasmaEffect(1, 4, 11, 4, 218);
  form.S.Mandelbrot->Reset();
  for (auto _ : state) {
    form.MandelbrotStep();
    benchmark::DoNotOptimize(form.S.MainImage->Bits.data());
  }
}
BENCHMARK(BM_MandelbrotStep)->Unit(benchmark::kMicrosecond);

void BM_Decay(benchmark::State& state) {
  TDXPalettedImage image(320, 200, NoTransparency);
  for (size_t i = 0; i < image.Bits.size(); ++i) image.Bits[i] = uint8_t((i * 7919u) >> 5);
  for (auto _ : state) {
    TForm1::Decay(image);
    benchmark::DoNotOptimize(image.Bits.data());
  }
}
BENCHMARK(BM_Decay)->Unit(benchmark::kMicrosecond);

// The whole show, headless with its music, as a headless run plays it.
// Counters: the flips of the steady state (each scene after its first 300
// flips, set-up and first fade-in past), the allocations they made, and the
// peak resident size. Flips that allocate are listed on standard error.
void BM_WholeShow(benchmark::State& state) {
  for (auto _ : state) {
    uint64_t steadyAllocations = 0, steadyFlips = 0, flipsInScene = 0, before = Allocations.load();
    int32_t scene = -1;
    int listed = 0;
    {
      THeadlessApplication app;
      THeadlessDisplay display;
      THeadlessAudioOutput output;
      TOpenMptSound sound(output);
      TPlatform platform{app, display, sound, std::string(VELMORA_SOURCE_DIR) + "/"};
      TOptions options;
      options.Headless = true;
      options.Seed = 1;
      options.DataDir = DataDir;
      TForm1 form(platform, options);
      display.OnInitializeSurface = [&form] { form.dxInitializeSurface(); };
      display.OnFinalizeSurface = [&form] { form.dxFinalizeSurface(); };
      form.DXTimer.OnTimer = [&form](TDXTimer& sender, int32_t lag) { form.DXTimerTimer(sender, lag); };
      display.FlipListeners.push_back([&output](uint64_t) { output.Render(735); });
      display.FlipListeners.push_back([&](uint64_t flip) {
        const uint64_t now = Allocations.load(std::memory_order_relaxed);
        if (form.Scene != scene) {
          scene = form.Scene;
          flipsInScene = 0;
        }
        if (++flipsInScene > 300) {
          ++steadyFlips;
          steadyAllocations += now - before;
          if (now != before && listed++ < 20)
            std::fprintf(stderr, "flip %llu (scene %d): %llu allocations\n", (unsigned long long)flip, scene,
                         (unsigned long long)(now - before));
        }
        before = Allocations.load(std::memory_order_relaxed);
      });
      if (!form.FormCreate()) std::abort();
      form.FormShow();
      app.ShowWindow();
      display.Initialize();
      while (!form.IsClosed()) {
        app.ProcessMessages();
        form.DXTimer.Idle(app.NowMs());
      }
      form.FormDestroy();
      display.Finalize();
    }
    state.counters["steady_flips"] = double(steadyFlips);
    state.counters["steady_allocations"] = double(steadyAllocations);
  }
  state.counters["peak_rss_mib"] = os::PeakResidentMiB();
}
BENCHMARK(BM_WholeShow)->Iterations(1)->Unit(benchmark::kSecond);

// The length estimate a recording makes before its first frame, with the
// show's own page: in full, and bounded as --frames 60 bounds it.
void BM_ExpectedFlips(benchmark::State& state) {
  TOptions options;
  if (state.range(0) > 0) options.Frames = uint64_t(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ExpectedFlips(options, DataDir));
}
BENCHMARK(BM_ExpectedFlips)->ArgName("frames")->Arg(0)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
