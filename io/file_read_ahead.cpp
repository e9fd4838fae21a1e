/*
 * Three buffers, plus the one the caller holds, circulate between two threads. The reading thread
 * takes an empty one, fills it from the descriptor and queues it; Next trades the caller's used
 * buffer for the oldest filled one, which keeps the file's order. One mutex guards both lists, and
 * reading ends for good at the first end or error.
 */
#include "io/file_read_ahead.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "io/vector_state.h"

namespace {

// Buffers read ahead at most.
constexpr std::size_t kBuffersAhead = 3;

}  // namespace

FileReadAhead::FileReadAhead(int fd, std::size_t buffer_size) : fd_(fd), buffer_size_(buffer_size) {
  for (std::size_t i = 0; i < kBuffersAhead; ++i) {
    empty_.push_back(std::make_unique_for_overwrite<char[]>(buffer_size));
  }
  thread_ = std::thread([this] { Run(); });
}

FileReadAhead::~FileReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::ptrdiff_t FileReadAhead::Next(std::unique_ptr<char[]>& buffer, std::string& error) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !filled_.empty(); });
  Filled next = std::move(filled_.front());
  // The end and an error stay for every later call.
  if (next.size <= 0) {
    error = next.error;
    return next.size;
  }
  filled_.pop_front();
  // The reading thread will fill this buffer later, so it must have room for buffer_size_ bytes.
  empty_.push_back(std::move(buffer));
  buffer = std::move(next.buffer);
  changed_.notify_all();
  return next.size;
}

void FileReadAhead::Run() {
  ClearUpperVectorState();
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !empty_.empty(); });
    if (stopping_) return;
    std::unique_ptr<char[]> buffer = std::move(empty_.back());
    empty_.pop_back();
    // Unlocked during the read, so that Next can take buffers already filled without waiting for
    // the disk.
    lock.unlock();
    ssize_t count = 0;
    do {
      count = ::read(fd_, buffer.get(), buffer_size_);
    } while (count < 0 && errno == EINTR);
    std::string error = count < 0 ? std::strerror(errno) : "";
    lock.lock();
    const bool last = count <= 0;
    filled_.push_back({std::move(buffer), count, std::move(error)});
    changed_.notify_all();
    if (last) return;
  }
}
