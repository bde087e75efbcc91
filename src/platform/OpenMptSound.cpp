// Module loading, playback control and mixing on libopenmpt.
#include "platform/OpenMptSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <new>
#include <ostream>

#include <libopenmpt/libopenmpt.hpp>

#include "platform/ItSampleSizes.h"
#include "platform/Os.h"

namespace velmora {

namespace {

// Reads a whole module file. Anything else (missing, a folder, a device, too
// large, a read error) is a file that cannot be opened; `detail` says why,
// except for a missing file.
int32_t ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& detail) {
  try {
    const os::TFileContents file = os::ReadDataFile(path, TOpenMptSound::MaxModuleFileBytes);
    if (file.Status != os::TReadStatus::Ok) {
      if (file.Status != os::TReadStatus::NotFound)
        detail = os::ReadFailureText(file, TOpenMptSound::MaxModuleFileBytes, "a music module");
      return BASS_ERROR_FILEOPEN;
    }
    bytes.assign(file.Data.begin(), file.Data.end());
  } catch (const std::bad_alloc&) {
    return BASS_ERROR_MEM;
  }
  return BASS_OK;
}

// Float mix (1.0 = full scale) to 16 bits, rounded to nearest (ties to even)
// and clamped; NaN gives -32768. Adding and taking away 1.5 x 2^23 rounds a
// value below 2^22 to a whole number as lrint does in the default rounding
// mode, without a call, so a block converts in vector lanes.
inline int16_t ToInt16(float v) {
  float s = v * 32768.0f;
  s = s > -32768.0f ? s : -32768.0f;
  s = s < 32767.0f ? s : 32767.0f;
  constexpr float Round = 12582912.0f;
  return int16_t(int32_t((s + Round) - Round));
}

// ToInt16 over a block, four samples at a time in vector lanes (SSE2, NEON,
// WebAssembly SIMD): the same comparisons, the same rounding.
void ToInt16Block(const float* in, int16_t* out, size_t n) {
  typedef float TFloats __attribute__((vector_size(16)));
  typedef int32_t TInts __attribute__((vector_size(16)));
  const TFloats scale = {32768.0f, 32768.0f, 32768.0f, 32768.0f};
  const TFloats low = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
  const TFloats high = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
  const TFloats round = {12582912.0f, 12582912.0f, 12582912.0f, 12582912.0f};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    TFloats s;
    std::memcpy(&s, in + i, sizeof s);
    s *= scale;
    s = s > low ? s : low;  // a NaN lane compares false
    s = s < high ? s : high;
    const TInts whole = __builtin_convertvector((s + round) - round, TInts);
    for (int k = 0; k < 4; ++k) out[i + size_t(k)] = int16_t(whole[k]);
  }
  for (; i < n; ++i) out[i] = ToInt16(in[i]);
}

constexpr int32_t BASS_ERROR_ILLTYPE = 19;

// A module from its file's bytes, without libopenmpt's load log. Playback
// needs no scan of the module's sub-songs; skipping it halves the load.
// Throws what the loader throws on bad data.
std::unique_ptr<openmpt::module> ParseModule(const std::vector<uint8_t>& bytes) {
  std::ostream quiet(nullptr);
  const std::map<std::string, std::string> ctls = {{"load.skip_subsongs_init", "1"}};
  return std::make_unique<openmpt::module>(bytes, quiet, ctls);
}

}  // namespace

TOpenMptSound::TOpenMptSound(TAudioOutput& output) : Output(output) {
  // Room for a device buffer or a headless frame, so mixing rarely allocates.
  Render.reserve(8192);
  Sum.reserve(8192);
}

TOpenMptSound::~TOpenMptSound() {
  if (Initialized) BASS_Free();
}

bool TOpenMptSound::BASS_Init(int32_t, uint32_t, uint32_t, void*, void*) {
  if (Initialized) return Fail(BASS_ERROR_ALREADY);
  if (!Output.Open(SampleRate, [this](int16_t* stereo, size_t frames) { Mix(stereo, frames); }))
    return Fail(BASS_ERROR_DEVICE);
  Initialized = true;
  LastError = BASS_OK;
  return true;
}

bool TOpenMptSound::BASS_Free() {
  if (!Initialized) return Fail(BASS_ERROR_INIT);
  // The output stops first, so no mix is running while the modules go.
  Output.Close();
  std::vector<TChannel> released;
  {
    std::lock_guard<std::mutex> guard(Lock);
    released.swap(Channels);
  }
  released.clear();
  Initialized = false;
  LastError = BASS_OK;
  return true;
}

uint32_t TOpenMptSound::BASS_MusicLoad(bool mem, const std::string& file, uint64_t, uint32_t, uint32_t flags,
                                       uint32_t) {
  if (!Initialized) return FailLoad(BASS_ERROR_INIT);
  TChannel channel;
  try {
    const auto prepared = std::find_if(Prepared.begin(), Prepared.end(), [&](const auto& p) { return p.first == file; });
    if (!mem && prepared != Prepared.end()) {
      channel.Module = std::move(prepared->second);
      Prepared.erase(prepared);
    } else {
      std::vector<uint8_t> bytes;
      if (mem) {
        // From memory: the string holds the module's bytes.
        bytes.assign(file.begin(), file.end());
      } else if (std::string detail; const int32_t code = ReadFileBytes(file, bytes, detail)) {
        return FailLoad(code, std::move(detail));
      }
      // The player would allocate every sample at its declared length: a
      // module that asks for more than any real one needs is refused unread.
      if (std::string problem = ItSampleSizeProblem(ReadItSampleSizes(bytes.data(), bytes.size())); !problem.empty())
        return FailLoad(BASS_ERROR_MEM, std::move(problem));
      channel.Module = ParseModule(bytes);
    }
    channel.Module->set_repeat_count(-1);
    if (flags & BASS_MUSIC_RAMPS)
      channel.Module->set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, StrongVolumeRamping);
  } catch (const std::bad_alloc&) {
    return FailLoad(BASS_ERROR_MEM);
  } catch (const std::exception&) {
    // openmpt::exception and anything else the loader throws on bad data.
    return FailLoad(BASS_ERROR_FILEFORM);
  }
  channel.Handle = NextHandle++;
  if (NextHandle == 0) NextHandle = 1;  // 0 means none
  const uint32_t handle = channel.Handle;
  try {
    std::lock_guard<std::mutex> guard(Lock);
    Channels.push_back(std::move(channel));
  } catch (const std::bad_alloc&) {
    return FailLoad(BASS_ERROR_MEM);
  }
  LastError = BASS_OK;
  return handle;
}

void TOpenMptSound::PrepareMusic(const std::string& file) {
  std::erase_if(Prepared, [&](const auto& p) { return p.first == file; });
  try {
    std::vector<uint8_t> bytes;
    std::string detail;
    if (ReadFileBytes(file, bytes, detail) != BASS_OK) return;
    // A greedy module is not parsed here either; its load refuses it.
    if (!ItSampleSizeProblem(ReadItSampleSizes(bytes.data(), bytes.size())).empty()) return;
    Prepared.emplace_back(file, ParseModule(bytes));
  } catch (const std::exception&) {
    // Bad data or no memory: the load tries again and reports it.
  }
}

TOpenMptSound::TChannel* TOpenMptSound::Find(uint32_t handle) {
  if (handle == 0) return nullptr;
  auto it = std::find_if(Channels.begin(), Channels.end(), [&](const TChannel& c) { return c.Handle == handle; });
  return it == Channels.end() ? nullptr : &*it;
}

bool TOpenMptSound::BASS_MusicFree(uint32_t handle) {
  std::unique_ptr<openmpt::module> released;  // destroyed after the lock is let go
  {
    std::lock_guard<std::mutex> guard(Lock);
    TChannel* channel = Find(handle);
    if (!channel) return Fail(BASS_ERROR_HANDLE);
    released = std::move(channel->Module);
    Channels.erase(Channels.begin() + (channel - Channels.data()));
  }
  LastError = BASS_OK;
  return true;
}

bool TOpenMptSound::BASS_ChannelSetAttribute(uint32_t handle, uint32_t attrib, float value) {
  std::lock_guard<std::mutex> guard(Lock);
  TChannel* channel = Find(handle);
  if (!channel) return Fail(BASS_ERROR_HANDLE);
  if (attrib != BASS_ATTRIB_VOL) return Fail(BASS_ERROR_ILLTYPE);
  channel->Volume = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
  LastError = BASS_OK;
  return true;
}

bool TOpenMptSound::BASS_ChannelPlay(uint32_t handle, bool restart) {
  std::lock_guard<std::mutex> guard(Lock);
  TChannel* channel = Find(handle);
  if (!channel) return Fail(BASS_ERROR_HANDLE);
  if (restart) channel->Module->set_position_seconds(0.0);
  channel->Playing = true;
  LastError = BASS_OK;
  return true;
}

void TOpenMptSound::SetTap(std::function<void(const int16_t* stereo, size_t frames)> tap) {
  std::lock_guard<std::mutex> guard(Lock);
  Tap = std::move(tap);
}

void TOpenMptSound::Mix(int16_t* stereo, size_t frames) {
  if (frames == 0) return;
  std::lock_guard<std::mutex> guard(Lock);
  const size_t samples = frames * 2;
  Sum.assign(samples, 0.0f);
  Render.resize(samples);
  for (TChannel& channel : Channels) {
    if (!channel.Playing) continue;
    size_t done = 0;
    try {
      // A looping module always delivers; a module that ends anyway leaves silence.
      while (done < frames) {
        const size_t got =
            channel.Module->read_interleaved_stereo(SampleRate, frames - done, Render.data() + done * 2);
        if (got == 0) break;
        done += got;
      }
    } catch (const std::exception&) {
      channel.Playing = false;  // never let a decoder failure reach the device thread
      continue;
    }
    const float gain = channel.Volume;
    for (size_t i = 0; i < done * 2; ++i) Sum[i] += Render[i] * gain;
  }
  ToInt16Block(Sum.data(), stereo, samples);
  if (Tap) Tap(stereo, frames);
}

}  // namespace velmora
