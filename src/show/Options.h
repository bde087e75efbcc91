// What a run of the show is asked to do: the options of the command line
// (or, in a page, of its address), read by the program and handed to the form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct TOptions {
  bool HasArguments = false;  // any argument at all: windowed, cursor visible
  bool FullScreen = true;
  bool Headless = false;
  std::optional<uint64_t> Frames;    // end the show after this flip
  std::optional<uint64_t> EscapeAt;  // press Escape after this flip
  std::optional<uint32_t> Seed;
  std::vector<std::pair<uint64_t, std::string>> DumpFrames;  // flip, PNG file
  std::string AudioOut;
  std::string Trace;
  std::string FrameHash;  // one hash of the shown picture per flip
  bool Bench = false;     // time every frame and scene set-up; implies a headless run
  std::string BenchOut;   // the bench figures as CSV
  std::string DataDir;
  int32_t Scene = 1;
  std::string Record;     // video file to write; implies a headless run
  bool Lossless = false;  // lossless codecs for the video
  int32_t Scale = 2;      // integer enlargement of the 320 x 200 picture in the video
  bool Help = false;
  bool Version = false;
};

}  // namespace velmora
