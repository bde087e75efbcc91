// The command line: what each form of it asks for, and what is a usage error.
#include <gtest/gtest.h>

#include "program/CommandLine.h"

namespace velmora {
namespace {

TEST(CommandLine, WindowModeFollowsTheArguments) {
  struct Case {
    std::vector<std::string> Args;
    bool FullScreen;
  };
  const Case cases[] = {
      {{}, true},
      {{"anything"}, false},
      {{"--windowed"}, false},
      {{"--headless", "--frames", "5"}, false},
      {{"--fullscreen", "--frames", "5"}, true},
  };
  for (const Case& c : cases) {
    const TParseResult r = ParseCommandLine(c.Args);
    ASSERT_TRUE(r.Error.empty()) << r.Error;
    EXPECT_EQ(r.Options.FullScreen, c.FullScreen) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(r.Options.HasArguments, !c.Args.empty());
  }
}

TEST(CommandLine, OptionsWithValues) {
  const TParseResult r = ParseCommandLine({"--headless", "--frames", "120", "--escape-at", "30", "--seed", "7",
                                           "--dump-frame", "10=a.png", "--dump-frame", "20=b.png", "--trace",
                                           "t.csv", "--audio-out", "x.wav", "--data", "/d", "--scene", "3"});
  ASSERT_TRUE(r.Error.empty()) << r.Error;
  const TOptions& o = r.Options;
  EXPECT_TRUE(o.Headless);
  EXPECT_EQ(o.Frames, 120u);
  EXPECT_EQ(o.EscapeAt, 30u);
  EXPECT_EQ(o.Seed, 7u);
  ASSERT_EQ(o.DumpFrames.size(), 2u);
  EXPECT_EQ(o.DumpFrames[1], (std::pair<uint64_t, std::string>{20, "b.png"}));
  EXPECT_EQ(o.Trace, "t.csv");
  EXPECT_EQ(o.AudioOut, "x.wav");
  EXPECT_EQ(o.DataDir, "/d");
  EXPECT_EQ(o.Scene, 3);
}

TEST(CommandLine, BenchAndFrameHash) {
  const TParseResult bench = ParseCommandLine({"--bench", "--bench-out", "b.csv", "--seed", "1"});
  ASSERT_TRUE(bench.Error.empty()) << bench.Error;
  EXPECT_TRUE(bench.Options.Bench);
  EXPECT_TRUE(bench.Options.Headless) << "--bench runs headless";
  EXPECT_EQ(bench.Options.BenchOut, "b.csv");

  const TParseResult hash = ParseCommandLine({"--headless", "--frame-hash", "h.txt", "--trace", "t.csv"});
  ASSERT_TRUE(hash.Error.empty()) << hash.Error;
  EXPECT_EQ(hash.Options.FrameHash, "h.txt");
  EXPECT_FALSE(hash.Options.Bench);
}

TEST(CommandLine, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},         {"--frames"},           {"--frames", "x"},     {"--frames", "-1"},
      {"--scene", "6"},    {"--dump-frame", "a.png"}, {"--dump-frame", "5="}, {"--seed", "99999999999"},
      // A bench writes nothing but its figures.
      {"--bench", "--trace", "t.csv"}, {"--bench", "--audio-out", "a.wav"}, {"--bench", "--dump-frame", "5=a.png"},
      {"--bench", "--frame-hash", "h.txt"}, {"--bench-out", "b.csv"}, {"--frame-hash"},
  };
  for (const auto& args : cases)
    EXPECT_FALSE(ParseCommandLine(args).Error.empty()) << ::testing::PrintToString(args);
}

}  // namespace
}  // namespace velmora
