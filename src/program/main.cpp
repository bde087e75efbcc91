// Program entry: reads the command line, puts together the platform (a real
// window with sound, or headless), and runs the show.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <vector>

#include "program/Bench.h"
#include "program/CommandLine.h"
#include "program/DataFolder.h"
#include "program/OutputPaths.h"
#include "show/Demo.h"
#include "capture/FrameOutputs.h"
#include "capture/Recording.h"
#include "platform/Os.h"
#include "platform/OpenMptSound.h"
#include "capture/WavWriter.h"
#include "platform/headless/Headless.h"
#include "platform/sdl/Sdl.h"

using namespace velmora;

namespace {

// How far the sound device has played: the sample frames it has taken, and
// when it took its last block. Between blocks the device plays on at 44100
// frames a second, so the position at a moment is the last block's start
// plus the time since, capped at the block's end.
class TPlayPosition final {
 public:
  // On the mixing thread, for every block handed to the device.
  void Block(size_t frames) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(Mutex);
    BlockStart = Total;
    Total += frames;
    BlockTime = now;
  }
  double FramesPlayed() const {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(Mutex);
    if (Total == 0) return 0;
    const double since = std::chrono::duration<double>(now - BlockTime).count() * TOpenMptSound::SampleRate;
    return double(BlockStart) + std::clamp(since, 0.0, double(Total - BlockStart));
  }

 private:
  mutable std::mutex Mutex;
  uint64_t Total = 0, BlockStart = 0;
  std::chrono::steady_clock::time_point BlockTime;
};

// The module player sets itself up on its first module, which takes some 10 ms
// (a frame and more). A blank module loaded by a throwaway player at start-up
// keeps that out of the first scene's frames.
void WarmUpModulePlayer() {
  // A four-channel module with one empty pattern: the smallest the player reads.
  std::string blank(1084 + 1024, '\0');
  blank[950] = 1;  // one order
  blank.replace(1080, 4, "M.K.");
  THeadlessAudioOutput output;
  TOpenMptSound player(output);
  if (!player.BASS_Init(-1, TOpenMptSound::SampleRate, 0, nullptr, nullptr)) return;
  player.BASS_MusicFree(player.BASS_MusicLoad(true, blank, 0, 0, 0, 0));
  player.BASS_Free();
}

// Opens the WAV file for --audio-out (nothing without it).
bool OpenAudioOut(TWavWriter& wav, const std::string& path) {
  if (path.empty()) return true;
  std::string error;
  if (wav.Open(path, &error)) return true;
  std::fprintf(stderr, "velmora: %s: %s\n", path.c_str(), error.c_str());
  return false;
}

// Finishes the WAV file of --audio-out: a run that failed before its first
// flip leaves none. False, after a message, when writing it failed.
bool CloseAudioOut(TWavWriter& wav, const std::string& path, int code, uint64_t flips) {
  if (!wav.IsOpen()) return true;
  if (code != 0 && flips == 0) {
    wav.Discard();
    return true;
  }
  if (wav.Close()) return true;
  std::fprintf(stderr, "velmora: %s: cannot write the sound: %s\n", path.c_str(), wav.Error().c_str());
  return false;
}

// The bench's figures on standard output, and as CSV with --bench-out.
int ReportBench(const TBenchRecorder& bench, const TOptions& options) {
  bench.PrintReport(stdout);
  std::printf("peak resident size: %.1f MiB\n", os::PeakResidentMiB());
  std::fflush(stdout);
  std::string error;
  if (!options.BenchOut.empty() && !bench.WriteCsv(options.BenchOut, &error)) {
    std::fprintf(stderr, "velmora: %s: cannot write the bench figures: %s\n", options.BenchOut.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

int RunHeadless(const TOptions& options, const std::string& exePath) {
  // From the first moment: a SIGINT or SIGTERM during start-up ends the show
  // at its first frame, as one during the show does.
  os::TCloseSignals closeSignals;
  std::unique_ptr<TBenchRecorder> bench;
  if (options.Bench) bench = std::make_unique<TBenchRecorder>();
  WarmUpModulePlayer();
  THeadlessApplication app;
  THeadlessDisplay display;
  THeadlessAudioOutput output;
  TOpenMptSound sound(output);
  TWavWriter wav;
  if (!OpenAudioOut(wav, options.AudioOut)) return 1;
  // Writes the music exactly as it is mixed.
  if (wav.IsOpen()) sound.SetTap([&wav](const int16_t* stereo, size_t frames) { wav.Write(stereo, frames); });
  // Picture and sound in lockstep: 735 sample frames (1/60 s) per flip.
  uint64_t rendered = 0;
  display.FlipListeners.push_back([&output, &rendered](uint64_t) {
    if (!output.IsOpen()) return;
    output.Render(735);
    rendered += 735;
  });
  TPlatform platform{app, display, sound, exePath};
  platform.AudioFramesPlayed = [&rendered] { return double(rendered); };
  platform.Bench = bench.get();
  int code = RunWithFrameOutputs(platform, options);
  sound.SetTap(nullptr);
  if (!CloseAudioOut(wav, options.AudioOut, code, display.FlipCount())) code = 1;
  if (bench && code == 0) code = ReportBench(*bench, options);
  return code;
}

int RunWindowed(const TOptions& options, const std::string& exePath) {
  WarmUpModulePlayer();
  TSdlApplication app(TForm1::Caption, options.FullScreen);
  TSdlDisplay display(app);
  TSdlAudioOutput output;
  TOpenMptSound sound(output);
  TWavWriter wav;
  if (!OpenAudioOut(wav, options.AudioOut)) return 1;
  // Every block the device takes: its play position, and the WAV file.
  TPlayPosition position;
  sound.SetTap([&wav, &position](const int16_t* stereo, size_t frames) {
    position.Block(frames);
    if (wav.IsOpen()) wav.Write(stereo, frames);
  });
  TPlatform platform{app, display, sound, exePath};
  platform.AudioFramesPlayed = [&position] { return position.FramesPlayed(); };
  display.MusicFramesPlayed = [&position] { return position.FramesPlayed(); };
  int code = RunWithFrameOutputs(platform, options);
  sound.SetTap(nullptr);
  if (!CloseAudioOut(wav, options.AudioOut, code, display.FlipCount())) code = 1;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  os::PrepareStandardStreams();
  os::AttachConsoleOutput();
  const std::vector<std::string> args = os::CommandLineArguments(argc, argv);
  const TParseResult parsed = ParseCommandLine(args);
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "velmora: %s\n\n%s", parsed.Error.c_str(), UsageText().c_str());
    return 2;
  }
  TOptions options = parsed.Options;
  const std::string clash = OutputClash(options);
  if (!clash.empty()) {
    std::fprintf(stderr, "velmora: %s\n\n%s", clash.c_str(), UsageText().c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.Version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  if (parsed.ManPage) {
    std::fputs(ManPageText().c_str(), stdout);
    return 0;
  }
  const std::string exePath = os::ExecutableFolder(argv[0]);
  if (options.DataDir.empty()) options.DataDir = DefaultDataFolder(exePath);
  try {
    if (!options.Record.empty()) return RunRecording(options, exePath);
    return options.Headless ? RunHeadless(options, exePath) : RunWindowed(options, exePath);
  } catch (const std::bad_alloc&) {
    // The show reports its own; this is the window, the sound or an output.
    std::fputs("velmora: out of memory while setting up the window, the sound or an output\n", stderr);
    return 1;
  } catch (const std::exception& e) {
    // No display, no window or no renderer: nothing can show a message box.
    std::fprintf(stderr, "velmora: %s\n", e.what());
    if (!options.Headless)
      std::fputs("velmora: without a display, use --headless, or a virtual display: xvfb-run -a velmora ...\n", stderr);
    return 1;
  }
}
