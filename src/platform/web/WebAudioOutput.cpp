// The music through the page's audio context.
#include <emscripten.h>

#include "platform/web/Web.h"

namespace velmora {

namespace {

EM_JS(int, PageAudioOpen, (int rate, int blockFrames, void* output),
      { return Module.velmora.audioOpen(rate, blockFrames, output) ? 1 : 0; });
EM_JS(void, PageAudioClose, (), { Module.velmora.audioClose(); });
EM_JS(double, PageAudioPlayedMs, (), { return Module.velmora.audioPlayedMs(); });

}  // namespace

// Called by the page's script processor for every block it plays.
extern "C" EMSCRIPTEN_KEEPALIVE const float* velmora_audio_pull(TWebAudioOutput* output, int frames) {
  return output->PullBlock(size_t(frames > 0 ? frames : 0));
}

TWebAudioOutput::~TWebAudioOutput() { Close(); }

bool TWebAudioOutput::Open(int32_t rate, TPull pull) {
  Close();
  if (rate <= 0 || !pull) return false;
  Pull = std::move(pull);
  if (!PageAudioOpen(rate, BlockFrames, this)) {
    Pull = nullptr;
    return false;
  }
  IsOpen = true;
  return true;
}

void TWebAudioOutput::Close() {
  if (!IsOpen) return;
  PageAudioClose();  // the processor is disconnected: no pull after this
  IsOpen = false;
  Pull = nullptr;
}

double TWebAudioOutput::PlayedMs() const { return IsOpen ? PageAudioPlayedMs() : -1; }

const float* TWebAudioOutput::PullBlock(size_t frames) {
  Stereo.assign(frames * 2, 0);
  Planar.assign(frames * 2, 0.0f);
  if (!IsOpen || !Pull) return Planar.data();
  Pull(Stereo.data(), frames);
  for (size_t i = 0; i < frames; ++i) {
    Planar[i] = float(Stereo[2 * i]) / 32768.0f;
    Planar[frames + i] = float(Stereo[2 * i + 1]) / 32768.0f;
  }
  return Planar.data();
}

}  // namespace velmora
