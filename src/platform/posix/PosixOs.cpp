// The operating-system services on Linux and other POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "platform/Os.h"
#include "platform/ReadToEnd.h"

namespace velmora::os {

std::string ExecutableFolder(const char* argv0) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(argv0 ? argv0 : "", ec);
  std::string folder = exe.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

void AttachConsoleOutput() {}

TFileKind FileKind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return TFileKind::Missing;
  if (S_ISREG(st.st_mode)) return TFileKind::Regular;
  if (S_ISDIR(st.st_mode)) return TFileKind::Folder;
  return TFileKind::Other;
}

namespace {

// Closes a descriptor when it goes out of scope.
struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

TFileContents Failure(TReadStatus status, int error = 0, uint64_t size = 0) {
  TFileContents result;
  result.Status = status;
  if (error != 0) result.Reason = std::strerror(error);
  result.Size = size;
  return result;
}

}  // namespace

TFileContents ReadDataFile(const std::string& path, uint64_t maxBytes) {
  // O_NONBLOCK: opening a pipe with no writer, or a device, must not wait.
  // Nothing is read from such a file; the flag is dropped for a regular one.
  TFd file;
  do file.Fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  while (file.Fd < 0 && errno == EINTR);
  if (file.Fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return Failure(TReadStatus::NotFound, error);
    if (error == ENXIO) return Failure(TReadStatus::NotRegular, error);  // a socket
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Failure(TReadStatus::Folder);
    return Failure(TReadStatus::OpenFailed, error);
  }
  struct stat st {};
  if (::fstat(file.Fd, &st) != 0) return Failure(TReadStatus::ReadFailed, errno);
  if (S_ISDIR(st.st_mode)) return Failure(TReadStatus::Folder);
  if (!S_ISREG(st.st_mode)) return Failure(TReadStatus::NotRegular);
  const uint64_t size = uint64_t(st.st_size);
  if (size > maxBytes) return Failure(TReadStatus::TooLarge, 0, size);
  const int flags = ::fcntl(file.Fd, F_GETFL);
  if (flags >= 0) ::fcntl(file.Fd, F_SETFL, flags & ~O_NONBLOCK);

  return ReadToEnd(
      size, maxBytes,
      [&](char* buffer, uint64_t bytes) -> int64_t {
        for (;;) {
          const ssize_t n = ::read(file.Fd, buffer, size_t(bytes));
          if (n >= 0 || errno != EINTR) return n;
        }
      },
      [&] { return Failure(TReadStatus::ReadFailed, errno, size); });
}

std::FILE* OpenForWriting(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

bool IsTerminal(std::FILE* stream) { return stream && ::isatty(::fileno(stream)) == 1; }

namespace {

// Set from the signal handler; only a lock-free atomic store happens there.
std::atomic<bool> SignalledClose{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnCloseSignal(int) { SignalledClose.store(true); }

struct sigaction OldInt, OldTerm;
int Watchers = 0;  // main thread only: the outermost watcher installs and restores

}  // namespace

TCloseSignals::TCloseSignals() {
  if (Watchers++ > 0) return;
  SignalledClose.store(false);
  struct sigaction sa {};
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (auto [signal, old] : {std::pair{SIGINT, &OldInt}, std::pair{SIGTERM, &OldTerm}}) {
    sigaction(signal, nullptr, old);
    if (old->sa_handler != SIG_IGN) sigaction(signal, &sa, nullptr);
  }
}

TCloseSignals::~TCloseSignals() {
  if (--Watchers > 0) return;
  sigaction(SIGINT, &OldInt, nullptr);
  sigaction(SIGTERM, &OldTerm, nullptr);
}

bool TCloseSignals::CloseRequestWaiting() { return SignalledClose.load(); }

bool TCloseSignals::TakeCloseRequest() { return SignalledClose.exchange(false); }

namespace {

double ClockSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

double ThreadCpuSeconds() { return ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }
double ProcessCpuSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

double PeakResidentMiB() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return double(usage.ru_maxrss) / 1024.0;
}

std::string MakeTempFolder(const std::string& prefix) {
  std::error_code ec;
  std::string base = std::filesystem::temp_directory_path(ec).string();
  if (ec || base.empty()) base = "/tmp";
  std::string pattern = base + "/" + prefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder in " + base);
  return pattern;
}

}  // namespace velmora::os
