// The operating-system services on Linux and other POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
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

namespace {

// A name that stands for one of this process's descriptors (/dev/stdout,
// /dev/fd/3, /proc/self/fd/1): whatever the descriptor is, it is written
// directly, and following the link further would lead to names such as
// "pipe:[1234]" that are no files.
bool IsDescriptorName(const std::string& path) {
  return path.rfind("/dev/fd/", 0) == 0 || (path.rfind("/proc/", 0) == 0 && path.find("/fd/") != std::string::npos);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path ends at once its links are followed (a link that dangles
// ends at the name it points to, which is then created). Empty, with errno
// set, when the links go round in a circle.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    if (IsDescriptorName(path)) return path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(size_t(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return path;
    link.resize(size_t(n));
    path = link[0] == '/' ? link : FolderOf(path) + "/" + link;
  }
  errno = ELOOP;
  return {};
}

mode_t CurrentUmask() {
#ifdef __EMSCRIPTEN__
  // emscripten's own mask starts at 0777, which would make every new file
  // unreadable on the host that holds it: the host's usual mask instead.
  return 022;
#else
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
#endif
}

}  // namespace

bool TOutputFile::SystemOpen() {
  Target = FollowLinks(FPath);
  if (Target.empty()) return Fail(std::strerror(errno));
  struct stat st {};
  const bool exists = ::stat(Target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Fail(std::strerror(errno));
  if (exists && S_ISDIR(st.st_mode)) return Fail("it is a folder");

  if (exists && (!S_ISREG(st.st_mode) || IsDescriptorName(Target))) {
    // A pipe, a FIFO, a device or a descriptor of ours: written as it is.
    // O_NONBLOCK, so that a FIFO without a reader fails here and a full pipe
    // is waited for in Write, where a close request can end the wait.
    Direct = true;
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (S_ISREG(st.st_mode) ? O_APPEND : 0);
    int fd;
    do fd = ::open(Target.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == ENXIO && S_ISFIFO(st.st_mode)) return Fail("no program is reading from it (a FIFO with no reader)");
      if (errno == ENXIO && S_ISSOCK(st.st_mode)) return Fail("it is a socket");
      return Fail(std::strerror(errno));
    }
    Handle = fd;
    return true;
  }

  // A regular file or a new one: written beside it and renamed into place.
  // The temporary name starts with a dot and stays short enough for any
  // folder that can hold the target's name.
  Existed = exists;
  if (exists) Mode = uint32_t(st.st_mode & 07777);
  // A file we may not write stays as it is, although its folder would let
  // us replace it.
  if (exists && ::access(Target.c_str(), W_OK) != 0) return Fail(std::strerror(errno));
  std::string name = NameOf(Target);
  if (name.size() > 200) name.resize(200);
  std::string temporary = FolderOf(Target) + "/." + name + ".velmora-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail("its folder does not exist");
    return Fail(std::strerror(errno));
  }
  Handle = fd;
  Temporary = temporary;
  // mkostemp makes the file private; the result gets the replaced file's
  // permissions, or those any new file would get.
  ::fchmod(fd, exists ? mode_t(Mode) : (0666 & ~CurrentUmask()));
  // The replacement keeps the owner where the system lets it (root writing a
  // user's file); elsewhere it becomes ours, as a new file would.
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    const int owned = ::fchown(fd, st.st_uid, st.st_gid);
    (void)owned;
  }
  return true;
}

bool TOutputFile::SystemWrite(const char* data, size_t bytes) {
  const int fd = int(Handle);
  while (bytes > 0) {
    const ssize_t n = ::write(fd, data, bytes);
    if (n > 0) {
      data += n;
      bytes -= size_t(n);
      continue;
    }
    if (n == 0) return Fail("the system took none of the bytes");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail(std::strerror(errno));
    // A pipe whose reader takes nothing for now: wait for room, a tenth of a
    // second at a time, until a close request comes.
    if (TCloseSignals::CloseRequestWaiting()) return Fail("a close request came while it waited for its reader");
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 100);
  }
  return true;
}

bool TOutputFile::SystemSeek(uint64_t offset) {
  if (::lseek(int(Handle), off_t(offset), SEEK_SET) < 0) return Fail(std::strerror(errno));
  return true;
}

bool TOutputFile::SystemClose() {
  // After close, the descriptor is gone whatever it answers; EINTR does not
  // mean that the data were lost.
  if (::close(int(Handle)) != 0 && errno != EINTR) return Fail(std::strerror(errno));
  return true;
}

bool TOutputFile::SystemRename() {
  if (::rename(Temporary.c_str(), Target.c_str()) != 0)
    return Fail("cannot put it in place: " + std::string(std::strerror(errno)));
  return true;
}

void TOutputFile::SystemRemoveTemporary() { ::unlink(Temporary.c_str()); }

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  // A reader that went away makes writes fail with EPIPE, which each output
  // reports; the progress lines of a recording are simply lost.
  ::signal(SIGPIPE, SIG_IGN);
}

bool IsTerminal(std::FILE* stream) { return stream && ::isatty(::fileno(stream)) == 1; }

namespace {

// Set from the signal handler; only a lock-free atomic store happens there.
std::atomic<bool> SignalledClose{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnCloseSignal(int) { SignalledClose.store(true); }

struct sigaction OldInt, OldTerm, OldHup;
int Watchers = 0;  // main thread only: the outermost watcher installs and restores

}  // namespace

TCloseSignals::TCloseSignals() {
  if (Watchers++ > 0) return;
  SignalledClose.store(false);
  struct sigaction sa {};
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (auto [signal, old] : {std::pair{SIGINT, &OldInt}, std::pair{SIGTERM, &OldTerm}, std::pair{SIGHUP, &OldHup}}) {
    sigaction(signal, nullptr, old);
    if (old->sa_handler != SIG_IGN) sigaction(signal, &sa, nullptr);
  }
}

TCloseSignals::~TCloseSignals() {
  if (--Watchers > 0) return;
  sigaction(SIGINT, &OldInt, nullptr);
  sigaction(SIGTERM, &OldTerm, nullptr);
  sigaction(SIGHUP, &OldHup, nullptr);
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
