// Palette text files (.tpal): any bytes either fill the palette or throw a
// TDataError that names the file and a line the text has.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "paletted/PalettedImage.h"
#include "base/Error.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TPalette palette;
  palette.fill(0x12345678u);
  try {
    TPalettedImage::ParsePalette(text, "fuzz.tpal", palette);
  } catch (const TDataError& e) {
    // At most one line per line break, plus the last one.
    const long breaks = long(std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r'));
    if (e.File != "fuzz.tpal" || e.Line < 1 || e.Line > breaks + 1 || e.Reason.empty()) std::abort();
  }
  return 0;
}
