#include "formats/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <future>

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

// The mode a newly created file gets: 0666 less the umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Create(const std::string& path, std::string& error) {
  Abandon();
  struct stat status {};
  const bool exists = ::stat(path.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  // A device or a pipe cannot be replaced by a file: it is written in place.
  if (exists && !S_ISREG(status.st_mode)) return OpenInPlace(path, error);
  // A write-protected file is kept, as opening it for writing would fail.
  if (exists && ::access(path.c_str(), W_OK) != 0) {
    error = ErrorText();
    return false;
  }
  target_ = ResolveLinks(path);
  // The name stays within the longest a folder entry may have.
  std::string pattern = FolderOf(target_) + "/." + BaseName(target_).substr(0, 200) + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = ErrorText();
    return false;
  }
  ::fchmod(fd, NewFileMode());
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
  if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = ErrorText();
    Abandon();
    return false;
  }
  temporary_.clear();
  writer_.reset();
  return true;
}

bool OutputFile::OpenInPlace(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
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
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}
