// What every frame costs on the picture path at 320 x 200: smoothing, the
// conversion through the palette, the palette fade step, the picture blended
// onto the overlay and the fade cover mixed over the surface.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "paletted/PalettedImage.h"
#include "pictures/Bitmap32.h"
#include "platform/Display.h"

namespace velmora {
namespace {

class BenchDisplay final : public TDXDraw {
 public:
  BenchDisplay() { Initialize(); }

 protected:
  void Present(const TColor32*, int32_t, int32_t) override {}
};

// A frame with some texture, so that no loop sees only zeros.
TDXPalettedImage Frame() {
  TDXPalettedImage image(320, 200, NoTransparency);
  for (size_t i = 0; i < image.Bits.size(); ++i) image.Bits[i] = uint8_t((i * 7919u) >> 5);
  for (int k = 0; k < 256; ++k) image.Palette[k] = Color32(uint8_t(k), uint8_t(255 - k), uint8_t(k * 3));
  return image;
}

// The fader's cover: index 0 everywhere, index 1 transparent.
TDXPalettedImage Cover() {
  TDXPalettedImage cover(320, 200, NoTransparency);
  cover.TransparentIndex = 1;
  cover.Palette[0] = Color32(10, 20, 30);
  return cover;
}

// A 160 x 100 picture with an alpha ramp, as a PNG with an alpha channel loads.
TBitmap32 Picture() {
  TBitmap32 picture;
  picture.SetSize(160, 100);
  for (int i = 0; i < 160 * 100; ++i) picture.Bits()[i] = (uint32_t(i % 256) << 24) | 0x00806040u;
  picture.DrawMode = TDrawMode::dmBlend;
  return picture;
}

// The show smooths 4 passes and then 1 more in its third scene and 3 passes
// in its fourth.
void BM_Blur(benchmark::State& state) {
  TDXPalettedImage image = Frame();
  const int passes = int(state.range(0));
  for (auto _ : state) {
    image.Blur(passes, 0, -1);
    benchmark::DoNotOptimize(image.Bits.data());
  }
}
BENCHMARK(BM_Blur)->ArgName("passes")->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_CopyToBitmap32(benchmark::State& state) {
  TDXPalettedImage image = Frame();
  TBitmap32 overlay;
  for (auto _ : state) {
    image.CopyToBitmap32(overlay, image.Palette);
    benchmark::DoNotOptimize(overlay.Bits());
  }
}
BENCHMARK(BM_CopyToBitmap32)->Unit(benchmark::kMicrosecond);

void BM_FadeStep(benchmark::State& state) {
  TDXPalettedImage image = Frame();
  TPalette target;
  for (int k = 0; k < 256; ++k) target[k] = Color32(uint8_t(255 - k), uint8_t(k), uint8_t(k / 2));
  image.StartFade(target, 1 << 30);  // every step rewrites the palette
  for (auto _ : state) benchmark::DoNotOptimize(image.FadeStep());
}
BENCHMARK(BM_FadeStep)->Unit(benchmark::kMicrosecond);

void BM_DrawBlendCover(benchmark::State& state) {
  BenchDisplay display;
  TDXPalettedImage cover = Cover();
  for (auto _ : state) {
    cover.DrawBlend(display, TRect{0, 0, 320, 200}, 128);
    benchmark::DoNotOptimize(display.Surface().data());
  }
}
BENCHMARK(BM_DrawBlendCover)->Unit(benchmark::kMicrosecond);

// A text page as the writer draws one: lines of letters with shaded edges
// (indices 1..15) on the transparent index 0, mixed over the surface.
void BM_DrawBlendTextPage(benchmark::State& state) {
  BenchDisplay display;
  TDXPalettedImage page(319, 160, NoTransparency);
  page.TransparentIndex = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 319; ++x)
      if (y % 24 < 14 && x > 40 && (x * 7 + y * 3) % 11 < 4) page.Bits[size_t(y) * 319 + x] = uint8_t(1 + (x + y) % 15);
  for (int k = 0; k < 256; ++k) page.Palette[k] = Color32(uint8_t(k * 16), uint8_t(k * 16), uint8_t(k * 16));
  for (auto _ : state) {
    page.DrawBlend(display, TRect{15, 20, 320, 200}, 240);
    benchmark::DoNotOptimize(display.Surface().data());
  }
}
BENCHMARK(BM_DrawBlendTextPage)->Unit(benchmark::kMicrosecond);

void BM_PictureBlendOntoOverlay(benchmark::State& state) {
  TBitmap32 overlay;
  overlay.SetSize(320, 200);
  overlay.Clear();
  const TBitmap32 picture = Picture();
  for (auto _ : state) {
    picture.DrawTo(overlay, 160, 100);
    benchmark::DoNotOptimize(overlay.Bits());
  }
}
BENCHMARK(BM_PictureBlendOntoOverlay)->Unit(benchmark::kMicrosecond);

// The frame's share of this path: 4 smoothing passes, the conversion into the
// overlay, the picture, the overlay copied onto the surface (199 rows), the
// writer and the cover mixed over it.
void BM_FramePath(benchmark::State& state) {
  BenchDisplay display;
  TDXPalettedImage frame = Frame();
  TDXPalettedImage writer = Frame();
  writer.TransparentIndex = 0;
  const TDXPalettedImage cover = Cover();
  const TBitmap32 picture = Picture();
  TBitmap32 overlay;
  for (auto _ : state) {
    frame.Blur(4, 0, -1);
    frame.CopyToBitmap32(overlay, frame.Palette);
    picture.DrawTo(overlay, 160, 100);
    TColor32* surface = display.Lock();
    for (int y = 0; y < 199; ++y) std::memcpy(surface + y * 320, overlay.PixelPtr(0, y), 320 * sizeof(TColor32));
    display.Unlock();
    writer.DrawBlend(display, TRect{15, 20, 320, 200}, 240);
    cover.DrawBlend(display, TRect{0, 0, 320, 200}, 128);
    benchmark::DoNotOptimize(display.Surface().data());
  }
}
BENCHMARK(BM_FramePath)->Unit(benchmark::kMicrosecond);

// A palette file of 1 MiB, the largest there may be, whose every second line
// ramps over the whole palette: the start-up reads 256 such files at most.
void BM_ParsePaletteMegabyte(benchmark::State& state) {
  std::string text;
  while (text.size() < (1u << 20) - 20) text += "0=000000\n255,FFFFFF\n";
  TPalette palette{};
  for (auto _ : state) {
    TPalettedImage::ParsePalette(text, "pal_0.tpal", palette);
    benchmark::DoNotOptimize(palette.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParsePaletteMegabyte)->Unit(benchmark::kMillisecond);

// Smoothing per pixel on frames of 320 x rows: a frame of 50 rows stays in
// the first-level cache, the full frame of 200 does not.
void BM_BlurRows(benchmark::State& state) {
  const int rows = int(state.range(0));
  TDXPalettedImage image(320, rows, NoTransparency);
  for (size_t i = 0; i < image.Bits.size(); ++i) image.Bits[i] = uint8_t((i * 7919u) >> 5);
  for (auto _ : state) {
    image.Blur(1, 0, -1);
    benchmark::DoNotOptimize(image.Bits.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 320 * (rows - 1));
}
BENCHMARK(BM_BlurRows)->ArgName("rows")->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora
