// RIFF/WAVE writing: a 44-byte header, then the samples.
#include "capture/WavWriter.h"
#include "platform/Os.h"

#include <bit>
#include <cstring>
#include <vector>

namespace velmora {

namespace {

constexpr uint32_t HeaderBytes = 44;
// The RIFF size field counts everything after its first 8 bytes in 32 bits.
constexpr uint64_t MaxDataBytes = 0xFFFFFFFFull - (HeaderBytes - 8);

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A streaming header (dataBytes StreamingSize) says so in both size fields.
void MakeHeader(uint8_t* h, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, dataBytes == TWavWriter::StreamingSize ? dataBytes : dataBytes + (HeaderBytes - 8));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);       // fmt chunk size
  Put16(h + 20, 1);        // PCM
  Put16(h + 22, 2);        // channels
  Put32(h + 24, TWavWriter::SampleRate);
  Put32(h + 28, TWavWriter::SampleRate * 4);  // bytes per second
  Put16(h + 32, 4);        // bytes per frame
  Put16(h + 34, 16);       // bits per sample
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}

}  // namespace

TWavWriter::~TWavWriter() {
  if (File.IsOpen()) Close();
}

bool TWavWriter::Open(const std::string& path, std::string* error) {
  if (File.IsOpen()) Close();
  DataBytes = 0;
  Overflow = false;
  FError.clear();
  if (!File.Open(path)) {
    if (error) *error = "cannot create the file: " + File.Error();
    return false;
  }
  uint8_t header[HeaderBytes];
  MakeHeader(header, File.Seekable() ? 0 : TWavWriter::StreamingSize);
  if (!File.Write(header, HeaderBytes)) {
    if (error) *error = "cannot write the file: " + File.Error();
    File.Discard();
    return false;
  }
  return true;
}

void TWavWriter::Write(const int16_t* stereo, size_t frames) {
  if (!File.IsOpen() || frames == 0) return;
  uint64_t bytes = uint64_t(frames) * 4;
  if (DataBytes + bytes > MaxDataBytes) {
    Overflow = true;
    bytes = (MaxDataBytes - DataBytes) / 4 * 4;
    if (bytes == 0) return;
  }
  const size_t samples = size_t(bytes / 2);
  bool written;
  if constexpr (std::endian::native == std::endian::little) {
    written = File.Write(stereo, samples * 2);
  } else {
    std::vector<uint8_t> le(samples * 2);
    for (size_t i = 0; i < samples; ++i) Put16(&le[i * 2], uint16_t(stereo[i]));
    written = File.Write(le.data(), le.size());
  }
  if (written) DataBytes += bytes;
}

bool TWavWriter::Close() {
  if (!File.IsOpen()) return false;
  if (File.Seekable() && !File.Failed()) {
    uint8_t header[HeaderBytes];
    MakeHeader(header, uint32_t(DataBytes));
    if (File.Seek(0)) File.Write(header, HeaderBytes);
  }
  // Sound cut at the format's limit still makes a whole file of what fits.
  const bool ok = File.Commit(Overflow && !File.Failed());
  if (!ok) {
    FError = File.FailureText();
  } else if (Overflow) {
    FError = "more sound than a WAV file can hold (4 GiB): the file is cut short there";
  }
  return ok && !Overflow;
}

void TWavWriter::Discard() { File.Discard(); }

}  // namespace velmora
