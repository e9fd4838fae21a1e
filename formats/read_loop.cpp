#include "formats/read_loop.h"

#include <utility>

#include "formats/content_check.h"
#include "formats/file_kinds.h"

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

bool RecordInput::Start() {
  reader_ = KindInfo(kind_).open_reader(
      {bytes_, path_, encoding_, notes_, choices_, keep_source_bytes_, table_, &reading_});
  return !reader_->AtEnd();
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
