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

TForm1::TForm1(TPlatform& platform, const TOptions& options) : P(platform), Options(options) {
  S.Random.SetFixedSeed(options.Seed);
}

TForm1::~TForm1() {
  if (TraceFile) std::fclose(TraceFile);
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
  if (S.PaletteCount < 256) {
    // Counting stops at the first name that is not a regular file.
    const bool there = os::FileKind(PalFileName(S.PaletteCount)) != os::TFileKind::Missing;
    throw TDataError(PalFileName(S.PaletteCount), 0,
                     std::string(there ? "palette file is not a regular file" : "palette file missing") +
                         ": the show needs pal_0.tpal to pal_255.tpal");
  }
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
    TraceFile = os::OpenForWriting(Options.Trace);
    if (!TraceFile) throw TDataError(Options.Trace, 0, "cannot write the trace file");
    std::fputs("flip,scene,scene_flag,frames_left,module,volume,fader_level,overlay_index,"
               "palette_list_pos,fade_target,plasma_kind,writer_show_level,writer_state,writer_step,"
               "flip_ms,audio_frames,drift_ms,clock_drift_ms,skipped_presents\n",
               TraceFile);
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
