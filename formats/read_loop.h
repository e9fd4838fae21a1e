// The one loop that reads a file's records, for a pass and for the map alike,
// so that the rules for empty inputs, read errors and skipped features are
// the same wherever a file is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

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
  virtual bool ReadOn(const ByteReader& input) = 0;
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
    for (bool more = Start(); more;) {
      ClearRecord(record);
      visitor.BeforeRead();
      const ReadReport report = reader_->Read(record);
      notes_.Flush();
      if (Failed()) break;
      if (report.empty_lines > 0) notes_.Count("empty lines", report.empty_lines);
      if (report.cut) {
        visitor.Cut(report);
      } else if (!report.no_record) {
        visitor.Take(record, report);
      }
      const bool at_end = reader_->AtEnd();
      more = visitor.ReadOn(bytes_) && !at_end;
    }
    return Failure();
  }
  void Close() { bytes_.Close(); }
  // Where the exchange kinds' bad points go besides being told.
  void SetBadPointSink(FormatNotes::BadPointSink sink) { notes_.SetBadPointSink(std::move(sink)); }
  // ReadReport::source_bytes wanted of every kind that can give them.
  void KeepSourceBytes() { keep_source_bytes_ = true; }
  void SetReadOptions(const ReadOptions& options) { reading_ = options; }

  // The reader's RecordReader::FilledPartsHeld; every part before it is opened.
  unsigned FilledPartsHeld() const {
    return reader_ ? reader_->FilledPartsHeld() : kEveryFilledPart;
  }

  const ByteReader& Bytes() const { return bytes_; }
  const FormatNotes& Notes() const { return notes_; }

 private:
  // Opens the reader; whether a first record is to be read.
  bool Start();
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
};
