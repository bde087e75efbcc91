// Output files: a file appears whole or not at all, what the run did not
// create is never removed, every failure carries the system's reason, and no
// write waits for a reader for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/Os.h"

#ifdef __unix__
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora {
namespace {

namespace fs = std::filesystem;

class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override { Dir = os::MakeTempFolder("velmora_out_"); }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Put(const std::string& name, const std::string& content) {
    std::ofstream(Dir + "/" + name, std::ios::binary) << content;
    return Dir + "/" + name;
  }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  // The names in the folder: a temporary file left behind shows here.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Dir;
};

TEST_F(OutputFile, TheTargetIsTheOldFileUntilTheNewOneIsWhole) {
  const std::string path = Put("t.csv", "old");
  os::TOutputFile out;
  ASSERT_TRUE(out.Open(path)) << out.Error();
  ASSERT_TRUE(out.Write(std::string(100000, 'x')));
  EXPECT_EQ(Read(path), "old") << "written beside the target, not into it";
  EXPECT_EQ(Names().size(), 2u);
  ASSERT_TRUE(out.Commit()) << out.Error();
  EXPECT_EQ(Read(path), std::string(100000, 'x'));
  EXPECT_EQ(Names(), std::vector<std::string>{"t.csv"}) << "no temporary file left";

  // Abandoned: the old file stays, a new name gets nothing.
  ASSERT_TRUE(out.Open(path));
  out.Write("new");
  out.Discard();
  EXPECT_EQ(Read(path), std::string(100000, 'x'));
  {
    os::TOutputFile never;
    ASSERT_TRUE(never.Open(Dir + "/new.csv"));
    never.Write("x");
  }  // the destructor discards
  EXPECT_EQ(Names(), std::vector<std::string>{"t.csv"});
}

TEST_F(OutputFile, PrintSeekAndSize) {
  os::TOutputFile out;
  ASSERT_TRUE(out.Open(Dir + "/p"));
  EXPECT_TRUE(out.Seekable());
  const std::string longText(2000, 'y');
  out.Print("%d,%s;", 42, longText.c_str());
  EXPECT_EQ(out.Size(), 2004u);
  ASSERT_TRUE(out.Seek(0));
  out.Write("AB");
  EXPECT_EQ(out.Tell(), 2u);
  EXPECT_EQ(out.Size(), 2004u);
  // A block larger than the buffer goes straight through, and counts.
  const std::string block(200000, 'b');
  out.Write(block);
  EXPECT_EQ(out.Tell(), 200002u);
  EXPECT_EQ(out.Size(), 200002u);
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(Read(Dir + "/p"), "AB" + block);
}

TEST_F(OutputFile, SameOutputFileComparesNamesAndFiles) {
  Put("a", "");
  fs::create_directory(Dir + "/sub");
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {Dir + "/a", Dir + "/./a", true},
      {Dir + "/a", Dir + "/sub/../a", true},
      {Dir + "/new", Dir + "/sub/../new", true},  // not there yet: the names still match
      {Dir + "/a", Dir + "/b", false},
#ifdef __unix__
      {"/dev/null", "/dev/null", false},  // the null device takes any number of outputs
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(os::SameOutputFile(c.a, c.b), c.same) << c.a << " and " << c.b;
#ifdef __unix__
  fs::create_symlink(Dir + "/a", Dir + "/link");
  fs::create_hard_link(Dir + "/a", Dir + "/hard");
  EXPECT_TRUE(os::SameOutputFile(Dir + "/a", Dir + "/link"));
  EXPECT_TRUE(os::SameOutputFile(Dir + "/hard", Dir + "/a"));
#endif
}

#ifdef __unix__

TEST_F(OutputFile, LinksAreFollowedAndKept) {
  const std::string file = Put("file", "old");
  fs::create_symlink(file, Dir + "/link");
  fs::create_symlink("made", Dir + "/dangling");
  ::chmod(file.c_str(), 0640);
  os::TOutputFile out;
  for (const char* name : {"link", "dangling"}) {
    ASSERT_TRUE(out.Open(Dir + "/" + name)) << out.Error();
    out.Write("new");
    ASSERT_TRUE(out.Commit()) << out.Error();
    EXPECT_TRUE(fs::is_symlink(Dir + "/" + name)) << name << " is still a link";
  }
  EXPECT_EQ(Read(file), "new");
  EXPECT_EQ(Read(Dir + "/made"), "new") << "a dangling link's file is created";
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's permissions are kept";
}

// What cannot be written fails with the reason, and what stood at the path
// is still there afterwards.
TEST_F(OutputFile, FailuresNameTheReasonAndRemoveNothing) {
  fs::create_directory(Dir + "/folder");
  ::mkfifo((Dir + "/fifo").c_str(), 0600);
  struct Case {
    std::string path;
    bool opens;          // the failure comes with the writes rather than at the start
    std::string reason;  // part of Error()
  } cases[] = {
      {Dir + "/folder", false, "it is a folder"},
      {Dir + "/missing/x.png", false, "its folder does not exist"},
      {Dir + "/fifo", false, "no program is reading from it"},
      {"/dev/full", true, "No space left on device"},
  };
  for (const Case& c : cases) {
    os::TOutputFile out;
    const auto start = std::chrono::steady_clock::now();
    const bool opened = out.Open(c.path);
    EXPECT_EQ(opened, c.opens) << c.path;
    if (opened) {
      EXPECT_TRUE(out.IsDirect()) << c.path << " is written as it is";
      out.Write(std::string(200000, 'z'));
      EXPECT_FALSE(out.Commit()) << c.path;
      EXPECT_NE(out.FailureText().find("(the output is cut short)"), std::string::npos) << out.FailureText();
    }
    EXPECT_NE(out.Error().find(c.reason), std::string::npos) << c.path << ": " << out.Error();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.path << " waited";
  }
  EXPECT_TRUE(fs::is_directory(Dir + "/folder"));
  EXPECT_TRUE(fs::is_fifo(Dir + "/fifo"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A file larger than the system lets the process write: the disk full in small.
TEST_F(OutputFile, AFileThatCannotBeFinishedLeavesTheOldOneOrNothing) {
  const std::string kept = Put("kept", "old"), fresh = Dir + "/fresh";
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  os::TOutputFile a, b, c;
  for (os::TOutputFile* out : {&a, &b, &c}) {
    ASSERT_TRUE(out->Open(out == &a ? kept : fresh));
    out->Write(std::string(100000, 'z'));
  }
  const bool committed[] = {a.Commit(), b.Commit(), c.Commit(true)};
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(committed[0] || committed[1] || committed[2]);
  EXPECT_EQ(Read(kept), "old");
  EXPECT_EQ(a.FailureText(), "File too large (the file was left as it was)");
  EXPECT_EQ(b.FailureText(), "File too large (no file was left)");
  // Kept on purpose (a video that plays up to the cut): said so.
  EXPECT_EQ(c.FailureText(), "File too large (the file is cut short)");
  EXPECT_EQ(fs::file_size(fresh), 64u * 1024);
  EXPECT_EQ(Names(), (std::vector<std::string>{"fresh", "kept"}));
}

// A reader that takes nothing holds a write only until a close request.
TEST_F(OutputFile, ACloseRequestEndsTheWaitForAReader) {
  const std::string fifo = Dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  os::TCloseSignals signals;
  os::TOutputFile out;
  ASSERT_TRUE(out.Open(fifo)) << out.Error();
  std::thread later([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(::getpid(), SIGHUP);
  });
  const auto start = std::chrono::steady_clock::now();
  const bool wrote = out.Write(std::string(4 << 20, 'w')) && out.Commit();
  later.join();
  EXPECT_FALSE(wrote);
  EXPECT_NE(out.Error().find("close request"), std::string::npos) << out.Error();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(os::TCloseSignals::TakeCloseRequest()) << "the request is still there for the show";
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

#endif

}  // namespace
}  // namespace velmora
