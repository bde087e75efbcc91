// The sound library the show talks to: the calls it makes to start and stop
// the device, load, free and play modules, and set their volume. Handles are
// 32-bit; 0 means none. Failures leave a code for BASS_ErrorGetCode.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Error codes the show maps to its messages.
enum : int32_t {
  BASS_OK = 0,
  BASS_ERROR_MEM = 1,
  BASS_ERROR_FILEOPEN = 2,
  BASS_ERROR_INIT = 8,
  BASS_ERROR_ALREADY = 14,
  BASS_ERROR_FILEFORM = 41,
  BASS_ERROR_DEVICE = 23,
  BASS_ERROR_HANDLE = 5,
};

constexpr uint32_t BASS_MUSIC_LOOP = 0x4;
constexpr uint32_t BASS_MUSIC_RAMPS = 0x400;
constexpr uint32_t BASS_ATTRIB_VOL = 2;

class TSoundLibrary {
 public:
  virtual ~TSoundLibrary() = default;

  // Non-zero (true) when the device is ready.
  virtual bool BASS_Init(int32_t device, uint32_t freq, uint32_t flags, void* win, void* clsid) = 0;
  // Stops all sound and releases the device.
  virtual bool BASS_Free() = 0;
  // Loads a module from a file; 0 on failure. Flags: BASS_MUSIC_LOOP | BASS_MUSIC_RAMPS.
  virtual uint32_t BASS_MusicLoad(bool mem, const std::string& file, uint64_t offset, uint32_t length,
                                  uint32_t flags, uint32_t freq) = 0;
  // Reads and parses a module file ahead of its BASS_MusicLoad, so that the
  // load itself, which comes between two frames, is quick: the next load of
  // the same file takes the prepared module, which has not played yet. A
  // failure is left for that load to find and report. Does nothing here.
  virtual void PrepareMusic(const std::string& file) { (void)file; }
  // Stops and releases a module; harmless for 0.
  virtual bool BASS_MusicFree(uint32_t handle) = 0;
  // Attribute 2 is the volume, 0..1; takes effect with the next audio block.
  virtual bool BASS_ChannelSetAttribute(uint32_t handle, uint32_t attrib, float value) = 0;
  virtual bool BASS_ChannelPlay(uint32_t handle, bool restart) = 0;
  virtual int32_t BASS_ErrorGetCode() = 0;
  // Why the last load failed beyond its code, when there is more to say
  // ("read error: Input/output error"); empty otherwise.
  virtual std::string ErrorDetail() { return {}; }
};

}  // namespace velmora
