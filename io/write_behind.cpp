#include "io/write_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "io/vector_state.h"

namespace {

// Buffers queued at most: enough to ride out a slow write, little memory.
constexpr std::size_t kSpareBuffers = 3;

// How much a writer that writes back as it goes lets pile up between hints.
constexpr std::uint64_t kWritebackStep = std::uint64_t{4} << 20;

}  // namespace

WriteBehind::WriteBehind(int fd, std::size_t buffer_size, bool writeback)
    : fd_(fd), writeback_(writeback) {
  for (std::size_t i = 0; i < kSpareBuffers; ++i) {
    spare_.push_back(std::make_unique_for_overwrite<char[]>(buffer_size));
    empty_.push_back(spare_.back().get());
  }
  thread_ = std::thread([this] { Run(); });
}

WriteBehind::~WriteBehind() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

char* WriteBehind::Hand(char* buffer, std::size_t size) {
  std::unique_lock lock(mutex_);
  if (size > 0) {
    queued_.push_back({buffer, size});
  } else {
    empty_.push_back(buffer);
  }
  changed_.notify_all();
  changed_.wait(lock, [this] { return !empty_.empty(); });
  char* next = empty_.back();
  empty_.pop_back();
  return next;
}

void WriteBehind::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_.empty() && !writing_; });
}

std::string WriteBehind::Error() {
  std::lock_guard lock(mutex_);
  return error_;
}

void WriteBehind::Run() {
  ClearUpperVectorState();
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
    if (queued_.empty()) return;  // stopping, and all is written
    const Piece piece = queued_.front();
    queued_.pop_front();
    writing_ = true;
    const bool failed = !error_.empty();
    lock.unlock();
    std::string error;
    std::size_t written = 0;
    while (!failed && written < piece.size) {
      const ssize_t count = ::write(fd_, piece.data + written, piece.size - written);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        error = std::strerror(count < 0 ? errno : ENOSPC);
        break;
      }
      written += static_cast<std::size_t>(count);
    }
    written_ += written;
    if (writeback_ && written_ - writeback_from_ >= kWritebackStep) {
#if defined(__linux__)
      // Only a hint: where the system cannot, the final sync does all the work.
      ::sync_file_range(fd_, static_cast<off_t>(writeback_from_),
                        static_cast<off_t>(written_ - writeback_from_), SYNC_FILE_RANGE_WRITE);
#endif
      writeback_from_ = written_;
    }
    lock.lock();
    if (error_.empty()) error_ = std::move(error);
    empty_.push_back(piece.data);
    writing_ = false;
    changed_.notify_all();
  }
}

bool SecondThreadAvailable() {
  const char* threads = std::getenv("POICONV_THREADS");
  if (threads != nullptr && std::string_view(threads) == "1") return false;
  return std::thread::hardware_concurrency() >= 2;
}
