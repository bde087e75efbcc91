// The program after the command line: the form's life from creation to
// destruction, the message loop, frame dumps and hashes, the bench's hooks,
// and the one place that reports an error and turns it into the exit code.
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "app/Bench.h"
#include "app/Demo.h"
#include "platform/PngWriter.h"

namespace velmora {

int RunProgram(TPlatform& platform, const TOptions& options) {
  TApplication& app = platform.Application;
  TDXDraw& dx = platform.Display;
  TBenchRecorder* bench = platform.Bench;
  app.Title = "Velmora";

  // One line per flip: the hash of the picture as shown.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> hashFile(nullptr, &std::fclose);
  if (!options.FrameHash.empty()) {
    hashFile.reset(std::fopen(options.FrameHash.c_str(), "w"));
    if (!hashFile) {
      app.MessageBox("Cannot write the frame hashes: " + options.FrameHash, app.Title);
      return 1;
    }
    dx.FlipListeners.push_back([&dx, file = hashFile.get()](uint64_t) {
      const std::vector<TColor32>& surface = dx.Surface();
      std::fprintf(file, "%016llx\n", (unsigned long long)FrameHash(surface.data(), surface.size()));
    });
  }

  TForm1 form(platform, options);
  app.OnKeyDown = [&form](uint16_t& key) { form.FormKeyDown(key); };
  app.OnCloseRequest = [&form] { form.CloseRequest(); };
  dx.OnInitializeSurface = [&form] { form.dxInitializeSurface(); };
  dx.OnFinalizeSurface = [&form] { form.dxFinalizeSurface(); };
  form.DXTimer.OnTimer = [&form, bench](TDXTimer& sender, int32_t lag) {
    if (bench) bench->ShowBegins();
    form.DXTimerTimer(sender, lag);
  };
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
  // Last of the listeners, so that a frame's time includes every one before.
  if (bench) dx.FlipListeners.push_back([&form, bench](uint64_t flip) { bench->Flipped(flip, form.Scene); });

  int code = 0;
  bool soundStarted = true;
  try {
    if (!form.FormCreate()) {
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
  }
  if (soundStarted) form.FormDestroy();
  dx.Finalize();
  if (bench) bench->Finished();
  if (hashFile) {
    const bool written = std::ferror(hashFile.get()) == 0;
    if (std::fclose(hashFile.release()) != 0 || !written) {
      app.MessageBox("Cannot write the frame hashes: " + options.FrameHash, app.Title);
      if (code == 0) code = 1;
    }
  }
  if (!dumpError.empty()) {
    app.MessageBox("Cannot save a frame: " + dumpError, app.Title);
    if (code == 0) code = 1;
  }
  return code;
}

}  // namespace velmora
