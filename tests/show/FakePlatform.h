// A platform for tests: records what the show asks of the window system and
// the sound library, in order, and shows nothing.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "show/Demo.h"

namespace velmora::testing {

struct TCallLog {
  std::vector<std::string> Calls;
  void Add(std::string call) { Calls.push_back(std::move(call)); }
  // Index of the first call that starts with `prefix`, or -1.
  int Find(const std::string& prefix) const {
    for (size_t i = 0; i < Calls.size(); ++i)
      if (Calls[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
  }
};

class TFakeApplication final : public TApplication {
 public:
  explicit TFakeApplication(TCallLog& log) : Log(log) {}
  void ProcessMessages() override {}
  void MessageBox(const std::string& text, const std::string&) override {
    Messages.push_back(text);
    Log.Add("MessageBox:" + text);
  }
  int32_t ScreenWidth() const override { return 1024; }
  int32_t ScreenHeight() const override { return 768; }
  void SetBounds(int32_t l, int32_t t, int32_t w, int32_t h) override {
    Log.Add("SetBounds:" + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(w) + "," +
            std::to_string(h));
  }
  void ShowCursor(bool show) override { Log.Add(show ? "ShowCursor" : "HideCursor"); }
  void ShowWindow() override { Log.Add("ShowWindow"); }
  uint64_t NowMs() const override { return Now += 17; }
  // A close request comes with the CloseRequestAt-th question (from 1; never at 0).
  bool CloseRequestWaiting() override { return ++Questions >= CloseRequestAt && CloseRequestAt > 0; }

  std::vector<std::string> Messages;
  int CloseRequestAt = 0;
  int Questions = 0;

 private:
  TCallLog& Log;
  mutable uint64_t Now = 0;
};

class TFakeDisplay final : public TDXDraw {
 protected:
  void Present(const TColor32*, int32_t, int32_t) override {}
};

class TFakeSound final : public TSoundLibrary {
 public:
  explicit TFakeSound(TCallLog& log) : Log(log) {}
  bool BASS_Init(int32_t, uint32_t, uint32_t, void*, void*) override {
    Log.Add("BASS_Init");
    if (InitRunsOutOfMemory) throw std::bad_alloc();
    Initialized = InitSucceeds;
    return InitSucceeds;
  }
  bool BASS_Free() override {
    Log.Add("BASS_Free");
    return true;
  }
  uint32_t BASS_MusicLoad(bool, const std::string& file, uint64_t, uint32_t, uint32_t flags, uint32_t) override {
    Log.Add("BASS_MusicLoad:" + file);
    if (LoadRunsOutOfMemory) throw std::bad_alloc();
    LoadFlags = flags;
    if (LoadError != 0) {
      Error = LoadError;
      return 0;
    }
    return ++LastHandle;
  }
  bool BASS_MusicFree(uint32_t handle) override {
    Log.Add("BASS_MusicFree:" + std::to_string(handle));
    return true;
  }
  bool BASS_ChannelSetAttribute(uint32_t, uint32_t, float value) override {
    Volumes.push_back(value);
    return true;
  }
  bool BASS_ChannelPlay(uint32_t handle, bool) override {
    Log.Add("BASS_ChannelPlay:" + std::to_string(handle));
    return true;
  }
  int32_t BASS_ErrorGetCode() override { return Error; }

  bool InitSucceeds = true;
  bool InitRunsOutOfMemory = false;
  bool LoadRunsOutOfMemory = false;
  bool Initialized = false;
  int32_t LoadError = 0;
  int32_t Error = 0;
  uint32_t LastHandle = 0;
  uint32_t LoadFlags = 0;
  std::vector<float> Volumes;

 private:
  TCallLog& Log;
};

// A fake platform with its parts wired together.
struct TFakePlatform {
  TCallLog Log;
  TFakeApplication Application{Log};
  TFakeDisplay Display;
  TFakeSound Sound{Log};
  TPlatform Platform{Application, Display, Sound, "/nonexistent/"};
};

// A data folder in a fresh temporary directory, with `palettes` palette files
// (pal_n sets entry n to a grey of level n; pal_0 sets entry 0 to black).
inline std::filesystem::path MakeDataFolder(const std::string& name, int palettes) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("velmora-test-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "pal");
  for (int n = 0; n < palettes; ++n) {
    std::ofstream f(dir / "pal" / ("pal_" + std::to_string(n) + ".tpal"));
    char colour[16];
    const unsigned level = unsigned(n) & 0xFFu;
    std::snprintf(colour, sizeof colour, "%02X%02X%02X", level, level, level);
    f << "; palette " << n << "\n" << n << "=" << colour << "\n";
  }
  return dir;
}

// The options of a headless run in a window-sized frame, reading `data`.
inline TOptions HeadlessOptions(const std::filesystem::path& data) {
  TOptions o;
  o.HasArguments = true;
  o.FullScreen = false;
  o.Headless = true;
  o.DataDir = data.string();
  return o;
}

// A test with a headless form on the fake platform, seeded and reading a data
// folder of its own with every palette; the form is destroyed after the test.
struct THeadlessFormTest : ::testing::Test {
  void CreateForm(const std::string& folder) {
    TOptions o = HeadlessOptions(MakeDataFolder(folder, 256));
    o.Seed = 3;
    Form = std::make_unique<TForm1>(Fake.Platform, o);
    ASSERT_TRUE(Form->FormCreate());
  }
  void TearDown() override {
    if (Form) Form->FormDestroy();
  }
  TFakePlatform Fake;
  std::unique_ptr<TForm1> Form;
};

}  // namespace velmora::testing
