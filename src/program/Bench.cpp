// The figures of --bench: frame times by scene, set-up times, the report and its CSV.
#include "program/Bench.h"
#include "platform/Os.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <ctime>

namespace velmora {

// std::clock measures the processor time of the whole process, scaled here to milliseconds.
double TBenchRecorder::CpuMsNow() { return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

// Every time point starts at Start, so a span whose end event never came reads as zero or less,
// not as garbage.
TBenchRecorder::TBenchRecorder()
    : Start(TClock::now()), CreatedAt(Start), LastFlip(Start), SetUpStart(Start), End(Start),
      LastFlipCpuMs(CpuMsNow()), StartCpuMs(LastFlipCpuMs), EndCpuMs(LastFlipCpuMs) {
  // A whole show has about 12,400 flips; no growth while it runs.
  Frames.reserve(16384);
  // Set-up time per scene, indexed by scene number. Scenes outside 0 to 7 are not counted in
  // SetUpEnds.
  SetUpMsByScene.assign(8, 0.0);
}

// Marks the end of start-up: StartUpMs is the span from construction to this point.
void TBenchRecorder::Created() { CreatedAt = TClock::now(); }

// The first flip's frame is measured from here.
void TBenchRecorder::ShowBegins() {
  LastFlip = TClock::now();
  LastFlipCpuMs = CpuMsNow();
  HaveLastFlip = true;
}

// Only one start time is kept, so set-ups are assumed not to overlap; the scene number is not
// needed until the end.
void TBenchRecorder::SetUpBegins(int32_t) { SetUpStart = TClock::now(); }

// Adds the span instead of replacing it, so a scene whose set-up comes more than once sums its
// parts.
void TBenchRecorder::SetUpEnds(int32_t scene) {
  const double ms = Ms(TClock::now() - SetUpStart);
  if (scene >= 0 && size_t(scene) < SetUpMsByScene.size()) SetUpMsByScene[size_t(scene)] += ms;
}

// Records one frame: the wall and processor time since the previous flip, or since ShowBegins for
// the first.
void TBenchRecorder::Flipped(uint64_t flip, int32_t scene) {
  const TClock::time_point now = TClock::now();
  const double cpu = CpuMsNow();
  // Without ShowBegins, the first flip becomes its own start and its frame reads 0 ms.
  if (!HaveLastFlip) {
    LastFlip = now;
    LastFlipCpuMs = cpu;
    HaveLastFlip = true;
  }
  // Stored as float to keep each frame small; sub-microsecond precision is not needed for
  // milliseconds.
  Frames.push_back({flip, scene, float(Ms(now - LastFlip)), float(cpu - LastFlipCpuMs)});
  LastFlip = now;
  LastFlipCpuMs = cpu;
}

void TBenchRecorder::Finished() {
  End = TClock::now();
  EndCpuMs = CpuMsNow();
}

// Processor time from construction to Finished.
double TBenchRecorder::CpuS() const { return (EndCpuMs - StartCpuMs) / 1000.0; }

double TBenchRecorder::StartUpMs() const { return Ms(CreatedAt - Start); }

double TBenchRecorder::WallS() const { return Ms(End - Start) / 1000.0; }

namespace {

// The nearest-rank percentile p (0 < p <= 1) of sorted values.
double Percentile(const std::vector<float>& sorted, double p) {
  // An empty set reads as 0.
  if (sorted.empty()) return 0;
  // Nearest rank: for 10 values, p = 0.99 gives ceil(9.9) = 10, the largest value, and p = 0.5
  // gives rank 5, the fifth. The clamp keeps a tiny p at rank 1.
  const size_t rank = size_t(std::ceil(p * double(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

// Distinct scenes are gathered in the order of their first frame, found by a linear search over
// the few seen so far.
std::vector<TBenchRecorder::TSummary> TBenchRecorder::Summaries() const {
  std::vector<int32_t> scenes;
  for (const TFrame& f : Frames)
    if (std::find(scenes.begin(), scenes.end(), f.Scene) == scenes.end()) scenes.push_back(f.Scene);
  // Scene 0 comes last and stands for the whole run. Its pass below takes every frame.
  scenes.push_back(0);

  std::vector<TSummary> result;
  for (int32_t scene : scenes) {
    TSummary s;
    s.Scene = scene;
    std::vector<float> ms, cpuMs;
    for (const TFrame& f : Frames) {
      if (scene != 0 && f.Scene != scene) continue;
      ms.push_back(f.Ms);
      cpuMs.push_back(f.CpuMs);
      s.FramesS += f.Ms / 1000.0;
      s.CpuS += f.CpuMs / 1000.0;
      if (f.Ms > 4.0f) ++s.FramesOver4Ms;
      // While WorstFlip is still 0 the first frame always takes the place, even at 0 ms.
      if (f.Ms > s.WorstMs || s.WorstFlip == 0) {
        s.WorstMs = f.Ms;
        s.WorstFlip = f.Flip;
      }
      if (f.CpuMs > s.WorstCpuMs || s.WorstCpuFlip == 0) {
        s.WorstCpuMs = f.CpuMs;
        s.WorstCpuFlip = f.Flip;
      }
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    s.Frames = ms.size();
    s.MedianMs = Percentile(ms, 0.5);
    s.P99Ms = Percentile(ms, 0.99);
    s.MedianCpuMs = Percentile(cpuMs, 0.5);
    s.P99CpuMs = Percentile(cpuMs, 0.99);
    // 60 flips make one second of show, e.g. 12,000 frames give 200 s.
    s.ShowS = double(s.Frames) / 60.0;
    // The whole run's set-up time is the sum of all scenes' slots.
    if (scene == 0) {
      for (double setUp : SetUpMsByScene) s.SetUpMs += setUp;
    } else if (size_t(scene) < SetUpMsByScene.size()) {
      s.SetUpMs = SetUpMsByScene[size_t(scene)];
    }
    result.push_back(s);
  }
  return result;
}

void TBenchRecorder::PrintReport(std::FILE* out) const {
  const std::vector<TSummary> summaries = Summaries();
  // Summaries always ends with the whole run, so back() is never a single scene.
  const TSummary& all = summaries.back();
  const double wall = WallS();
  const double cpu = CpuS();
  // Speed is seconds of show per second of wall or processor time. A zero divisor prints 0 instead
  // of dividing.
  std::fprintf(out,
               "velmora bench: %" PRIu64 " flips, %.2f s of show in %.3f s: %.1fx real time "
               "(processor time %.3f s: %.1fx)\n",
               all.Frames, all.ShowS, wall, wall > 0 ? all.ShowS / wall : 0.0, cpu, cpu > 0 ? all.ShowS / cpu : 0.0);
  std::fprintf(out, "start-up (creation of the show): %.1f ms\n", StartUpMs());
  std::fprintf(out, "frame times, wall clock (processor time in the last three columns):\n");
  std::fprintf(out, "%-6s %7s %10s %8s %9s %10s %8s %9s %9s %8s %8s %8s\n", "scene", "frames", "median_ms", "p99_ms",
               "worst_ms", "worst_flip", "over_4ms", "setup_ms", "speed_x", "med_cpu", "p99_cpu", "max_cpu");
  for (const TSummary& s : summaries) {
    const std::string name = s.Scene == 0 ? "all" : std::to_string(s.Scene);
    // The whole run's speed is measured against the time since the program's start. A scene's
    // speed is measured against the sum of its own frame times.
    std::fprintf(out, "%-6s %7" PRIu64 " %10.3f %8.3f %9.3f %10" PRIu64 " %8" PRIu64 " %9.2f %9.1f %8.3f %8.3f %8.3f\n",
                 name.c_str(), s.Frames, s.MedianMs, s.P99Ms, s.WorstMs, s.WorstFlip, s.FramesOver4Ms, s.SetUpMs,
                 s.Scene == 0 ? (wall > 0 ? s.ShowS / wall : 0.0) : (s.FramesS > 0 ? s.ShowS / s.FramesS : 0.0),
                 s.MedianCpuMs, s.P99CpuMs, s.WorstCpuMs);
  }
}

// Writes one CSV row per summary. The columns match the report's, plus the frame and processor
// sums and speeds.
bool TBenchRecorder::WriteCsv(const std::string& fileName, std::string* error) const {
  os::TOutputFile f;
  // When the file cannot be opened, the output file's own error text becomes the reason.
  if (!f.Open(fileName)) {
    if (error) *error = f.Error();
    return false;
  }
  f.Write("scene,frames,median_ms,p99_ms,worst_ms,worst_flip,frames_over_4ms,setup_ms,frames_s,show_s,speed_x,"
             "median_cpu_ms,p99_cpu_ms,worst_cpu_ms,worst_cpu_flip,cpu_s,cpu_speed_x\n");
  for (const TSummary& s : Summaries()) {
    // The whole run's speed counts its time from the program's start.
    const double wall = s.Scene == 0 ? WallS() : s.FramesS;
    // Like wall: the whole run uses the process's processor time since the start, and a scene uses
    // the sum of its frames.
    const double cpu = s.Scene == 0 ? CpuS() : s.CpuS;
    f.Print("%s,%" PRIu64 ",%.4f,%.4f,%.4f,%" PRIu64 ",%" PRIu64 ",%.3f,%.4f,%.4f,%.2f,%.4f,%.4f,%.4f,%" PRIu64
                 ",%.4f,%.2f\n",
                 s.Scene == 0 ? "all" : std::to_string(s.Scene).c_str(), s.Frames, s.MedianMs, s.P99Ms, s.WorstMs,
                 s.WorstFlip, s.FramesOver4Ms, s.SetUpMs, wall, s.ShowS, wall > 0 ? s.ShowS / wall : 0.0,
                 s.MedianCpuMs, s.P99CpuMs, s.WorstCpuMs, s.WorstCpuFlip, cpu, cpu > 0 ? s.ShowS / cpu : 0.0);
  }
  // Commit finishes the file. When it fails, FailureText gives the reason.
  if (f.Commit()) return true;
  if (error) *error = f.FailureText();
  return false;
}

}  // namespace velmora
