// PNG pictures: every conformance image against an independent decode, the
// painting and AlphaUsed rules for each kind of transparency, and broken files.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Error.h"
#include "pictures/Png.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Root of the conformance images. Its "corrupted" subfolder holds broken files: the conformance
// test skips them, and the broken-files test reads them.
const fs::path Suite = fs::path(VELMORA_SOURCE_DIR) / "tests" / "data" / "pngsuite";

// Reads the whole file in binary mode, so every byte, including CR and LF, reaches the chunk
// walker unchanged.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// PNG stores tRNS samples as big-endian 16-bit values. Each char goes through uint8_t first, so
// bytes above 127 are not sign-extended into the high bits.
uint32_t Be16(const std::string& s, size_t at) { return uint32_t(uint8_t(s[at])) << 8 | uint8_t(s[at + 1]); }

uint32_t BigEndian(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

struct Chunk {
  std::string Type, Data;
};

// Walks the chunks after the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the
// data and a 4-byte CRC, so the next chunk starts 12 + length bytes on. The CRCs are not checked.
// The walk stops once fewer than 12 bytes remain, and substr clamps data that runs past the end,
// so a cut file gives a shortened last chunk.
std::vector<Chunk> Chunks(const std::string& png) {
  std::vector<Chunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = BigEndian(png, at);
    chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
    at += 12 + size_t(length);
  }
  return chunks;
}

// Length in big-endian order, then type and data, then a zlib crc32 over type and data only, as
// PNG requires. An empty IEND therefore comes out as 12 bytes.
std::string ChunkBytes(const std::string& type, const std::string& data) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += char(data.size() >> shift);
  const std::string body = type + data;
  uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  out += body;
  for (int shift = 24; shift >= 0; shift -= 8) out += char(crc >> shift);
  return out;
}

// A PNG built by hand: IHDR, the given chunks, the rows (each row already
// starting with its filter byte) deflated into one IDAT, IEND.
std::string MakePng(uint32_t width, uint32_t height, int depth, int colourType, const std::vector<Chunk>& extra,
                    const std::string& rows) {
  // Width and height as 4 big-endian bytes each, then depth, colour type, and zeros for
  // compression, filter and interlace: 13 bytes in all.
  std::string ihdr;
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr += char(v >> shift);
  ihdr += {char(depth), char(colourType), 0, 0, 0};
  // compressBound gives the worst-case size. The buffer is cut back to the length compress
  // reports, and compress writes the zlib stream that an IDAT chunk holds.
  uLongf size = compressBound(uLong(rows.size()));
  std::string deflated(size, '\0');
  compress(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()));
  deflated.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  png += ChunkBytes("IHDR", ihdr);
  for (const Chunk& c : extra) png += ChunkBytes(c.Type, c.Data);
  png += ChunkBytes("IDAT", deflated);
  png += ChunkBytes("IEND", "");
  return png;
}

// Each int becomes one char, so values such as 255 come through as the byte 0xFF.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}

// A file in the temporary folder, removed again at the end of the test.
class TempFile {
 public:
  // The process id keeps parallel test runs apart. The static counter keeps several files within
  // one run apart.
  explicit TempFile(const std::string& content) {
    static int counter = 0;
    Path = fs::temp_directory_path() /
           ("velmora_png_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".png");
    std::ofstream(Path, std::ios::binary) << content;
  }
  // Removing the file in the destructor also cleans up when an ASSERT leaves the test early.
  ~TempFile() { fs::remove(Path); }
  std::string Name() const { return Path.string(); }

 private:
  fs::path Path;
};

// Copies Width * Height pixels in row-major order.
std::vector<TColor32> Pixels(const TBitmap32& b) {
  return {b.Bits(), b.Bits() + size_t(b.Width()) * size_t(b.Height())};
}

TEST(LoadPNGIntoBitmap32, PaintsByTheKindOfTransparency) {
  constexpr TColor32 Green = 0xFF00FF00u, White = 0xFFFFFFFFu, Blue = 0xFF0000FFu, Red = 0xFFFF0000u;
  // A tRNS chunk for RGB holds three 16-bit samples, so this key is (0, 0, 255), blue.
  const std::string rgbKeyBlue = Bytes({0, 0, 0, 0, 0, 255});  // 16-bit red, green, blue
  const std::string rgbKeyBlack = Bytes({0, 0, 0, 0, 0, 0});
  // The leading 0 is the row's filter byte (none), followed by two RGB pixels of three bytes each.
  const std::string blueRed = Bytes({0, 0, 0, 255, 255, 0, 0});       // 2 x 1 RGB: blue, red
  const std::string blackRed = Bytes({0, 0, 0, 0, 255, 0, 0});        // 2 x 1 RGB: black, red
  const struct {
    const char* What;
    std::string Png;
    std::vector<TColor32> Before;  // same size as the picture, or not
    int BeforeWidth;
    bool FlagBefore, FlagAfter;
    std::vector<TColor32> Expected;
  } cases[] = {
      {"grey with alpha over opaque black: (200 * 128 + 255) div 256 = 100",
       MakePng(1, 1, 8, 4, {}, Bytes({0, 200, 128})), {0xFF000000u}, 1, false, true, {0x80646464u}},
      {"plain RGB copies", MakePng(2, 1, 8, 2, {}, blueRed), {Green, White}, 2, true, false, {Blue, Red}},
      {"colour key: key pixels keep the old colour", MakePng(2, 1, 8, 2, {{"tRNS", rgbKeyBlue}}, blueRed),
       {Green, White}, 2, false, true, {Green, Red}},
      {"colour key: old content equal to the key turns transparent",
       MakePng(2, 1, 8, 2, {{"tRNS", rgbKeyBlue}}, blueRed), {Blue, White}, 2, false, true, {0x000000FFu, Red}},
      {"colour key matching no pixel still reports alpha",
       MakePng(2, 1, 8, 2, {{"tRNS", rgbKeyBlack}}, blueRed), {Green, White}, 2, false, true, {Blue, Red}},
      {"black key: every black pixel becomes transparent",
       MakePng(2, 1, 8, 2, {{"tRNS", rgbKeyBlack}}, blackRed), {0xFF000000u, 0xFF000000u}, 2, false, true,
       {0x00000000u, Red}},
      {"a new size starts from 0 before painting", MakePng(2, 1, 8, 2, {{"tRNS", rgbKeyBlue}}, blueRed),
       {Green, Green, Green, Green}, 4, false, true, {0xFF000000u, Red}},
      {"palette with tRNS mixes, stays opaque and leaves the flag (false)",
       MakePng(2, 1, 8, 3, {{"PLTE", Bytes({255, 0, 0, 0, 0, 255})}, {"tRNS", Bytes({128})}}, Bytes({0, 0, 1})),
       {0xFF000000u, 0xFF000000u}, 2, false, false, {0xFF800000u, Blue}},
      {"palette with tRNS leaves the flag (true)",
       MakePng(2, 1, 8, 3, {{"PLTE", Bytes({255, 0, 0, 0, 0, 255})}, {"tRNS", Bytes({128})}}, Bytes({0, 0, 1})),
       {0xFF000000u, 0xFF000000u}, 2, true, true, {0xFF800000u, Blue}},
  };
  for (const auto& c : cases) {
    TempFile file(c.Png);
    TBitmap32 bitmap;
    // The height is the count of Before pixels over BeforeWidth. The four-pixel case gives a 4 x 1
    // bitmap, which the 2 x 1 picture must resize.
    bitmap.SetSize(c.BeforeWidth, int32_t(c.Before.size()) / c.BeforeWidth);
    std::copy(c.Before.begin(), c.Before.end(), bitmap.Bits());
    bool alphaUsed = c.FlagBefore;
    ASSERT_TRUE(LoadPNGIntoBitmap32(bitmap, file.Name(), alphaUsed)) << c.What;
    EXPECT_EQ(Pixels(bitmap), c.Expected) << c.What;
    EXPECT_EQ(alphaUsed, c.FlagAfter) << c.What;
  }
}

// A missing file returns false and leaves both the pixels and the flag as they were.
TEST(LoadPNGIntoBitmap32, MissingFileChangesNothing) {
  TBitmap32 bitmap;
  bitmap.SetSize(2, 2);
  bitmap.Clear();
  bool alphaUsed = true;
  EXPECT_FALSE(LoadPNGIntoBitmap32(bitmap, (Suite / "no_such_picture.png").string(), alphaUsed));
  EXPECT_TRUE(alphaUsed);
  EXPECT_EQ(Pixels(bitmap), std::vector<TColor32>(4, 0xFF000000u));
}

TEST(LoadPNGIntoBitmap32, BrokenFilesRaiseADataErrorNamingTheFile) {
  std::string rows;
  // Four rows of a 4 x 4 RGB picture at 8 bits: each row is a filter byte 0 followed by 4 * 3 = 12
  // sample bytes.
  for (int y = 0; y < 4; ++y) rows += std::string(1, '\0') + std::string(12, '\x07');
  const std::string good = MakePng(4, 4, 8, 2, {}, rows);
  std::vector<std::pair<std::string, std::string>> broken = {
      {"text", "not a picture at all\n"},
      {"empty", ""},
      {"signature only", good.substr(0, 8)},
      {"cut in the header", good.substr(0, 20)},
      {"cut in the image data", good.substr(0, good.size() - 20)},
      {"no end chunk", good.substr(0, good.size() - 12)},
  };
  std::string badCrc = good;
  // Byte 29 is the first IHDR CRC byte: an 8-byte signature, a 4-byte length, a 4-byte type and 13
  // data bytes come before it.
  badCrc[29] ^= 1;  // a byte of the IHDR CRC
  broken.push_back({"bad header CRC", badCrc});
  std::vector<fs::path> suiteFiles;
  // Requiring at least ten files means an absent or emptied folder fails the test instead of
  // passing it with nothing checked.
  for (const auto& entry : fs::directory_iterator(Suite / "corrupted")) suiteFiles.push_back(entry.path());
  ASSERT_GE(suiteFiles.size(), 10u);
  for (const fs::path& path : suiteFiles) broken.push_back({path.filename().string(), ReadFile(path)});

  for (const auto& [what, content] : broken) {
    TempFile file(content);
    TBitmap32 bitmap;
    bitmap.SetSize(1, 1);
    bitmap.Clear();
    bool alphaUsed = false;
    try {
      LoadPNGIntoBitmap32(bitmap, file.Name(), alphaUsed);
      ADD_FAILURE() << "no error for " << what;
    } catch (const TDataError& e) {
      EXPECT_EQ(e.File, file.Name()) << what;
      EXPECT_FALSE(e.Reason.empty()) << what;
    }
    // Each broken file is loaded over a 1 x 1 opaque black bitmap, and that pixel must survive the
    // exception.
    EXPECT_EQ(Pixels(bitmap), std::vector<TColor32>{0xFF000000u}) << what << ": the bitmap is left as it was";
  }
}

// The expectation for one conformance image, decoded by libpng's simplified
// API to RGBA and painted over opaque black by hand.
struct Expectation {
  uint32_t Width = 0, Height = 0;
  std::vector<TColor32> Pixels;
  // The order of Kind matters: its values 0 to 3 index the kinds counter in the conformance test.
  enum { None, ColourKey, AlphaChannel, PaletteAlpha } Kind = None;
};

// The picture decoded by the simplified API in the given format. The gAMA
// chunk is left out: the loader applies no gamma correction, and without it
// the simplified API takes the samples as they are. 16-bit samples are marked
// as sRGB-encoded so that 8-bit output scales them instead of converting them
// from linear light.
std::vector<png_byte> SimpleDecode(const std::string& png, uint32_t format, png_image& image) {
  // Rebuilds the file from the signature and every chunk but gAMA, with fresh CRCs from
  // ChunkBytes.
  std::string stripped = png.substr(0, 8);
  for (const Chunk& c : Chunks(png))
    if (c.Type != "gAMA") stripped += ChunkBytes(c.Type, c.Data);
  image = png_image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, stripped.data(), stripped.size())) << image.message;
  image.format = format;
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  // PNG_IMAGE_SIZE depends on the format, so the buffer is sized only after format is set.
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  png_image_free(&image);
  return pixels;
}

// libpng 1.6's simplified reader scales interlaced 16-bit pictures to 8 bits
// wrongly (its 16-bit output of them is right). Those pictures are expected to
// look like their non-interlaced twins in the suite, which is checked on the
// 16-bit output first.
const std::pair<const char*, const char*> InterlacedTwins[] = {
    {"basi0g16.png", "basic/basn0g16.png"}, {"basi2c16.png", "basic/basn2c16.png"},
    {"basi4a16.png", "basic/basn4a16.png"}, {"basi6a16.png", "basic/basn6a16.png"},
    {"bgai4a16.png", "background/bggn4a16.png"},
};

Expectation Expect(const fs::path& path) {
  std::string png = ReadFile(path);
  int depth = 0, colourType = 0, interlace = 0;
  std::string trns;
  for (const Chunk& c : Chunks(png)) {
    // In the IHDR data, bytes 0 to 7 are width and height, then depth at 8, colour type at 9 and
    // interlace at 12. If several tRNS chunks appear, the last one is kept.
    if (c.Type == "IHDR") depth = uint8_t(c.Data[8]), colourType = uint8_t(c.Data[9]), interlace = uint8_t(c.Data[12]);
    if (c.Type == "tRNS") trns = c.Data;
  }
  std::string source = png;
  // For interlaced 16-bit pictures, the 16-bit decodes of the picture and its twin must match
  // before the twin's 8-bit decode stands in for the expectation.
  if (interlace && depth == 16) {
    const auto twin = std::find_if(std::begin(InterlacedTwins), std::end(InterlacedTwins),
                                   [&](const auto& t) { return path.filename() == t.first; });
    if (twin == std::end(InterlacedTwins)) {
      ADD_FAILURE() << "no non-interlaced twin for " << path;
      return {};
    }
    source = ReadFile(Suite / twin->second);
    png_image a, b;
    EXPECT_EQ(SimpleDecode(png, PNG_FORMAT_LINEAR_RGB_ALPHA, a), SimpleDecode(source, PNG_FORMAT_LINEAR_RGB_ALPHA, b))
        << twin->second << " is not the same picture";
  }
  png_image image;
  const std::vector<png_byte> rgba = SimpleDecode(source, PNG_FORMAT_RGBA, image);

  Expectation e;
  e.Width = image.width;
  e.Height = image.height;
  const bool hasTrns = !trns.empty();
  // Bit 4 of the colour type marks a stored alpha channel (types 4 and 6). A tRNS chunk means
  // palette alpha for type 3 and a colour key for grey or RGB.
  e.Kind = (colourType & 4) ? Expectation::AlphaChannel
           : hasTrns        ? (colourType == 3 ? Expectation::PaletteAlpha : Expectation::ColourKey)
                            : Expectation::None;
  // The key as an 8-bit colour: low-depth grey levels stretched to 0..255,
  // 16-bit samples rounded to the nearest of 256 levels.
  auto to8 = [depth](uint32_t v) {
    // At 16 bits this rounds v * 255 / 65535 to the nearest value, so 65535 gives 255. At low
    // depths it stretches the levels: at depth 2, level 1 gives 255 / 3 = 85. At depth 8 the value
    // is unchanged.
    return depth == 16 ? (v * 255 * 2 + 65535) / (2 * 65535) : v * 255 / ((1u << depth) - 1);
  };
  TColor32 key = 0;
  if (e.Kind == Expectation::ColourKey) {
    // A grey key is a single sample at offset 0. An RGB key uses the samples at offsets 0, 2 and
    // 4.
    const uint32_t grey = to8(Be16(trns, 0));
    key = colourType == 0 ? Color32(uint8_t(grey), uint8_t(grey), uint8_t(grey))
                          : Color32(uint8_t(to8(Be16(trns, 0))), uint8_t(to8(Be16(trns, 2))), uint8_t(to8(Be16(trns, 4))));
  }
  for (size_t i = 0; i < size_t(e.Width) * e.Height; ++i) {
    const uint32_t r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2], a = rgba[4 * i + 3];
    TColor32 p = 0;
    switch (e.Kind) {
      case Expectation::None:
        p = Color32(uint8_t(r), uint8_t(g), uint8_t(b));
        break;
      case Expectation::ColourKey:
        // Any pixel equal to the key, including the black left under a key pixel, loses its alpha.
        // This is why a black key over black becomes fully transparent.
        p = a == 0 ? 0xFF000000u : Color32(uint8_t(r), uint8_t(g), uint8_t(b));  // key pixels keep the black
        if (p == key) p &= 0x00FFFFFFu;
        break;
      case Expectation::AlphaChannel:
      case Expectation::PaletteAlpha:
        // Premultiplies with (c * a + 255) div 256; for example 200 at alpha 128 gives 100.
        // Palette alpha mixes the colour but keeps the pixel opaque at 255.
        p = Color32(uint8_t((r * a + 255) / 256), uint8_t((g * a + 255) / 256), uint8_t((b * a + 255) / 256),
                    e.Kind == Expectation::AlphaChannel ? uint8_t(a) : uint8_t(255));
        break;
    }
    e.Pixels.push_back(p);
  }
  return e;
}

TEST(LoadPNGIntoBitmap32, EveryConformanceImageMatchesAnIndependentDecode) {
  ASSERT_TRUE(fs::is_directory(Suite)) << Suite;
  int checked = 0, kinds[4] = {};
  for (const auto& entry : fs::recursive_directory_iterator(Suite)) {
    const fs::path& path = entry.path();
    // Broken files are tested separately and would not decode here.
    if (path.extension() != ".png" || path.parent_path().filename() == "corrupted") continue;
    SCOPED_TRACE(path.string());
    const Expectation e = Expect(path);
    // Each of the four kinds must turn up at least once, so the painting rule for every kind gets
    // exercised.
    ++kinds[e.Kind];
    // Painted over opaque black of the picture's size; the flag starts
    // opposite to what the kind must write.
    for (bool flagBefore : {false, true}) {
      TBitmap32 bitmap;
      bitmap.SetSize(int32_t(e.Width), int32_t(e.Height));
      bitmap.Clear();
      bool alphaUsed = flagBefore;
      ASSERT_TRUE(LoadPNGIntoBitmap32(bitmap, path.string(), alphaUsed));
      ASSERT_EQ(bitmap.Width(), int32_t(e.Width));
      ASSERT_EQ(bitmap.Height(), int32_t(e.Height));
      // Palette transparency leaves the flag as it was found. Every other kind sets the flag
      // exactly when the picture has transparency.
      const bool expectedFlag = e.Kind == Expectation::PaletteAlpha ? flagBefore : e.Kind != Expectation::None;
      EXPECT_EQ(alphaUsed, expectedFlag);
      const std::vector<TColor32> got = Pixels(bitmap);
      for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != e.Pixels[i]) {
          // Only the first wrong pixel is reported for each picture, which keeps a bad decode from
          // flooding the output.
          ADD_FAILURE() << "pixel " << i << ": " << std::hex << got[i] << " instead of " << e.Pixels[i];
          break;
        }
    }
    ++checked;
  }
  // A floor of 150 images catches a suite that is incomplete.
  EXPECT_GE(checked, 150);
  for (int kind = 0; kind < 4; ++kind) EXPECT_GT(kinds[kind], 0) << "no image of transparency kind " << kind;
}

}  // namespace
}  // namespace velmora
