#include "formats/read_ahead.h"

#include <cstdlib>
#include <string_view>
#include <thread>

ReadAheadQueue::ReadAheadQueue(std::size_t batches, std::size_t records_per_batch) {
  for (std::size_t i = 0; i < batches; ++i) {
    batches_.push_back(std::make_unique<ReadBatch>());
    batches_.back()->slots.resize(records_per_batch);
    empty_.push_back(batches_.back().get());
  }
}

ReadBatch* ReadAheadQueue::Empty() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return cancelled_ || !empty_.empty(); });
  if (cancelled_) return nullptr;
  ReadBatch* batch = empty_.front();
  empty_.pop_front();
  batch->used = 0;
  batch->calls.clear();
  batch->opening_calls_end = 0;
  batch->last = false;
  return batch;
}

void ReadAheadQueue::Filled(ReadBatch* batch) {
  {
    std::lock_guard lock(mutex_);
    filled_.push_back(batch);
  }
  changed_.notify_all();
}

void ReadAheadQueue::Fail(std::exception_ptr error) {
  {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
  }
  changed_.notify_all();
}

ReadBatch* ReadAheadQueue::Next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return error_ != nullptr || !filled_.empty(); });
  if (!filled_.empty()) {
    ReadBatch* batch = filled_.front();
    filled_.pop_front();
    return batch;
  }
  std::rethrow_exception(error_);
}

void ReadAheadQueue::Recycle(ReadBatch* batch) {
  {
    std::lock_guard lock(mutex_);
    empty_.push_back(batch);
  }
  changed_.notify_all();
}

void ReadAheadQueue::Cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

bool ReadAheadAvailable() {
  if (const char* threads = std::getenv("POICONV_THREADS")) {
    if (std::string_view(threads) == "1") return false;
  }
  return std::thread::hardware_concurrency() >= 2;
}
