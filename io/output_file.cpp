#include "io/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>

namespace {

std::string ErrorText() { return std::strerror(errno); }

// The file a name stands for once its symbolic links are followed. The target
// itself need not exist yet.
std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return current;
    target.resize(static_cast<std::size_t>(length));
    if (target.front() != '/') {
      const auto slash = current.rfind('/');
      if (slash != std::string::npos) target = current.substr(0, slash + 1) + target;
    }
    current = target;
  }
  return current;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file of a name made from pattern's trailing XXXXXX, created with the
// mode 0666 so that the system takes the umask off, as for any new file.
int CreateUniqueFile(std::string& pattern) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::size_t start = pattern.size() - 6;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = start; i < pattern.size(); ++i) {
      pattern[i] = kLetters[random() % (sizeof kLetters - 1)];
    }
    const int fd = ::open(pattern.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The temporary files that exist now, for a signal handler to remove. Fixed
// slots, so that the handler neither allocates nor follows freed memory.
constexpr std::size_t kTemporarySlots = 256;
char temporary_names[kTemporarySlots][PATH_MAX];
std::atomic<bool> slot_taken[kTemporarySlots];
std::atomic<bool> slot_ready[kTemporarySlots];

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The table must match the files at every instant the handler may look, and
// the handler may run on any thread while the others go on. So a temporary
// file is created and entered, or removed and left, in one change, during
// which its thread blocks the signals (the handler never runs inside it on
// that thread) and is counted (a handler on another thread waits for it to
// end before it reads the table). Once a handler has begun, no change begins:
// its thread waits for the end of the process.
std::atomic<int> changes_under_way{0};
std::atomic<bool> ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

class TableChange {
 public:
  TableChange() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal_number : kEndingSignals) sigaddset(&signals, signal_number);
    pthread_sigmask(SIG_BLOCK, &signals, &saved_);
    ++changes_under_way;
    if (!ending) return;
    --changes_under_way;
    for (;;) ::pause();
  }
  ~TableChange() {
    --changes_under_way;
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  TableChange(const TableChange&) = delete;
  TableChange& operator=(const TableChange&) = delete;

 private:
  sigset_t saved_;
};

int RegisterTemporary(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (std::size_t slot = 0; slot < kTemporarySlots; ++slot) {
    bool expected = false;
    if (!slot_taken[slot].compare_exchange_strong(expected, true)) continue;
    std::memcpy(temporary_names[slot], name.c_str(), name.size() + 1);
    slot_ready[slot] = true;
    return static_cast<int>(slot);
  }
  return -1;  // more outputs at once than slots: this one is not removed on a signal
}

void UnregisterTemporary(int slot) {
  if (slot < 0) return;
  slot_ready[slot] = false;
  slot_taken[slot] = false;
}

extern "C" void RemoveTemporariesAndDie(int signal_number) {
  ending = true;
  while (changes_under_way != 0) {
    const timespec moment{0, 1000000};
    ::nanosleep(&moment, nullptr);
  }
  for (std::size_t slot = 0; slot < kTemporarySlots; ++slot) {
    if (slot_ready[slot]) ::unlink(temporary_names[slot]);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Create(const std::string& path, std::string& error) {
  Abandon();
  if (path == kStandardStreamName) return OpenInPlace(path, error);
  struct stat status {};
  const bool exists = ::stat(path.c_str(), &status) == 0;
  // Only a name that is free may be created; a loop of links, say, is not.
  if (!exists && errno != ENOENT) {
    error = ErrorText();
    return false;
  }
  if (exists && S_ISDIR(status.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  // A device or a pipe cannot be replaced by a file: it is written in place.
  if (exists && !S_ISREG(status.st_mode)) return OpenInPlace(path, error);
  // A write-protected file is kept, as opening it for writing would fail;
  // one that no one may write is kept from root too, as rm asks first.
  if (exists && ::access(path.c_str(), W_OK) != 0) {
    error = ErrorText();
    return false;
  }
  if (exists && (status.st_mode & 0222) == 0) {
    error = std::strerror(EACCES);
    return false;
  }
  target_ = ResolveLinks(path);
  // The name stays within the longest a folder entry may have.
  std::string pattern = FolderOf(target_) + "/." + BaseName(target_).substr(0, 200) + ".XXXXXX";
  int fd = -1;
  {
    const TableChange change;
    fd = CreateUniqueFile(pattern);
    if (fd < 0) {
      error = ErrorText();
      return false;
    }
    temporary_slot_ = RegisterTemporary(pattern);
  }
  // A replaced file keeps its permissions, owner and group, as far as we may set them.
  if (exists) {
    ::fchmod(fd, status.st_mode & 07777);
    if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
    }
  }
  fd_ = fd;
  temporary_ = pattern;
  writer_.emplace(fd_);
  // Commit syncs the file: writing it back during the pass leaves that little to wait for.
  writer_->StartWritebackAsYouGo();
  return true;
}

namespace {

// The sync can take a good part of a second for a large file: it runs beside
// the caller, who is called back every few milliseconds until it is done.
bool SyncToDisk(int fd, const std::function<void()>& while_syncing) {
  if (!while_syncing) return ::fsync(fd) == 0;
  std::future<int> sync =
      std::async(std::launch::async, [fd] { return ::fsync(fd) == 0 ? 0 : errno; });
  while (sync.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) while_syncing();
  const int failure = sync.get();
  errno = failure;
  return failure == 0;
}

}  // namespace

bool OutputFile::Commit(std::string& error, const std::function<void()>& while_syncing) {
  if (fd_ < 0) {
    error = std::strerror(EBADF);
    return false;
  }
  if (!writer_->Flush()) {
    error = writer_->Error();
    Abandon();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  // On the disk before it takes the name, so that a crash cannot leave an empty output.
  if (!temporary_.empty() && !SyncToDisk(fd, while_syncing)) {
    error = ErrorText();
    ::close(fd);
    Abandon();
    return false;
  }
  if (::close(fd) != 0) {
    error = ErrorText();
    Abandon();
    return false;
  }
  bool renamed = true;
  if (!temporary_.empty()) {
    const TableChange change;
    renamed = ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (renamed) {
      UnregisterTemporary(temporary_slot_);
    } else {
      error = ErrorText();
    }
  }
  if (!renamed) {
    Abandon();
    return false;
  }
  temporary_slot_ = -1;
  temporary_.clear();
  writer_.reset();
  return true;
}

bool OutputFile::OpenInPlace(const std::string& path, std::string& error) {
  // Standard output through a copy of its descriptor, so that closing it leaves it open.
  const int fd = path == kStandardStreamName ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                                             : ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = ErrorText();
    return false;
  }
  fd_ = fd;
  target_ = path;
  writer_.emplace(fd_);
  return true;
}

void OutputFile::Abandon() {
  writer_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    const TableChange change;
    ::unlink(temporary_.c_str());
    UnregisterTemporary(temporary_slot_);
  }
  temporary_slot_ = -1;
  temporary_.clear();
}

void RemoveTemporaryOutputsOnSignals() {
  for (const int signal_number : kEndingSignals) {
    struct sigaction action {};
    // A signal that was ignored when the program started (nohup) stays ignored.
    if (::sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = RemoveTemporariesAndDie;
    // A second signal waits for the first handler, which ends the process.
    sigemptyset(&action.sa_mask);
    for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(signal_number, &action, nullptr);
  }
}
