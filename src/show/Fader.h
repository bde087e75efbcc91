// The frame fader: covers the whole picture with the cover colour (entry 0 of
// palette file 0) and uncovers it over 256 frames at a scene's start, covers
// it again over 256 frames at its end, and fades the music with it when asked.
#pragma once

#include <cstdint>
#include <functional>

#include "paletted/PalettedImage.h"

namespace velmora {

class TFader final {
 public:
  int32_t Level = 0;      // 0 = not covered, 255 = fully covered
  int32_t Direction = 0;  // -1 fading in (level falls), +1 fading out (level rises)
  int32_t Running = 0;    // 0 idle, 1 fade-in, 2 fade-out
  int32_t Outcome = 0;    // 1 a fade-in has just finished, 2 a fade-out has
  TDXPalettedImage* Image = nullptr;  // the cover image; owned by the show state

  void Reset();
  void FadeIn();
  void FadeOut();
  // One step per frame. During a fade-out, when FadeMusic is set, the music
  // volume is set from the level (before it advances) through SetVolume.
  void Step(bool fadeMusic, const std::function<void(int32_t level)>& setVolume);
};

}  // namespace velmora
