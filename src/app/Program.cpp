// The program after the command line: the form's life from creation to
// destruction, the message loop, frame dumps, and the one place that reports
// an error and turns it into the exit code.
#include <exception>

#include "app/Demo.h"
#include "platform/PngWriter.h"

namespace velmora {

int RunProgram(TPlatform& platform, const TOptions& options) {
  TApplication& app = platform.Application;
  TDXDraw& dx = platform.Display;
  app.Title = "Velmora";

  TForm1 form(platform, options);
  app.OnKeyDown = [&form](uint16_t& key) { form.FormKeyDown(key); };
  app.OnCloseRequest = [&form] { form.CloseRequest(); };
  dx.OnInitializeSurface = [&form] { form.dxInitializeSurface(); };
  dx.OnFinalizeSurface = [&form] { form.dxFinalizeSurface(); };
  form.DXTimer.OnTimer = [&form](TDXTimer& sender, int32_t lag) { form.DXTimerTimer(sender, lag); };

  std::string dumpError;
  if (!options.DumpFrames.empty()) {
    dx.FlipListeners.push_back([&](uint64_t flip) {
      for (const auto& [n, file] : options.DumpFrames) {
        if (n != flip) continue;
        std::string error;
        if (!SavePngRgb(file, dx.Surface().data(), dx.SurfaceWidth(), dx.SurfaceHeight(), &error) &&
            dumpError.empty())
          dumpError = file + ": " + error;
      }
    });
  }

  int code = 0;
  bool soundStarted = true;
  try {
    if (!form.FormCreate()) {
      soundStarted = false;  // reported and released by FormCreate
      return 1;
    }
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
  }
  if (soundStarted) form.FormDestroy();
  dx.Finalize();
  if (!dumpError.empty()) {
    app.MessageBox("Cannot save a frame: " + dumpError, app.Title);
    if (code == 0) code = 1;
  }
  return code;
}

}  // namespace velmora
