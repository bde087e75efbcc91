// The scene timeline: five scenes in a row, run to the end by the first timer
// tick. Each scene counts seconds x 60 frames down, then fades out; Escape
// ends the show after the current frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "show/Demo.h"
#include "show/Composition.h"
#include "show/Fader.h"
#include "show/SceneTimes.h"
#include "paletted/FxFractal.h"
#include "paletted/FxPlasma2.h"
#include "paletted/FxPlasma3.h"
#include "base/Error.h"
#include "pictures/Png.h"
#include "text/TextWriter.h"
#include "base/Trig.h"

namespace velmora {

void TForm1::InitPlasmaEffect(uint8_t Kind, uint8_t Param, uint8_t Picture, uint8_t Mode, uint8_t Palette) {
  S.Random.Randomize();
  S.MainImage->Clear(0);
  S.Picture->Clear();
  bool alphaUsed = false;
  if (LoadPNGIntoBitmap32(*S.Picture, S.DataFile("data\\gfx\\" + std::to_string(Picture) + ".png"), alphaUsed) &&
      alphaUsed)
    S.Picture->DrawMode = TDrawMode::dmBlend;
  S.PictureMode = Mode;
  S.UsePlasma2 = Kind < 3;
  S.PlasmaParam = Param;
  PlasmaKind = S.UsePlasma2 ? Kind : 3;
  const TBitmap32& overlay = *S.Overlays[S.OverlayIndex];
  if (S.UsePlasma2)
    S.Plasma2->Setup(overlay.Width(), overlay.Height(), Kind == 1, S.PlasmaParam);
  else
    S.Plasma3->Setup(overlay.Width(), overlay.Height(), S.PlasmaParam);
  PalFile_Load(Palette);
  S.MainImage->Palette = S.Palettes[Palette];
}

void TForm1::ReinitPlasma() {
  S.Random.Randomize();
  S.MainImage->Clear(0);
  PlasmaKind = S.UsePlasma2 ? (Tag == 0 ? 1 : 2) : 3;
  if (S.UsePlasma2)
    S.Plasma2->Setup(S.MainImage->Width, S.MainImage->Height, Tag == 0, S.PlasmaParam);
  else
    S.Plasma3->Setup(S.MainImage->Width, S.MainImage->Height, S.PlasmaParam);
}

void TForm1::PlasmaStep() {
  if (S.UsePlasma2) {
    S.Plasma2->Render(*S.MainImage);
    return;
  }
  const float v = float(Sin((TExtended)S.Plasma3Phase * ByteAngleToRadians) * 4 + 4);
  S.Plasma3->Render(*S.MainImage, v);
  S.Plasma3Phase = float((TExtended)S.Plasma3Phase + TExtended(0.1L));
  if (S.Plasma3Phase >= 256) S.Plasma3Phase = 0;
}

void TForm1::MandelbrotStep() {
  ++S.Tick;
  S.FastPhase = float((TExtended)S.FastPhase + TExtended(0.03L));
  S.Zoom = Sin((TExtended)S.FastPhase) * 2 + 5;
  S.Mandelbrot->SetView(S.Zoom, S.Zoom);
  S.Mandelbrot->Render(*S.MainImage, S.MandelShift);
  S.MandelShift += TExtended(0.25L);
  if (S.MandelShift >= 256) S.MandelShift = 0;
}

void TForm1::BeginScene(int32_t Seconds) {
  FramesLeft = Seconds * FramesPerSecond;
  S.MainImage->Palette = S.Palettes[S.PaletteList[0]];
  S.Fader->FadeIn();
  S.SceneFlag = 0;
}

void TForm1::EndFrame(bool ConvertToOverlay, bool FadePalette) {
  TFader& fader = *S.Fader;
  fader.Step(S.FadeMusic, [this](int32_t level) {
    MusicVolume = S.VolumeTable[size_t(level)];
    P.Sound.BASS_ChannelSetAttribute(S.Music, BASS_ATTRIB_VOL, MusicVolume);
  });
  if (fader.Outcome == 1) {
    ReinitPaletteFade();
    fader.Reset();
  }
  // The overlay of a converted frame is only a staging copy on its way to the
  // surface: the lookup goes straight there. It comes before this frame's
  // fade step, as the conversion does, and the rest of the composition reads
  // nothing that the fade step changes.
  if (ConvertToOverlay && ComposeFromMainImage(S, P.Display, S.MainImage->Palette)) {
    if (FadePalette) FX_PaletteFade();
  } else {
    if (ConvertToOverlay) S.MainImage->CopyToBitmap32(*S.Overlays[S.OverlayIndex], S.MainImage->Palette);
    if (FadePalette) FX_PaletteFade();
    FX_RenderToScreen();
  }
  InFrame = true;
  Flip();
  InFrame = false;
  Decay(*S.MainImage);
  --FramesLeft;
  if (FramesLeft == 0) fader.FadeOut();
  if (fader.Outcome == 2) {
    S.SceneFlag = 1;
    fader.Reset();
  }
  ProcessMessages();
  // The frame's trace row shows its state once the frame is complete.
  AfterFlip();
}

namespace {

// Every byte above 1 loses 2: the subtrahend is 2 exactly where the byte is
// above 1, which the compilers vectorise without a select.
inline void DecayBytes(uint8_t* bits, size_t i, size_t n) {
  for (; i < n; ++i) bits[i] = uint8_t(bits[i] - (bits[i] > 1 ? 2 : 0));
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VELMORA_DECAY_AVX2 1
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The same, 32 bytes at a time. Returns where it stopped (fewer than 32
// bytes before n). Called only where the processor has AVX2.
__attribute__((target("avx2"))) size_t DecayAvx2(uint8_t* bits, size_t n) {
  typedef uint8_t TBytes32 __attribute__((vector_size(32)));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    TBytes32 v;
    std::memcpy(&v, bits + i, sizeof v);
    v -= TBytes32(v > 1) & 2;  // a true lane compares as all ones
    std::memcpy(bits + i, &v, sizeof v);
  }
  return i;
}
#endif

}  // namespace

void TForm1::Decay(TPalettedImage& image) {
  uint8_t* bits = image.Bits.data();
  const size_t n = image.Bits.size();
  size_t i = 0;
#if defined(VELMORA_DECAY_AVX2)
  if (HasAvx2()) i = DecayAvx2(bits, n);
#endif
  DecayBytes(bits, i, n);
}

void TForm1::Flip() {
  P.Display.Flip();
  if (TraceFile.IsOpen()) {
    // When the flip came, and how much music had been played by then.
    const auto now = std::chrono::steady_clock::now();
    const bool first = P.Display.FlipCount() == 1;
    FlipMs = first ? 0 : std::chrono::duration<double, std::milli>(now - LastFlipTime).count();
    LastFlipTime = now;
    if (first) FirstFlipTime = now;
    AudioAtFlip = P.AudioFramesPlayed ? P.AudioFramesPlayed() : 0;
    if (first) AudioAtFirstFlip = AudioAtFlip;
  }
  if (!InFrame) AfterFlip();
}

void TForm1::AfterFlip() {
  WriteTraceRow();
  if (Options.Frames && P.Display.FlipCount() >= *Options.Frames) throw TRunEnded{};
}

void TForm1::ProcessMessages() {
  P.Application.ProcessMessages();
  if (Options.EscapeAt && !EscapeDelivered && P.Display.FlipCount() >= *Options.EscapeAt) {
    EscapeDelivered = true;
    uint16_t key = 27;
    FormKeyDown(key);
  }
}

void TForm1::WriteTraceRow() {
  if (!TraceFile.IsOpen()) return;
  const uint64_t flip = P.Display.FlipCount();
  TraceFile.Print("%llu,%d,%d,%d,%s,%.6f,%d,%d,%d,%d,%d,%d,%d,%d,%.3f,", (unsigned long long)flip, Scene,
               S.SceneFlag, FramesLeft,
               ModuleName.empty() ? "" : ModuleName.substr(ModuleName.find_last_of('\\') + 1).c_str(),
               double(MusicVolume), S.Fader ? S.Fader->Level : 0, S.OverlayIndex, S.PaletteListPos, FadeTarget,
               PlasmaKind, S.Writer ? int(S.Writer->ShowLevel) : -1, S.Writer ? int(S.Writer->State) : -1,
               S.Writer ? WriterStep : -1, FlipMs);
  if (P.AudioFramesPlayed) {
    // Music played since the first flip against 735 sample frames per flip
    // since then; positive when the music is ahead of the picture.
    const double played = AudioAtFlip - AudioAtFirstFlip;
    const double shown = double(flip - 1) * 735.0;
    TraceFile.Print("%.0f,%.3f,", AudioAtFlip, (played - shown) / 44.1);
  } else {
    TraceFile.Write(",,");
  }
  if (!Options.Headless) {
    // The picture against the monotonic clock: time since the first flip
    // against 1/60 s per flip; positive when the picture is late. This is the
    // drift against a sound device whose clock keeps exact time.
    const double elapsed = std::chrono::duration<double, std::milli>(LastFlipTime - FirstFlipTime).count();
    TraceFile.Print("%.3f,", elapsed - double(flip - 1) * 1000.0 / 60.0);
    // Flips so far whose picture was left unshown to keep up with the music.
    TraceFile.Print("%llu\n", (unsigned long long)P.Display.SkippedPresents());
  } else {
    TraceFile.Write(",\n");
  }
}

void TForm1::SetUpBegins() {
  if (P.Bench) P.Bench->SetUpBegins(Scene);
}

void TForm1::SetUpEnds() {
  if (P.Bench) P.Bench->SetUpEnds(Scene);
}

void TForm1::RunScene1() {
  Scene = 1;
  SetUpBegins();
  S.Writer = std::make_unique<TTextWriter>(319, 160, 0, 2, S.DataFile("data\\otter"),
                                           S.DataFile("data\\zodizurav.hft"), 0, 20);
  S.Writer->Palette = S.MainImage->Palette;
  S.Writer->TransparentIndex = 0;
  InitPlasmaEffect(3, 4, 9, 3, 223);
  SetPalettes({223, 137, 25, 97, 235});
  BeginScene(SceneSeconds[1]);
  SetUpEnds();
  for (int i = 0; i < StartFlips; ++i) Flip();
  SetUpBegins();
  MusicLoad("data\\riviri08.it");
  S.FadeMusic = false;
  SetUpEnds();

  while (S.SceneFlag == 0) {
    PlasmaStep();
    S.MainImage->Blur(2, 0, -1);
    S.MainImage->CopyToBitmap32(*S.Overlays[S.OverlayIndex], S.MainImage->Palette);
    ++S.Tick;
    S.FastPhase = float((TExtended)S.FastPhase + TExtended(0.03L));
    const TExtended angle = (TExtended)S.Tick * ByteAngleToRadians;
    const int32_t x = Trunc(Sin(angle) * (S.FrameHeight / 6) + S.HalfHeight - 2) + 100;
    const int32_t y = Trunc(Cos(angle) * (S.FrameHeight / 6) + S.HalfHeight - 2) + 30;
    DrawCubeOverlay(S, x, y, 180);
    WriterStep = S.Writer->Step() ? 1 : 0;
    if (WriterStep) FramesLeft = WriterHoldFrames;
    EndFrame(false, true);
  }
  S.Writer.reset();
  WriterStep = -1;
}

void TForm1::RunScene2() {
  Scene = 2;
  SetUpBegins();
  InitPlasmaEffect(2, 4, 10, 4, 21);
  SetPalettes({21, 154, 136, 70});
  BeginScene(SceneSeconds[2]);
  S.FadeMusic = true;
  SetUpEnds();
  while (S.SceneFlag == 0) {
    PlasmaStep();
    S.MainImage->Blur(2, 0, -1);
    EndFrame(true, true);
  }
}

void TForm1::RunScene3() {
  Scene = 3;
  SetUpBegins();
  MusicLoad("data\\riviri03.it");
  S.FadeMusic = false;
  InitPlasmaEffect(1, 4, 7, 4, 196);
  SetPalettes({196, 196});
  BeginScene(SceneSeconds[3]);
  SetUpEnds();
  // No plasma here: the frame's content is the vector letters, smoothed and decaying.
  while (S.SceneFlag == 0) {
    S.MainImage->Blur(4, 0, -1);
    S.MainImage->CopyToBitmap32(*S.Overlays[S.OverlayIndex], S.MainImage->Palette);
    ++S.Tick;
    S.FastPhase = float((TExtended)S.FastPhase + TExtended(0.03L));
    DrawCubeOverlay(S, 157, 39, 180);
    S.MainImage->Blur(1, 0, -1);
    VectorScrollStep(S);
    EndFrame(false, true);
  }
}

void TForm1::RunScene4() {
  Scene = 4;
  SetUpBegins();
  InitPlasmaEffect(1, 4, 11, 4, 218);
  SetPalettes({218, 175, 217, 203});
  S.Mandelbrot->Reset();
  BeginScene(SceneSeconds[4]);
  SetUpEnds();
  while (S.SceneFlag == 0) {
    MandelbrotStep();
    MandelVectorStep(S);
    EndFrame(true, true);
  }
}

void TForm1::RunScene5() {
  Scene = 5;
  SetUpBegins();
  S.Writer = std::make_unique<TTextWriter>(319, 160, 2, 2, S.DataFile("data\\credits"),
                                           S.DataFile("data\\font1.hft"), 20, 0);
  S.Writer->Palette = S.Palettes[132];
  S.Writer->TransparentIndex = 0;
  // The scene's own palette list is set by the scene before; a show started
  // here gets the fractal's list, as it would have had.
  if (S.PaletteList.empty()) SetPalettes({218, 175, 217, 203});
  BeginScene(SceneSeconds[5]);
  // After BeginScene, so the scene shows palette 255 from its first frame.
  InitPlasmaEffect(3, 4, 12, 4, 255);
  S.FadeMusic = true;
  SetUpEnds();
  while (S.SceneFlag == 0) {
    PlasmaStep();
    WriterStep = S.Writer->Step() ? 1 : 0;
    EndFrame(true, false);
  }
}

void TForm1::DXTimerTimer(TDXTimer&, int32_t) {
  DXTimer.OnTimer = nullptr;
  const int32_t first = Options.Scene;
  // A show started past its beginning loads the module that plays there.
  if (first == 2) MusicLoad("data\\riviri08.it");
  if (first >= 4) MusicLoad("data\\riviri03.it");

  bool quit = false;
  auto afterScene = [&] {
    if (S.SceneFlag == 2) quit = true;
  };
  if (first <= 1) { RunScene1(); afterScene(); }
  if (!quit && first <= 2) { RunScene2(); afterScene(); }
  if (!quit && first <= 3) { RunScene3(); afterScene(); }
  if (!quit && first <= 4) { RunScene4(); afterScene(); }
  if (!quit) {
    RunScene5();
    // The last composed frame stays up for 40 more flips, also after Escape.
    for (int i = 0; i < ClosingFlips; ++i) Flip();
  }
  Close();
}

}  // namespace velmora
