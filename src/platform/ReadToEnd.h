// The read loop that every system's ReadDataFile shares: a whole file, never a
// byte past the limit, also from a file that grows while it is read.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/Os.h"

namespace velmora::os {

// sizeHint is the size the system reported; the file is read on past it up to
// the limit and one byte more, to tell that it went over. `read(buffer,
// bytes)` returns the bytes read, 0 at the end, or a negative value after a
// failure, for which `readFailed()` gives the result.
template <class Read, class ReadFailed>
TFileContents ReadToEnd(uint64_t sizeHint, uint64_t maxBytes, Read&& read, ReadFailed&& readFailed) {
  TFileContents result;
  result.Data.resize(size_t(sizeHint));
  uint64_t have = 0;
  for (;;) {
    if (have == result.Data.size()) {
      if (have > maxBytes) break;
      const uint64_t cap = maxBytes == UINT64_MAX ? maxBytes : maxBytes + 1;
      result.Data.resize(size_t(std::min<uint64_t>(cap, have + 65536)));
    }
    const int64_t n = read(result.Data.data() + have, uint64_t(result.Data.size() - have));
    if (n < 0) return readFailed();
    if (n == 0) break;
    have += uint64_t(n);
  }
  if (have > maxBytes) {
    TFileContents over;
    over.Status = TReadStatus::TooLarge;
    over.Size = have;
    return over;
  }
  result.Data.resize(size_t(have));
  result.Size = have;
  return result;
}

}  // namespace velmora::os
