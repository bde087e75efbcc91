// A video file written through FFmpeg's libraries: one picture per call at a
// fixed frame rate, and the sound that goes with it, muxed as they come.
// Available when the program was built with FFmpeg (VELMORA_HAVE_FFMPEG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Types.h"

namespace velmora {

struct TVideoSettings {
  std::string Path;       // a file name (never a URL); the container follows its extension: .mp4, .mkv, ...
  bool Lossless = false;  // FFV1 and FLAC (in .mkv); otherwise H.264 and AAC
  int32_t Width = 320;    // size of the pictures handed to WriteFrame
  int32_t Height = 200;
  int32_t Scale = 2;      // nearest-neighbour enlargement in the file, 1 to 8
  int32_t FrameRate = 60;     // frames per second; frame n is shown at n / FrameRate s
  int32_t SampleRate = 44100; // sample frames per second of the 16-bit stereo sound
};

// Seconds of the calling thread's wall-clock time spent in each stage.
struct TRecorderTimes {
  double Scaling = 0;     // nearest-neighbour enlargement
  double Conversion = 0;  // RGB to the encoder's pixel format
  double VideoEncoder = 0;
  double AudioEncoder = 0;  // resampling into the encoder's format included
  double Muxing = 0;        // packets into the container, and the file writes
};

class TVideoRecorder final {
 public:
  TVideoRecorder();
  ~TVideoRecorder();  // finalises the file when it is still open
  TVideoRecorder(const TVideoRecorder&) = delete;
  TVideoRecorder& operator=(const TVideoRecorder&) = delete;

  // True when this build can record at all.
  static bool Available();

  // Picks the codecs, creates the file and writes the container's header.
  // False, with the reason in Error(), for an unknown container, a codec the
  // container cannot hold or this FFmpeg lacks, or a file that cannot be
  // written; no file is left behind then.
  bool Open(const TVideoSettings& settings);

  // One picture of Width x Height colours (0xAARRGGBB, alpha ignored); null
  // gives a black frame. False once anything has failed (see Error()).
  bool WriteFrame(const TColor32* pixels);
  // `frames` sample frames of interleaved 16-bit stereo.
  bool WriteAudio(const int16_t* stereo, size_t frames);

  // Drains the encoders, finalises the container and puts the file in
  // place, also after a failure, so that what was written stays playable.
  // A recording without a single frame leaves no file. False when anything
  // failed on the way. Harmless when not open.
  bool Close();
  // True when the last Close left a file at the path.
  bool Kept() const { return FKept; }

  bool IsOpen() const;
  bool Failed() const { return !FError.empty(); }
  // The first failure, as a sentence without the path.
  const std::string& Error() const { return FError; }

  uint64_t VideoFrames() const;  // pictures handed over so far
  uint64_t AudioFrames() const;  // sample frames handed over so far
  const TRecorderTimes& Times() const;
  // Short description of the codecs, e.g. "H.264 (libx264) and AAC in mp4".
  std::string Description() const;

 private:
  struct TContext;
  std::unique_ptr<TContext> C;
  std::string FError;
  // What the last file came to, kept after Close.
  TRecorderTimes FTimes;
  uint64_t FFrames = 0;
  uint64_t FSamples = 0;
  bool FKept = false;
};

}  // namespace velmora
