// The headless backend: no window, no sound device, no waiting. The surface
// lives in memory, the clock is virtual, and the music is pulled frame by frame
// by the program, so a run is exact and as fast as the machine allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/Application.h"
#include "platform/AudioOutput.h"
#include "platform/Display.h"
#include "platform/Os.h"

namespace velmora {

class THeadlessApplication final : public TApplication {
 public:
  static constexpr int32_t VirtualScreenWidth = 640;
  static constexpr int32_t VirtualScreenHeight = 400;

  // Catches SIGINT and SIGTERM unless they are ignored (the old handlers
  // come back with the destructor).
  THeadlessApplication() = default;
  THeadlessApplication(const THeadlessApplication&) = delete;
  THeadlessApplication& operator=(const THeadlessApplication&) = delete;

  // Delivers the posted keys in order, then a close request when SIGINT or
  // SIGTERM arrived (or PostCloseRequest was called) since the last call.
  void ProcessMessages() override;
  // Prints "caption: text" (just the text when the caption is empty) to
  // standard error and returns, as if OK had been pressed.
  void MessageBox(const std::string& text, const std::string& caption) override;
  int32_t ScreenWidth() const override { return VirtualScreenWidth; }
  int32_t ScreenHeight() const override { return VirtualScreenHeight; }
  // Recorded only.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void ShowCursor(bool show) override { CursorVisible = show; }
  void ShowWindow() override { Shown = true; }
  // A virtual millisecond clock that moves on by 1 ms at every reading, so an
  // idle loop reaches the frame timer's next tick without real waiting.
  uint64_t NowMs() const override { return VirtualMs++; }
  void WaitIdle() override {}
  bool CloseRequestWaiting() override { return CloseRequested || os::TCloseSignals::CloseRequestWaiting(); }

  // Scripted input: a key press seen by the next ProcessMessages.
  void PostKey(uint16_t key) { PendingKeys.push_back(key); }
  // A close request seen by the next ProcessMessages.
  void PostCloseRequest() { CloseRequested = true; }

  // What the show asked of the window, for tests and traces.
  bool Shown = false;
  bool CursorVisible = true;
  int32_t Left = 0, Top = 0, Width = 640, Height = 400;

 private:
  os::TCloseSignals CloseSignals;
  mutable uint64_t VirtualMs = 0;
  std::deque<uint16_t> PendingKeys;
  bool CloseRequested = false;
};

// The surface in memory, always drawable once initialised; Flip never waits.
class THeadlessDisplay final : public TDXDraw {
 protected:
  void Present(const TColor32*, int32_t, int32_t) override {}
};

// Opens without a device; the program pulls the sound itself with Render.
class THeadlessAudioOutput final : public TAudioOutput {
 public:
  bool Open(int32_t rate, TPull pull) override;
  void Close() override;
  bool IsOpen() const { return bool(Pull); }
  int32_t Rate() const { return FRate; }

  // Pulls `frames` frames through the pull function (735 per flip at 44100 Hz
  // and 60 frames per second). Does nothing when not open.
  void Render(size_t frames);

 private:
  TPull Pull;
  int32_t FRate = 0;
  std::vector<int16_t> Buffer;
};

}  // namespace velmora
