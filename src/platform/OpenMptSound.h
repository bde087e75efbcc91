// The sound library on libopenmpt: modules decoded and mixed at 44100 Hz
// stereo, played through a TAudioOutput. The show calls the BASS_* functions
// from its main thread; the output mixes on its own thread (or, headless, on
// the caller's) through Mix. The two share only the loaded modules, their
// volumes and play states, behind one mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/AudioOutput.h"
#include "platform/Sound.h"

namespace openmpt {
class module;
}

namespace velmora {

class TOpenMptSound final : public TSoundLibrary {
 public:
  static constexpr int32_t SampleRate = 44100;
  // Volume ramping asked for with BASS_MUSIC_RAMPS: libopenmpt's strongest
  // meaningful setting (ramps of about 10 ms).
  static constexpr int32_t StrongVolumeRamping = 10;

  // The output must outlive this object.
  explicit TOpenMptSound(TAudioOutput& output);
  ~TOpenMptSound() override;
  TOpenMptSound(const TOpenMptSound&) = delete;
  TOpenMptSound& operator=(const TOpenMptSound&) = delete;

  // Opens the output at 44100 Hz stereo; the arguments are ignored. Fails with
  // BASS_ERROR_DEVICE when the output cannot be opened, BASS_ERROR_ALREADY when
  // already started.
  bool BASS_Init(int32_t device, uint32_t freq, uint32_t flags, void* win, void* clsid) override;
  // Closes the output, then stops and frees every module. False with
  // BASS_ERROR_INIT when not started (nothing else happens then).
  bool BASS_Free() override;
  // Reads a whole file (mem must be false; offset and length are ignored) and
  // loads it as a module that loops forever, at volume 1, not yet playing.
  // Codes on failure: BASS_ERROR_INIT before a successful BASS_Init,
  // BASS_ERROR_FILEOPEN for a missing or unreadable file, BASS_ERROR_FILEFORM
  // for data libopenmpt rejects, BASS_ERROR_MEM when memory runs out or an
  // Impulse Tracker module's samples would take more than MaxItSampleBytes
  // decoded (ErrorDetail says how much).
  uint32_t BASS_MusicLoad(bool mem, const std::string& file, uint64_t offset, uint32_t length,
                          uint32_t flags, uint32_t freq) override;
  // Reads and parses the file as BASS_MusicLoad would and keeps the module
  // for the next load of the same file name.
  void PrepareMusic(const std::string& file) override;
  // False with BASS_ERROR_HANDLE for 0 or an unknown handle, nothing else happens.
  bool BASS_MusicFree(uint32_t handle) override;
  // BASS_ATTRIB_VOL: gain 0..1 (clamped; NaN counts as 0), heard from the next
  // mixed block on.
  bool BASS_ChannelSetAttribute(uint32_t handle, uint32_t attrib, float value) override;
  // Starts (or resumes) playback; with restart, from the module's beginning.
  bool BASS_ChannelPlay(uint32_t handle, bool restart) override;
  // Code of the last call's failure, BASS_OK after a success.
  int32_t BASS_ErrorGetCode() override { return LastError; }
  std::string ErrorDetail() override { return LastErrorDetail; }
  // A module of the show is a few hundred kilobytes; a larger file is refused
  // before it is read.
  static constexpr uint64_t MaxModuleFileBytes = 64u << 20;

  // Renders `frames` frames of interleaved 16-bit stereo: the sum of the
  // playing modules, each at its volume, clamped to 16 bits; silence when none
  // plays. Then hands the block to the tap. Called by the output's pull.
  void Mix(int16_t* stereo, size_t frames);

  // Receives every mixed block exactly as it goes to the output, on the mixing
  // thread. An empty function removes the tap.
  void SetTap(std::function<void(const int16_t* stereo, size_t frames)> tap);

 private:
  struct TChannel {
    uint32_t Handle = 0;
    std::unique_ptr<openmpt::module> Module;
    float Volume = 1.0f;
    bool Playing = false;
  };

  bool Fail(int32_t code) {
    LastError = code;
    LastErrorDetail.clear();
    return false;
  }
  uint32_t FailLoad(int32_t code, std::string detail = {}) {
    LastError = code;
    LastErrorDetail = std::move(detail);
    return 0;
  }
  TChannel* Find(uint32_t handle);  // caller holds Lock

  TAudioOutput& Output;
  bool Initialized = false;  // main thread only
  int32_t LastError = BASS_OK;  // main thread only
  std::string LastErrorDetail;  // main thread only
  uint32_t NextHandle = 1;  // main thread only
  // Main thread only: PrepareMusic's modules by file name, not yet taken.
  std::vector<std::pair<std::string, std::unique_ptr<openmpt::module>>> Prepared;

  std::mutex Lock;  // guards Channels and Tap
  std::vector<TChannel> Channels;
  std::function<void(const int16_t*, size_t)> Tap;

  // Mixing thread only.
  std::vector<float> Render;
  std::vector<float> Sum;
};

}  // namespace velmora
