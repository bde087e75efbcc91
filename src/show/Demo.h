// The main form: creation of the show, the scene timeline, palettes and fades,
// the composition of each frame, music, and the orderly shut-down. It talks to
// the platform only through the interfaces handed to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "show/Options.h"
#include "show/ShowState.h"
#include "platform/Application.h"
#include "platform/Display.h"
#include "platform/Os.h"
#include "platform/Sound.h"
#include "platform/Timer.h"

namespace velmora {

// Watches a run from outside (the bench): the end of the form's creation, the
// first timer tick, the set-up work of each scene and every flip.
class TRunObserver {
 public:
  virtual ~TRunObserver() = default;
  virtual void Created() = 0;
  virtual void ShowBegins() = 0;
  // Around the set-up work of a scene (may come more than once per scene).
  virtual void SetUpBegins(int32_t scene) = 0;
  virtual void SetUpEnds(int32_t scene) = 0;
  // After every flip, with the scene it belongs to.
  virtual void Flipped(uint64_t flip, int32_t scene) = 0;
  virtual void Finished() = 0;
};

// What the form needs of the platform.
struct TPlatform {
  TApplication& Application;
  TDXDraw& Display;
  TSoundLibrary& Sound;
  std::string ExePath;  // the executable's folder, with a trailing separator
  // Optional. Sample frames of music the output has played so far (estimated
  // between the output's blocks), for the trace's picture-music drift.
  std::function<double()> AudioFramesPlayed = {};
  // Optional. Times the frames and scene set-ups of the run (--bench).
  TRunObserver* Bench = nullptr;
};

// Thrown after the last flip of a run limited by --frames; ends the show in order.
struct TRunEnded {};

class TForm1 final {
 public:
  TForm1(TPlatform& platform, const TOptions& options);
  ~TForm1();

  static constexpr const char* Caption = "Voriro";

  // Event handlers.
  // Returns false when the sound device could not be started (the program ends).
  bool FormCreate();
  void FormShow();
  void dxInitializeSurface();
  void dxFinalizeSurface();
  void FormKeyDown(uint16_t& Key);
  void FormDestroy();
  void DXTimerTimer(TDXTimer& Sender, int32_t LagCount);

  // Show operations.
  void InitPlasmaEffect(uint8_t Kind, uint8_t Param, uint8_t Picture, uint8_t Mode, uint8_t Palette);
  void ReinitPlasma();
  void PlasmaStep();
  void MandelbrotStep();
  std::string PalFileName(int32_t N) const;
  int32_t PalFile_GetAmount();
  void PalFile_Load(int32_t Index);
  void SetPalettes(std::initializer_list<uint8_t> List);
  void ReinitPaletteFade();
  void FX_PaletteFade();
  void FX_RenderToScreen();
  void Bitmap32_Render(const TBitmap32& Bitmap, TDXDraw& Display, const TRect& Rect);
  void MusicLoad(const std::string& FileName);
  // The end-of-frame decay: every index above 1 falls by 2; 0 and 1 stay.
  static void Decay(TPalettedImage& image);

  // Ends the application's message loop.
  void Close() { Closed = true; }
  bool IsClosed() const { return Closed; }
  // A close request (window manager, Alt+F4, SIGINT, SIGTERM) ends the show as Escape does.
  void CloseRequest();
  // Closes the trace (nothing without one). With keep false (a run that
  // failed before its first flip) no file is left. False, with the reason
  // and what was left in *error, when writing it failed.
  bool FinishTrace(bool keep, std::string* error);

  TShowState S;
  TDXTimer DXTimer;
  int32_t Tag = 0;

  // Scene state of the running timeline.
  int32_t FramesLeft = 0;
  int32_t Scene = 0;        // the scene the timeline is in, 0 before the first
  int32_t FadeTarget = -1;  // palette of the last PalFile_Load
  std::string ModuleName;   // module playing, for the trace
  float MusicVolume = 0;    // last volume set
  int32_t PlasmaKind = 1;   // 1 angle-only plasma, 2 full plasma, 3 the mirrored plasma

 private:
  void BeginScene(int32_t Seconds);
  void EndFrame(bool ConvertToOverlay, bool FadePalette);
  void Flip();
  void AfterFlip();
  void ProcessMessages();
  void WriteTraceRow();
  // Marks the set-up work of a scene for the bench (nothing without one).
  void SetUpBegins();
  void SetUpEnds();
  void RunScene1();
  void RunScene2();
  void RunScene3();
  void RunScene4();
  void RunScene5();
  void SetUpScene(int32_t scene);

  TPlatform& P;
  TOptions Options;
  bool Closed = false;
  bool EscapeDelivered = false;
  bool InFrame = false;     // inside EndFrame: its trace row comes at its end
  int32_t WriterStep = -1;  // result of the writer's last Step, -1 without a writer
  os::TOutputFile TraceFile;  // --trace: one CSV row per flip
  // Picture-music drift of the trace: the music played at the last flip, and at the first.
  double AudioAtFlip = 0, AudioAtFirstFlip = 0;
  std::chrono::steady_clock::time_point LastFlipTime{}, FirstFlipTime{};
  double FlipMs = 0;  // wall time between the last two flips
};

// The whole program after the command line has been read: creates the form,
// shows it, runs the message loop until the form closes and shuts down.
// Returns the exit code: 0 when the show ends or is ended, 1 for a start-up
// or data error (after its message).
int RunProgram(TPlatform& platform, const TOptions& options);

}  // namespace velmora
