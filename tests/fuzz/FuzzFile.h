// For fuzz targets whose code under test reads a real file: the input is
// written to one file per process and name, in a memory-backed folder when
// there is one, and removed when the process ends normally.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace velmora::fuzz {

class TFuzzFile final {
 public:
  explicit TFuzzFile(const std::string& name) {
    const char* dir = std::getenv("VELMORA_FUZZ_TMP");
    std::string folder = dir && *dir ? dir : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    Path = folder + "/velmora-fuzz-" + std::to_string(getpid()) + "-" + name;
  }
  ~TFuzzFile() { std::remove(Path.c_str()); }
  TFuzzFile(const TFuzzFile&) = delete;
  TFuzzFile& operator=(const TFuzzFile&) = delete;

  // Replaces the file's content; aborts when it cannot be written, since a
  // silently stale file would fuzz the wrong input.
  const std::string& Write(const void* data, size_t size) {
    FILE* f = std::fopen(Path.c_str(), "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
      std::perror(Path.c_str());
      std::abort();
    }
    return Path;
  }
  const std::string& Write(const std::string& text) { return Write(text.data(), text.size()); }

  std::string Path;
};

}  // namespace velmora::fuzz
