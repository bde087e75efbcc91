// Frame hashes and frame dumps, written by flip listeners around the show.
#include "capture/FrameOutputs.h"

#include <cstdio>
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
  os::TOutputFile hashFile;
  if (!options.FrameHash.empty()) {
    if (!hashFile.Open(options.FrameHash)) {
      app.MessageBox("Cannot write the frame hashes: " + options.FrameHash + ": " + hashFile.Error(), title);
      return 1;
    }
    dx.FlipListeners.push_back([&dx, &hashFile](uint64_t) {
      const std::vector<TColor32>& surface = dx.Surface();
      hashFile.Print("%016llx\n", (unsigned long long)FrameHash(surface.data(), surface.size()));
    });
  }
  std::string dumpError;
  std::vector<bool> dumped(options.DumpFrames.size(), false);
  if (!options.DumpFrames.empty()) {
    dx.FlipListeners.push_back([&](uint64_t flip) {
      for (size_t i = 0; i < options.DumpFrames.size(); ++i) {
        const auto& [n, file] = options.DumpFrames[i];
        if (n != flip) continue;
        dumped[i] = true;
        std::string error;
        if (!SavePngRgb(file, dx.Surface().data(), dx.SurfaceWidth(), dx.SurfaceHeight(), &error) &&
            dumpError.empty())
          dumpError = file + ": " + error;
      }
    });
  }

  int code = RunProgram(platform, options);
  const uint64_t flips = dx.FlipCount();

  if (hashFile.IsOpen()) {
    // A run that failed before its first flip leaves no empty file behind.
    if (code != 0 && flips == 0) {
      hashFile.Discard();
    } else if (!hashFile.Commit()) {
      app.MessageBox("Cannot write the frame hashes: " + options.FrameHash + ": " + hashFile.FailureText(), title);
      if (code == 0) code = 1;
    }
  }
  if (!dumpError.empty()) {
    app.MessageBox("Cannot save a frame: " + dumpError, title);
    if (code == 0) code = 1;
  }
  // A frame asked for and never shown (flip 0, past the end, after Escape)
  // is no file: say so rather than leave the caller to find it missing.
  std::string missing;
  for (size_t i = 0; i < options.DumpFrames.size(); ++i) {
    if (dumped[i]) continue;
    missing += (missing.empty() ? "" : ", ") + std::to_string(options.DumpFrames[i].first) + " (" +
               options.DumpFrames[i].second + ")";
  }
  if (!missing.empty() && !(code != 0 && flips == 0)) {
    app.MessageBox("No frame saved for flip " + missing + ": the show ended after flip " + std::to_string(flips),
                   title);
    if (code == 0) code = 1;
  }
  return code;
}

}  // namespace velmora
