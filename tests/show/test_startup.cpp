// Start-up and shut-down of the show against a fake platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "show/Fader.h"

namespace velmora::testing {
namespace {

// A failed BASS_Init must exit with 1, show its message before BASS_Free, and never open the
// window.
TEST(StartUp, FailedSoundStartReportsReleasesAndExitsWithoutAWindow) {
  TFakePlatform fp;
  fp.Sound.InitSucceeds = false;
  const int code = RunProgram(fp.Platform, HeadlessOptions("/nonexistent"));
  EXPECT_EQ(code, 1) << "a failed start must not be reported as success";
  const int box = fp.Log.Find("MessageBox:Can't initialize device");
  const int free = fp.Log.Find("BASS_Free");
  ASSERT_GE(box, 0);
  EXPECT_GT(free, box) << "BASS_Free comes after the message";
  EXPECT_EQ(fp.Log.Find("ShowWindow"), -1) << "the window never opens";
}

TEST(StartUp, MissingPaletteFileIsAnErrorThatNamesIt) {
  // Palettes pal_0 to pal_9 exist, plus a copy saved as pal_11, so the first gap is pal_10. It
  // must be named in the only message shown.
  const auto data = MakeDataFolder("pal-gap", 10);
  std::filesystem::copy_file(data / "pal" / "pal_9.tpal", data / "pal" / "pal_11.tpal");
  TFakePlatform fp;
  const int code = RunProgram(fp.Platform, HeadlessOptions(data));
  EXPECT_EQ(code, 1);
  ASSERT_EQ(fp.Application.Messages.size(), 1u);
  EXPECT_NE(fp.Application.Messages[0].find("pal_10.tpal"), std::string::npos) << fp.Application.Messages[0];
  EXPECT_EQ(fp.Log.Find("ShowWindow"), -1);
  EXPECT_GE(fp.Log.Find("BASS_Free"), 0) << "the sound device is still released";
}

TEST(StartUp, APaletteOrDataFolderThatCannotBeReadSaysWhy) {
  namespace fs = std::filesystem;
  const fs::path data = MakeDataFolder("folders", 3);
  const fs::path file = data / "notes.txt", loop = data / "loop", hole = data / "pal" / "pal_3.tpal";
  std::ofstream(file) << "x";
  // This suffix follows palette-file errors only. The folder errors end with their own reason.
  const std::string need = ": the show needs pal_0.tpal to pal_255.tpal";
  // The program names a palette file as the data folder and "/pal/...", on
  // every system.
  const std::string holeText = data.string() + "/pal/pal_3.tpal";
  struct TCase {
    fs::path Data;
    std::function<void()> Break;
    std::string Message;
  };
  // The cases are: pal_3 missing, since only three palettes exist; a directory at pal_3's path; a
  // data folder that does not exist; and a regular file given as the data folder.
  std::vector<TCase> cases = {
      {data, [] {}, holeText + ": palette file missing" + need},
      {data, [&] { fs::create_directory(hole); }, holeText + ": palette file is not a regular file" + need},
      {data / "none", [] {}, (data / "none").string() + ": no such data folder"},
      {file, [] {}, file.string() + ": the data folder is not a folder"},
  };
  // Opening anything in a loop of links fails. Systems without symbolic links
  // (Windows without the right to make them) leave this case out.
  std::error_code noLinks;
  // The link is relative and points at its own name, which makes the loop. The error_code overload
  // reports failure there instead of throwing.
  fs::create_directory_symlink("loop", loop, noLinks);
  if (!noLinks)
    cases.push_back({loop, [] {}, loop.string() + ": cannot open the data folder: Too many levels of symbolic links"});
  for (const auto& c : cases) {
    // Removing pal_3's path before each case stops the directory made by the second case from
    // leaking into later ones. Break then adds this case's damage.
    fs::remove_all(hole);
    c.Break();
    TFakePlatform fp;
    EXPECT_EQ(RunProgram(fp.Platform, HeadlessOptions(c.Data)), 1);
    ASSERT_EQ(fp.Application.Messages.size(), 1u);
    EXPECT_EQ(fp.Application.Messages[0], c.Message);
  }
  fs::remove_all(data);
}

// Both runs use the real data folder from the source tree, limited to 100 frames. A bad_alloc must
// be reported with the phase it happened in.
TEST(StartUp, RunningOutOfMemorySaysWhatTheShowWasDoing) {
  TOptions options = HeadlessOptions(VELMORA_SOURCE_DIR "/data");
  options.Frames = 100;
  {
    TFakePlatform fp;
    fp.Sound.InitRunsOutOfMemory = true;
    EXPECT_EQ(RunProgram(fp.Platform, options), 1);
    EXPECT_EQ(fp.Application.Messages, std::vector<std::string>{"out of memory while starting the show"});
  }
  {
    TFakePlatform fp;
    fp.Sound.LoadRunsOutOfMemory = true;  // the first module comes 60 flips into scene 1
    EXPECT_EQ(RunProgram(fp.Platform, options), 1);
    EXPECT_EQ(fp.Application.Messages, std::vector<std::string>{"out of memory in scene 1 after flip 60"});
  }
}

// The 20th CloseRequestWaiting call returns true. Exit code 0 and exactly 20 questions show that
// start-up stops there with no message and no window, yet the sound is still freed.
TEST(StartUp, ACloseRequestWhileThePalettesAreReadEndsTheStartUpThere) {
  const auto data = MakeDataFolder("close", 256);
  TFakePlatform fp;
  fp.Application.CloseRequestAt = 20;
  EXPECT_EQ(RunProgram(fp.Platform, HeadlessOptions(data)), 0) << "a close request is no failure";
  EXPECT_EQ(fp.Application.Questions, 20) << "no palette file is read after the request";
  EXPECT_TRUE(fp.Application.Messages.empty());
  EXPECT_EQ(fp.Log.Find("ShowWindow"), -1);
  EXPECT_GE(fp.Log.Find("BASS_Free"), 0) << "the sound device is still released";
  std::filesystem::remove_all(data);
}

// Creation gives a 17 ms timer, volume entries 1.0 at 0 and 1/256 at 255, palette 132 on the main
// image, a fully covered fader, and 18 scroll slots 18 pixels apart starting at -319.
TEST(StartUp, CreationBuildsTheShowState) {
  const auto data = MakeDataFolder("create", 256);
  TFakePlatform fp;
  TForm1 form(fp.Platform, HeadlessOptions(data));
  ASSERT_TRUE(form.FormCreate());
  const TShowState& s = form.S;
  EXPECT_EQ(form.DXTimer.Interval(), 17);
  EXPECT_EQ(s.VolumeTable[0], 1.0f);
  EXPECT_EQ(s.VolumeTable[255], 1.0f / 256);
  EXPECT_EQ(s.PaletteCount, 256);
  EXPECT_EQ(s.MainImage->Palette, s.Palettes[132]);
  EXPECT_EQ(s.Fader->Level, 255);
  ASSERT_EQ(s.ScrollLetters.size(), 18u);
  for (size_t j = 0; j < 18; ++j) {
    EXPECT_EQ(s.ScrollLetters[j].X, -319 + int32_t(j) * 18);
    EXPECT_EQ(s.ScrollLetters[j].Y, 100);
    EXPECT_EQ(s.ScrollLetters[j].Glyph, 0);
  }
  // The palette working buffer carries entries over from file to file.
  EXPECT_EQ(s.Palettes[5][3], 0xFF030303u);
  EXPECT_EQ(s.Palettes[5][5], 0xFF050505u);
  EXPECT_EQ(s.Palettes[5][6], 0u);
  form.FormDestroy();
}

// The "\r\n" pair becomes a single blank, and the capital letters are lower-cased.
TEST(StartUp, ScrollTextIsLowerCasedWithLineBreaksAsBlanks) {
  const auto data = MakeDataFolder("scrolltext", 256);
  std::ofstream(data / "vectorscroll", std::ios::binary) << "Hello\r\nWorld";
  TFakePlatform fp;
  TForm1 form(fp.Platform, HeadlessOptions(data));
  ASSERT_TRUE(form.FormCreate());
  EXPECT_EQ(form.S.ScrollText, "hello world");
  form.FormDestroy();
}

TEST(ShutDown, FormDestroyReleasesTheSoundFirstAndShowsTheCursor) {
  const auto data = MakeDataFolder("destroy", 256);
  TFakePlatform fp;
  TForm1 form(fp.Platform, HeadlessOptions(data));
  ASSERT_TRUE(form.FormCreate());
  // Clearing the log leaves only the calls FormDestroy makes.
  fp.Log.Calls.clear();
  form.FormDestroy();
  ASSERT_GE(fp.Log.Calls.size(), 2u);
  EXPECT_EQ(fp.Log.Calls[0], "BASS_Free");
  EXPECT_EQ(fp.Log.Calls[1], "ShowCursor");
  // Both the main image and the fader are released.
  EXPECT_FALSE(form.S.MainImage);
  EXPECT_FALSE(form.S.Fader);
}

TEST(Music, FailedLoadShowsTheExactMessageAndTheShowGoesOnSilently) {
  struct Case {
    int32_t Code;
    const char* Text;
  };
  const Case cases[] = {
      {2, "Error loading music:\n\r The file could not be opened."},
      {41, "Error loading music:\n\r The file format is not recognised/supported."},
      {1, "Error loading music:\n\rThere is insufficent memory."},
      {8, "Error loading music:\n\rBASSMOD_Init has not been successfully called."},
      {99, "Error loading music:\n\rUnknown error!"},
  };
  const auto data = MakeDataFolder("music", 256);
  // Each error code gets its exact message, odd spacing and spelling included. After a failed
  // load, Music stays 0.
  for (const Case& c : cases) {
    TFakePlatform fp;
    TForm1 form(fp.Platform, HeadlessOptions(data));
    ASSERT_TRUE(form.FormCreate());
    fp.Sound.LoadError = c.Code;
    // The name uses a backslash. The expected calls show it resolved against the data folder.
    form.MusicLoad("data\\riviri08.it");
    ASSERT_EQ(fp.Application.Messages.size(), 1u) << "code " << c.Code;
    EXPECT_EQ(fp.Application.Messages[0], c.Text);
    EXPECT_EQ(form.S.Music, 0u);
    form.FormDestroy();
  }
}

// The first load frees handle 0 even though nothing is loaded yet. The fake hands out handles from
// 1 up, so the second load frees 1 before loading 2.
TEST(Music, LoadFreesTheOldHandleEvenWhenZeroThenPlaysAtFullVolume) {
  const auto data = MakeDataFolder("music-ok", 256);
  TFakePlatform fp;
  TForm1 form(fp.Platform, HeadlessOptions(data));
  ASSERT_TRUE(form.FormCreate());
  fp.Log.Calls.clear();
  form.MusicLoad("data\\riviri08.it");
  form.MusicLoad("data\\riviri03.it");
  const std::vector<std::string> expected = {
      "BASS_MusicFree:0",
      "BASS_MusicLoad:" + (data / "riviri08.it").string(),
      "BASS_ChannelPlay:1",
      "BASS_MusicFree:1",
      "BASS_MusicLoad:" + (data / "riviri03.it").string(),
      "BASS_ChannelPlay:2",
  };
  // The show joins its names with '/', which every system takes.
  std::vector<std::string> calls = fp.Log.Calls;
  // Backslashes are turned into '/' on both sides, so the comparison holds whatever separator the
  // system uses.
  for (std::string& c : calls) std::replace(c.begin(), c.end(), '\\', '/');
  std::vector<std::string> want = expected;
  for (std::string& c : want) std::replace(c.begin(), c.end(), '\\', '/');
  EXPECT_EQ(calls, want);
  EXPECT_EQ(fp.Sound.LoadFlags, 0x404u) << "looped, with volume ramping";
  // The volume is set to 1.0 once for each load.
  EXPECT_EQ(fp.Sound.Volumes, (std::vector<float>{1.0f, 1.0f}));
  form.FormDestroy();
}

}  // namespace
}  // namespace velmora::testing
