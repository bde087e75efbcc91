// Frame hashes and frame dumps, written by flip listeners around the show.
#include "capture/FrameOutputs.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pictures/PngWriter.h"
#include "platform/Os.h"

namespace velmora {

uint64_t FrameHash(const TColor32* pixels, size_t count) {
  // Two pixels per 64-bit word; xor, rotate and an odd multiplier are each
  // invertible, so the running value never forgets a difference.
  constexpr uint64_t Multiplier = 0x9E3779B97F4A7C15ull;
  uint64_t h = 0x243F6A8885A308D3ull ^ count;
  size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const uint64_t word = uint64_t(pixels[i]) | (uint64_t(pixels[i + 1]) << 32);
    h = ((h ^ word) << 23 | (h ^ word) >> 41) * Multiplier;
  }
  if (i < count) h = ((h ^ pixels[i]) << 23 | (h ^ pixels[i]) >> 41) * Multiplier;
  // A final mix, so that the last pixels reach every bit.
  h ^= h >> 31;
  h *= Multiplier;
  h ^= h >> 29;
  return h;
}

int RunWithFrameOutputs(TPlatform& platform, const TOptions& options) {
  TApplication& app = platform.Application;
  TDXDraw& dx = platform.Display;
  const std::string title = "Velmora";

  // One line per flip: the hash of the picture as shown.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> hashFile(nullptr, &std::fclose);
  if (!options.FrameHash.empty()) {
    hashFile.reset(os::OpenForWriting(options.FrameHash));
    if (!hashFile) {
      app.MessageBox("Cannot write the frame hashes: " + options.FrameHash, title);
      return 1;
    }
    dx.FlipListeners.push_back([&dx, file = hashFile.get()](uint64_t) {
      const std::vector<TColor32>& surface = dx.Surface();
      std::fprintf(file, "%016llx\n", (unsigned long long)FrameHash(surface.data(), surface.size()));
    });
  }
  std::string dumpError;
  if (!options.DumpFrames.empty()) {
    dx.FlipListeners.push_back([&](uint64_t flip) {
      for (const auto& [n, file] : options.DumpFrames) {
        if (n != flip) continue;
        std::string error;
        if (!SavePngRgb(file, dx.Surface().data(), dx.SurfaceWidth(), dx.SurfaceHeight(), &error) &&
            dumpError.empty())
          dumpError = file + ": " + error;
      }
    });
  }

  int code = RunProgram(platform, options);

  if (hashFile) {
    const bool written = std::ferror(hashFile.get()) == 0;
    if (std::fclose(hashFile.release()) != 0 || !written) {
      app.MessageBox("Cannot write the frame hashes: " + options.FrameHash, title);
      if (code == 0) code = 1;
    }
  }
  if (!dumpError.empty()) {
    app.MessageBox("Cannot save a frame: " + dumpError, title);
    if (code == 0) code = 1;
  }
  return code;
}

}  // namespace velmora
