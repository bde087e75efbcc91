// The operating-system services on Windows. Paths are UTF-8 inside the
// program and UTF-16 at every system call, so that a folder named in any
// language works.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "platform/Os.h"
#include "platform/ReadToEnd.h"

namespace velmora::os {

namespace {

// Converts UTF-8 to UTF-16 in two passes: the first call, with no buffer, returns how many UTF-16
// units are needed, and the second fills a string of that size. Empty input returns at once
// because the call fails on a length of zero. A failed count (0) gives an empty string.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
  return wide;
}

// Same two-pass conversion in the other direction. Because the length is passed explicitly, no
// terminator is counted or copied, so the text may come from a buffer that is not null-terminated.
std::string Utf8(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(std::max(n, 0)), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, int(length), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// Convenience form for a whole wide string.
std::string Utf8(const std::wstring& text) { return Utf8(text.data(), text.size()); }

// The system's words for an error code, without the line end it comes with.
std::string ErrorText(DWORD code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text itself and stores its
  // address through the buffer argument. That is why the address of the pointer is passed, cast.
  // The memory must be released with LocalFree.
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // n counts the wide characters without the terminator. It is 0 when the system knows no text for
  // the code, and then the number stands alone, e.g. "error 1234".
  std::string text = n ? Utf8(buffer, n) : "error " + std::to_string(code);
  if (buffer) LocalFree(buffer);
  // Strips the trailing "\r\n", spaces and full stop the system adds, so the text can sit inside a
  // longer sentence, e.g. "Access is denied.\r\n" becomes "Access is denied".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text;
}

// Builds a failed result. A reason is attached only for a nonzero system error, and the size is
// filled only by the callers that know it (TooLarge, ReadFailed).
TFileContents Failure(TReadStatus status, DWORD error = 0, uint64_t size = 0) {
  TFileContents result;
  result.Status = status;
  if (error != 0) result.Reason = ErrorText(error);
  result.Size = size;
  return result;
}

// Closes the handle when it leaves scope, so every early return in ReadDataFile releases the open
// file.
struct THandle {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  ~THandle() {
    if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
  }
};

}  // namespace

// GetModuleFileNameW truncates when the buffer is too small and then returns the buffer's full
// size. So only n smaller than the size proves the path is whole; otherwise the buffer doubles and
// the call is repeated.
std::string ExecutableFolder(const char* argv0) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) {
      path.clear();
      break;
    }
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // When the system gives no path, argv0 is used instead, and a null argv0 becomes empty.
  std::string folder = path.empty() ? std::string(argv0 ? argv0 : "") : Utf8(path);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  // Keeps everything up to and including the last slash, e.g. "C:/games/velmora.exe" gives
  // "C:/games/". A name without any slash is erased completely.
  folder.erase(folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/') + 1);
  // A bare name with no folder part means the current folder.
  if (folder.empty()) folder = "./";
  return folder;
}

// The narrow argv is ignored. The wide command line is split again so that arguments in any script
// reach the program intact as UTF-8. Index 0, the program itself, is skipped.
std::vector<std::string> CommandLineArguments(int, char**) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 1; args && i < count; ++i) result.push_back(Utf8(std::wstring(args[i])));
  if (args) LocalFree(args);
  return result;
}

void AttachConsoleOutput() {
  // A program of the window subsystem has no console. Started from one, it
  // writes to that console, unless its output already goes to a file or pipe.
  const bool outRedirected = GetStdHandle(STD_OUTPUT_HANDLE) != nullptr && GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN;
  // A handle counts as redirected when it exists and its type is known (a file, a pipe or a
  // console).
  const bool errRedirected = GetStdHandle(STD_ERROR_HANDLE) != nullptr && GetFileType(GetStdHandle(STD_ERROR_HANDLE)) != FILE_TYPE_UNKNOWN;
  // With both streams already going somewhere, attaching a console would change nothing.
  if (outRedirected && errRedirected) return;
  // This fails when the parent has no console, as when started from the desktop. The program then
  // stays silent.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // Only the streams without a destination are pointed at the console, so a redirected stdout
  // keeps going to its file.
  if (!outRedirected) std::freopen("CONOUT$", "w", stdout);
  if (!errRedirected) std::freopen("CONOUT$", "w", stderr);
}

// Any failure of the attribute query, not only a missing path, reads as Missing. Anything that is
// neither a folder nor a device reads as Regular.
TFileKind FileKind(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TFileKind::Missing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TFileKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return TFileKind::Other;
  return TFileKind::Regular;
}

// Reads a whole file into memory, refusing folders, pipes, consoles, devices and files over
// maxBytes. Each refusal carries its own status.
TFileContents ReadDataFile(const std::string& path, uint64_t maxBytes) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // Checked first because opening a folder with CreateFileW fails with a generic error, which
  // would otherwise be reported as OpenFailed.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Failure(TReadStatus::Folder);
  THandle file;
  // The sharing flags let other programs keep writing, renaming or deleting the file while it is
  // read.
  file.Handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file.Handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // An invalid name is treated like a missing path: there is nothing to open under it.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
      return Failure(TReadStatus::NotFound, error);
    // A named pipe whose instances are all busy is not a file to read.
    if (error == ERROR_PIPE_BUSY) return Failure(TReadStatus::NotRegular, error);
    return Failure(TReadStatus::OpenFailed, error);
  }
  // A console, a pipe or a device such as NUL is never read.
  if (GetFileType(file.Handle) != FILE_TYPE_DISK) return Failure(TReadStatus::NotRegular);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Handle, &size)) return Failure(TReadStatus::ReadFailed, GetLastError());
  // The size is checked before any memory is used. The refusal carries the size so the message can
  // name it.
  if (uint64_t(size.QuadPart) > maxBytes) return Failure(TReadStatus::TooLarge, 0, uint64_t(size.QuadPart));

  // Filled by the reading callback and read by the failure callback, which is why both capture by
  // reference.
  DWORD error = 0;
  return ReadToEnd(
      uint64_t(size.QuadPart), maxBytes,
      [&](char* buffer, uint64_t bytes) -> int64_t {
        DWORD got = 0;
        // Each call reads at most 1 GiB (1u << 30) so the count fits a DWORD. It returns the bytes
        // got, which is 0 at the end of the file, or -1 after saving the system error.
        if (ReadFile(file.Handle, buffer, DWORD(std::min<uint64_t>(bytes, 1u << 30)), &got, nullptr)) return got;
        error = GetLastError();
        return -1;
      },
      [&] { return Failure(TReadStatus::ReadFailed, error, uint64_t(size.QuadPart)); });
}

// Opens the output. A device, console or pipe is written directly. A disk file, existing or not,
// is written to a new temporary sibling that SystemRename later moves over the target.
bool TOutputFile::SystemOpen() {
  Target = FPath;
  const std::wstring wide = Wide(Target);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Fail("it is a folder");
  // What stands there now: a console, a pipe or a device such as NUL is
  // written as it is; a file on disk is replaced.
  HANDLE existing = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The probe open succeeds only if something already stands at the path. Non-disk targets keep
  // this handle for writing.
  if (existing != INVALID_HANDLE_VALUE) {
    if (GetFileType(existing) != FILE_TYPE_DISK) {
      Direct = true;
      Handle = reinterpret_cast<intptr_t>(existing);
      return true;
    }
    // For a disk file the probe handle is only a test. The writing goes to the temporary file, and
    // the target is replaced at the end.
    CloseHandle(existing);
    Existed = true;
  } else {
    const DWORD error = GetLastError();
    // Only "not found" lets a new file be made. Any other failure, such as a missing folder or
    // denied access, ends the open.
    if (error != ERROR_FILE_NOT_FOUND) {
      if (error == ERROR_PATH_NOT_FOUND) return Fail("its folder does not exist");
      return Fail(ErrorText(error));
    }
  }
  // A static atomic shared by every output file, together with the process ID, gives each
  // temporary file a distinct name, e.g. "out.wav.velmora-1234-0", then "-1".
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary =
        Target + ".velmora-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    // CREATE_NEW refuses an existing file, so a name left behind by an earlier run is never
    // overwritten; the next counter value is tried instead.
    HANDLE h = CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      Handle = reinterpret_cast<intptr_t>(h);
      Temporary = temporary;
      return true;
    }
    // Only a name clash is retried, up to 100 times. Any other error ends the attempts and is
    // reported.
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return Fail(ErrorText(GetLastError()));
}

// Loops until every byte is written. Each call is capped at 1 GiB so the count fits a DWORD, and a
// call that takes no bytes fails rather than looping forever.
bool TOutputFile::SystemWrite(const char* data, size_t bytes) {
  HANDLE h = reinterpret_cast<HANDLE>(Handle);
  while (bytes > 0) {
    DWORD wrote = 0;
    if (!WriteFile(h, data, DWORD(std::min<size_t>(bytes, 1u << 30)), &wrote, nullptr))
      return Fail(ErrorText(GetLastError()));
    if (wrote == 0) return Fail("the system took none of the bytes");
    data += wrote;
    bytes -= wrote;
  }
  return true;
}

// Moves the file position to an absolute offset from the start of the file.
bool TOutputFile::SystemSeek(uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = LONGLONG(offset);
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(Handle), to, nullptr, FILE_BEGIN))
    return Fail(ErrorText(GetLastError()));
  return true;
}

// Reports a failed close as an error: the written data may not all have been stored.
bool TOutputFile::SystemClose() {
  if (!CloseHandle(reinterpret_cast<HANDLE>(Handle))) return Fail(ErrorText(GetLastError()));
  return true;
}

// MOVEFILE_REPLACE_EXISTING lets the finished temporary file take the target's place even when a
// file already stands there.
bool TOutputFile::SystemRename() {
  if (!MoveFileExW(Wide(Temporary).c_str(), Wide(Target).c_str(), MOVEFILE_REPLACE_EXISTING))
    return Fail("cannot put it in place: " + ErrorText(GetLastError()));
  return true;
}

// The result is not checked; this runs on the way out of a failure that is already reported.
void TOutputFile::SystemRemoveTemporary() { DeleteFileW(Wide(Temporary).c_str()); }

// The C runtime gives a program without a console invalid standard streams
// that take nothing, and no file takes their places: nothing to do here.
void PrepareStandardStreams() {}

// A null stream counts as no terminal.
bool IsTerminal(std::FILE* stream) { return stream && _isatty(_fileno(stream)) != 0; }

namespace {

// Atomic because the console handler sets it on a system thread while the main thread reads it.
std::atomic<bool> SignalledClose{false};
// Counts the live TCloseSignals objects, so nested watchers install the handler once and remove it
// once.
int Watchers = 0;  // main thread only

// Runs on a thread of the system's own: Ctrl+C, Ctrl+Break and closing the
// console become a close request, as SIGINT does elsewhere.
BOOL WINAPI OnConsoleControl(DWORD event) {
  // Other events, such as logoff or shutdown, return FALSE so they pass on to the next handler.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    SignalledClose.store(true);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// Only the first watcher clears any old request and installs the handler.
TCloseSignals::TCloseSignals() {
  if (Watchers++ > 0) return;
  SignalledClose.store(false);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// Only the last watcher to go removes the handler.
TCloseSignals::~TCloseSignals() {
  if (--Watchers > 0) return;
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

// Looks without taking, so the request stays for TakeCloseRequest.
bool TCloseSignals::CloseRequestWaiting() { return SignalledClose.load(); }

// Reads and clears in one step, so a request is taken at most once, even if the handler sets it
// again at the same moment.
bool TCloseSignals::TakeCloseRequest() { return SignalledClose.exchange(false); }


namespace {

// Joins the two 32-bit halves of each FILETIME into a count of 100 ns ticks and adds kernel and
// user time. For example, 15,000,000 ticks make 1.5 s.
double Seconds(const FILETIME& kernel, const FILETIME& user) {
  const auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return double(ticks(kernel) + ticks(user)) / 1e7;  // 100 ns units
}

}  // namespace

double ThreadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  // A failed query reads as no time used.
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  return Seconds(kernel, user);
}

// Same sum for all threads of the process.
double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  return Seconds(kernel, user);
}

double PeakResidentMiB() {
  PROCESS_MEMORY_COUNTERS counters{};
  // The peak working set in bytes, shown in MiB. A failed query gives 0.
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// GetTempPathW returns a path ending in a backslash, and n excludes the terminator, so the name is
// appended directly, e.g. base + prefix + "1234_0". Separators are returned as '/'.
std::string MakeTempFolder(const std::string& prefix) {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, base);
  if (n == 0) throw std::runtime_error("cannot find the temporary folder");
  static std::atomic<unsigned> counter{0};
  // Only "already exists" leads to another counter value, up to 1000 tries. Any other error ends
  // the search and throws.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::wstring name = std::wstring(base, n) + Wide(prefix) +
                              std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(counter++);
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      std::string folder = Utf8(name);
      std::replace(folder.begin(), folder.end(), '\\', '/');
      return folder;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a temporary folder in " + Utf8(std::wstring(base, n)));
}

}  // namespace velmora::os
