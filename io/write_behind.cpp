/*
 * Buffers go round between the caller and the writing thread through queued_ and empty_, both
 * guarded by mutex_. Hand queues a filled buffer and takes an empty one; Run writes the queue in
 * order with the lock released, then gives each buffer back. One condition variable serves both
 * directions, so a change wakes all waiters and each checks its own condition again.
 */
#include "io/write_behind.h"

#include <cstdlib>
#include <string_view>

#include "io/vector_state.h"

namespace {

// Buffers queued at most: enough to ride out a slow write, little memory.
constexpr std::size_t kSpareBuffers = 3;

}  // namespace

WriteBehind::WriteBehind(int fd, std::size_t buffer_size, WritebackHints writeback)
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

// The first buffer handed over is the caller's own and joins the rotation, so it must hold
// buffer_size bytes and outlive the writing thread. Size 0 gives a buffer back unwritten.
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
  // An empty queue is not enough: the last piece leaves it before its write begins.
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
    // After an error, pieces are still taken and their buffers returned; otherwise Hand would wait
    // for ever.
    if (!failed && WriteWhole(fd_, piece.data, piece.size, error)) {
      writeback_.Wrote(fd_, piece.size);
    }
    lock.lock();
    if (error_.empty()) error_ = std::move(error);
    empty_.push_back(piece.data);
    writing_ = false;
    changed_.notify_all();
  }
}

bool SecondThreadAvailable() {
  // The cores are counted once; the variable is read each time, as tests set it.
  static const bool two_cores = std::thread::hardware_concurrency() >= 2;
  const char* threads = std::getenv("POICONV_THREADS");
  return two_cores && (threads == nullptr || std::string_view(threads) != "1");
}
