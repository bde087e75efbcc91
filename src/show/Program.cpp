// The program after the command line: the form's life from creation to
// destruction, the message loop, the bench's hooks, and the one place that
// reports an error and turns it into the exit code.
#include <new>
#include <stdexcept>
#include <exception>
#include <string>

#include "show/Demo.h"

namespace velmora {

namespace {

// Memory running out while the show is built says so, not "std::bad_alloc".
template <class Work>
bool StartingUp(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("out of memory while starting the show");
  }
}

}  // namespace

int RunProgram(TPlatform& platform, const TOptions& options) {
  TApplication& app = platform.Application;
  TDXDraw& dx = platform.Display;
  TRunObserver* bench = platform.Bench;
  app.Title = "Velmora";

  TForm1 form(platform, options);
  app.OnKeyDown = [&form](uint16_t& key) { form.FormKeyDown(key); };
  app.OnCloseRequest = [&form] { form.CloseRequest(); };
  dx.OnInitializeSurface = [&form] { form.dxInitializeSurface(); };
  dx.OnFinalizeSurface = [&form] { form.dxFinalizeSurface(); };
  form.DXTimer.OnTimer = [&form, &dx, bench](TDXTimer& sender, int32_t lag) {
    if (bench) bench->ShowBegins();
    try {
      form.DXTimerTimer(sender, lag);
    } catch (const std::bad_alloc&) {
      throw std::runtime_error("out of memory in scene " + std::to_string(form.Scene) + " after flip " +
                               std::to_string(dx.FlipCount()));
    }
  };
  // Last of the listeners, so that a frame's time includes every one before.
  if (bench) dx.FlipListeners.push_back([&form, bench](uint64_t flip) { bench->Flipped(flip, form.Scene); });

  int code = 0;
  bool soundStarted = true;
  try {
    if (!StartingUp([&form] { return form.FormCreate(); })) {
      soundStarted = false;  // reported and released by FormCreate
      return 1;
    }
    if (bench) bench->Created();
    form.FormShow();
    app.ShowWindow();
    dx.Initialize();
    while (!form.IsClosed()) {
      app.ProcessMessages();
      if (form.IsClosed()) break;
      form.DXTimer.Idle(app.NowMs());
      if (!form.IsClosed()) app.WaitIdle();
    }
  } catch (const TRunEnded&) {
  } catch (const std::exception& e) {
    app.MessageBox(e.what(), app.Title);
    code = 1;
    // What the run wrote stays when it holds flips, and the message says how far.
    const bool writes = !options.Trace.empty() || !options.FrameHash.empty() || !options.AudioOut.empty() ||
                        !options.Record.empty();
    if (writes && dx.FlipCount() > 0)
      app.MessageBox("The show stopped at flip " + std::to_string(dx.FlipCount()) +
                         "; what it wrote (trace, frame hashes, sound, video) holds the flips up to there",
                     app.Title);
  }
  if (soundStarted) form.FormDestroy();
  dx.Finalize();
  // A run that failed before its first flip leaves no trace that says nothing.
  std::string traceError;
  if (!form.FinishTrace(code == 0 || dx.FlipCount() > 0, &traceError)) {
    app.MessageBox("Cannot write the trace: " + options.Trace + ": " + traceError, app.Title);
    code = 1;
  }
  if (bench) bench->Finished();
  return code;
}

}  // namespace velmora
