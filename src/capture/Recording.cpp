// Recording the show to a video file: a headless run in which every flip
// becomes one video frame at 60 frames per second, followed by the 735 sample
// frames of music mixed for it, so that picture and sound stay exact to the
// frame. Progress goes to standard error, and at the end where the time went.
#include "capture/Recording.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "show/Demo.h"
#include "show/ShowLength.h"
#include "platform/OpenMptSound.h"
#include "capture/FrameOutputs.h"
#include "capture/VideoRecorder.h"
#include "platform/Os.h"
#include "capture/WavWriter.h"
#include "platform/headless/Headless.h"

using namespace velmora;

namespace {

using TClock = std::chrono::steady_clock;

constexpr int32_t FrameRate = 60;
constexpr size_t SamplesPerFlip = TOpenMptSound::SampleRate / FrameRate;  // 735
static_assert(SamplesPerFlip * FrameRate == size_t(TOpenMptSound::SampleRate));

double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// m:ss of a number of seconds; h:mm:ss from an hour on.
std::string ClockText(double seconds) {
  const int64_t s = int64_t(std::max(0.0, seconds) + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", s / 3600, int(s / 60 % 60), int(s % 60));
  else
    std::snprintf(text, sizeof text, "%d:%02d", int(s / 60), int(s % 60));
  return text;
}

// How many flips this run will take, for the percentage and the time left.
int64_t ExpectedRunFlips(const TOptions& options, const std::string& exePath) {
  std::string data = options.DataDir.empty() ? exePath + "data/" : options.DataDir;
  if (!data.empty() && data.back() != '/') data += '/';
  // A close request stops the estimate too: the run then ends at once.
  return ExpectedFlips(options, data, [] { return os::TCloseSignals::CloseRequestWaiting(); });
}

// The progress of a recording on standard error: on a terminal one line that
// keeps being rewritten, otherwise a plain line every few seconds.
class TProgress final {
 public:
  TProgress(int64_t expectedFlips, bool terminal)
      : Expected(expectedFlips), Terminal(terminal), Start(TClock::now()), LastShown(Start) {}

  void Update(uint64_t flips) {
    const TClock::time_point now = TClock::now();
    const double interval = Terminal ? 0.25 : 5.0;
    if (std::chrono::duration<double>(now - LastShown).count() < interval) return;
    LastShown = now;
    Show(flips, false);
  }

  // The last state, and the end of the updating line.
  void Finish(uint64_t flips) {
    if (Terminal) Show(flips, true);
  }

 private:
  void Show(uint64_t flips, bool last) {
    const double elapsed = SecondsSince(Start);
    // An estimate that falls short (an Escape, a longer text) never shows more than 100 %.
    const double total = double(std::max<int64_t>(Expected, int64_t(flips)));
    const double percent = total > 0 ? 100.0 * double(flips) / total : 0.0;
    const double speed = elapsed > 0 ? double(flips) / FrameRate / elapsed : 0.0;
    const double left = speed > 0 ? (total - double(flips)) / FrameRate / speed : 0.0;
    char line[160];
    std::snprintf(line, sizeof line, "recording: %5.1f%%  %" PRIu64 " of %.0f frames  %.2fx real time  %s left",
                  percent, flips, total, speed, ClockText(left).c_str());
    if (Terminal) {
      const std::string text = line;
      const size_t pad = Width > text.size() ? Width - text.size() : 0;
      Width = text.size();
      std::fprintf(stderr, "\r%s%s%s", text.c_str(), std::string(pad, ' ').c_str(), last ? "\n" : "");
    } else {
      std::fprintf(stderr, "%s\n", line);
    }
    std::fflush(stderr);
  }

  int64_t Expected;
  bool Terminal;
  TClock::time_point Start;
  TClock::time_point LastShown;
  size_t Width = 0;
};

// Where the main thread's time went, and how much the encoders' own threads used.
void ReportTimes(const TRecorderTimes& t, double total, double music, double mainCpu, double processCpu,
                 uint64_t frames) {
  const double recorder = t.Scaling + t.Conversion + t.VideoEncoder + t.AudioEncoder + t.Muxing;
  const double show = std::max(0.0, total - recorder - music);
  const double speed = total > 0 ? double(frames) / FrameRate / total : 0.0;
  std::fprintf(stderr,
               "velmora: %.1f s, %.2fx real time. Main thread: show %.1f s, music %.1f s, scaling %.1f s, "
               "colour conversion %.1f s, video encoder %.1f s, audio encoder %.1f s, muxing %.1f s. "
               "CPU: main thread %.1f s, encoder threads %.1f s.\n",
               total, speed, show, music, t.Scaling, t.Conversion, t.VideoEncoder, t.AudioEncoder, t.Muxing,
               mainCpu, std::max(0.0, processCpu - mainCpu));
}

}  // namespace

int RunRecording(const TOptions& options, const std::string& exePath) {
  if (!TVideoRecorder::Available()) {
    std::fprintf(stderr, "velmora: this build has no video recording (FFmpeg was not found when it was built); "
                         "--record is not available\n");
    return 1;
  }
  os::TCloseSignals closeSignals;  // a request during start-up is taken by the first frame
  const TClock::time_point start = TClock::now();
  const double mainCpuStart = os::ThreadCpuSeconds();
  const double processCpuStart = os::ProcessCpuSeconds();

  THeadlessApplication app;
  THeadlessDisplay display;
  THeadlessAudioOutput output;
  TOpenMptSound sound(output);
  TWavWriter wav;
  TVideoRecorder recorder;

  TVideoSettings settings;
  settings.Path = options.Record;
  settings.Lossless = options.Lossless;
  settings.Width = display.SurfaceWidth();
  settings.Height = display.SurfaceHeight();
  settings.Scale = options.Scale;
  settings.FrameRate = FrameRate;
  settings.SampleRate = TOpenMptSound::SampleRate;
  if (!recorder.Open(settings)) {
    std::fprintf(stderr, "velmora: cannot record to %s: %s\n", options.Record.c_str(), recorder.Error().c_str());
    return 1;
  }
  if (!options.AudioOut.empty()) {
    std::string error;
    if (!wav.Open(options.AudioOut, &error)) {
      std::fprintf(stderr, "velmora: %s: %s\n", options.AudioOut.c_str(), error.c_str());
      recorder.Close();  // no frame yet: no file is left
      return 1;
    }
  }
  std::fprintf(stderr, "velmora: recording to %s: %s\n", options.Record.c_str(), recorder.Description().c_str());

  sound.SetTap([&](const int16_t* stereo, size_t frames) {
    wav.Write(stereo, frames);
    recorder.WriteAudio(stereo, frames);
  });

  TProgress progress(ExpectedRunFlips(options, exePath), os::IsTerminal(stderr));
  std::string failure;  // why the recording stopped before the show did
  double musicSeconds = 0;
  const std::vector<int16_t> silence(SamplesPerFlip * 2, 0);
  // Each flip: its picture, then the music mixed for its 1/60 s.
  display.FlipListeners.push_back([&](uint64_t flip) {
    if (!failure.empty()) return;
    const bool fits = display.SurfaceWidth() == settings.Width && display.SurfaceHeight() == settings.Height;
    const std::vector<TColor32>& surface = display.Surface();
    if (!fits) {
      failure = "the picture changed its size during the show";
    } else {
      recorder.WriteFrame(surface.empty() ? nullptr : surface.data());
      const TRecorderTimes& t = recorder.Times();
      const double before = t.AudioEncoder + t.Muxing;
      const TClock::time_point mixStart = TClock::now();
      output.Render(SamplesPerFlip);
      musicSeconds += SecondsSince(mixStart) - (t.AudioEncoder + t.Muxing - before);
      // A flip that brought no music (no output open) still gets its share, as silence.
      while (recorder.AudioFrames() < recorder.VideoFrames() * SamplesPerFlip && !recorder.Failed()) {
        const uint64_t missing = recorder.VideoFrames() * SamplesPerFlip - recorder.AudioFrames();
        recorder.WriteAudio(silence.data(), size_t(std::min<uint64_t>(missing, SamplesPerFlip)));
      }
      if (recorder.Failed()) failure = recorder.Error();
    }
    progress.Update(flip);
    // Ends the show in order; the file is finalised below.
    if (!failure.empty()) throw TRunEnded{};
  });

  TPlatform platform{app, display, sound, exePath};
  int code = RunWithFrameOutputs(platform, options);
  sound.SetTap(nullptr);
  progress.Finish(recorder.VideoFrames());

  // A run that failed before its first flip leaves no sound file either.
  bool wavOk = true;
  if (wav.IsOpen() && code != 0 && display.FlipCount() == 0) wav.Discard();
  else if (wav.IsOpen()) wavOk = wav.Close();
  if (!recorder.Close() && failure.empty()) failure = recorder.Error();
  const uint64_t frames = recorder.VideoFrames();
  if (!recorder.Kept())
    std::fprintf(stderr, "velmora: nothing was recorded: no file was left at %s\n", options.Record.c_str());
  else
    std::fprintf(stderr, "velmora: %s %" PRIu64 " frames (%s) and %" PRIu64 " sample frames of music to %s\n",
                 failure.empty() ? "recorded" : "stopped after", frames, ClockText(double(frames) / FrameRate).c_str(),
                 recorder.AudioFrames(), options.Record.c_str());
  ReportTimes(recorder.Times(), SecondsSince(start), musicSeconds, os::ThreadCpuSeconds() - mainCpuStart,
              os::ProcessCpuSeconds() - processCpuStart, frames);
  if (!failure.empty()) {
    std::fprintf(stderr, "velmora: recording to %s failed: %s%s\n", options.Record.c_str(), failure.c_str(),
                 recorder.Kept() ? " (the file is cut short there, and plays up to it)" : "");
    code = 1;
  }
  if (!wavOk) {
    std::fprintf(stderr, "velmora: %s: cannot write the sound: %s\n", options.AudioOut.c_str(), wav.Error().c_str());
    code = 1;
  }
  return code;
}
