// Fader steps: a fade takes 255 steps to reach its end level and reports its
// outcome on the 256th.
#include "show/Fader.h"

namespace velmora {

void TFader::Reset() {
  Outcome = 0;
  Running = 0;
  Level = 0;
}

void TFader::FadeIn() {
  Reset();
  Level = 255;
  Direction = -1;
  Running = 1;
}

void TFader::FadeOut() {
  // A fade-out always starts from level 0, whatever the level was.
  Reset();
  Level = 0;
  Direction = 1;
  Running = 2;
}

void TFader::Step(bool fadeMusic, const std::function<void(int32_t level)>& setVolume) {
  if (Running == 0) return;
  if (Direction == -1) {
    if (Level > 0) {
      --Level;
    } else {
      Outcome = 1;
      Running = 0;
    }
  } else if (Direction == 1) {
    if (fadeMusic && setVolume) setVolume(Level);
    if (Level < 255) {
      ++Level;
    } else {
      Outcome = 2;
      Running = 0;
    }
  }
}

}  // namespace velmora
