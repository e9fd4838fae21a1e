#include "io/file_writing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// How much a writer that writes back as it goes lets pile up between hints.
constexpr std::uint64_t kWritebackStep = std::uint64_t{4} << 20;

}  // namespace

bool WriteWhole(int fd, const char* data, std::size_t size, std::string& error) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t count = ::write(fd, data + written, size - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      error = std::strerror(count < 0 ? errno : ENOSPC);
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return true;
}

void WritebackHints::Wrote(int fd, std::size_t count) {
  written_ += count;
  if (!on_ || written_ - hinted_ < kWritebackStep) return;
#if defined(__linux__)
  // Only a hint: where the system cannot, the final sync does all the work.
  ::sync_file_range(fd, static_cast<off_t>(hinted_), static_cast<off_t>(written_ - hinted_),
                    SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
  hinted_ = written_;
}
