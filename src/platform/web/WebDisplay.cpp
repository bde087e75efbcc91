// The picture in the page's canvas, made ahead and shown with its music.
#include <emscripten.h>

#include "platform/web/Web.h"

namespace velmora {

namespace {

// What a wait waits for (web/page.js, velmora.wait).
enum : int { WaitAnimationFrame = 0, WaitHold = 3 };

EM_JS(void, PagePicture, (const uint8_t* rgba, int width, int height, double musicFrame),
      { Module.velmora.picture(rgba, width, height, musicFrame); });
EM_JS(int, PagePicturesHeld, (), { return Module.velmora.pictures.length; });
// The music's sample frame at the speakers now (the page's clock stands in
// while no sound plays).
EM_JS(double, PageMusicFrame, (), { return Module.velmora.musicFrame(); });
EM_JS(void, PageHold, (const uint8_t* rgba, int width, int height),
      { Module.velmora.hold(rgba, width, height); });
EM_JS(double, PagePicturesDropped, (), { return Module.velmora.picturesDropped; });
EM_ASYNC_JS(void, PageWait, (int kind), { await Module.velmora.wait(kind); });
// Whether the viewer pressed Escape.
EM_JS(int, PageEscaped, (), { return Module.velmora.escaped ? 1 : 0; });
// The flip after which the page holds the picture (a test's ?hold=N); 0 for none.
EM_JS(double, PageHoldFlip, (), { return Module.velmora.holdFlip || 0; });

}  // namespace

TWebDisplay::TWebDisplay() : Slots(PictureSlots) {}

uint64_t TWebDisplay::SkippedPresents() const { return uint64_t(PagePicturesDropped()); }

void TWebDisplay::Present(const TColor32* pixels, int32_t width, int32_t height) { Pace(pixels, width, height); }

void TWebDisplay::PaceOnly() { Pace(nullptr, 0, 0); }

void TWebDisplay::Pace(const TColor32* pixels, int32_t width, int32_t height) {
  const uint64_t flip = FlipCount() + 1;
  // Where this flip's music begins; the music of the flips before it is made.
  const double musicFrame = double(flip - 1) * FramesPerFlip;
  // Escape ends the show at the next flip, also when the music stands still
  // (a sound device that stopped taking it).
  for (;;) {
    if (PageEscaped()) break;
    const double aheadMs = (musicFrame - PageMusicFrame()) * 1000.0 / (FramesPerFlip * 60.0);
    const bool full = size_t(PagePicturesHeld()) >= PictureSlots - 1;
    if (Pacer.Decide(emscripten_get_now(), aheadMs, full) == TWebPacer::TStep::Go) break;
    PageWait(WaitAnimationFrame);
    Pacer.Resumed(emscripten_get_now());
  }
  if (!pixels) return;
  // 0xAARRGGBB words to the canvas's byte order, opaque.
  std::vector<uint8_t>& rgba = Slots[flip % PictureSlots];
  const size_t count = size_t(width) * size_t(height);
  rgba.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const TColor32 c = pixels[i];
    rgba[4 * i] = uint8_t(c >> 16);
    rgba[4 * i + 1] = uint8_t(c >> 8);
    rgba[4 * i + 2] = uint8_t(c);
    rgba[4 * i + 3] = 255;
  }
  if (double(flip) == PageHoldFlip()) {
    PageHold(rgba.data(), width, height);
    PageWait(WaitHold);  // never returns: the picture stays for a look
  }
  PagePicture(rgba.data(), width, height, musicFrame);
}

}  // namespace velmora
