// The browser backend: the show in a page. The picture goes to a 320 x 200
// canvas that the page stretches, keys come from the page, and the music
// plays through the page's audio context. Nothing here waits by blocking: a
// wait suspends the program (asyncify) and gives the page its main thread.
// The page's side is web/page.js; the functions it offers are named there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Application.h"
#include "platform/AudioOutput.h"
#include "platform/Display.h"
#include "platform/web/WebPacer.h"

namespace velmora {

// Keys from the page (Escape, and any other the page passes on); the page's
// own keys (F for full screen) stay with the page. Messages are shown on the
// page's end card.
class TWebApplication final : public TApplication {
 public:
  static constexpr int32_t StageWidth = 640;
  static constexpr int32_t StageHeight = 400;

  void ProcessMessages() override;
  void MessageBox(const std::string& text, const std::string& caption) override;
  int32_t ScreenWidth() const override { return StageWidth; }
  int32_t ScreenHeight() const override { return StageHeight; }
  // The page lays out its stage itself.
  void SetBounds(int32_t, int32_t, int32_t, int32_t) override {}
  void ShowCursor(bool show) override;
  // Tells the page that the show has begun: the title card goes.
  void ShowWindow() override;
  // The page's clock (performance.now), in whole milliseconds.
  uint64_t NowMs() const override;
  // Suspends for about a millisecond: the page runs meanwhile.
  void WaitIdle() override;
};

// Shows every flip that is due at the next animation frame, as TWebPacer
// decides; late flips are left unshown and counted.
class TWebDisplay final : public TDXDraw {
 public:
  TWebDisplay();

  uint64_t SkippedPresents() const override { return Pacer.Skipped(); }

  // Optional: milliseconds of music the audio output has played (negative
  // without music). The deadlines follow it.
  std::function<double()> MusicMs;

 protected:
  void Present(const TColor32* pixels, int32_t width, int32_t height) override;
  void PaceOnly() override;

 private:
  // Paces one flip; draws it when `pixels` is given and the pacer says so.
  void Pace(const TColor32* pixels, int32_t width, int32_t height);
  // The picture as the canvas takes it: bytes red, green, blue, alpha.
  std::vector<uint8_t> Rgba;
  TWebPacer Pacer;
};

// Plays the music through the page's audio context, whose rate must be the
// music's (the page makes it so): a script processor pulls 16-bit stereo
// blocks on the main thread and plays them as float.
class TWebAudioOutput final : public TAudioOutput {
 public:
  static constexpr int32_t BlockFrames = 2048;

  TWebAudioOutput() = default;
  ~TWebAudioOutput() override;
  TWebAudioOutput(const TWebAudioOutput&) = delete;
  TWebAudioOutput& operator=(const TWebAudioOutput&) = delete;

  // False when the page has no audio context at `rate`.
  bool Open(int32_t rate, TPull pull) override;
  void Close() override;
  // Milliseconds of sound the context has played since Open; negative when
  // closed or while the context is not running.
  double PlayedMs() const;

  // For the page: fills one block and returns the left and right channels,
  // `frames` floats each, one after the other.
  const float* PullBlock(size_t frames);

 private:
  bool IsOpen = false;
  TPull Pull;
  std::vector<int16_t> Stereo;
  std::vector<float> Planar;
};

}  // namespace velmora
