// RIFF/WAVE writing: a 44-byte header, then the samples.
#include "capture/WavWriter.h"
#include "platform/Os.h"

#include <bit>
#include <cerrno>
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

void MakeHeader(uint8_t* h, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, dataBytes + (HeaderBytes - 8));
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
  if (File) Close();
}

bool TWavWriter::Open(const std::string& path, std::string* error) {
  if (File) Close();
  DataBytes = 0;
  Failed = false;
  File = os::OpenForWriting(path);
  if (!File) {
    if (error) *error = std::string("cannot create the file: ") + std::strerror(errno);
    return false;
  }
  uint8_t header[HeaderBytes];
  MakeHeader(header, 0);
  if (std::fwrite(header, 1, HeaderBytes, File) != HeaderBytes) {
    if (error) *error = std::string("cannot write the file: ") + std::strerror(errno);
    std::fclose(File);
    File = nullptr;
    return false;
  }
  return true;
}

void TWavWriter::Write(const int16_t* stereo, size_t frames) {
  if (!File || frames == 0) return;
  uint64_t bytes = uint64_t(frames) * 4;
  if (DataBytes + bytes > MaxDataBytes) {
    Failed = true;
    bytes = (MaxDataBytes - DataBytes) / 4 * 4;
    if (bytes == 0) return;
  }
  const size_t samples = size_t(bytes / 2);
  size_t written;
  if constexpr (std::endian::native == std::endian::little) {
    written = std::fwrite(stereo, 1, samples * 2, File);
  } else {
    std::vector<uint8_t> le(samples * 2);
    for (size_t i = 0; i < samples; ++i) Put16(&le[i * 2], uint16_t(stereo[i]));
    written = std::fwrite(le.data(), 1, le.size(), File);
  }
  if (written != samples * 2) Failed = true;
  DataBytes += written / 4 * 4;
}

bool TWavWriter::Close() {
  if (!File) return false;
  uint8_t header[HeaderBytes];
  MakeHeader(header, uint32_t(DataBytes));
  bool ok = !Failed;
  if (std::fseek(File, 0, SEEK_SET) != 0 || std::fwrite(header, 1, HeaderBytes, File) != HeaderBytes) ok = false;
  if (std::fclose(File) != 0) ok = false;
  File = nullptr;
  return ok;
}

}  // namespace velmora
