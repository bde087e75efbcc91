// PNG pictures: any bytes either paint a picture of at most 8192 x 8192 over
// the bitmap or throw a TDataError naming the file, leaving the bitmap as it
// was. The bitmap starts with a size and content taken from the input. On
// half of the inputs the chunk checksums are made right first, so that
// mutated headers and pixel data get past the decoder's CRC check.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "base/Error.h"
#include "pictures/Png.h"

using namespace velmora;

namespace {

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Rewrites the CRC of every whole chunk after the 8-byte signature.
void FixChunkCrcs(std::vector<uint8_t>& png) {
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length = Big32(&png[at]);
    if (length > png.size() - at - 12) break;
    const uint32_t crc = uint32_t(crc32(0, &png[at + 4], uInt(length + 4)));
    for (int i = 0; i < 4; ++i) png[at + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  TBitmap32 bitmap;
  bitmap.SetSize(data[0] % 40, data[1] % 40);
  const int64_t pixels = int64_t(bitmap.Width()) * bitmap.Height();
  for (int64_t i = 0; i < pixels; ++i) bitmap.Bits()[i] = 0x01010101u * uint32_t(i * 37 + data[2]);
  const std::vector<TColor32> before(bitmap.Bits(), bitmap.Bits() + pixels);
  const int32_t width = bitmap.Width(), height = bitmap.Height();

  static fuzz::TFuzzFile file("png");
  std::vector<uint8_t> png(data + 3, data + size);
  if (data[2] & 1) FixChunkCrcs(png);
  file.Write(png.data(), png.size());
  bool alphaUsed = false;
  try {
    if (!LoadPNGIntoBitmap32(bitmap, file.Path, alphaUsed)) std::abort();  // the file exists
    if (bitmap.Width() < 1 || bitmap.Height() < 1 || bitmap.Width() > 8192 || bitmap.Height() > 8192) std::abort();
  } catch (const TDataError& e) {
    if (e.File != file.Path || bitmap.Width() != width || bitmap.Height() != height) std::abort();
    if (!std::equal(before.begin(), before.end(), bitmap.Bits())) std::abort();
  }
  return 0;
}
