// Measuring the show from outside: the frame times of --bench, gathered by a
// flip listener and a hook around the scene set-ups, so that the scenes
// themselves stay as they are.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Types.h"
#include "show/Demo.h"

namespace velmora {

// Frame times of a run, kept per scene. Frame time is the wall time from one
// flip to the next, everything in between included (effects, composition,
// music mixed for the flip, a scene set-up that falls between them). The first
// flip's frame starts at the first timer tick. Beside it the processor time
// the program used in the same span: on a busy machine the wall time also
// holds the time other programs had the processor, the processor time does not.
class TBenchRecorder final : public TRunObserver {
 public:
  using TClock = std::chrono::steady_clock;

  // Summary of a set of frames; times in milliseconds.
  struct TSummary {
    int32_t Scene = 0;  // 0 for the whole run
    uint64_t Frames = 0;
    double MedianMs = 0, P99Ms = 0, WorstMs = 0;
    uint64_t WorstFlip = 0;
    double MedianCpuMs = 0, P99CpuMs = 0, WorstCpuMs = 0;
    uint64_t WorstCpuFlip = 0;
    uint64_t FramesOver4Ms = 0;
    double SetUpMs = 0;   // time inside the scene set-ups
    double FramesS = 0;   // sum of the frame times
    double CpuS = 0;      // sum of the processor times
    double ShowS = 0;     // Frames / 60
  };

  // The recorder's clock starts now: the program's start.
  TBenchRecorder();

  // Creation of the show done (FormCreate returned).
  void Created() override;
  // The first timer tick: the show begins.
  void ShowBegins() override;
  // Around the set-up work of a scene (may come more than once per scene).
  void SetUpBegins(int32_t scene) override;
  void SetUpEnds(int32_t scene) override;
  // After every flip, with the scene it belongs to.
  void Flipped(uint64_t flip, int32_t scene) override;
  // The run has ended.
  void Finished() override;

  // Scenes in order of their first frame, then the whole run (Scene 0).
  std::vector<TSummary> Summaries() const;
  double StartUpMs() const;   // program start to the end of FormCreate
  double WallS() const;       // program start to the end of the run
  double CpuS() const;        // processor time of the same span
  uint64_t Flips() const { return uint64_t(Frames.size()); }

  // The human-readable report and its CSV form.
  void PrintReport(std::FILE* out) const;
  // False, with the reason and what was left in *error, when the file
  // cannot be written.
  bool WriteCsv(const std::string& fileName, std::string* error) const;

 private:
  struct TFrame {
    uint64_t Flip;
    int32_t Scene;
    float Ms, CpuMs;
  };
  static double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
  static double CpuMsNow();

  TClock::time_point Start, CreatedAt, LastFlip, SetUpStart, End;
  double LastFlipCpuMs = 0, StartCpuMs = 0, EndCpuMs = 0;
  bool HaveLastFlip = false;
  std::vector<TFrame> Frames;
  std::vector<double> SetUpMsByScene;  // index = scene
};

}  // namespace velmora
