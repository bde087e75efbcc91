// Program entry: reads the command line, puts together the platform (a real
// window with sound, or headless), and runs the show.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Demo.h"
#include "Record.h"
#include "platform/OpenMptSound.h"
#include "platform/WavWriter.h"
#include "platform/headless/Headless.h"
#include "platform/sdl/Sdl.h"

using namespace velmora;

namespace {

// Returns the running executable's folder with a trailing slash. It reads the /proc/self/exe link
// first and falls back to making argv[0] absolute. If both fail, the folder is empty and becomes
// "/".
std::string ExecutableFolder(const char* argv0) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(argv0, ec);
  std::string folder = exe.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Writes the music exactly as it is mixed into a WAV file.
bool AttachAudioOut(TOpenMptSound& sound, TWavWriter& wav, const std::string& path) {
  // An empty path means no WAV output. That counts as success, so the run goes on.
  if (path.empty()) return true;
  std::string error;
  if (!wav.Open(path, &error)) {
    std::fprintf(stderr, "velmora: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  // The tap holds wav by reference, so the runners clear it with SetTap(nullptr) before closing or
  // destroying the writer.
  sound.SetTap([&wav](const int16_t* stereo, size_t frames) { wav.Write(stereo, frames); });
  return true;
}

// Runs without a window. Sound is driven by each display flip rather than by a device.
int RunHeadless(const TOptions& options, const std::string& exePath) {
  THeadlessApplication app;
  THeadlessDisplay display;
  THeadlessAudioOutput output;
  TOpenMptSound sound(output);
  TWavWriter wav;
  if (!AttachAudioOut(sound, wav, options.AudioOut)) return 1;
  // Picture and sound in lockstep: 735 sample frames (1/60 s) per flip.
  display.FlipListeners.push_back([&output](uint64_t) { output.Render(735); });
  TPlatform platform{app, display, sound, exePath};
  const int code = RunProgram(platform, options);
  // Clearing the tap first means no mixed frames reach the writer after Close.
  sound.SetTap(nullptr);
  wav.Close();
  return code;
}

int RunWindowed(const TOptions& options, const std::string& exePath) {
  // Built like RunHeadless, but with no flip listener, so sound is not tied to display flips.
  TSdlApplication app(TForm1::Caption, options.FullScreen);
  TSdlDisplay display(app);
  TSdlAudioOutput output;
  TOpenMptSound sound(output);
  TWavWriter wav;
  if (!AttachAudioOut(sound, wav, options.AudioOut)) return 1;
  TPlatform platform{app, display, sound, exePath};
  const int code = RunProgram(platform, options);
  sound.SetTap(nullptr);
  wav.Close();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out argv[0], so the parser sees only the arguments.
  std::vector<std::string> args(argv + 1, argv + argc);
  const TParseResult parsed = ParseCommandLine(args);
  // Exit codes: 2 for a bad command line, 0 for help or version, 1 for a failed WAV open or an
  // exception, and otherwise the run's own code.
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "velmora: %s\n\n%s", parsed.Error.c_str(), UsageText().c_str());
    return 2;
  }
  const TOptions& options = parsed.Options;
  if (options.Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.Version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  const std::string exePath = ExecutableFolder(argv[0]);
  try {
    // A recording request takes precedence over both headless and windowed runs.
    if (!options.Record.empty()) return RunRecording(options, exePath);
    return options.Headless ? RunHeadless(options, exePath) : RunWindowed(options, exePath);
  } catch (const std::exception& e) {
    // No display or no renderer: nothing can show a message box.
    std::fprintf(stderr, "velmora: %s\n", e.what());
    // The display hint applies only when a window was asked for.
    if (!options.Headless)
      std::fprintf(stderr, "velmora: without a display, use xvfb-run or --headless\n");
    return 1;
  }
}
