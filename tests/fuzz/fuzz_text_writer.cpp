// The text writer over any text file, with one of the show's fonts, no font,
// or a fuzzed one, in any mode and alignment and at sizes around the show's:
// it must build, step a bounded number of frames and draw only into itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFile.h"
#include "base/Error.h"
#include "text/TextWriter.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const uint8_t mode = fdp.PickValueInArray<uint8_t>({0, 2, 0, 2, 1, 255});
  const uint8_t align = fdp.ConsumeIntegralInRange<uint8_t>(0, 3);
  const bool showSize = fdp.ConsumeBool();
  const int32_t width = showSize ? 319 : fdp.ConsumeIntegralInRange<int32_t>(-2, 400);
  const int32_t height = showSize ? 160 : fdp.ConsumeIntegralInRange<int32_t>(-2, 220);
  const uint8_t back = fdp.ConsumeIntegral<uint8_t>(), front = fdp.ConsumeIntegral<uint8_t>();

  static fuzz::TFuzzFile fontFile("font.hft");
  std::string font;
  switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: font = VELMORA_SOURCE_DIR "/data/zodizurav.hft"; break;
    case 1: font = VELMORA_SOURCE_DIR "/data/font1.hft"; break;
    case 2: break;  // no font
    default: font = fontFile.Write(fdp.ConsumeRandomLengthString(2048)); break;
  }
  const int steps = fdp.ConsumeIntegralInRange<int>(1, 3000);
  static fuzz::TFuzzFile textFile("text");
  textFile.Write(fdp.ConsumeRemainingBytesAsString());

  TTextWriter writer(width, height, mode, align, textFile.Path, font, back, front);
  const size_t pixels = writer.Bits.size();
  for (int i = 0; i < steps && writer.Step(); ++i) {
  }
  if (writer.Bits.size() != pixels) std::abort();
  return 0;
}
