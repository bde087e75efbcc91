// The operating-system services the program needs, in one place: the
// executable's folder, reading a data file, opening an output file, a close
// request from the system (SIGINT, SIGTERM, SIGHUP, a console's Ctrl+C), processor
// time and peak memory, and temporary folders for tests. Each kind of system
// has its own implementation (posix/ now); nothing else includes a system
// header for these.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace velmora::os {

// The folder that holds the running program, with a trailing '/'. argv0 is
// the fallback where the system cannot tell.
std::string ExecutableFolder(const char* argv0);

// The program's arguments (without its name) as UTF-8: argv where that is
// UTF-8 already, the system's wide command line where it is not.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Where a program has no console of its own (a window program on Windows,
// started from a console), its standard output and error go to the console it
// was started from. Nothing elsewhere.
void AttachConsoleOutput();

// ---- data files ------------------------------------------------------------

// What stands at a path (links followed). Paths are UTF-8 on every system.
enum class TFileKind { Missing, Regular, Folder, Other };
TFileKind FileKind(const std::string& path);

enum class TReadStatus {
  Ok,
  NotFound,    // no such file
  Folder,      // a folder
  NotRegular,  // a pipe, a device or a socket: never opened for reading
  TooLarge,    // larger than the limit; nothing was read
  OpenFailed,  // it exists but cannot be opened (permissions and the like)
  ReadFailed,  // an error partway through; what was read is dropped
};

struct TFileContents {
  TReadStatus Status = TReadStatus::Ok;
  std::string Data;    // the whole file when Status is Ok
  std::string Reason;  // the system's words for a failure ("Permission denied")
  uint64_t Size = 0;   // the file's size, also when it was too large
};

// Reads a whole regular file of at most maxBytes bytes. Never blocks on a
// pipe or a device, and never reads a byte past the limit, also from a file
// that grows while it is read.
TFileContents ReadDataFile(const std::string& path, uint64_t maxBytes);

// "1 MiB", "64 KiB", "100 bytes": a size limit as a message states it.
std::string SizeText(uint64_t bytes);
// Why a read failed, for a message that has named the file already:
// "it is not a regular file (a pipe, a device or a socket)", "read error:
// Input/output error", "larger than the limit of 1 MiB for a palette file"
// (`kind` names the file's kind there). A file that cannot be opened gives
// the system's reason alone ("Permission denied"), for a message that says
// already that it cannot be opened.
std::string ReadFailureText(const TFileContents& file, uint64_t maxBytes, const std::string& kind);

// ---- output files ----------------------------------------------------------

// One file a run writes (a trace, a WAV file, a frame dump, a video), in
// binary mode, with every write and the close checked.
//
// A file that can be replaced (a regular file, or a name where nothing is
// yet) is written beside its target under a temporary name and renamed into
// place by Commit, so that the target is either what it was or the whole new
// file. A link is followed: the file it names is the target. Anything else (a
// pipe, a FIFO, a device, standard output) is written directly, never
// truncated and never removed, and never waited for without bound: a FIFO with
// no reader fails at once, and a reader that takes nothing holds the writer
// only until a close request comes (SIGINT, SIGTERM, SIGHUP).
//
// The first failure is kept with the system's reason, and every write after
// it does nothing.
class TOutputFile final {
 public:
  TOutputFile() = default;
  ~TOutputFile();  // discards what was not committed
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // False, with the reason in Error() ("Permission denied", "it is a
  // folder"), when the output cannot be opened.
  bool Open(const std::string& path);
  // Appends bytes (buffered). False once anything has failed.
  bool Write(const void* data, size_t bytes);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // Appends printf-formatted text.
  bool Print(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  // Moves the write position to `offset` bytes from the start. Only where
  // Seekable(): a file written beside its target.
  bool Seek(uint64_t offset);
  // Writes what is buffered, closes the output and renames the file into
  // place. False, with the reason, when anything failed on the way: the
  // temporary file is then removed and the target stays as it was (a direct
  // output keeps what it took). With keepPartial, a file that failed is still
  // renamed into place with what it holds (a video that plays up to there).
  bool Commit(bool keepPartial = false);
  // Closes without renaming and removes the temporary file (only that: never
  // the target). Harmless when nothing is open.
  void Discard();

  bool IsOpen() const { return Handle != NoHandle; }
  bool Failed() const { return !FError.empty(); }
  bool Seekable() const { return IsOpen() && !Direct; }
  // Written straight to a pipe, a FIFO or a device.
  bool IsDirect() const { return Direct; }
  // The file's length so far: the furthest byte handed over.
  uint64_t Size() const { return Furthest; }
  // The write position, in bytes from the start.
  uint64_t Tell() const { return Position; }
  // The first failure as the system words it, without the path.
  const std::string& Error() const { return FError; }
  const std::string& Path() const { return FPath; }
  // True once Commit has left the written bytes at the target (renamed into
  // place, or written there directly).
  bool InPlace() const { return Placed; }
  // The failure and what it left, for a message that has named the file:
  // "No space left on device (no file was left)", "... (the file was left as
  // it was)", "... (the file is cut short)", "... (the output is cut short)".
  std::string FailureText() const;

 private:
  static constexpr intptr_t NoHandle = -1;
  // Keeps the first failure. Here rather than with the rest, since each
  // system's part calls it.
  bool Fail(const std::string& reason) {
    if (FError.empty()) FError = reason.empty() ? "unknown error" : reason;
    return false;
  }
  bool Flush();
  // The system's part, one per kind of system.
  bool SystemOpen();
  bool SystemWrite(const char* data, size_t bytes);
  bool SystemSeek(uint64_t offset);
  bool SystemClose();
  bool SystemRename();
  void SystemRemoveTemporary();

  std::string FPath;       // as the caller named it
  std::string Target;      // the file that ends up written (links followed)
  std::string Temporary;   // beside Target; empty for a direct output
  intptr_t Handle = NoHandle;
  bool Direct = false;
  bool Placed = false;
  bool Existed = false;    // a file stood at the target when it was opened
  bool Closed = false;     // opened, then committed or discarded
  uint32_t Mode = 0;       // the permissions of the file it replaces (0: a new file)
  std::string Buffer;
  uint64_t Position = 0, Furthest = 0;
  std::string FError;
};

// True when two output paths name one file: the same name once made absolute
// and normal, or the same file on disk (a link, a second name). The null
// device is never one file with anything.
bool SameOutputFile(const std::string& a, const std::string& b);

// First thing in main: descriptors 0, 1 and 2 open (on the null device where
// they were closed), so that no file the program opens takes their place and
// receives its messages; a broken pipe on any output is a write error, not
// the end of the process.
void PrepareStandardStreams();

// True when the stream is a terminal (progress lines are rewritten in place).
bool IsTerminal(std::FILE* stream);

// ---- close requests --------------------------------------------------------

// While one exists, SIGINT, SIGTERM and SIGHUP (a console's Ctrl+C, its
// window closed) no longer end the process but set a flag that TakeCloseRequest reads and clears. A signal the
// caller's parent chose to ignore (a background job's SIGINT, nohup) stays
// ignored. The handlers in place before are restored by the destructor.
// Watchers nest: a request made while an outer one exists (during start-up)
// is still there for an inner one (the running show) to take.
class TCloseSignals final {
 public:
  TCloseSignals();
  ~TCloseSignals();
  TCloseSignals(const TCloseSignals&) = delete;
  TCloseSignals& operator=(const TCloseSignals&) = delete;

  // True once for each request since the last call.
  static bool TakeCloseRequest();
  // True while a request waits to be taken; it stays there. Long work before
  // the show runs (reading the data, estimating its length) asks this to stop
  // early.
  static bool CloseRequestWaiting();
};

// ---- measurement -----------------------------------------------------------

// Processor time of the calling thread, and of the whole process, in seconds.
double ThreadCpuSeconds();
double ProcessCpuSeconds();
// The largest resident size the process has had, in MiB (0 where unknown).
double PeakResidentMiB();

// ---- tests -----------------------------------------------------------------

// Makes a new, empty folder under the system's temporary folder, named after
// the prefix, and returns its path (without a trailing separator). Throws
// std::runtime_error when it cannot.
std::string MakeTempFolder(const std::string& prefix);

}  // namespace velmora::os
