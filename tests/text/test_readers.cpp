// The data file readers: whole files, bytes, words and strings with a cursor.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "text/HftFixture.h"
#include "text/Readers.h"

namespace velmora {
namespace {

using fixture::TTempFile;

// The optional second argument caps how many bytes come back: 0 gives an empty string, and a cap
// above the file size gives the whole file. A missing path, the empty path and a folder all give
// an empty string instead of throwing.
TEST(ReadWholeFile, LimitsAndMissingFiles) {
  TTempFile file(std::string("ab\0cd", 5));
  EXPECT_EQ(ReadWholeFile(file.Path), std::string("ab\0cd", 5)) << "zero bytes are data";
  EXPECT_EQ(ReadWholeFile(file.Path, 0), "");
  EXPECT_EQ(ReadWholeFile(file.Path, 2), "ab");
  EXPECT_EQ(ReadWholeFile(file.Path, 1000), std::string("ab\0cd", 5));
  EXPECT_EQ(ReadWholeFile(file.Path + ".missing"), "");
  EXPECT_EQ(ReadWholeFile(""), "");
  EXPECT_EQ(ReadWholeFile(std::filesystem::temp_directory_path().string()), "") << "a folder is no file";
}

// A nested file in a per-process folder is opened with forward slashes, backslashes and a mix of
// both, and each must return the same bytes. The folder is removed afterwards.
TEST(ReadWholeFile, BothSeparatorsOpenTheSameFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("velmora_readers_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "sub");
  { std::ofstream(dir / "sub" / "f.bin", std::ios::binary) << "xyz"; }
  const std::string base = dir.string();
  EXPECT_EQ(ReadWholeFile(base + "/sub/f.bin"), "xyz");
  EXPECT_EQ(ReadWholeFile(base + "\\sub\\f.bin"), "xyz");
  EXPECT_EQ(ReadWholeFile(base + "/sub\\f.bin"), "xyz");
  std::filesystem::remove_all(dir);
}

// Words are little-endian: bytes 0x34, 0x12 read as 0x1234. A word with only one byte left reads
// as 0, yet the cursor still moves 2, from 2 to 4.
TEST(ReadByteAndWord, ReadPastTheEndAsZeroAndAlwaysAdvance) {
  const std::string data("\x34\x12\xFF", 3);
  int32_t cursor = 0;
  EXPECT_EQ(ReadWord(data, cursor), 0x1234);
  EXPECT_EQ(cursor, 2);
  EXPECT_EQ(ReadWord(data, cursor), 0) << "one byte left";
  EXPECT_EQ(cursor, 4);
  cursor = 2;
  EXPECT_EQ(ReadByte(data, cursor), 255);
  EXPECT_EQ(ReadByte(data, cursor), 0);
  EXPECT_EQ(cursor, 4);

  // Cursors outside the data never index it, and never overflow.
  for (int32_t start : {-1, -2, INT32_MIN, INT32_MAX, INT32_MAX - 1}) {
    cursor = start;
    EXPECT_EQ(ReadByte(data, cursor), 0) << start;
    cursor = start;
    EXPECT_EQ(ReadWord(data, cursor), 0) << start;
    // The only check on the cursor here is that it never drops below its start, so INT32_MAX must
    // not wrap to a negative value.
    EXPECT_GE(int64_t(cursor), int64_t(start)) << start;
  }
}

// A count of 0 or more reads up to that many bytes and consumes the terminator. For "AB\0CD" the
// cursor ends at 3. A count of -2 takes the length from one byte and -3 from a little-endian word.
TEST(ReadString, Modes) {
  struct Case {
    const char* name;
    std::string data;
    int32_t start, count, terminator;
    std::string expected;
    int32_t cursorAfter;
  };
  const std::string abc0de("AB\0CD", 5);
  const Case cases[] = {
      {"counted, stops at the terminator", abc0de, 0, 4, 0, "AB", 3},
      {"counted, no terminator", abc0de, 0, 4, -1, std::string("AB\0C", 4), 4},
      {"terminator out of byte range never matches", abc0de, 0, 5, 256, abc0de, 5},
      {"counted, longer than the data", "HF", 0, 4, 0, "HF", 2},
      {"counted from past the end", "HF", 7, 4, 0, "", 7},
      {"-1 stops at the terminator", abc0de, 0, -1, 0, "AB", 3},
      {"-1 never reads the last byte", "ABCD", 0, -1, 0, "ABC", 3},
      {"-1 on empty data", "", 0, -1, 0, "", 0},
      {"-2 length byte", "\x03XYZW", 0, -2, -1, "XYZ", 4},
      {"-2 length beyond the data", "\x09XY", 0, -2, -1, "XY", 3},
      {"-3 length word", std::string("\x02\x00PQR", 5), 0, -3, -1, "PQ", 4},
      {"other negative count reads nothing", "ABC", 1, -4, -1, "", 1},
      {"negative cursor reads nothing", "ABC", -2, 3, -1, "", -2},
  };
  for (const Case& c : cases) {
    int32_t cursor = c.start;
    EXPECT_EQ(ReadString(c.data, cursor, c.count, c.terminator), c.expected) << c.name;
    // After a failed read, such as a negative cursor or a count below -3, the cursor must stay
    // where it started.
    EXPECT_EQ(cursor, c.cursorAfter) << c.name;
  }
}

}  // namespace
}  // namespace velmora
