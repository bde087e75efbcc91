// Loading and starting the music modules.
#include <cstdio>

#include "base/Quote.h"
#include "show/Demo.h"

namespace velmora {

namespace {

std::string ErrorText(int32_t code) {
  switch (code) {
    case 1: return "There is insufficent memory.";
    case 2: return " The file could not be opened.";
    case 8: return "BASSMOD_Init has not been successfully called.";
    case 14: return " A MOD music has already been loaded, you must call BASSMOD_MusicFree first.";
    case 41: return " The file format is not recognised/supported.";
    default: return "Unknown error!";
  }
}

}  // namespace

void TForm1::MusicLoad(const std::string& FileName) {
  const std::string path = S.DataFile(FileName);
  P.Sound.BASS_MusicFree(S.Music);
  S.Music = P.Sound.BASS_MusicLoad(false, path, 0, 0, BASS_MUSIC_LOOP | BASS_MUSIC_RAMPS, 0);
  if (S.Music != 0) {
    P.Sound.BASS_ChannelSetAttribute(S.Music, BASS_ATTRIB_VOL, 1.0f);
    P.Sound.BASS_ChannelPlay(S.Music, false);
    ModuleName = FileName;
    MusicVolume = 1.0f;
    return;
  }
  ModuleName.clear();
  MusicVolume = 0;
  const std::string text = ErrorText(P.Sound.BASS_ErrorGetCode());
  // The box holds the library's text alone; this line says which module it
  // was, and why when there is more to say.
  std::string line = text.substr(text[0] == ' ' ? 1 : 0);
  if (const std::string detail = P.Sound.ErrorDetail(); !detail.empty()) {
    if (!line.empty() && line.back() == '.') line.pop_back();
    line.append(": ").append(detail).append(".");
  }
  std::fprintf(stderr, "Music %s not loaded: %s\n", PathText(path).c_str(), line.c_str());
  std::fflush(stderr);
  P.Application.MessageBox("Error loading music:\n\r" + text, P.Application.Title);
}

}  // namespace velmora
