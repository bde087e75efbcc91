// Creation, showing, surface events and destruction of the main form.
#include "show/Demo.h"

#include "show/Fader.h"
#include "paletted/FxFractal.h"
#include "paletted/FxPlasma2.h"
#include "paletted/FxPlasma3.h"
#include "base/Error.h"
#include "text/Readers.h"
#include "text/TextWriter.h"
#include "platform/Os.h"

namespace velmora {

namespace {

// Why palette file `number` (at `path`) did not count: counting stops at the
// first name that is not a regular file. With the first one, the data folder
// itself may be the cause: missing, not a folder (--data naming a file), or
// not readable.
TDataError PaletteGap(const std::string& dataPath, const std::string& path, int32_t number) {
  const std::string need = ": the show needs pal_0.tpal to pal_255.tpal";
  if (number == 0) {
    std::string folder = dataPath;
    // Without its last separator, so that a file in the folder's place is
    // seen as a file; a root ("/", "C:/") keeps it.
    while (folder.size() > 1 && folder.back() == '/' && folder[folder.size() - 2] != ':') folder.pop_back();
    // A limit of 0 reads nothing: a regular file in the folder's place is over it.
    const os::TFileContents probe = os::ReadDataFile(folder, 0);
    switch (probe.Status) {
      case os::TReadStatus::Folder: break;
      case os::TReadStatus::NotFound: return TDataError(folder, 0, "no such data folder");
      case os::TReadStatus::OpenFailed:
      case os::TReadStatus::ReadFailed: return TDataError(folder, 0, "cannot open the data folder: " + probe.Reason);
      default: return TDataError(folder, 0, "the data folder is not a folder");
    }
  }
  // As before, the limit of 0 reads nothing.
  const os::TFileContents file = os::ReadDataFile(path, 0);
  switch (file.Status) {
    case os::TReadStatus::Folder:
    case os::TReadStatus::NotRegular: return TDataError(path, 0, "palette file is not a regular file" + need);
    case os::TReadStatus::OpenFailed:
    case os::TReadStatus::ReadFailed: return TDataError(path, 0, "cannot open the palette file: " + file.Reason);
    default: return TDataError(path, 0, "palette file missing" + need);
  }
}

}  // namespace

TForm1::TForm1(TPlatform& platform, const TOptions& options) : P(platform), Options(options) {
  S.Random.SetFixedSeed(options.Seed);
}

TForm1::~TForm1() = default;

bool TForm1::FinishTrace(bool keep, std::string* error) {
  if (!TraceFile.IsOpen()) return true;
  if (!keep) {
    TraceFile.Discard();
    return true;
  }
  if (TraceFile.Commit()) return true;
  if (error) *error = TraceFile.FailureText();
  return false;
}

bool TForm1::FormCreate() {
  S.SceneFlag = 0;
  S.ExePath = P.ExePath;
  S.DataPath = Options.DataDir.empty() ? S.ExePath + "data/" : Options.DataDir;
  if (!S.DataPath.empty() && S.DataPath.back() != '/') S.DataPath += '/';

  // The sound device comes first; without it the show does not start.
  if (!P.Sound.BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
    P.Application.MessageBox("Can't initialize device", P.Application.Title);
    P.Sound.BASS_Free();
    return false;
  }

  for (int i = 0; i < 256; ++i) S.VolumeTable[i] = float(256 - i) / 256.0f;
  S.UsePlasma2 = true;
  S.PlasmaParam = 7;

  TDXDraw& dx = P.Display;
  S.MainImage = std::make_unique<TDXPalettedImage>(dx.SurfaceWidth(), dx.SurfaceHeight(), NoTransparency);
  S.Picture = std::make_unique<TBitmap32>();
  for (auto& overlay : S.Overlays) {
    overlay = std::make_unique<TBitmap32>();
    overlay->SetSize(320, 200);
    overlay->DrawMode = TDrawMode::dmBlend;
    overlay->MasterAlpha = 180;
  }
  S.Plasma2 = std::make_unique<TFxPlasma2>();
  S.Plasma3 = std::make_unique<TFxPlasma3>();
  S.Mandelbrot = std::make_unique<TFxMandelbrot>();
  Tag = 0;

  dx.SetSurfaceWidth(dx.SurfaceWidth() - dx.SurfaceWidth() % 16);
  dx.Width = 640 - 640 % 16;
  dx.Height = 400;

  dx.SetDisplayHz(60);
  DXTimer.SetInterval(RoundHalfEven(TExtended(1000.0L) / (dx.DisplayHz() > 0 ? dx.DisplayHz() : 60)));

  S.FrameWidth = S.MainImage->Width;
  S.FrameHeight = S.MainImage->Height;
  S.HalfWidth = S.FrameWidth / 2;
  S.HalfHeight = S.FrameHeight / 2;

  // Every plasma table the show will ask for is built now, so that no scene
  // start pays for it.
  S.Plasma2->Prewarm(S.FrameWidth, S.FrameHeight, true, 7);
  S.Plasma2->Prewarm(S.FrameWidth, S.FrameHeight, true, 4);
  S.Plasma2->Prewarm(S.FrameWidth, S.FrameHeight, false, 4);
  S.Plasma3->Prewarm(S.FrameWidth, S.FrameHeight, 4);
  // So are both music modules read and parsed: the frame that starts one has
  // only a little left to do.
  for (const char* module : {"data\\riviri08.it", "data\\riviri03.it"}) P.Sound.PrepareMusic(S.DataFile(module));

  S.PaletteCount = PalFile_GetAmount();
  // The scenes use palette numbers up to 255 directly.
  if (S.PaletteCount < 256) throw PaletteGap(S.DataPath, PalFileName(S.PaletteCount), S.PaletteCount);
  PalFile_Load(0);

  LoadVecFile(S.DataFile("data\\cube.vec"), S.Cube, S.Random);
  S.Cube.X = 130;
  S.Cube.Y = 100;
  LoadVecArray(S.DataFile("data\\letters.vec"), S.Letters, S.Random);
  for (auto& letter : S.Letters) {
    letter.X = 150;
    letter.Y = 120;
  }

  S.ScrollLetters.assign(size_t(S.FrameWidth / 18 + 1), TScrollLetter{});
  S.ScrollPos = 0;
  const std::string text = ReadScrollText(S.DataFile("data\\vectorscroll"));
  S.ScrollText.clear();
  S.ScrollText.reserve(text.size());
  for (char ch : text) {
    if (ch == '\n') continue;
    if (ch == '\r') ch = ' ';
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    S.ScrollText += ch;
  }
  for (size_t j = 0; j < S.ScrollLetters.size(); ++j) {
    TScrollLetter& slot = S.ScrollLetters[j];
    slot.Glyph = 0;
    slot.X = int32_t(j) * 18 - S.FrameWidth + 1;
    slot.Y = S.HalfHeight;
  }

  S.MainImage->Palette = S.Palettes[132];

  S.Fader = std::make_unique<TFader>();
  S.Fader->Level = 255;
  S.FaderImage = std::make_unique<TDXPalettedImage>(320, 200, NoTransparency);
  S.FaderImage->Palette = S.Palettes[0];
  S.FaderImage->Clear(0);
  S.FaderImage->TransparentIndex = 1;
  S.Fader->Image = S.FaderImage.get();

  if (!Options.Trace.empty()) {
    if (!TraceFile.Open(Options.Trace))
      throw TDataError(Options.Trace, 0, "cannot write the trace file: " + TraceFile.Error());
    TraceFile.Write("flip,scene,scene_flag,frames_left,module,volume,fader_level,overlay_index,"
               "palette_list_pos,fade_target,plasma_kind,writer_show_level,writer_state,writer_step,"
               "flip_ms,audio_frames,drift_ms,clock_drift_ms,skipped_presents\n");
  }
  return true;
}

void TForm1::FormShow() {
  // With any argument the window keeps its 640 x 400 at the screen centre;
  // without (or with --fullscreen) it covers the screen and hides the cursor.
  if (!Options.FullScreen) return;
  TApplication& app = P.Application;
  app.SetBounds(0, 0, app.ScreenWidth(), app.ScreenHeight());
  P.Display.Width = app.ScreenWidth();
  P.Display.Height = app.ScreenHeight();
  app.ShowCursor(false);
}

void TForm1::dxInitializeSurface() {
  S.MainImage->Clear(0);
  ReinitPlasma();
  TCanvas& canvas = P.Display.Canvas();
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = 0;
  canvas.Release();
  DXTimer.SetEnabled(true, P.Application.NowMs());
}

void TForm1::dxFinalizeSurface() { DXTimer.SetEnabled(false, P.Application.NowMs()); }

void TForm1::FormKeyDown(uint16_t& Key) {
  if (Key == 27) S.SceneFlag = 2;
}

void TForm1::CloseRequest() {
  // Ends the show the way Escape does; before the show runs, ends at once.
  S.SceneFlag = 2;
  if (Scene == 0) Close();
}

void TForm1::FormDestroy() {
  P.Sound.BASS_Free();
  DXTimer.SetEnabled(false, P.Application.NowMs());
  P.Application.ShowCursor(true);
  S.Writer.reset();
  S.Plasma2.reset();
  S.Plasma3.reset();
  S.Mandelbrot.reset();
  S.MainImage.reset();
  S.Picture.reset();
  S.Overlays[0].reset();
  S.Overlays[1].reset();
  S.FaderImage.reset();
  S.Fader.reset();
}

}  // namespace velmora
