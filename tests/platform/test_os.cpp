// The operating-system services: reading a data file whatever stands at its
// path, output files in binary mode, and temporary folders.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Os.h"

#ifdef __unix__
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace velmora {
namespace {

namespace fs = std::filesystem;
using os::TReadStatus;

// Fixture that gives each test a fresh folder from os::MakeTempFolder and removes it, with
// everything in it, afterwards; Write puts a file there and returns its full path.
class OsFiles : public ::testing::Test {
 protected:
  void SetUp() override { Dir = os::MakeTempFolder("velmora_os_"); }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = Dir + "/" + name;
    // Binary mode keeps the bytes on disk exactly as given, so the "\r\n" and the NUL in the tests
    // reach the reader unchanged.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string Dir;
};

TEST_F(OsFiles, ReadsAWholeFileUpToItsLimit) {
  // The content holds a NUL, a CR and an LF, so a read that stopped at the NUL or translated line
  // ends would not match.
  const std::string path = Write("f", std::string("ab\0\r\n", 5));
  os::TFileContents f = os::ReadDataFile(path, 5);
  EXPECT_EQ(f.Status, TReadStatus::Ok);
  EXPECT_EQ(f.Data, std::string("ab\0\r\n", 5)) << "bytes as they are, no line-end translation";
  // A limit one byte short (4 for a 5-byte file) gives TooLarge with no data, yet Size still
  // reports the real 5 bytes.
  f = os::ReadDataFile(path, 4);
  EXPECT_EQ(f.Status, TReadStatus::TooLarge);
  EXPECT_TRUE(f.Data.empty());
  EXPECT_EQ(f.Size, 5u);
  // An empty file fits a limit of zero.
  EXPECT_EQ(os::ReadDataFile(Write("empty", ""), 0).Status, TReadStatus::Ok);
}

TEST_F(OsFiles, AHugeFileIsRefusedBeforeItIsRead) {
  const std::string path = Write("huge", "");
  // With 8 GiB against a 1 MiB limit, a prompt TooLarge with the full Size shows that the size is
  // checked before any data is read.
  fs::resize_file(path, uint64_t(8) << 30);  // sparse: no disk space, no time
  const os::TFileContents f = os::ReadDataFile(path, 1u << 20);
  EXPECT_EQ(f.Status, TReadStatus::TooLarge);
  EXPECT_EQ(f.Size, uint64_t(8) << 30);
  // The limit 1u << 20 is written through SizeText as "1 MiB", followed by the caller's
  // description.
  EXPECT_EQ(os::ReadFailureText(f, 1u << 20, "a palette file"), "larger than the limit of 1 MiB for a palette file");
}

TEST_F(OsFiles, WhatIsNotARegularFileIsNamedNotRead) {
  EXPECT_EQ(os::ReadDataFile(Dir + "/missing", 100).Status, TReadStatus::NotFound);
  // A path below a missing folder is also NotFound.
  EXPECT_EQ(os::ReadDataFile(Dir + "/missing/below", 100).Status, TReadStatus::NotFound);
  EXPECT_EQ(os::ReadDataFile(Dir, 100).Status, TReadStatus::Folder);
#ifdef __unix__
  // A pipe with no writer would block an ordinary open; a device never ends.
  const std::string fifo = Dir + "/fifo";
  // The FIFO has no writer, so a reader that opened it the ordinary way would wait here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(os::ReadDataFile(fifo, 100).Status, TReadStatus::NotRegular);
  EXPECT_EQ(os::ReadDataFile("/dev/zero", 100).Status, TReadStatus::NotRegular);
  const std::string socketPath = Dir + "/socket";
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zero-filled and the path must be shorter than sun_path, so the copied path
  // keeps a terminating NUL.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(os::ReadDataFile(socketPath, 100).Status, TReadStatus::NotRegular);
  ::close(s);
  // Permission bits do not stop root, so the OpenFailed case is checked only for other users.
  if (::geteuid() != 0) {  // root reads anything
    const std::string locked = Write("locked", "x");
    fs::permissions(locked, fs::perms::none);
    const os::TFileContents f = os::ReadDataFile(locked, 100);
    EXPECT_EQ(f.Status, TReadStatus::OpenFailed);
    EXPECT_FALSE(f.Reason.empty());
  }
#endif
}

#ifdef __linux__
TEST(OsReadErrors, AnErrorPartwayIsAFailureNotAShorterFile) {
  // Reading this process's memory from address 0 fails with EIO.
  const os::TFileContents f = os::ReadDataFile("/proc/self/mem", 1u << 20);
  EXPECT_EQ(f.Status, TReadStatus::ReadFailed);
  EXPECT_TRUE(f.Data.empty());
  // A ReadFailed result is worded as "read error: " followed by the system's message for the
  // error.
  EXPECT_EQ(os::ReadFailureText(f, 1u << 20, "x"), "read error: Input/output error");
}
#endif

TEST(OsText, SizesAndReasons) {
  // Whole MiB and KiB amounts get their unit; 1000 is not a multiple of 1024, so it stays in
  // bytes.
  EXPECT_EQ(os::SizeText(1u << 20), "1 MiB");
  EXPECT_EQ(os::SizeText(64u << 20), "64 MiB");
  EXPECT_EQ(os::SizeText(1u << 10), "1 KiB");
  EXPECT_EQ(os::SizeText(1000), "1000 bytes");
  os::TFileContents f;
  f.Status = TReadStatus::NotRegular;
  // For NotRegular the text ignores both the limit and the empty description.
  EXPECT_EQ(os::ReadFailureText(f, 1, {}), "it is not a regular file (a pipe, a device or a socket)");
}

TEST_F(OsFiles, OutputFilesAreBinaryAndTempFoldersAreNew) {
  const std::string path = Dir + "/out.csv";
  os::TOutputFile f;
  ASSERT_TRUE(f.Open(path)) << f.Error();
  f.Write("a\nb\n");
  ASSERT_TRUE(f.Commit()) << f.Error();
  // "a\nb\n" is four bytes; a CR before each LF would make six.
  EXPECT_EQ(fs::file_size(path), 4u) << "no CR before the line ends";
  // Open fails when the target's folder does not exist.
  EXPECT_FALSE(f.Open(Dir + "/no/such/folder/x"));
  // The same prefix again still gives a different, empty folder.
  const std::string other = os::MakeTempFolder("velmora_os_");
  EXPECT_NE(other, Dir);
  EXPECT_TRUE(fs::is_directory(other) && fs::is_empty(other));
  fs::remove_all(other);
}

}  // namespace
}  // namespace velmora
