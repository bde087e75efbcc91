// The picture in the page's canvas, paced by the page's animation frames.
#include <emscripten.h>

#include "platform/web/Web.h"

namespace velmora {

namespace {

// What a wait waits for (web/page.js, velmora.wait).
enum : int { WaitAnimationFrame = 0, WaitYield = 1, WaitHold = 3 };

EM_JS(void, PageDraw, (const uint8_t* rgba, int width, int height),
      { Module.velmora.draw(rgba, width, height); });
EM_ASYNC_JS(void, PageWait, (int kind), { await Module.velmora.wait(kind); });
// The flip after which the page holds the picture (a test's ?hold=N); 0 for none.
EM_JS(double, PageHoldFlip, (), { return Module.velmora.holdFlip || 0; });

}  // namespace

TWebDisplay::TWebDisplay() = default;

void TWebDisplay::Present(const TColor32* pixels, int32_t width, int32_t height) { Pace(pixels, width, height); }

void TWebDisplay::PaceOnly() { Pace(nullptr, 0, 0); }

void TWebDisplay::Pace(const TColor32* pixels, int32_t width, int32_t height) {
  const uint64_t flip = FlipCount() + 1;
  const bool hold = pixels && double(flip) == PageHoldFlip();
  Pacer.BeginFlip(emscripten_get_now(), MusicMs ? MusicMs() : -1);
  for (;;) {
    const TWebPacer::TStep step = hold ? TWebPacer::TStep::Present : Pacer.Decide(emscripten_get_now());
    if (step == TWebPacer::TStep::Wait) {
      PageWait(WaitAnimationFrame);
      Pacer.AnimationFrame(emscripten_get_now());
      continue;
    }
    if (step == TWebPacer::TStep::Yield) PageWait(WaitYield);
    if (step != TWebPacer::TStep::Present || !pixels) return;
    break;
  }
  // 0xAARRGGBB words to the canvas's byte order, opaque.
  const size_t count = size_t(width) * size_t(height);
  Rgba.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const TColor32 c = pixels[i];
    Rgba[4 * i] = uint8_t(c >> 16);
    Rgba[4 * i + 1] = uint8_t(c >> 8);
    Rgba[4 * i + 2] = uint8_t(c);
    Rgba[4 * i + 3] = 255;
  }
  PageDraw(Rgba.data(), width, height);
  if (hold) PageWait(WaitHold);  // never returns: the picture stays for a look
}

}  // namespace velmora
