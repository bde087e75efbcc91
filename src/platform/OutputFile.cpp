// The part of an output file that is the same on every system: the buffer,
// formatted text, and the first failure kept. The system's part (opening
// beside the target, writing without waiting for ever, the rename) lives in
// each backend.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/Os.h"

namespace velmora::os {

namespace {

// Writes reach the system in blocks of this size (as standard C streams
// write them), so that a trace being written can be watched as it grows.
constexpr size_t BufferBytes = 8 * 1024;

}  // namespace

TOutputFile::~TOutputFile() { Discard(); }

bool TOutputFile::Open(const std::string& path) {
  Discard();
  FPath = path;
  Target.clear();
  Temporary.clear();
  Direct = Placed = Existed = Closed = false;
  Mode = 0;
  Buffer.clear();
  Position = Furthest = 0;
  FError.clear();
  if (path.empty()) return Fail("no file name");
  if (SystemOpen()) return true;
  Handle = NoHandle;
  return false;
}

bool TOutputFile::Flush() {
  if (Buffer.empty() || Failed()) {
    Buffer.clear();
    return !Failed();
  }
  const bool ok = SystemWrite(Buffer.data(), Buffer.size());
  Buffer.clear();
  return ok;
}

bool TOutputFile::Write(const void* data, size_t bytes) {
  if (!IsOpen()) return Fail("the file is not open");
  if (Failed()) return false;
  const char* p = static_cast<const char*>(data);
  if (Buffer.size() + bytes > BufferBytes) {
    if (!Flush()) return false;
  }
  if (bytes >= BufferBytes) {
    if (!SystemWrite(p, bytes)) return false;  // a large block goes straight through
  } else {
    Buffer.append(p, bytes);
  }
  Position += bytes;
  if (Position > Furthest) Furthest = Position;
  return true;
}

bool TOutputFile::Print(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return Fail("cannot format the text");
  if (size_t(n) < sizeof text) return Write(text, size_t(n));
  std::string longer(size_t(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(longer.data(), longer.size(), format, args);
  va_end(args);
  return Write(longer.data(), size_t(n));
}

bool TOutputFile::Seek(uint64_t offset) {
  if (!IsOpen() || Direct) return Fail("the output cannot seek");
  if (!Flush()) return false;
  if (!SystemSeek(offset)) return false;
  Position = offset;
  return true;
}

bool TOutputFile::Commit(bool keepPartial) {
  if (!IsOpen()) return Fail("the file is not open");
  Flush();
  Closed = true;
  const bool closed = SystemClose();
  Handle = NoHandle;
  const bool complete = closed && !Failed();
  if (!Temporary.empty()) {
    if (complete || keepPartial) {
      Placed = SystemRename();
      if (!Placed) SystemRemoveTemporary();
    } else {
      SystemRemoveTemporary();
    }
    Temporary.clear();
  } else {
    Placed = true;  // a direct output keeps what it took
  }
  return complete && !Failed();
}

std::string TOutputFile::FailureText() const {
  if (!Failed()) return {};
  if (!Closed) return FError;
  if (Direct) return FError + " (the output is cut short)";
  if (Placed) return FError + " (the file is cut short)";
  return FError + (Existed ? " (the file was left as it was)" : " (no file was left)");
}

void TOutputFile::Discard() {
  if (!IsOpen()) return;
  Buffer.clear();
  Closed = true;
  SystemClose();
  Handle = NoHandle;
  if (!Temporary.empty()) SystemRemoveTemporary();
  Temporary.clear();
}

namespace {

namespace fs = std::filesystem;

// The path made absolute, with its links followed as the output follows
// them: also a last link that dangles, to the file it would create.
fs::path Normal(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec).lexically_normal();
  for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = (target.is_absolute() ? target : p.parent_path() / target).lexically_normal();
  }
  const fs::path canonical = fs::weakly_canonical(p, ec);
  return ec ? p : canonical;
}

bool IsNullDevice(const fs::path& normal) {
#ifdef _WIN32
  return normal.filename() == "NUL" || normal.filename() == "nul";
#else
  return normal == "/dev/null";
#endif
}

}  // namespace

bool SameOutputFile(const std::string& a, const std::string& b) {
  const fs::path na = Normal(a), nb = Normal(b);
  if (IsNullDevice(na) || IsNullDevice(nb)) return false;
  if (na == nb) return true;
  std::error_code ec;
  return fs::equivalent(na, nb, ec) && !ec;
}

}  // namespace velmora::os
