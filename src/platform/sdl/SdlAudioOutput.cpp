// The sound device through SDL's audio.
#include <SDL.h>

#include "platform/sdl/Sdl.h"

namespace velmora {

TSdlAudioOutput::~TSdlAudioOutput() { Close(); }

bool TSdlAudioOutput::Open(int32_t rate, TPull pull) {
  Close();
  if (rate <= 0 || !pull) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  Pull = std::move(pull);
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &TSdlAudioOutput::Callback;
  want.userdata = this;
  // No changes allowed: SDL converts to whatever the device really plays.
  Device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (Device == 0) {
    Pull = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(Device, 0);
  return true;
}

void TSdlAudioOutput::Close() {
  if (Device == 0) return;
  SDL_CloseAudioDevice(Device);  // returns once the callback has finished
  Device = 0;
  Pull = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void TSdlAudioOutput::Callback(void* self, uint8_t* stream, int len) {
  static_cast<TSdlAudioOutput*>(self)->Pull(reinterpret_cast<int16_t*>(stream), size_t(len) / 4);
}

}  // namespace velmora
