// The SDL2 backend: the show's window, its display (the back surface stretched
// over the window, paced to 60 frames per second) and the sound device.
#pragma once

#include <chrono>
#include <functional>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/Application.h"
#include "platform/AudioOutput.h"
#include "platform/Display.h"
#include "platform/Os.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace velmora {

// Thrown when SDL finds no display to open a window on.
class TNoDisplayError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSdlApplication final : public TApplication {
 public:
  static constexpr int32_t DesignWidth = 640;
  static constexpr int32_t DesignHeight = 400;

  // Starts SDL's video and creates the window: borderless, always on top,
  // hidden, 640 x 400 at the centre of the screen. With `fullscreen`, a window
  // that covers the whole screen when it is shown is also made a desktop
  // full-screen window, so that it sits above panels and docks. Throws
  // TNoDisplayError when SDL's video cannot start, or can only start a driver
  // that shows nothing ("offscreen", "dummy") that the user did not name in
  // SDL_VIDEODRIVER, and std::runtime_error when no window can be made; SDL is
  // shut down again before either is thrown.
  TSdlApplication(const std::string& caption, bool fullscreen);
  ~TSdlApplication() override;
  TSdlApplication(const TSdlApplication&) = delete;
  TSdlApplication& operator=(const TSdlApplication&) = delete;

  // Key-down calls OnKeyDown with a Windows-style key code (27 Escape, 13
  // Enter, 32 Space, 'A'..'Z', '0'..'9', 37..40 arrows, 112..123 F1..F12; other
  // keys are not passed on). A window close request, or SIGINT, SIGTERM or
  // SIGHUP, calls OnCloseRequest once.
  void ProcessMessages() override;
  // SDL's modal message box; standard error when it cannot be shown.
  void MessageBox(const std::string& text, const std::string& caption) override;
  // Size of the desktop on the window's screen.
  int32_t ScreenWidth() const override;
  int32_t ScreenHeight() const override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void ShowCursor(bool show) override;
  void ShowWindow() override;
  // SDL's millisecond clock (monotonic).
  uint64_t NowMs() const override;
  // Sleeps about a millisecond.
  void WaitIdle() override;
  // SDL_QUIT (SIGINT, SIGTERM, the last window closed) waiting in the queue.
  bool CloseRequestWaiting() override;

  SDL_Window* Window() const { return FWindow; }

 private:
  SDL_Window* FWindow = nullptr;
  // The program's own close signals in place of SDL's, so that an output
  // waiting for its reader sees a request too.
  std::unique_ptr<os::TCloseSignals> CloseSignals;
  bool Fullscreen = false;
  bool Shown = false;
};

// Shows the back surface stretched over the window's whole client area (the
// aspect ratio is not kept) with nearest-neighbour scaling, once per Flip;
// where presenting is too slow to keep up, some late flips are left unshown.
class TSdlDisplay final : public TDXDraw {
 public:
  static constexpr int32_t FramesPerSecond = 60;

  // Creates the renderer for the application's window. Throws
  // std::runtime_error when no renderer can be made.
  explicit TSdlDisplay(TSdlApplication& app);
  ~TSdlDisplay() override;

  // True while presents wait for the display's vertical blank (a 60 Hz
  // display with working vertical sync); false while Flip paces from the clock.
  bool PacedByVsync() const { return Vsync; }
  // The display's refresh rate as SDL reports it (0 when unknown).
  int32_t RefreshRate() const { return FRefreshRate; }
  uint64_t SkippedPresents() const override { return Skipper.Skipped(); }

  // Optional: sample frames (44100 a second) the sound device has played so
  // far. When set, clock pacing follows the music: the show counts its time
  // in frames, and a sound device whose clock runs a little fast or slow
  // would otherwise pull the music away from the picture over the show.
  std::function<double()> MusicFramesPlayed;

 protected:
  // False while the window is hidden or minimised.
  bool BackendCanDraw() override;
  void Present(const TColor32* pixels, int32_t width, int32_t height) override;
  void PaceOnly() override;

 private:
  using TClock = std::chrono::steady_clock;
  // Returns how late the flip came, in milliseconds (negative when it waited).
  double WaitForFrameDeadline();
  void CheckVsyncThrottles();
  // Copies the pixels to the texture and the texture over the output.
  void Draw(const TColor32* pixels, int32_t width, int32_t height);

  TSdlApplication& App;
  SDL_Renderer* Renderer = nullptr;
  SDL_Texture* Texture = nullptr;
  int32_t TextureWidth = 0, TextureHeight = 0;
  int32_t FRefreshRate = 0;
  bool Vsync = false;

  // Clock pacing: frame n is due at Anchor + n / 60 s.
  bool Anchored = false;
  TClock::time_point Anchor;
  int64_t FramesSinceAnchor = 0;

  // Following the music: its play position when the following began, less
  // 735 frames a flip, gives how far the music is ahead of the picture.
  void FollowMusic();
  bool Following = false;
  double MusicStart = 0;   // play position at the start of the following
  int64_t MusicFlips = 0;  // flips since then
  double LastPlayed = -1;
  TClock::time_point MusicMoved;  // when the play position last changed

  // Under clock pacing: which late flips leave their picture unshown, and
  // when the last flip ended (the show's work for a frame runs from there).
  TPresentSkipper Skipper;
  TClock::time_point FlipEnded;

  // Vsync check: presents that return far sooner than a refresh period, and
  // the rate over a window of presents.
  TClock::time_point LastVsyncPresent;
  int32_t FastPresents = 0;
  TClock::time_point RateStart;
  int32_t RateFrames = -1;
};

// The default sound device through SDL: 16-bit stereo, about 1024 frames per
// block, filled by the pull function on SDL's audio thread.
class TSdlAudioOutput final : public TAudioOutput {
 public:
  TSdlAudioOutput() = default;
  ~TSdlAudioOutput() override;
  TSdlAudioOutput(const TSdlAudioOutput&) = delete;
  TSdlAudioOutput& operator=(const TSdlAudioOutput&) = delete;

  // False when SDL's audio or a device cannot be opened.
  bool Open(int32_t rate, TPull pull) override;
  void Close() override;

 private:
  static void Callback(void* self, uint8_t* stream, int len);
  uint32_t Device = 0;
  TPull Pull;
};

}  // namespace velmora
