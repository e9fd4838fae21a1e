// The one loop that reads a file's records, for a pass and for the map alike,
// so that the rules for empty inputs, read errors and skipped features are
// the same wherever a file is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "formats/read_ahead.h"
#include "formats/record_io.h"
#include "io/byte_stream.h"
#include "record/poi_record.h"

// Why an input was not read to its end.
struct InputFailure {
  enum class Kind { cannot_open, cannot_read, malformed, wrong_kind };
  Kind kind = Kind::cannot_read;
  // The system's words; for malformed, the parser's in UTF-8; for wrong_kind,
  // the whole message: what the content looks like and the option that reads it.
  std::string reason;
  std::int64_t line = 0;
  std::int64_t column = 0;
};

// How far the input has been read.
class ReadProgress {
 public:
  ReadProgress(std::uint64_t position, std::uint64_t size) : position_(position), size_(size) {}
  std::uint64_t Position() const { return position_; }
  std::uint64_t Size() const { return size_; }

 private:
  std::uint64_t position_;
  std::uint64_t size_;
};

// What the loop tells its user of each record. The loop calls the visitor's
// own type, so a final visitor's steps are direct calls in the hot loop.
class RecordVisitor {
 public:
  virtual ~RecordVisitor() = default;
  // Before each record is read: a pass takes the choices changed since the last.
  virtual void BeforeRead() {}
  // A record was read.
  virtual void Take(TPoiRecord& record, const ReadReport& report) = 0;
  // The input ended inside a record, which the reader told: it is not handed on.
  virtual void Cut(const ReadReport& report) { static_cast<void>(report); }
  // The reader has looked past the record for the end of the input, so the
  // input's position is where the next record starts. Returns false to read
  // no further.
  virtual bool ReadOn(const ReadProgress& input) = 0;
};

// An input file read as its kind.
class RecordInput {
 public:
  // Notes go to note_sink; the reader looks at choices with every record.
  RecordInput(FormatNotes::Sink note_sink, const RecordChoices* choices);
  RecordInput(const RecordInput&) = delete;
  RecordInput& operator=(const RecordInput&) = delete;
  ~RecordInput();

  // A table is read as table says; it must outlive the input.
  std::optional<InputFailure> Open(const std::string& path, TFileKind kind, TextEncoding encoding,
                                   const TableChoices& table = kDefaultTableChoices);
  // Reads record after record into record, cleared before each, and hands
  // each to visitor. An empty input holds no record, and empty lines make
  // none (they are counted). A record a read error cut short is not handed
  // on; the failure is returned.
  template <typename Visitor>
  std::optional<InputFailure> ReadAll(TPoiRecord& record, Visitor& visitor) {
    static_assert(std::is_base_of_v<RecordVisitor, Visitor>);
    if (read_ahead_) return ReadAllAhead(record, visitor);
    bool more = Start(notes_, choices_);
    if (bytes_ahead_) bytes_.ReadOnThread();
    while (more) {
      ClearRecord(record);
      visitor.BeforeRead();
      const ReadReport report = reader_->Read(record);
      notes_.Flush();
      if (Failed()) break;
      Hand(record, report, visitor);
      const bool at_end = reader_->AtEnd();
      more = visitor.ReadOn({bytes_.Position(), bytes_.Size()}) && !at_end;
    }
    return Failure();
  }
  // ReadAll reads on a thread of its own, ahead of the visitor, which still
  // sees every record, report and note in the same order on the caller's
  // thread. The choices the reader looks at are those at the start, and
  // ReadReport::source_bytes are given only where KeepSourceBytes asks.
  void ReadAhead() { read_ahead_ = true; }
  // ReadAll has the file's next bytes read on a thread of their own.
  void ReadBytesAhead() { bytes_ahead_ = true; }
  void Close() { bytes_.Close(); }
  // Where the exchange kinds' bad points go besides being told.
  void SetBadPointSink(FormatNotes::BadPointSink sink, bool rejects) {
    notes_.SetBadPointSink(std::move(sink), rejects);
  }
  // ReadReport::source_bytes wanted of every kind that can give them.
  void KeepSourceBytes() { keep_source_bytes_ = true; }
  void SetReadOptions(const ReadOptions& options) { reading_ = options; }

  // The reader's RecordReader::FilledPartsHeld; every part before it is opened.
  unsigned FilledPartsHeld() const {
    return reader_ ? reader_->FilledPartsHeld() : kEveryFilledPart;
  }

  const ByteReader& Bytes() const { return bytes_; }
  // How far the records handed on reach: where the reading stopped, even
  // when it had read ahead.
  ReadProgress Progress() const { return {stopped_at_.value_or(bytes_.Position()), bytes_.Size()}; }
  const FormatNotes& Notes() const { return notes_; }

 private:
  // Opens the reader, which tells notes and looks at choices; whether a
  // first record is to be read.
  bool Start(FormatNotes& notes, const RecordChoices* choices);
  template <typename Visitor>
  void Hand(TPoiRecord& record, const ReadReport& report, Visitor& visitor) {
    if (report.empty_lines > 0) notes_.Count("empty lines", report.empty_lines);
    if (report.cut) {
      visitor.Cut(report);
    } else if (!report.no_record) {
      visitor.Take(record, report);
    }
  }

  template <typename Visitor>
  std::optional<InputFailure> ReadAllAhead(TPoiRecord& record, Visitor& visitor) {
    ReadAheadQueue queue(kBatchesInFlight, kRecordsPerBatch);
    std::optional<ReadingThread> reading(std::in_place, *this, queue);
    for (bool more = true; more;) {
      ReadBatch& batch = *queue.Next();
      std::size_t call = Replay(batch, 0, batch.opening_calls_end);
      for (std::size_t i = 0; more && i < batch.used; ++i) {
        ReadSlot& slot = batch.entries[i];
        visitor.BeforeRead();
        call = Replay(batch, call, slot.read_calls_end);
        notes_.Flush();
        // The caller's record holds what the loop's would: hosts show it later.
        UnpackRecord(batch, slot, record);
        if (slot.failed) {
          more = false;
          break;
        }
        Hand(record, slot.report, visitor);
        call = Replay(batch, call, slot.calls_end);
        if (!visitor.ReadOn({slot.position, size_})) {
          stopped_at_ = slot.position;
          more = false;
        }
        more = more && !slot.at_end;
      }
      more = more && !batch.last;
      queue.Recycle(&batch);
    }
    reading.reset();  // the reader and its input are the caller's again
    return Failure();
  }
  // Makes the batch's calls from one to end on the notes; returns end.
  std::size_t Replay(const ReadBatch& batch, std::size_t from, std::size_t end);

  // The thread that fills the batches; it reads no further once the queue is
  // cancelled, and is joined before the input is looked at again.
  class ReadingThread {
   public:
    ReadingThread(RecordInput& input, ReadAheadQueue& queue);
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;
    ~ReadingThread();

   private:
    ReadAheadQueue& queue_;
    std::thread thread_;
  };
  // The reading thread's loop.
  void ReadInto(ReadAheadQueue& queue);

  static constexpr std::size_t kBatchesInFlight = 8;
  static constexpr std::size_t kRecordsPerBatch = 64;
  bool Failed() const;
  std::optional<InputFailure> Failure() const;

  FormatNotes notes_;
  const RecordChoices* choices_;
  ByteReader bytes_;
  std::string path_;
  TFileKind kind_ = TFileKind::fkCsv;
  TextEncoding encoding_ = TextEncoding::windows1252;
  const TableChoices* table_ = &kDefaultTableChoices;
  std::unique_ptr<RecordReader> reader_;
  bool keep_source_bytes_ = false;
  ReadOptions reading_;
  bool read_ahead_ = false;
  bool bytes_ahead_ = false;
  // The reading thread's: the notes log calls for the pass, the choices as at the start.
  FormatNotes ahead_notes_;
  RecordChoices ahead_choices_;
  TPoiRecord ahead_record_;  // read into, then packed into a batch
  std::uint64_t size_ = 0;
  std::optional<std::uint64_t> stopped_at_;  // see Progress
};
