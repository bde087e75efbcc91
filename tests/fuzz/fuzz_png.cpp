// PNG pictures: any bytes either paint a picture of at most 8192 x 8192 over
// the bitmap or throw a TDataError naming the file, leaving the bitmap as it
// was. The bitmap starts with a size and content taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "platform/Error.h"
#include "platform/Png.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  TBitmap32 bitmap;
  bitmap.SetSize(data[0] % 40, data[1] % 40);
  const int64_t pixels = int64_t(bitmap.Width()) * bitmap.Height();
  for (int64_t i = 0; i < pixels; ++i) bitmap.Bits()[i] = 0x01010101u * uint32_t(i * 37 + data[2]);
  const std::vector<TColor32> before(bitmap.Bits(), bitmap.Bits() + pixels);
  const int32_t width = bitmap.Width(), height = bitmap.Height();

  static fuzz::TFuzzFile file("png");
  file.Write(data + 3, size - 3);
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
