// The command line: what each form of it asks for, and what is a usage error.
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace velmora {
namespace {

// An empty argument list means full screen, while any argument turns it off unless --fullscreen is
// given, even a bare word like "anything" that the parser accepts without error. HasArguments must
// be true exactly when the list is not empty.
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
    // ASSERT stops at the first case that fails to parse and prints the parser's own message.
    ASSERT_TRUE(r.Error.empty()) << r.Error;
    EXPECT_EQ(r.Options.FullScreen, c.FullScreen) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(r.Options.HasArguments, !c.Args.empty());
  }
}

// One call sets every option that takes a value. --dump-frame may repeat, and each use is kept in
// order as a (frame, file) pair, so index 1 holds the second one, 20 and "b.png".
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

// Each case must give a non-empty Error: an unknown option, a missing, non-numeric or negative
// value, scene 6, a dump frame without "=" or with nothing after it, and an eleven-digit seed.
TEST(CommandLine, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},         {"--frames"},           {"--frames", "x"},     {"--frames", "-1"},
      {"--scene", "6"},    {"--dump-frame", "a.png"}, {"--dump-frame", "5="}, {"--seed", "99999999999"},
  };
  for (const auto& args : cases)
    EXPECT_FALSE(ParseCommandLine(args).Error.empty()) << ::testing::PrintToString(args);
}

}  // namespace
}  // namespace velmora
