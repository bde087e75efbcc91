// Playing a module the way the show does (libopenmpt, 44100 Hz stereo float,
// strong volume ramping, full volume) and measuring what comes out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace itcompose {

constexpr int RenderRate = 44100;

struct TRender {
  std::vector<float> Stereo;     // interleaved left, right; 1.0 is full scale
  double DurationSeconds = 0.0;  // one pass, as libopenmpt reports it
};

// Renders one pass of the module plus `extraSeconds` of its loop (0 for one
// pass only). `muted` lists channels to silence. Throws std::runtime_error
// when libopenmpt cannot load the bytes.
TRender RenderModule(const std::vector<uint8_t>& bytes, double extraSeconds = 0.0,
                     const std::vector<int>& muted = {});

struct TLevels {
  double PeakDbfs = -999.0;        // highest sample of either side
  double LoudnessLufs = -999.0;    // integrated loudness
  double DcLeft = 0.0, DcRight = 0.0;  // mean of each side, full scale = 1
  double LongestSilenceSeconds = 0.0;  // longest run of 10 ms windows below -60 dBFS
};

TLevels MeasureLevels(const std::vector<float>& stereo);

// Writes interleaved stereo as a 16-bit WAV file at 44100 Hz; false on a write error.
bool WriteWav(const std::string& path, const std::vector<float>& stereo);
// Writes one sample as a mono 16-bit WAV file at `rate`; false on a write error.
bool WriteMonoWav(const std::string& path, const std::vector<int16_t>& data, uint32_t rate);

}  // namespace itcompose
