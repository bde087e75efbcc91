// Palette files and the endless palette fade of the frame: every scene has a
// play-list of palettes, and the frame drifts from one to the next with
// random timing.
#include "show/Demo.h"
#include "base/Error.h"
#include "platform/Os.h"

namespace velmora {

std::string TForm1::PalFileName(int32_t N) const {
  return S.DataFile("data\\pal\\pal_" + std::to_string(N) + ".tpal");
}

int32_t TForm1::PalFile_GetAmount() {
  int32_t n = 0;
  while (n < 256 && os::FileKind(PalFileName(n)) == os::TFileKind::Regular) ++n;
  S.Palettes.assign(size_t(n), TPalette{});
  // One working buffer for all files: an entry a file does not define keeps
  // the value it had after the file before.
  TPalette buffer{};
  for (int32_t i = 0; i < n; ++i) {
    // A close request ends the start-up between two files, as it ends the
    // show at its next frame.
    if (P.Application.CloseRequestWaiting()) throw TRunEnded{};
    TPalettedImage::LoadPalette(PalFileName(i), buffer);
    S.Palettes[size_t(i)] = buffer;
  }
  return n;
}

void TForm1::PalFile_Load(int32_t Index) {
  if (Index < 0) {
    // The last palette is never picked at random; with fewer than two
    // palettes there is nothing to pick from but palette 0.
    Index = S.PaletteCount >= 2 ? S.Random.Random(S.PaletteCount - 1) : 0;
  }
  if (Index >= int32_t(S.Palettes.size())) return;
  const int32_t L = 25 + S.Random.Random(600);
  S.MainImage->StartFade(S.Palettes[size_t(Index)], L);
  S.PaletteFadeLength = L + S.Random.Random(500);
  FadeTarget = Index;
}

void TForm1::FX_PaletteFade() {
  const int32_t c = S.MainImage->FadeStep();
  if (c >= S.PaletteFadeLength) ReinitPaletteFade();
}

void TForm1::SetPalettes(std::initializer_list<uint8_t> List) {
  S.PaletteList.assign(List.begin(), List.end());
  // Past the end, so that the next advance wraps to the list's first entry.
  S.PaletteListPos = int32_t(S.PaletteList.size());
}

void TForm1::ReinitPaletteFade() {
  if (S.PaletteList.empty()) {
    PalFile_Load(-1);
    return;
  }
  ++S.PaletteListPos;
  if (S.PaletteListPos > int32_t(S.PaletteList.size()) - 1) S.PaletteListPos = 0;
  PalFile_Load(S.PaletteList[size_t(S.PaletteListPos)]);
}

}  // namespace velmora
