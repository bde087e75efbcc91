// Cost of the platform layer per frame in a headless run: one flip that also
// mixes a frame's worth of music (735 sample frames), and the mix alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/platform/ItModule.h"
#include "platform/OpenMptSound.h"
#include "platform/headless/Headless.h"

namespace velmora {
namespace {

constexpr size_t FrameOfSound = 735;

// A started sound library playing the small test module.
struct PlayingModule {
  THeadlessAudioOutput Output;
  TOpenMptSound Sound{Output};
  PlayingModule() {
    const std::vector<uint8_t> bytes = testing::MakeItModule();
    Sound.BASS_Init(-1, 44100, 0, nullptr, nullptr);
    const uint32_t music =
        Sound.BASS_MusicLoad(true, std::string(bytes.begin(), bytes.end()), 0, 0, BASS_MUSIC_LOOP | BASS_MUSIC_RAMPS, 0);
    Sound.BASS_ChannelPlay(music, false);
  }
};

void BM_HeadlessFlip(benchmark::State& state) {
  PlayingModule music;
  THeadlessDisplay display;
  display.Initialize();
  display.FlipListeners.push_back([&](uint64_t) { music.Output.Render(FrameOfSound); });
  for (auto _ : state) display.Flip();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeadlessFlip);

void BM_MixOneFrame(benchmark::State& state) {
  PlayingModule music;
  std::vector<int16_t> block(FrameOfSound * 2);
  for (auto _ : state) {
    music.Sound.Mix(block.data(), FrameOfSound);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(FrameOfSound));
}
BENCHMARK(BM_MixOneFrame);

}  // namespace
}  // namespace velmora
