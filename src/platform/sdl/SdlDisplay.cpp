// Presenting the back surface in the window, paced to 60 frames per second.
//
// Pacing. The show counts its scenes in frames and expects 60 of them a second,
// in step with music that plays in real time. So a flip waits for the
// vertical blank only when that gives exactly 60 frames a second: the display
// runs at 60 Hz and the renderer has working vertical sync. Everywhere else
// (50, 75, 120, 144 Hz, no vsync, a hidden or minimised window) the flip waits
// for a running deadline on the monotonic clock, frame n due at anchor + n/60 s,
// so rounding never adds up to drift; after a long stall the deadline is
// re-anchored instead of racing to catch up, except that where the music
// played on through the stall, the deadlines go where the music is. Vsync is
// watched while it paces: presents that do not block (some drivers report
// vsync anyway), or a rate that is not 60 frames a second over two seconds (a
// virtual display's own timing, frames too heavy for one refresh), hand the
// pacing to the clock for the rest of the run.
//
// Keeping up. Where presenting itself is slow (a large screen drawn in
// software), every present that comes late pushes the picture further behind
// the music. So under clock pacing a late flip may leave its picture unshown,
// as a hidden window's flip does, and the flips after it catch up; the rule is
// TPresentSkipper's (Display.h).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "platform/sdl/Sdl.h"

namespace velmora {

namespace {

// Further behind than this, the clock re-anchors rather than catching up.
constexpr auto MaxLag = std::chrono::milliseconds(100);
constexpr double MaxLagMs = std::chrono::duration<double, std::milli>(MaxLag).count();
// Music that has not moved for this long (three frames) has stopped.
constexpr auto MusicStall = std::chrono::milliseconds(50);
// Presents with vsync on that return sooner than this after the last one...
constexpr auto TooFast = std::chrono::milliseconds(8);
// ...this many times in a row mean vsync does not really wait.
constexpr int32_t FastPresentLimit = 30;
// Vsync must give 60 frames a second within this many, measured over this
// many presents without a stall.
constexpr double RateTolerance = 0.5;
constexpr int32_t RateWindow = 120;

}  // namespace

TSdlDisplay::TSdlDisplay(TSdlApplication& app) : App(app) {
  SDL_Window* window = App.Window();
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window), 0), &mode) == 0)
    FRefreshRate = mode.refresh_rate;
  const bool wantVsync = FRefreshRate == FramesPerSecond;
  Renderer = SDL_CreateRenderer(window, -1, wantVsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (!Renderer) throw std::runtime_error(std::string("cannot create a renderer: ") + SDL_GetError());
  SDL_RendererInfo info;
  Vsync = wantVsync && SDL_GetRendererInfo(Renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
}

TSdlDisplay::~TSdlDisplay() {
  if (Texture) SDL_DestroyTexture(Texture);
  if (Renderer) SDL_DestroyRenderer(Renderer);
}

bool TSdlDisplay::BackendCanDraw() {
  const uint32_t flags = SDL_GetWindowFlags(App.Window());
  return (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

void TSdlDisplay::Present(const TColor32* pixels, int32_t width, int32_t height) {
  if (Vsync) {
    Draw(pixels, width, height);
    SDL_RenderPresent(Renderer);
    CheckVsyncThrottles();
    FlipEnded = TClock::now();
    return;
  }
  // The show's work for this frame ran from the end of the flip before to here.
  using TMs = std::chrono::duration<double, std::milli>;
  const double workMs = FlipEnded == TClock::time_point{} ? 0 : TMs(TClock::now() - FlipEnded).count();
  if (Skipper.Skip(WaitForFrameDeadline())) {
    FlipEnded = TClock::now();
    return;
  }
  const TClock::time_point start = TClock::now();
  Draw(pixels, width, height);
  SDL_RenderPresent(Renderer);
  FlipEnded = TClock::now();
  Skipper.Shown(workMs + TMs(FlipEnded - start).count());
}

void TSdlDisplay::Draw(const TColor32* pixels, int32_t width, int32_t height) {
  if (!Texture || width != TextureWidth || height != TextureHeight) {
    if (Texture) SDL_DestroyTexture(Texture);
    // ARGB8888 is a packed 32-bit format: the same layout as TColor32.
    Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    TextureWidth = Texture ? width : 0;
    TextureHeight = Texture ? height : 0;
    if (Texture) {
      SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
      SDL_SetTextureBlendMode(Texture, SDL_BLENDMODE_NONE);
    }
  }
  if (Texture) {
    SDL_UpdateTexture(Texture, nullptr, pixels, width * int(sizeof(TColor32)));
    SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);  // stretched over the whole output
  }
}

void TSdlDisplay::PaceOnly() {
  WaitForFrameDeadline();
  FlipEnded = TClock::now();
}

double TSdlDisplay::WaitForFrameDeadline() {
  const TClock::time_point now = TClock::now();
  if (!Anchored) {
    Anchor = now;
    FramesSinceAnchor = 0;
    Anchored = true;
  }
  ++FramesSinceAnchor;
  const TClock::time_point due =
      Anchor + std::chrono::nanoseconds(FramesSinceAnchor * 1000000000LL / FramesPerSecond);
  if (now > due + MaxLag) {
    Anchor = now;
    FramesSinceAnchor = 0;
  } else if (due > now) {
    std::this_thread::sleep_until(due);
  }
  // Measured when the frame is shown, it steers the deadlines that follow.
  FollowMusic();
  return std::chrono::duration<double, std::milli>(now - due).count();
}

void TSdlDisplay::FollowMusic() {
  if (!MusicFramesPlayed) return;
  constexpr double FramesPerFlip = 44100.0 / FramesPerSecond;  // 735
  const double played = MusicFramesPlayed();
  // A device that has stopped taking sound (lost, or not started) is no
  // clock: the picture keeps its own time until the music moves again. Timed
  // rather than counted in flips, because flips that skip their present come
  // in quick succession, several between two of the device's blocks.
  const TClock::time_point now = TClock::now();
  if (played != LastPlayed) MusicMoved = now;
  LastPlayed = played;
  if (now - MusicMoved >= MusicStall) {
    Following = false;
    return;
  }
  if (!Following) {
    Following = true;
    MusicStart = played;
    MusicFlips = 0;
    return;
  }
  ++MusicFlips;
  // Positive when the music is ahead: the next deadlines come sooner. A
  // twentieth of the difference a flip, at most 1 ms, smooths the device's
  // block-sized steps and keeps frame times steady; a clock off by a few
  // tenths of a percent then stays within a few milliseconds of the music.
  const double aheadMs = (played - MusicStart - double(MusicFlips) * FramesPerFlip) * 1000.0 / 44100.0;
  if (aheadMs > MaxLagMs) {
    // Far behind after a stall while the music played on: this flip was due
    // where the music is, and the late flips that follow catch up.
    const TClock::time_point due = now - std::chrono::nanoseconds(int64_t(aheadMs * 1e6));
    Anchor = due - std::chrono::nanoseconds(FramesSinceAnchor * 1000000000LL / FramesPerSecond);
    return;
  }
  const double stepMs = std::clamp(aheadMs / 20.0, -1.0, 1.0);
  Anchor -= std::chrono::nanoseconds(int64_t(stepMs * 1e6));
}

void TSdlDisplay::CheckVsyncThrottles() {
  const TClock::time_point now = TClock::now();
  const TClock::duration interval = now - LastVsyncPresent;
  LastVsyncPresent = now;
  // The clock takes over afresh whenever it is needed next.
  Anchored = false;

  FastPresents = interval < TooFast ? FastPresents + 1 : 0;
  bool keep = FastPresents < FastPresentLimit;
  if (RateFrames < 0 || interval > MaxLag) {
    RateStart = now;  // first present, or after a stall: measure afresh
    RateFrames = 0;
  } else if (++RateFrames == RateWindow) {
    const double rate = RateWindow / std::chrono::duration<double>(now - RateStart).count();
    keep = keep && std::abs(rate - FramesPerSecond) <= RateTolerance;
    RateStart = now;
    RateFrames = 0;
  }
  if (!keep) {
    SDL_RenderSetVSync(Renderer, 0);
    Vsync = false;
  }
}

}  // namespace velmora
