// The sound library on libopenmpt: loading, playing, volume, looping and the
// error codes the show turns into its messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/OpenMptSound.h"
#include "platform/headless/Headless.h"
#include "platform/ItModule.h"
#include "platform/Os.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
constexpr size_t Block = 735;  // one frame's worth at 44100 Hz and 60 frames per second

class TempDir {
 public:
  TempDir() : Path(os::MakeTempFolder("velmora_sound_")) {}
  ~TempDir() { fs::remove_all(Path); }
  std::string File(const std::string& name) const { return (fs::path(Path) / name).string(); }
  std::string Path;
};

// A started sound library on a headless output whose mixed blocks are kept.
struct Player {
  THeadlessAudioOutput Output;
  TOpenMptSound Sound{Output};
  std::vector<int16_t> Last;
  Player() {
    EXPECT_TRUE(Sound.BASS_Init(-1, 44100, 0, nullptr, nullptr));
    Sound.SetTap([this](const int16_t* s, size_t frames) { Last.assign(s, s + frames * 2); });
  }
  const std::vector<int16_t>& Next() {
    Last.clear();
    Output.Render(Block);
    return Last;
  }
};

int Peak(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
  return peak;
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testing::WriteFile(Module, testing::MakeItModule())); }
  TempDir Dir;
  const std::string Module = Dir.File("tiny.it");
};

TEST_F(SoundTest, PlaysALoadedModuleOnlyAfterPlay) {
  Player p;
  const uint32_t music = p.Sound.BASS_MusicLoad(false, Module, 0, 0, BASS_MUSIC_LOOP | BASS_MUSIC_RAMPS, 0);
  ASSERT_NE(music, 0u) << "error code " << p.Sound.BASS_ErrorGetCode();
  EXPECT_EQ(p.Next().size(), Block * 2);
  EXPECT_EQ(Peak(p.Last), 0) << "a loaded module is silent until played";
  ASSERT_TRUE(p.Sound.BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, 1.0f));
  ASSERT_TRUE(p.Sound.BASS_ChannelPlay(music, false));
  EXPECT_GT(Peak(p.Next()), 1000);
  ASSERT_TRUE(p.Sound.BASS_MusicFree(music));
  EXPECT_EQ(Peak(p.Next()), 0) << "a freed module stops at once";
  EXPECT_FALSE(p.Sound.BASS_ChannelPlay(music, false)) << "the handle is gone";
  EXPECT_EQ(p.Sound.BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(SoundTest, VolumeScalesFromTheNextBlock) {
  Player full, half;
  const uint32_t a = full.Sound.BASS_MusicLoad(false, Module, 0, 0, 0x404, 0);
  const uint32_t b = half.Sound.BASS_MusicLoad(false, Module, 0, 0, 0x404, 0);
  full.Sound.BASS_ChannelPlay(a, false);
  half.Sound.BASS_ChannelPlay(b, false);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(full.Next(), half.Next()) << "same module, same sound";
  half.Sound.BASS_ChannelSetAttribute(b, BASS_ATTRIB_VOL, 0.5f);
  const std::vector<int16_t>& loud = full.Next();
  const std::vector<int16_t>& soft = half.Next();
  ASSERT_GT(Peak(loud), 1000);
  for (size_t i = 0; i < loud.size(); ++i)
    ASSERT_NEAR(soft[i], loud[i] / 2.0, 1.0) << "sample " << i << " of the block after the change";
  half.Sound.BASS_ChannelSetAttribute(b, BASS_ATTRIB_VOL, 0.0f);
  EXPECT_EQ(Peak(half.Next()), 0);
}

TEST_F(SoundTest, ModuleLoopsForever) {
  Player p;
  const uint32_t music = p.Sound.BASS_MusicLoad(false, Module, 0, 0, 0x404, 0);
  p.Sound.BASS_ChannelPlay(music, false);
  // The pattern lasts about two seconds; ten seconds later it still plays.
  for (int frame = 0; frame < 600; ++frame) p.Next();
  int quietest = 32767;
  for (int frame = 0; frame < 120; ++frame) quietest = std::min(quietest, Peak(p.Next()));
  EXPECT_GT(quietest, 100) << "every block of the eleventh second has sound";
}

TEST_F(SoundTest, LoadFailuresGiveTheirCodes) {
  std::vector<uint8_t> text(400, 'x');
  ASSERT_TRUE(testing::WriteFile(Dir.File("notes.txt"), text));
  ASSERT_TRUE(testing::WriteFile(Dir.File("empty.it"), {}));
  std::vector<uint8_t> cut = testing::MakeItModule();
  cut.resize(40);
  ASSERT_TRUE(testing::WriteFile(Dir.File("cut.it"), cut));
  struct Case {
    std::string file;
    int32_t code;
  } cases[] = {
      {Dir.File("missing.it"), BASS_ERROR_FILEOPEN},
      {Dir.Path, BASS_ERROR_FILEOPEN},  // a folder cannot be read as a file
      {Dir.File("notes.txt"), BASS_ERROR_FILEFORM},
      {Dir.File("empty.it"), BASS_ERROR_FILEFORM},
      {Dir.File("cut.it"), BASS_ERROR_FILEFORM},
  };
  Player p;
  for (const Case& c : cases) {
    EXPECT_EQ(p.Sound.BASS_MusicLoad(false, c.file, 0, 0, 0x404, 0), 0u) << c.file;
    EXPECT_EQ(p.Sound.BASS_ErrorGetCode(), c.code) << c.file;
    // Prepared first, the file fails the same way, at the load.
    p.Sound.PrepareMusic(c.file);
    EXPECT_EQ(p.Sound.BASS_MusicLoad(false, c.file, 0, 0, 0x404, 0), 0u) << c.file << ", prepared";
    EXPECT_EQ(p.Sound.BASS_ErrorGetCode(), c.code) << c.file << ", prepared";
  }
  EXPECT_NE(p.Sound.BASS_MusicLoad(false, Module, 0, 0, 0x404, 0), 0u) << "a failed load leaves no trace";
  EXPECT_EQ(p.Sound.BASS_ErrorGetCode(), BASS_OK);
}

TEST_F(SoundTest, RefusesAModuleWhoseSamplesAskForGigabytes) {
  // 3999 sample headers (the most the format has) on one compressed block: a
  // few kilobytes that ask the player for 3999 x 64 MiB. Refused before the
  // player sees it.
  ASSERT_TRUE(testing::WriteFile(Dir.File("greedy.it"), testing::MakeGreedyItModule(3999, 1u << 24, 0x0F)));
  Player p;
  EXPECT_EQ(p.Sound.BASS_MusicLoad(false, Dir.File("greedy.it"), 0, 0, 0x404, 0), 0u);
  EXPECT_EQ(p.Sound.BASS_ErrorGetCode(), BASS_ERROR_MEM);
  EXPECT_EQ(p.Sound.ErrorDetail(),
            "its 3999 samples would take 255936 MiB once decoded, more than the limit of 256 MiB for a music module");
  // Prepared at the show's start, it is refused in the same way.
  p.Sound.PrepareMusic(Dir.File("greedy.it"));
  EXPECT_EQ(p.Sound.BASS_MusicLoad(false, Dir.File("greedy.it"), 0, 0, 0x404, 0), 0u);
  EXPECT_EQ(p.Sound.BASS_ErrorGetCode(), BASS_ERROR_MEM);
  // The same headers asking for little load as any module does.
  ASSERT_TRUE(testing::WriteFile(Dir.File("modest.it"), testing::MakeGreedyItModule(3999, 16, 0x0F)));
  EXPECT_NE(p.Sound.BASS_MusicLoad(false, Dir.File("modest.it"), 0, 0, 0x404, 0), 0u);
  EXPECT_EQ(p.Sound.BASS_ErrorGetCode(), BASS_OK);
}

TEST_F(SoundTest, APreparedModulePlaysAsALoadedOne) {
  // The module is taken by the next load of its own file only, once, and
  // sounds exactly as one loaded without preparing. The file may even be gone
  // by the time of the load.
  const std::string other = Dir.File("other.it");
  ASSERT_TRUE(testing::WriteFile(other, testing::MakeItModule()));
  Player plain, prepared;
  prepared.Sound.PrepareMusic(other);
  EXPECT_EQ(prepared.Sound.BASS_MusicLoad(false, Dir.File("missing.it"), 0, 0, 0x404, 0), 0u)
      << "another file's load does not take it";
  fs::remove(other);
  const uint32_t a = plain.Sound.BASS_MusicLoad(false, Module, 0, 0, 0x404, 0);
  const uint32_t b = prepared.Sound.BASS_MusicLoad(false, other, 0, 0, 0x404, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u) << "error code " << prepared.Sound.BASS_ErrorGetCode();
  ASSERT_TRUE(plain.Sound.BASS_ChannelPlay(a, false));
  ASSERT_TRUE(prepared.Sound.BASS_ChannelPlay(b, false));
  for (int block = 0; block < 20; ++block) ASSERT_EQ(prepared.Next(), plain.Next()) << "block " << block;
  EXPECT_EQ(prepared.Sound.BASS_MusicLoad(false, other, 0, 0, 0x404, 0), 0u) << "taken once only";
  EXPECT_EQ(prepared.Sound.BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

TEST_F(SoundTest, NeedsASuccessfulStart) {
  THeadlessAudioOutput output;
  TOpenMptSound sound(output);
  EXPECT_EQ(sound.BASS_MusicLoad(false, Module, 0, 0, 0x404, 0), 0u);
  EXPECT_EQ(sound.BASS_ErrorGetCode(), BASS_ERROR_INIT);
  EXPECT_FALSE(sound.BASS_MusicFree(0));  // harmless, as in the show's first load

  struct NoDevice final : TAudioOutput {
    bool Open(int32_t, TPull) override { return false; }
    void Close() override {}
  } none;
  TOpenMptSound deviceless(none);
  EXPECT_FALSE(deviceless.BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_NE(deviceless.BASS_ErrorGetCode(), BASS_OK);
  EXPECT_EQ(deviceless.BASS_MusicLoad(false, Module, 0, 0, 0x404, 0), 0u);
  EXPECT_EQ(deviceless.BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

TEST_F(SoundTest, FreeStopsEverythingAndClosesTheOutput) {
  Player p;
  const uint32_t music = p.Sound.BASS_MusicLoad(false, Module, 0, 0, 0x404, 0);
  p.Sound.BASS_ChannelPlay(music, false);
  ASSERT_GT(Peak(p.Next()), 1000);
  EXPECT_TRUE(p.Sound.BASS_Free());
  EXPECT_FALSE(p.Output.IsOpen());
  EXPECT_TRUE(p.Next().empty()) << "nothing is mixed after the device is released";
  EXPECT_EQ(p.Sound.BASS_MusicLoad(false, Module, 0, 0, 0x404, 0), 0u);
  EXPECT_EQ(p.Sound.BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

}  // namespace
}  // namespace velmora
