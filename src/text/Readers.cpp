// Data file readers: whole files, bytes, words and strings with a cursor.
#include "text/Readers.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "base/Error.h"
#include "base/Path.h"
#include "base/Quote.h"
#include "platform/Os.h"

namespace velmora {

namespace {

// Cursor arithmetic that cannot overflow: a cursor beyond the 32-bit range
// stays at its largest value, which is past the end of any data.
void Advance(int32_t& cursor, int64_t by) {
  const int64_t next = int64_t(cursor) + by;
  cursor = int32_t(std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

bool InData(const std::string& data, int64_t at) { return at >= 0 && at < int64_t(data.size()); }

}  // namespace

std::string ReadWholeFile(const std::string& path, int32_t maxBytes) {
  std::string result;
  if (path.empty()) return result;
  std::string name = path;
  std::replace(name.begin(), name.end(), '/', '\\');
  name = PlatformPath(name);

  // Only regular files: a folder or a pipe would give nothing or never end.
  // The cursor is 32-bit, so no more than that is ever read.
  os::TFileContents file = os::ReadDataFile(name, uint64_t(std::numeric_limits<int32_t>::max()));
  if (file.Status != os::TReadStatus::Ok) return result;
  result = std::move(file.Data);
  if (maxBytes >= 0 && int64_t(result.size()) > maxBytes) result.resize(size_t(maxBytes));
  return result;
}

int32_t ReadByte(const std::string& data, int32_t& cursor) {
  const int64_t at = cursor;
  Advance(cursor, 1);
  return InData(data, at) ? int32_t(uint8_t(data[size_t(at)])) : 0;
}

int32_t ReadWord(const std::string& data, int32_t& cursor) {
  const int64_t at = cursor;
  Advance(cursor, 2);
  if (!InData(data, at) || !InData(data, at + 1)) return 0;
  return int32_t(uint8_t(data[size_t(at)])) | (int32_t(uint8_t(data[size_t(at + 1)])) << 8);
}

std::string ReadString(const std::string& data, int32_t& cursor, int32_t count, int32_t terminator) {
  std::string result;
  int64_t end;
  if (count >= 0) end = int64_t(cursor) + count;
  else if (count == -1) end = int64_t(data.size()) - 1;
  else if (count == -2) { const int32_t n = ReadByte(data, cursor); end = int64_t(cursor) + n; }
  else if (count == -3) { const int32_t n = ReadWord(data, cursor); end = int64_t(cursor) + n; }
  else return result;

  // The counted modes may ask for more than there is: stop at the data's end.
  end = std::min<int64_t>(end, int64_t(data.size()));
  if (cursor < 0 || cursor >= end) return result;
  const size_t from = size_t(cursor);
  size_t to = size_t(end);
  bool terminated = false;
  if (terminator >= 0 && terminator <= 255) {
    const size_t hit = data.find(char(uint8_t(terminator)), from);
    if (hit != std::string::npos && hit < to) { to = hit; terminated = true; }
  }
  result.assign(data, from, to - from);
  cursor = int32_t(to + (terminated ? 1 : 0));
  return result;
}

std::string ReadScrollText(const std::string& path) try {
  os::TFileContents file = os::ReadDataFile(path, MaxScrollTextBytes);
  switch (file.Status) {
    case os::TReadStatus::Ok: return std::string(WithoutByteOrderMark(file.Data));
    case os::TReadStatus::NotFound:
    case os::TReadStatus::Folder:
    case os::TReadStatus::NotRegular: return {};
    case os::TReadStatus::OpenFailed: throw TDataError(path, 0, "cannot open the scroll text: " + file.Reason);
    default: throw TDataError(path, 0, os::ReadFailureText(file, MaxScrollTextBytes, "the scroll text"));
  }
} catch (const std::bad_alloc&) {
  throw OutOfMemoryLoading(path);
}

}  // namespace velmora
