/*
 * Moves records from a reading thread to the pass through a fixed set of batches that circulate
 * between two queues. The reading side takes a batch from Empty, packs records into it and gives
 * it to Filled; the pass gets it from Next, unpacks it and returns it with Recycle. One mutex and
 * one condition variable guard both queues, the stored exception and the cancel flag. Packing and
 * unpacking walk the texts in the same order, so the stored sizes alone tell where each text
 * begins.
 */
#include "formats/read_ahead.h"

#include <cstdlib>
#include <string_view>

#include "io/write_behind.h"

ReadAheadQueue::ReadAheadQueue(std::size_t batches, std::size_t records_per_batch) {
  for (std::size_t i = 0; i < batches; ++i) {
    batches_.push_back(std::make_unique<ReadBatch>());
    batches_.back()->entries.resize(records_per_batch);
    empty_.push_back(batches_.back().get());
  }
}

ReadBatch* ReadAheadQueue::Empty() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return cancelled_ || !empty_.empty(); });
  // Tested before empty_, so a cancelled queue gives null even while batches are free.
  if (cancelled_) return nullptr;
  ReadBatch* batch = empty_.front();
  empty_.pop_front();
  // The entries keep their old contents and their room; used alone says which slots hold records.
  batch->used = 0;
  batch->bytes.clear();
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
  // Both sides wait on the same condition variable, so notifying just one thread could wake the
  // wrong one.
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
  // Batches filled before a failure are handed out first, and the error follows. After a batch
  // marked last nothing more arrives, so the caller must not wait here again.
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

namespace {

// Record is TPoiRecord, const or not.
template <typename Record, typename Visit>
void EachText(Record& record, Visit visit) {
  std::size_t i = 0;
  for (const RecordText& text : kRecordTexts) visit(i++, record.*text.member);
  visit(i, record.SourceLine);
}

}  // namespace

namespace {

// A text longer than this is moved, not copied into the batch and out again:
// a single text of many MiB then costs its size once more, not twice.
constexpr std::size_t kLongText = std::size_t{1} << 16;
// The largest size_t, which no real string reaches, marks a text held in long_texts.
constexpr std::size_t kMovedText = static_cast<std::size_t>(-1);

}  // namespace

void PackRecord(TPoiRecord& record, bool with_source, ReadBatch& batch, ReadSlot& slot) {
  static_assert(sizeof(TPoiRecord) == ReadSlot::kTexts * sizeof(std::string) + 4 * sizeof(double) +
                                          4 * sizeof(ShownCoordinate) + sizeof(OsmReference),
                "a field of the record that PackRecord does not carry");
  // An offset, not a pointer: appending later records may move the batch's bytes.
  slot.bytes_at = batch.bytes.size();
  slot.long_texts.clear();
  EachText(record, [&](std::size_t i, std::string& text) {
    if (text.size() > kLongText) {
      slot.sizes[i] = kMovedText;
      slot.long_texts.emplace_back(i, std::move(text));
      return;
    }
    slot.sizes[i] = text.size();
    batch.bytes.append(text);
  });
  const std::string_view source = with_source ? slot.report.source_bytes : std::string_view();
  slot.sizes[ReadSlot::kTexts] = source.size();
  batch.bytes.append(source);
  slot.numbers = {record.X, record.Y, record.X2, record.Y2};
  slot.shown = {record.ShownX, record.ShownY, record.ShownX2, record.ShownY2};
  slot.osm = record.Osm;
}

void UnpackRecord(const ReadBatch& batch, ReadSlot& slot, TPoiRecord& record) {
  // With bytes_at 10 and text sizes 2, 0 and 1, the texts start at 10, 12 and 12, and the source
  // bytes at 13.
  const char* at = batch.bytes.data() + slot.bytes_at;
  std::size_t moved = 0;
  EachText(record, [&](std::size_t i, std::string& text) {
    if (slot.sizes[i] == kMovedText) {
      // Long texts were stored in visiting order, so a running index finds each.
      text.swap(slot.long_texts[moved++].second);
      return;
    }
    text.assign(at, slot.sizes[i]);
    at += slot.sizes[i];
  });
  // This view ends with the batch's contents: use it before Recycle.
  slot.report.source_bytes = std::string_view(at, slot.sizes[ReadSlot::kTexts]);
  record.X = slot.numbers[0];
  record.Y = slot.numbers[1];
  record.X2 = slot.numbers[2];
  record.Y2 = slot.numbers[3];
  record.ShownX = slot.shown[0];
  record.ShownY = slot.shown[1];
  record.ShownX2 = slot.shown[2];
  record.ShownY2 = slot.shown[3];
  record.Osm = slot.osm;
}

bool ReadAheadAvailable() {
  // Taken only when asked for: on two cores, handing the records from thread
  // to thread has cost more wall time than reading beside the writing saved.
  const char* threads = std::getenv("POICONV_THREADS");
  return threads != nullptr && std::string_view(threads) == "2" && SecondThreadAvailable();
}
