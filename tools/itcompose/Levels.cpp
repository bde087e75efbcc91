// Rendering through libopenmpt and the level measurements of the modules.
#include "Levels.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <libopenmpt/libopenmpt_ext.hpp>

namespace itcompose {

// Loads the bytes with libopenmpt and rethrows its load failure as std::runtime_error. Muting goes
// through the interactive extension, by channel index.
TRender RenderModule(const std::vector<uint8_t>& bytes, double extraSeconds, const std::vector<int>& muted) {
  std::unique_ptr<openmpt::module_ext> module;
  try {
    module = std::make_unique<openmpt::module_ext>(bytes);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("libopenmpt cannot load the module: ") + e.what());
  }
  // As the show asks for it: ramping strength 10, everything else default.
  module->set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, 10);
  if (!muted.empty()) {
    auto* interactive = static_cast<openmpt::ext::interactive*>(module->get_interface(openmpt::ext::interactive_id));
    for (int ch : muted) interactive->set_channel_mute_status(ch, true);
  }
  TRender render;
  // Duration is read before the repeat count is set, so it covers one pass.
  render.DurationSeconds = module->get_duration_seconds();
  // With extra seconds, the module repeats forever and `wanted` stops the render. Example: 30 s
  // plus 5 s gives 35 × 44100 = 1,543,500 frames. Without them, it plays once and `wanted` is
  // SIZE_MAX, so the loop ends when read returns 0.
  module->set_repeat_count(extraSeconds > 0.0 ? -1 : 0);
  const size_t wanted = extraSeconds > 0.0 ? size_t((render.DurationSeconds + extraSeconds) * RenderRate) : SIZE_MAX;
  std::vector<float> block(2 * 4096);
  size_t frames = 0;
  while (frames < wanted) {
    // Reads at most 4096 frames at a time; block holds two floats per frame.
    const size_t ask = std::min<size_t>(4096, wanted - frames);
    const size_t got = module->read_interleaved_stereo(RenderRate, ask, block.data());
    if (got == 0) break;
    render.Stereo.insert(render.Stereo.end(), block.begin(), block.begin() + std::ptrdiff_t(2 * got));
    frames += got;
  }
  return render;
}

// Empty input returns the defaults, including the -999 peak and loudness.
TLevels MeasureLevels(const std::vector<float>& stereo) {
  TLevels levels;
  const size_t frames = stereo.size() / 2;
  if (frames == 0) return levels;
  double peak = 0.0, sumLeft = 0.0, sumRight = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    peak = std::max({peak, std::fabs(double(stereo[2 * i])), std::fabs(double(stereo[2 * i + 1]))});
    sumLeft += stereo[2 * i];
    sumRight += stereo[2 * i + 1];
  }
  // Example: a peak of 0.5 gives 20·log10(0.5) ≈ -6.02 dBFS. All-zero audio keeps -999.
  levels.PeakDbfs = peak > 0.0 ? 20.0 * std::log10(peak) : -999.0;
  levels.DcLeft = sumLeft / double(frames);
  levels.DcRight = sumRight / double(frames);

  // The custom deleter is needed because ebur128_destroy takes a pointer to the pointer.
  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state(
      ebur128_init(2, RenderRate, EBUR128_MODE_I), [](ebur128_state* s) { ebur128_destroy(&s); });
  if (!state) throw std::runtime_error("libebur128 could not start");
  ebur128_add_frames_float(state.get(), stereo.data(), frames);
  double lufs = -HUGE_VAL;
  // Loudness stays -999 when the measurement fails or comes out infinite, as it does for silence.
  if (ebur128_loudness_global(state.get(), &lufs) == EBUR128_SUCCESS && std::isfinite(lufs)) levels.LoudnessLufs = lufs;

  // A window is 441 frames (10 ms at 44100 Hz). The threshold of -60 dBFS is an amplitude of
  // 0.001.
  const size_t window = RenderRate / 100;
  const double quiet = std::pow(10.0, -60.0 / 20.0);
  size_t run = 0, longest = 0;
  // A trailing partial window is never measured.
  for (size_t start = 0; start + window <= frames; start += window) {
    double energy = 0.0;
    for (size_t i = start; i < start + window; ++i)
      energy += double(stereo[2 * i]) * stereo[2 * i] + double(stereo[2 * i + 1]) * stereo[2 * i + 1];
    // Takes the RMS over both sides of the window together.
    const bool silent = std::sqrt(energy / double(2 * window)) < quiet;
    run = silent ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // Example: a run of 150 silent windows is 150 × 441 / 44100 = 1.5 s.
  levels.LongestSilenceSeconds = double(longest * window) / RenderRate;
  return levels;
}

namespace {

// A 16-bit PCM WAV file from its sample values.
bool WritePcm(const std::string& path, const std::vector<int16_t>& values, uint16_t channels, uint32_t rate) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t dataBytes = uint32_t(values.size() * 2);
  auto u32 = [&](uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [&](uint32_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size is the file size minus 8: a 36-byte rest of the header plus the data.
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);  // PCM
  u16(channels);
  u32(rate);
  // Byte rate and block align: stereo at 44100 Hz gives 176400 bytes per second and 4 bytes per
  // frame.
  u32(rate * 2 * channels);
  u16(2 * channels);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(dataBytes);
  for (int16_t v : values) u16(uint16_t(v));
  // Write errors are taken from the stream's error flag. The result is false if that flag is set
  // or if close fails.
  const bool written = !std::ferror(f);
  return std::fclose(f) == 0 && written;
}

}  // namespace

bool WriteWav(const std::string& path, const std::vector<float>& stereo) {
  std::vector<int16_t> values;
  values.reserve(stereo.size());
  // Scales by 32768, then clamps: 1.0 becomes 32767 and -1.0 becomes -32768.
  for (float v : stereo) values.push_back(int16_t(std::lround(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))));
  return WritePcm(path, values, 2, RenderRate);
}

bool WriteMonoWav(const std::string& path, const std::vector<int16_t>& data, uint32_t rate) {
  return WritePcm(path, data, 1, rate);
}

}  // namespace itcompose
