// The music through the page's audio worklet.
#include <emscripten.h>

#include "platform/web/Web.h"

namespace velmora {

namespace {

EM_JS(int, PageAudioOpen, (int rate), { return Module.velmora.audioOpen(rate) ? 1 : 0; });
EM_JS(void, PageAudioQueue, (const float* planar, int frames), { Module.velmora.audioQueue(planar, frames); });
EM_ASYNC_JS(void, PageAudioPlayOut, (), { await Module.velmora.audioPlayOut(); });
EM_JS(void, PageAudioClose, (), { Module.velmora.audioClose(); });
EM_JS(double, PageAudioPlayedMs, (), { return Module.velmora.audioPlayedMs(); });

}  // namespace

// Without playing out: an orderly end has closed the output already.
TWebAudioOutput::~TWebAudioOutput() {
  if (FIsOpen) PageAudioClose();
}

bool TWebAudioOutput::Open(int32_t rate, TPull pull) {
  Close();
  if (rate <= 0 || !pull) return false;
  if (!PageAudioOpen(rate)) return false;
  Pull = std::move(pull);
  FIsOpen = true;
  return true;
}

void TWebAudioOutput::Close() {
  if (!FIsOpen) return;
  PageAudioPlayOut();
  PageAudioClose();
  FIsOpen = false;
  Pull = nullptr;
}

double TWebAudioOutput::PlayedMs() const { return FIsOpen ? PageAudioPlayedMs() : -1; }

void TWebAudioOutput::Render(size_t frames) {
  if (!FIsOpen || frames == 0) return;
  Stereo.resize(frames * 2);
  Planar.resize(frames * 2);
  Pull(Stereo.data(), frames);
  // Exact: every 16-bit value divided by 32768 is a float.
  for (size_t i = 0; i < frames; ++i) {
    Planar[i] = float(Stereo[2 * i]) / 32768.0f;
    Planar[frames + i] = float(Stereo[2 * i + 1]) / 32768.0f;
  }
  PageAudioQueue(Planar.data(), int(frames));
}

}  // namespace velmora
