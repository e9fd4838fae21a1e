// Reading on a thread of its own, ahead of the pass: the reader fills batches
// of records with their reports and the notes told while reading them, and
// the pass takes them in order. A few batches are in flight at most, so the
// memory stays the same whatever the size of the input.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "formats/record_io.h"
#include "record/poi_record.h"

// One record read ahead, as the loop would have seen it. Its texts and bytes
// are packed one after the other in the batch's bytes, so that the records
// pass from one core to the other as a few cache lines read in order.
struct ReadSlot {
  static constexpr std::size_t kTexts = kRecordTexts.size() + 1;  // and SourceLine
  ReadReport report;           // source_bytes set when the record is unpacked
  std::uint64_t position = 0;  // of the input after the record
  bool failed = false;         // the read failed: the input ends here
  bool at_end = false;
  // Where in the batch's calls those told while reading the record end, and
  // those told while looking for the end of the input after it.
  std::size_t read_calls_end = 0;
  std::size_t calls_end = 0;
  std::size_t bytes_at = 0;  // of the texts, then the source bytes
  std::array<std::size_t, kTexts + 1> sizes{};
  std::array<double, 4> numbers{};  // X, Y, X2, Y2
  std::array<ShownCoordinate, 4> shown{};
  OsmReference osm;
  // Texts too long to copy twice, moved instead, by their place among the texts.
  std::vector<std::pair<std::size_t, std::string>> long_texts;
};

struct ReadBatch {
  std::vector<ReadSlot> entries;
  std::size_t used = 0;
  std::string bytes;
  std::vector<FormatNotes::Call> calls;
  std::size_t opening_calls_end = 0;  // told while the reader was opened
  bool last = false;
};

// Packs record into the batch at slot, and with_source the report's source
// bytes; a long text is moved out of record instead.
void PackRecord(TPoiRecord& record, bool with_source, ReadBatch& batch, ReadSlot& slot);
// Copies slot's record into record, whose strings keep their room, and
// points the report's source bytes at the batch.
void UnpackRecord(const ReadBatch& batch, ReadSlot& slot, TPoiRecord& record);

// The batches between the reading thread and the pass.
class ReadAheadQueue {
 public:
  ReadAheadQueue(std::size_t batches, std::size_t records_per_batch);

  // The reading side: a batch to fill, emptied, or null once cancelled.
  ReadBatch* Empty();
  void Filled(ReadBatch* batch);
  // The reading side failed with an exception, which Next rethrows.
  void Fail(std::exception_ptr error);

  // The pass's side: the next batch in order, waiting for it.
  ReadBatch* Next();
  void Recycle(ReadBatch* batch);
  // Reads no further: the reading side's Empty returns null from now on.
  void Cancel();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<ReadBatch>> batches_;
  std::deque<ReadBatch*> empty_;
  std::deque<ReadBatch*> filled_;
  std::exception_ptr error_;
  bool cancelled_ = false;
};

// Whether a pass may read on a thread of its own: two cores at least, and
// POICONV_THREADS=2 asked for it.
bool ReadAheadAvailable();
