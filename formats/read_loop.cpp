/*
 * Opens an input, creates its reader and fills the batches when reading runs on a thread of its
 * own. In that case ReadInto reads and packs records on the thread and logs their notes, while the
 * caller's thread replays the notes and unpacks the records. The two share the input's members, so
 * whatever the thread needs is set before it starts, and Failure is asked only after it is joined.
 */
#include "formats/read_loop.h"

#include <utility>

#include "formats/content_check.h"
#include "formats/file_kinds.h"
#include "io/vector_state.h"

RecordInput::RecordInput(FormatNotes::Sink note_sink, const RecordChoices* choices)
    : notes_(std::move(note_sink)), choices_(choices) {}

RecordInput::~RecordInput() = default;

std::optional<InputFailure> RecordInput::Open(const std::string& path, TFileKind kind,
                                              TextEncoding encoding, const TableChoices& table) {
  std::string reason;
  if (!bytes_.Open(path, reason)) {
    return InputFailure{InputFailure::Kind::cannot_open, std::move(reason)};
  }
  path_ = path;
  kind_ = kind;
  encoding_ = encoding;
  table_ = &table;
  // Content of another kind is refused before it becomes garbage records.
  if (std::optional<std::string> mismatch =
          ContentMismatch(kind, bytes_.Peek(kContentCheckSize), path)) {
    return InputFailure{InputFailure::Kind::wrong_kind, std::move(*mismatch)};
  }
  return std::nullopt;
}

bool RecordInput::Start(FormatNotes& notes, const RecordChoices* choices) {
  reader_ = KindInfo(kind_).open_reader({bytes_, path_, encoding_, notes, choices,
                                         keep_source_bytes_, table_, &reading_, bytes_ahead_});
  return !reader_->AtEnd();
}

std::size_t RecordInput::Replay(const ReadBatch& batch, std::size_t from, std::size_t end) {
  // The returned end is the next call's from. With ends 2, 5 and 6, calls 0 and 1 belong to the
  // opening, 2 to 4 to the read, and 5 to the look for the end.
  for (std::size_t i = from; i < end; ++i) notes_.Replay(batch.calls[i]);
  return end;
}

RecordInput::ReadingThread::ReadingThread(RecordInput& input, ReadAheadQueue& queue)
    : queue_(queue) {
  input.ahead_choices_ = *input.choices_;
  input.ahead_notes_.SetBadPointSink({}, input.notes_.BadPointsRejected());
  input.size_ = input.bytes_.Size();
  // Started last, so the thread sees the choices, notes and size set above.
  thread_ = std::thread([&input, &queue] {
    ClearUpperVectorState();
    // An exception leaving a thread's function would end the program; Fail carries it to the
    // caller through Next.
    try {
      input.ReadInto(queue);
    } catch (...) {
      queue.Fail(std::current_exception());
    }
  });
}

// Also when the loop is left by an exception: the reader must not outlive it.
RecordInput::ReadingThread::~ReadingThread() {
  // Cancel comes first: the thread may be waiting for an empty batch, and join would then never
  // return.
  queue_.Cancel();
  thread_.join();
}

void RecordInput::ReadInto(ReadAheadQueue& queue) {
  ReadBatch* batch = queue.Empty();
  if (batch == nullptr) return;
  ahead_notes_.LogTo(&batch->calls);
  bool more = Start(ahead_notes_, &ahead_choices_);
  batch->opening_calls_end = batch->calls.size();
  while (more) {
    // Changed only when another record follows: exactly 64 records in a batch of 64 go out once,
    // marked last. The log moves along, so a record's calls stay in its own batch.
    if (batch->used == batch->entries.size()) {
      queue.Filled(batch);
      batch = queue.Empty();
      if (batch == nullptr) return;
      ahead_notes_.LogTo(&batch->calls);
    }
    ReadSlot& slot = batch->entries[batch->used++];
    ClearRecord(ahead_record_);
    slot.report = reader_->Read(ahead_record_);
    slot.read_calls_end = batch->calls.size();
    slot.calls_end = slot.read_calls_end;
    slot.failed = Failed();
    PackRecord(ahead_record_, keep_source_bytes_, *batch, slot);
    // at_end and position may be left from the slot's earlier use; the pass stops at failed before
    // looking at them.
    if (slot.failed) break;
    slot.at_end = reader_->AtEnd();
    slot.calls_end = batch->calls.size();
    slot.position = bytes_.Position();
    more = !slot.at_end;
  }
  ahead_notes_.LogTo(nullptr);
  batch->last = true;
  queue.Filled(batch);
}

bool RecordInput::Failed() const { return !bytes_.Error().empty() || reader_->Failure(); }

std::optional<InputFailure> RecordInput::Failure() const {
  // The parser's words say more than the system's about a file it gave up on.
  if (const std::optional<FormatError> error = reader_->Failure()) {
    return InputFailure{InputFailure::Kind::malformed, error->text, error->line, error->column};
  }
  if (!bytes_.Error().empty()) return InputFailure{InputFailure::Kind::cannot_read, bytes_.Error()};
  return std::nullopt;
}
