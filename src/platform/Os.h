// The operating-system services the program needs, in one place: the
// executable's folder, reading a data file, opening an output file, a close
// request from the system (SIGINT, SIGTERM, a console's Ctrl+C), processor
// time and peak memory, and temporary folders for tests. Each kind of system
// has its own implementation (posix/ now); nothing else includes a system
// header for these.
#pragma once

#include <cstdint>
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

// Opens a file for writing in binary mode (no line-end translation anywhere),
// creating or truncating it. nullptr when it cannot be opened.
std::FILE* OpenForWriting(const std::string& path);

// True when the stream is a terminal (progress lines are rewritten in place).
bool IsTerminal(std::FILE* stream);

// ---- close requests --------------------------------------------------------

// While one exists, SIGINT and SIGTERM (a console's Ctrl+C) no longer end the
// process but set a flag that TakeCloseRequest reads and clears. A signal the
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
