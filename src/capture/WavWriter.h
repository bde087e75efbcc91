// A RIFF/WAVE file of 16-bit stereo at 44100 Hz, written as the sound comes.
// The header's sizes are filled in when the file is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace velmora {

class TWavWriter final {
 public:
  static constexpr int32_t SampleRate = 44100;

  TWavWriter() = default;
  ~TWavWriter();  // closes the file when still open
  TWavWriter(const TWavWriter&) = delete;
  TWavWriter& operator=(const TWavWriter&) = delete;

  // Creates (or truncates) the file and writes a provisional header. False
  // when it cannot be created, with the reason (not the path) in *error.
  bool Open(const std::string& path, std::string* error);
  // Appends `frames` frames of interleaved stereo (little-endian on disk).
  // Does nothing when not open. Frames past the 4 GiB limit of the format are
  // dropped and make Close report failure.
  void Write(const int16_t* stereo, size_t frames);
  // Fills in the header and closes the file. False when any write failed or
  // data had to be dropped (or nothing was open).
  bool Close();

  bool IsOpen() const { return File != nullptr; }
  // Frames written so far.
  uint64_t Frames() const { return DataBytes / 4; }

 private:
  FILE* File = nullptr;
  uint64_t DataBytes = 0;
  bool Failed = false;
};

}  // namespace velmora
