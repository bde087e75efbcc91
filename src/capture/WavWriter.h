// A RIFF/WAVE file of 16-bit stereo at 44100 Hz, written as the sound comes.
// The header's sizes are filled in when the file is closed; into a pipe or a
// device, which cannot go back to the header, the header says "as long as
// the stream", as streamed WAV does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Os.h"

namespace velmora {

class TWavWriter final {
 public:
  static constexpr int32_t SampleRate = 44100;
  // The two size fields of a header written before its sound is known.
  static constexpr uint32_t StreamingSize = 0xFFFFFFFFu;

  TWavWriter() = default;
  ~TWavWriter();  // closes the file when still open
  TWavWriter(const TWavWriter&) = delete;
  TWavWriter& operator=(const TWavWriter&) = delete;

  // Opens the file (see os::TOutputFile) and writes a provisional header.
  // False when it cannot be opened, with the reason (not the path) in *error.
  bool Open(const std::string& path, std::string* error);
  // Appends `frames` frames of interleaved stereo (little-endian on disk).
  // Does nothing when not open. Frames past the 4 GiB limit of the format are
  // dropped and make Close report failure (the file keeps what fits).
  void Write(const int16_t* stereo, size_t frames);
  // Fills in the header, closes the file and puts it in place. False when any
  // write failed or data had to be dropped (or nothing was open), with the
  // reason and what was left in Error(). A file whose writing failed is not
  // left behind.
  bool Close();
  // Closes and leaves no file (nothing at all where there was none before).
  void Discard();

  bool IsOpen() const { return File.IsOpen(); }
  // Frames written so far.
  uint64_t Frames() const { return DataBytes / 4; }
  const std::string& Error() const { return FError; }

 private:
  os::TOutputFile File;
  uint64_t DataBytes = 0;
  bool Overflow = false;
  std::string FError;
};

}  // namespace velmora
