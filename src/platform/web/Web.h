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

// Makes the show's flips ahead of what is heard and hands each picture to the
// page, which shows it when the music reaches it (web/page.js): picture n
// belongs to sample frame (n - 1) * 735 of the music, as in a headless run.
// Between flips the show waits for the page (TWebPacer decides when), so that
// the music is made about a second ahead of the speakers.
class TWebDisplay final : public TDXDraw {
 public:
  // Sample frames of music per flip: 1/60 s at 44100 Hz.
  static constexpr int32_t FramesPerFlip = 735;
  // Pictures the page may hold unshown; more than the flips made ahead (60).
  static constexpr size_t PictureSlots = 80;

  TWebDisplay();

  // Pictures the page dropped unshown, since a later one was due.
  uint64_t SkippedPresents() const override;

 protected:
  void Present(const TColor32* pixels, int32_t width, int32_t height) override;
  void PaceOnly() override;

 private:
  // Waits for the page until this flip may be made, then hands its picture
  // (when `pixels` is given) to the page.
  void Pace(const TColor32* pixels, int32_t width, int32_t height);
  // The pictures the page holds, bytes red, green, blue, alpha; picture n in
  // slot n % PictureSlots. The page reads a slot until it shows the picture
  // or drops it, and holds fewer than PictureSlots at any time.
  std::vector<std::vector<uint8_t>> Slots;
  TWebPacer Pacer;
};

// Plays the music through an audio worklet on the page (web/audio-worklet.js),
// off the page's main thread. The program mixes it ahead, a flip's worth at a
// time (Render), and the page sends each block to the worklet's queue, which
// plays them back to back: the main thread may stall for as long as the queue
// lasts without a break in the sound. The page asks for a context at the
// music's rate; where the browser runs it at another, the worklet resamples.
class TWebAudioOutput final : public TAudioOutput {
 public:
  TWebAudioOutput() = default;
  ~TWebAudioOutput() override;
  TWebAudioOutput(const TWebAudioOutput&) = delete;
  TWebAudioOutput& operator=(const TWebAudioOutput&) = delete;

  // False when the page has no audio worklet.
  bool Open(int32_t rate, TPull pull) override;
  // Lets the queued music play out (the page ends the wait at once when the
  // viewer ended the show), then stops the worklet.
  void Close() override;
  bool IsOpen() const { return FIsOpen; }
  // Mixes the next `frames` frames and queues them on the page.
  void Render(size_t frames);
  // Milliseconds of the music the speakers have played since Open; negative
  // when closed.
  double PlayedMs() const;

 private:
  bool FIsOpen = false;
  TPull Pull;
  std::vector<int16_t> Stereo;
  // Left, then right: `frames` floats each.
  std::vector<float> Planar;
};

}  // namespace velmora
