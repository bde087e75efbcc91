// WAV and PNG files written from the show's sound and frames.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef __unix__
#include <unistd.h>
#endif

#include "pictures/PngWriter.h"
#include "capture/WavWriter.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Little-endian, as in the WAV header; the top byte is widened to uint32_t before the shift by 24.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

class WriterTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes that share the temp folder from writing the
  // same file.
  std::string File(const std::string& name) {
    return (fs::path(::testing::TempDir()) / (std::to_string(::getpid()) + "_" + name)).string();
  }
};

// Write counts stereo frames of two samples each.
TEST_F(WriterTest, WavHeaderHoldsTheSizesOnceClosed) {
  std::vector<int16_t> sound(2 * 1000);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = int16_t(i * 37 - 30000);
  const std::string closed = File("closed.wav"), dropped = File("dropped.wav");
  {
    TWavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.Open(closed, &error)) << error;
    // 400 frames use samples 0..799, so the next write, starting at sample 800, continues with no
    // gap, and the file holds 1000 frames.
    wav.Write(sound.data(), 400);
    wav.Write(sound.data() + 800, 600);
    EXPECT_TRUE(wav.Close());
    // This writer is never closed; destroying it at the end of the block must still put the right
    // sizes into its header.
    TWavWriter unclosed;
    ASSERT_TRUE(unclosed.Open(dropped, &error)) << error;
    unclosed.Write(sound.data(), 10);
  }  // the destructor finishes the second file
  struct Case {
    std::string file;
    uint32_t frames;
  } cases[] = {{closed, 1000}, {dropped, 10}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> b = ReadAll(c.file);
    // A 44-byte header plus 4 bytes per frame (two 16-bit channels); for 1000 frames that is 4044
    // bytes.
    ASSERT_EQ(b.size(), 44 + c.frames * 4) << c.file;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(Get32(b, 4), 36 + c.frames * 4) << "RIFF size";
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Get16(b, 20), 1) << "PCM";
    EXPECT_EQ(Get16(b, 22), 2) << "channels";
    EXPECT_EQ(Get32(b, 24), 44100u) << "rate";
    EXPECT_EQ(Get32(b, 28), 44100u * 4) << "bytes per second";
    EXPECT_EQ(Get16(b, 32), 4) << "block align";
    EXPECT_EQ(Get16(b, 34), 16) << "bits";
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(Get32(b, 40), c.frames * 4) << "data size";
    // Every sample must match in order, which shows that the two writes were appended back to
    // back.
    for (uint32_t i = 0; i < c.frames * 2; ++i) ASSERT_EQ(int16_t(Get16(b, 44 + i * 2)), sound[i]) << i;
    fs::remove(c.file);
  }

  // After a failed Open, Write is expected to do nothing harmful and Close to return false.
  TWavWriter nowhere;
  std::string error;
  EXPECT_FALSE(nowhere.Open("/nonexistent-folder/x.wav", &error));
  EXPECT_FALSE(error.empty());
  nowhere.Write(sound.data(), 10);  // harmless
  EXPECT_FALSE(nowhere.Close());
}

#ifdef __unix__
// Into a pipe the header cannot be filled in afterwards: it says "as long as
// the stream" in both sizes, which players read to the end.
TEST_F(WriterTest, WavIntoAPipeHasAStreamingHeader) {
  // A pipe cannot seek, so the header cannot be patched; reaching it through /proc/self/fd lets
  // Open take it like a file name.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<int16_t> sound(2 * 100, 7);
  TWavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.Open("/proc/self/fd/" + std::to_string(fds[1]), &error)) << error;
  wav.Write(sound.data(), 100);
  EXPECT_TRUE(wav.Close()) << wav.Error();
  ::close(fds[1]);
  // Reads until the write end is closed; the 1000-byte buffer is larger than the 444 bytes
  // expected.
  std::vector<uint8_t> b(1000);
  ssize_t got = 0, n;
  while ((n = ::read(fds[0], b.data() + got, b.size() - size_t(got))) > 0) got += n;
  ::close(fds[0]);
  ASSERT_EQ(got, 44 + 400);
  EXPECT_EQ(Get32(b, 4), TWavWriter::StreamingSize) << "RIFF size";
  EXPECT_EQ(Get32(b, 40), TWavWriter::StreamingSize) << "data size";
  EXPECT_EQ(int16_t(Get16(b, 44)), 7);

  // A full device: Close reports it, with the reason.
  ASSERT_TRUE(wav.Open("/dev/full", &error)) << error;
  // /dev/full opens but refuses writes; the test expects the failure at Close, with the system's
  // reason text in Error().
  wav.Write(sound.data(), 100);
  EXPECT_FALSE(wav.Close());
  EXPECT_NE(wav.Error().find("No space left on device"), std::string::npos) << wav.Error();
}
#endif

TEST_F(WriterTest, PngKeepsRgbAndDropsAlpha) {
  // Alpha values of 255, 0 and 7 are mixed in, and the colour channels must come back unchanged
  // even where alpha is 0.
  const TColor32 pixels[6] = {Color32(255, 0, 0), Color32(0, 255, 0, 0),  Color32(0, 0, 255, 7),
                              Color32(1, 2, 3),   Color32(250, 128, 9),   Color32(0, 0, 0, 0)};
  const std::string path = File("frame.png");
  std::string error;
  // 3 x 2 pixels, taken in row-major order.
  ASSERT_TRUE(SavePngRgb(path, pixels, 3, 2, &error)) << error;

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u) << "stored without alpha";
  // Asks libpng to convert to 8-bit RGB on reading, so the bytes can be compared three per pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rgb[i * 3 + 0], RedComponent(pixels[i])) << "pixel " << i;
    EXPECT_EQ(rgb[i * 3 + 1], GreenComponent(pixels[i])) << "pixel " << i;
    EXPECT_EQ(rgb[i * 3 + 2], BlueComponent(pixels[i])) << "pixel " << i;
  }
  fs::remove(path);

  // A zero width fails and leaves no file behind. A path that cannot be created fails with "cannot
  // create" in the error.
  EXPECT_FALSE(SavePngRgb(path, pixels, 0, 2, &error));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(SavePngRgb("/nonexistent-folder/x.png", pixels, 3, 2, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

}  // namespace
}  // namespace velmora
