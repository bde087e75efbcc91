// The page's entry: the page calls it with the arguments its address asks for
// (--windowed, --scene N, --seed N, --data /data), once per play. The show
// runs in the page's canvas with the page's sound; when it ends the page is
// told, and shows its end card.
#include <emscripten.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "capture/FrameOutputs.h"
#include "platform/OpenMptSound.h"
#include "platform/Os.h"
#include "platform/web/Web.h"
#include "program/CommandLine.h"
#include "show/Demo.h"

using namespace velmora;

namespace {

static_assert(TWebDisplay::FramesPerFlip * 60 == TOpenMptSound::SampleRate, "a flip is 1/60 s of music");

EM_JS(void, PageShowEnded, (int code), { Module.velmora.showEnded(code); });

int RunInPage(int argc, char** argv) {
  const TParseResult parsed = ParseCommandLine(os::CommandLineArguments(argc, argv));
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "velmora: %s\n", parsed.Error.c_str());
    return 2;
  }
  TOptions options = parsed.Options;
  // A page has one way to show the show: in its stage, with its sound.
  options.Headless = false;
  options.FullScreen = false;
  TWebApplication app;
  TWebDisplay display;
  TWebAudioOutput output;
  TOpenMptSound sound(output);
  // The music a flip at a time, 735 sample frames, as in a headless run: each
  // command to the music is heard from the same sample as there.
  display.FlipListeners.push_back([&output](uint64_t) { output.Render(TWebDisplay::FramesPerFlip); });
  TPlatform platform{app, display, sound, os::ExecutableFolder(argc > 0 ? argv[0] : "")};
  platform.AudioFramesPlayed = [&output] {
    const double ms = output.PlayedMs();
    return ms < 0 ? 0.0 : ms * TOpenMptSound::SampleRate / 1000.0;
  };
  return RunWithFrameOutputs(platform, options);
}

}  // namespace

int main(int argc, char** argv) {
  int code = 1;
  try {
    code = RunInPage(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora: %s\n", e.what());
  }
  std::fflush(stdout);
  std::fflush(stderr);
  PageShowEnded(code);
  return code;
}
