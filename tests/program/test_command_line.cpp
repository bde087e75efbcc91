// The command line: what each form of it asks for, and what is a usage error.
#include <gtest/gtest.h>

#include "program/CommandLine.h"

#include <cctype>

namespace velmora {
namespace {

// Each case pairs arguments with the expected full-screen flag: no arguments means full screen,
// any argument (even an unknown bare word) means a window unless --fullscreen is given, and
// HasArguments only records whether the list was empty.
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
  // Each value-taking option appears together here; --dump-frame repeats, and every occurrence
  // adds an (N, FILE) pair in order, so the second is frame 20 with b.png at index 1.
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
  // --bench sets Headless even though --headless is not given, and --bench-out is accepted
  // alongside it.
  const TParseResult bench = ParseCommandLine({"--bench", "--bench-out", "b.csv", "--seed", "1"});
  ASSERT_TRUE(bench.Error.empty()) << bench.Error;
  EXPECT_TRUE(bench.Options.Bench);
  EXPECT_TRUE(bench.Options.Headless) << "--bench runs headless";
  EXPECT_EQ(bench.Options.BenchOut, "b.csv");

  // --frame-hash may be combined with --trace in a headless run; only a bench forbids such
  // outputs.
  const TParseResult hash = ParseCommandLine({"--headless", "--frame-hash", "h.txt", "--trace", "t.csv"});
  ASSERT_TRUE(hash.Error.empty()) << hash.Error;
  EXPECT_EQ(hash.Options.FrameHash, "h.txt");
  EXPECT_FALSE(hash.Options.Bench);
}

TEST(CommandLine, UsageErrors) {
  // Each list must fail: an unknown option, a value missing, not a number or negative, scene 6, a
  // dump frame without "N=" or without a file, an eleven-digit seed, any file output with --bench,
  // --bench-out without --bench, and --frame-hash without its file.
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

// Options that would otherwise do something other than they say.
TEST(CommandLine, OptionsThatWouldNotDoWhatTheySayAreUsageErrors) {
  const struct {
    std::vector<std::string> Args;
    std::string Error;
  } cases[] = {
      {{"--frames", "0"}, "option --frames needs a number of flips from 1 up, not 0"},
      {{"--headless", "-frames", "10"}, "unknown option '-frames'; options start with two dashes: --frames"},
      {{"-x"}, "unknown option '-x'; options start with two dashes"},
      {{"--lossless"}, "option --lossless needs --record"},
      {{"--headless", "--scale", "3"}, "option --scale needs --record"},
      {{"--bo\x1b[2Jgus"}, "unknown option '--bo\\x1B[2Jgus'"},
  };
  // The message is compared in full; the escape byte in the option name comes back as the four
  // characters \x1B, not the raw byte.
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.Args).Error, c.Error) << ::testing::PrintToString(c.Args);
  // What still plays: any other argument (a window), and the two with a recording.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-"}, {"-5"}, {"--frames", "1"}, {"--record", "x.mkv", "--lossless", "--scale", "1"}})
    EXPECT_EQ(ParseCommandLine(args).Error, "") << ::testing::PrintToString(args);
}

// Every option that --help lists is one the parser takes, and the manual page
// lists the same options: the two texts come from one table, and a row
// without a parser branch (or the other way round) would be a usage error.
TEST(CommandLine, HelpAndManualPageListTheOptionsTheParserTakes) {
  const std::string usage = UsageText();
  const std::string man = ManPageText();
  std::vector<std::string> listed;
  size_t at = 0;
  // Options are taken from lines of the form "\n  --name ...": start skips the newline and two
  // spaces, and the name ends at the next space or newline, so "\n  --seed N" yields "--seed".
  while ((at = usage.find("\n  --", at)) != std::string::npos) {
    const size_t start = at + 3;
    const size_t end = usage.find_first_of(" \n", start);
    listed.push_back(usage.substr(start, end - start));
    at = end;
  }
  // A floor of 15 makes a change in the usage layout that breaks the scan fail, instead of leaving
  // an empty loop that passes.
  ASSERT_GE(listed.size(), 15u) << usage;
  for (const std::string& option : listed) {
    // Each with a value where the option takes one.
    std::vector<std::string> args = {option};
    // Forty characters of the option's own row show its placeholder; " N=FILE " is tested before "
    // N " and gets "3=x.png", " N " gets "2", FILE or DIR gets "x".
    const std::string row = usage.substr(usage.find("  " + option + " "), 40);
    if (row.find(" N=FILE ") != std::string::npos) args.push_back("3=x.png");
    else if (row.find(" N ") != std::string::npos) args.push_back("2");
    else if (row.find(" FILE") != std::string::npos || row.find(" DIR ") != std::string::npos) args.push_back("x");
    // Options that need a partner option get it first, since alone they are usage errors.
    if (option == "--bench-out") args.insert(args.begin(), "--bench");
    if (option == "--lossless" || option == "--scale") args.insert(args.begin(), {"--record", "x.mkv"});
    const TParseResult r = ParseCommandLine(args);
    EXPECT_TRUE(r.Error.empty()) << ::testing::PrintToString(args) << ": " << r.Error;

    std::string roffName;
    // In the roff page each hyphen is written \-, and the option stands bold at a line start, so
    // "--seed" is looked for as "\n\fB\-\-seed\fR".
    for (char c : option) roffName += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(man.find("\n\\fB" + roffName + "\\fR"), std::string::npos) << option << " is not in the manual page";
  }
}

TEST(CommandLine, ManualPageIsWellFormedRoff) {
  const std::string man = ManPageText();
  // rfind with position 0 matches only at the very start of the page.
  EXPECT_EQ(man.rfind(".TH VELMORA 6 ", 0), 0u) << "the page starts with its title line";
  for (const char* section : {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH OPTIONS\n", ".SH EXIT STATUS\n"})
    EXPECT_NE(man.find(section), std::string::npos) << section;
  // The version text is searched without its final character.
  EXPECT_NE(man.find(VersionText().substr(0, VersionText().size() - 1)), std::string::npos)
      << "the page names the version --version shows";
  // A text line that starts with a dot or a quote would be taken as a request.
  size_t lineStart = 0;
  while (lineStart < man.size()) {
    const size_t end = man.find('\n', lineStart);
    const std::string line = man.substr(lineStart, end - lineStart);
    // A line starting with a dot or an apostrophe must look like a request such as ".SH": at least
    // three characters with an uppercase second one.
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) {
      EXPECT_TRUE(line.size() >= 3 && std::isupper(static_cast<unsigned char>(line[1])))
          << "not a request: " << line;
    }
    // When no newline is left, lineStart jumps to the end so the loop stops after the last line.
    lineStart = end == std::string::npos ? man.size() : end + 1;
  }
  EXPECT_EQ(ParseCommandLine({"--man-page"}).ManPage, true);
  // --man-page is parsed but kept out of the usage text.
  EXPECT_EQ(UsageText().find("--man-page"), std::string::npos) << "--man-page is for the build, not the usage";
}

}  // namespace
}  // namespace velmora
