// The data readers over arbitrary bytes, with arbitrary cursors, counts and
// terminators: every result is a piece of the data at the cursor, and the
// cursor moves as the readers promise.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFile.h"
#include "text/Readers.h"

using namespace velmora;

namespace {

// The expected cursor after a read: the sum in 64 bits, clamped to the int32 range, so a cursor
// near INT32_MAX is expected to stop there rather than wrap.
int32_t SaturatingAdd(int32_t cursor, int64_t by) {
  return int32_t(std::clamp<int64_t>(int64_t(cursor) + by, INT32_MIN, INT32_MAX));
}

// abort makes libFuzzer record the input as a crash.
void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  FuzzedDataProvider fdp(input, size);
  // Up to 4096 bytes become the data; the rest of the input drives the operations.
  const std::string data = fdp.ConsumeRandomLengthString(4096);
  int32_t cursor = 0;
  // At most 64 operations, stopping early when the input runs out; the cursor carries over from
  // one operation to the next.
  for (int op = 0; op < 64 && fdp.remaining_bytes() > 0; ++op) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:  // a cursor anywhere, mostly near the data
        // Half the time the cursor is any int32, including negatives and values far past the end.
        cursor = fdp.ConsumeBool() ? fdp.ConsumeIntegral<int32_t>()
                                   : fdp.ConsumeIntegralInRange<int32_t>(-4, int32_t(data.size()) + 4);
        break;
      case 1: {
        const int32_t before = cursor;
        // The cursor advances by one even out of range, where the byte read must be 0.
        const int32_t b = ReadByte(data, cursor);
        Check(b >= 0 && b <= 255 && cursor == SaturatingAdd(before, 1));
        Check(before < 0 || size_t(before) >= data.size() ? b == 0 : b == uint8_t(data[size_t(before)]));
        break;
      }
      case 2: {
        const int32_t before = cursor;
        const int32_t w = ReadWord(data, cursor);
        // ReadWord is checked only for its range and its advance of two, not for its value.
        Check(w >= 0 && w <= 65535 && cursor == SaturatingAdd(before, 2));
        break;
      }
      case 3:
      case 4: {
        // Counts are mostly -4..300 and terminators -1..255; counts of -2 and -3 select the forms
        // that read their own length.
        const int32_t count = fdp.ConsumeBool() ? fdp.ConsumeIntegral<int32_t>()
                                                : fdp.ConsumeIntegralInRange<int32_t>(-4, 300);
        const int32_t terminator = fdp.ConsumeBool() ? fdp.ConsumeIntegral<int32_t>()
                                                     : fdp.ConsumeIntegralInRange<int32_t>(-1, 255);
        // `at` is where the string's bytes should start: after the length byte for -2, after the
        // length word for -3, and at the cursor otherwise.
        int32_t at = cursor;
        // The counted forms read their length first; the string starts after it.
        if (count == -2) (void)ReadByte(data, at);
        if (count == -3) (void)ReadWord(data, at);
        const int32_t before = cursor;
        const std::string s = ReadString(data, cursor, count, terminator);
        // Counts below -3 must read nothing and leave the cursor where it was.
        if (count < -3) Check(s.empty() && cursor == before);
        if (!s.empty()) {
          // A non-empty result must be exactly the bytes of the data at `at`, within bounds.
          Check(at >= 0 && size_t(at) + s.size() <= data.size() && data.compare(size_t(at), s.size(), s) == 0);
          // A terminator in byte range never appears in the result.
          if (terminator >= 0 && terminator <= 255) Check(s.find(char(uint8_t(terminator))) == std::string::npos);
          if (count >= 0) Check(s.size() <= size_t(count));
        }
        break;
      }
      case 5: {
        // One file per process, reused; each Write replaces its content.
        static fuzz::TFuzzFile file("readers");
        // Any negative maxBytes means no limit; otherwise the result is the first maxBytes bytes,
        // or the whole data when that is shorter.
        const int32_t maxBytes = fdp.ConsumeIntegralInRange<int32_t>(-2, int32_t(data.size()) + 2);
        const std::string whole = ReadWholeFile(file.Write(data), maxBytes);
        const size_t expected = maxBytes < 0 ? data.size() : std::min(data.size(), size_t(maxBytes));
        Check(whole == data.substr(0, expected));
        break;
      }
    }
  }
  return 0;
}
