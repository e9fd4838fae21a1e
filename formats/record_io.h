// What the pass sees of every kind: a reader that yields records one at a
// time and a writer that takes them, whatever the file looks like inside.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/table/table_choices.h"
#include "io/byte_stream.h"
#include "record/number_text.h"
#include "record/poi_record.h"

// What a reader tells the pass besides the record it stored.
struct ReadReport {
  bool Bad() const { return coordinate_unparsed || coordinate_not_finite; }

  // A coordinate did not parse and became 0: a bad record, told with its line.
  bool coordinate_unparsed = false;
  // X or Y is not a finite number: a bad record, which the reader told.
  bool coordinate_not_finite = false;
  // The rest of the input held no record (empty or comment lines): nothing was read.
  bool no_record = false;
  // The input ended inside the record: its bytes are no record, and the reader told so.
  bool cut = false;
  std::int64_t empty_lines = 0;  // passed over before the record
  // The record's bytes as they stood in the input (a text line without its
  // end, a DAT record), valid until the next read; empty where the reader
  // keeps none.
  std::string_view source_bytes;
  std::int64_t line = 0;  // where the record ends in the file, for messages; 0 when unknown
};

// Malformed input that ends the pass.
struct FormatError {
  std::int64_t line = 0;  // 0 when the kind has no lines
  std::int64_t column = 0;
  std::string text;  // UTF-8
};

// Counts by what was counted, in the order first met: {"track", 2}.
using CountsByWhat = std::vector<std::pair<std::string, std::int64_t>>;
void AddCount(CountsByWhat& counts, std::string_view what, std::int64_t count);

// What a reader or writer could not carry over exactly, told to the user as
// it happens and counted for the summary. Nothing changes silently.
class FormatNotes {
 public:
  // Receives each note: the line it concerns (0 for none) and the UTF-8 text.
  using Sink = std::function<void(std::int64_t line, const std::string& text)>;
  explicit FormatNotes(Sink sink = {}) : sink_(std::move(sink)) {}

  // One call made to notes that only log them, to be made again on other
  // notes: a reader running ahead on a thread of its own tells the pass's
  // notes through a log, in order, when the pass reaches the record.
  struct Call {
    enum class What { replaced, flush, skipped, bad_point, tell, count };
    What what = What::tell;
    std::int64_t line = 0;  // or the count
    std::string text;
  };
  // From now on each call is appended to log instead of taking effect, but
  // for the skipped counts, which a reader may look at; null ends that.
  void LogTo(std::vector<Call>* log) {
    log_ = log;
    logged_ = 0;
  }
  // How many calls were logged since LogTo was last called, whether or not
  // the log still holds them.
  std::size_t LoggedCount() const { return logged_; }
  void Replay(const Call& call);

  // A character replaced (written as '?', or dropped): told and counted;
  // the further ones in the same line are told once, as a count.
  void Replaced(std::int64_t line, const std::string& text);
  // Tells what is still held back: the count of the last line's further replacements.
  void Flush() {
    // After every record: kept to a test while nothing is held back.
    if (more_in_line_ > 0 || log_ != nullptr) FlushHeld();
  }
  // A feature that holds no point, such as a track, skipped: counted by what it was.
  void Skipped(std::string_view what);
  // A feature whose point has no usable coordinates, the bad record of an
  // exchange kind: told, then handed to the bad-point sink; unless the sink
  // takes bad points as rejected, counted as a skipped "point without coordinates".
  void BadPoint(std::int64_t line, const std::string& text);
  using BadPointSink = std::function<void(std::int64_t line, const std::string& text)>;
  void SetBadPointSink(BadPointSink sink, bool rejects) {
    bad_point_sink_ = std::move(sink);
    bad_points_rejected_ = rejects;
  }
  bool BadPointsRejected() const { return bad_points_rejected_; }
  // Anything else worth saying once.
  void Tell(std::int64_t line, const std::string& text);
  // Something the summary counts by what it was ("empty lines").
  void Count(std::string_view what, std::int64_t count = 1);

  std::int64_t ReplacedCount() const { return replaced_; }
  const std::vector<std::pair<std::string, std::int64_t>>& SkippedCounts() const {
    return skipped_;
  }
  const std::vector<std::pair<std::string, std::int64_t>>& Counts() const { return counts_; }

 private:
  bool Logged(Call::What what, std::int64_t line, std::string_view text);
  void FlushHeld();

  Sink sink_;
  BadPointSink bad_point_sink_;
  bool bad_points_rejected_ = false;
  std::vector<Call>* log_ = nullptr;  // see LogTo
  std::size_t logged_ = 0;
  std::int64_t replaced_ = 0;
  std::int64_t told_replacements_ = 0;
  std::int64_t replaced_line_ = 0;  // of the last replacement told
  std::int64_t more_in_line_ = 0;   // replaced there since, not yet told
  std::vector<std::pair<std::string, std::int64_t>> skipped_;
  std::vector<std::pair<std::string, std::int64_t>> counts_;
};

// The digits a text kind writes a coordinate with: at most precision
// significant digits and at most decimals decimals.
struct CoordinateDigits {
  int precision = kDegreePrecision;
  int decimals = kDegreeDecimals;
};

// The choices a reader or writer looks at with every record: the window may
// change them while a pass runs, and a change applies from the next record on.
struct RecordChoices {
  TNumberForm output_numbers = TNumberForm::nfLongLat;  // of CSV and ASC coordinates
  char separator = ';';                                 // of ASC name and remark
  // What the input's numbers were read as: a writer's hint at metres read as
  // degrees is no use once they were read as metres.
  TNumberForm input_numbers = TNumberForm::nfLongLat;
  // With --out-crs, the digits of its coordinates, which replace output_numbers' own.
  std::optional<CoordinateDigits> crs_digits = std::nullopt;
};
inline constexpr RecordChoices kDefaultRecordChoices{};

// Degrees with 5 decimals, Mercator metres with none.
inline CoordinateDigits DigitsOf(TNumberForm numbers) {
  if (numbers == TNumberForm::nfMercator) return {kMetrePrecision, kMetreDecimals};
  return {kDegreePrecision, kDegreeDecimals};
}
// The digits a text kind writes the record's coordinates with.
inline CoordinateDigits WrittenDigits(const RecordChoices& choices) {
  return choices.crs_digits ? *choices.crs_digits : DigitsOf(choices.output_numbers);
}
// What becomes of a polygon or an OSM area: one POI at a point on it, or nothing.
enum class AreaChoice { kind_default, point, skip };

// How the readers that build POIs from map data read, fixed for a pass.
struct ReadOptions {
  AreaChoice areas = AreaChoice::kind_default;  // OSM: point; GeoJSON and KML: skip
  // OSM: the selection (--select), empty for the usual POI keys; the tags
  // tried for the name, the tag of the remark (empty: the selecting tag's
  // value), and the file of a file-backed node location index (empty: memory).
  std::vector<std::string> osm_select = {};
  std::vector<std::string> osm_name_tags = {};
  std::string osm_remark_tag = {};
  std::string osm_node_index = {};
};
inline const ReadOptions kDefaultReadOptions{};

// What a reader is given: the input the pass opened, and how to read it.
struct ReaderSource {
  ByteReader& input;
  const std::string& path;  // as the user named it, for a kind that needs the file itself (zip)
  TextEncoding encoding;    // of a CSV or ASC input
  FormatNotes& notes;
  const RecordChoices* choices = &kDefaultRecordChoices;  // kept up to date by the pass
  bool keep_source_bytes = false;  // ReadReport::source_bytes wanted, where it costs a copy
  const TableChoices* table = &kDefaultTableChoices;
  const ReadOptions* reading = &kDefaultReadOptions;
  // The reader may parse on threads of its own: a converting pass with a core to spare.
  bool threads = false;
};

// The parts of a record that a device CSV line has no place for, which its
// reader fills in: the Header "Dynamic POI", Text7 and Text9 empty, X2 and Y2
// equal to X and Y. A reader tells which of them its input may hold otherwise,
// so that a writer whose columns are fixed before its first row (the table)
// knows which of them it needs.
enum FilledPart : unsigned {
  kFilledHeader = 1u << 0,
  kFilledText7 = 1u << 1,
  kFilledText9 = 1u << 2,
  kFilledX2 = 1u << 3,
  kFilledY2 = 1u << 4,
};
inline constexpr unsigned kEveryFilledPart = 0x1Fu;

class RecordReader {
 public:
  virtual ~RecordReader() = default;
  // Reads the next record into record, which the loop has cleared.
  virtual ReadReport Read(TPoiRecord& record) = 0;
  // True when no further record can be read.
  virtual bool AtEnd() = 0;
  // Malformed input met while reading; the pass ends with it.
  virtual std::optional<FormatError> Failure() const { return std::nullopt; }
  // The FilledPart bits of what the input may hold at other values than the
  // filled-in ones; known once the first record was read.
  virtual unsigned FilledPartsHeld() const { return kEveryFilledPart; }
};

// What a writer is given: the output the pass created, and how to write it.
struct WriterTarget {
  ByteWriter& output;
  TextEncoding encoding;  // of a CSV or ASC output
  FormatNotes& notes;
  const RecordChoices* choices = &kDefaultRecordChoices;  // kept up to date by the pass
  const TableChoices* table = &kDefaultTableChoices;
  // The input's reader's FilledPartsHeld, asked when the first record is
  // written (or at the end); none given: every part.
  std::function<unsigned()> input_filled_parts = {};
};

class RecordWriter {
 public:
  virtual ~RecordWriter() = default;
  // What comes before the first record and after the last: a document's frame.
  virtual void Begin() {}
  virtual void Write(const TPoiRecord& record) = 0;
  virtual void End() {}
};
