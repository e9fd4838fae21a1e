/*
 * Turns a delimited text table into records, one row per call. The first read takes the header row
 * and matches its names to parts of the record; each later row is split into fields, checked
 * against the header's width, and its coordinates parsed before anything is stored. A row without
 * a usable point costs only that row, while a header that cannot be used or a quote left open ends
 * the whole read as a failure. Both the header step and the row splitter draw on the same input,
 * so the byte order mark and the delimiter must be dealt with before the first row is split.
 */
#include <optional>
#include <string>
#include <vector>

#include "formats/exchange/exchange_coordinates.h"
#include "formats/exchange/exchange_text.h"
#include "formats/table/table_columns.h"
#include "formats/table/table_coordinates.h"
#include "formats/table/table_format.h"
#include "formats/table/table_rows.h"
#include "record/windows1252.h"

namespace {

// Parts copied as plain text, each with the member it goes to. Coordinates, X2 and Y2 are not
// among them: they are parsed as numbers and go through PlacePoint.
struct TextColumn {
  TablePart part;
  std::string TPoiRecord::*member;
};
constexpr TextColumn kTextColumns[] = {
    {TablePart::name, &TPoiRecord::Name},
    {TablePart::remark, &TPoiRecord::Remark},
    {TablePart::street, &TPoiRecord::Street},
    {TablePart::house_number, &TPoiRecord::HouseNumber},
    {TablePart::postcode, &TPoiRecord::PostCode},
    {TablePart::city, &TPoiRecord::City},
    {TablePart::header, &TPoiRecord::Header},
    {TablePart::text7, &TPoiRecord::Text7},
    {TablePart::text9, &TPoiRecord::Text9},
};

bool AllEmpty(std::span<const std::string_view> fields) {
  for (const std::string_view field : fields) {
    if (!field.empty()) return false;
  }
  return true;
}

class TableReader : public RecordReader {
 public:
  explicit TableReader(const ReaderSource& source)
      : input_(source.input),
        rows_(source.input),
        notes_(source.notes),
        choices_(*source.table),
        utf8_(choices_.input_encoding == TextEncoding::utf8) {}

  // Returns after one row, good or bad: a bad one leaves no_record set but gives its line. Empty
  // rows are passed over and counted, those before the header in the same report as the first
  // record.
  ReadReport Read(TPoiRecord& record) override {
    ReadReport report;
    report.no_record = true;
    if (!layout_ && !ReadHeader(report)) return report;
    while (rows_.Next()) {
      const std::span<const std::string_view> fields = rows_.Fields();
      // A row of empty fields is what a spreadsheet saves for an empty line.
      if (AllEmpty(fields)) {
        ++report.empty_lines;
        continue;
      }
      report.line = rows_.FirstLine();
      std::string why;
      if (TakeRow(fields, record, why)) {
        report.no_record = false;
      } else {
        // Never a POI at 0,0: the row is told and handed to the bad records.
        SkipPointWithoutCoordinates(notes_, report.line, why);
      }
      return report;
    }
    CheckBroken();
    return report;
  }

  bool AtEnd() override { return failure_.has_value() || rows_.AtEnd(); }
  std::optional<FormatError> Failure() const override { return failure_; }

  // Known only once the header is read, so it gives 0 before the first Read.
  unsigned FilledPartsHeld() const override {
    if (!layout_) return 0;
    unsigned held = 0;
    for (const OwnColumn& own : kOwnColumns) {
      if (layout_->Has(own.part)) held |= own.filled;
    }
    return held;
  }

 private:
  bool ReadHeader(ReadReport& report) {
    // Must come before any row is split: left in place, the mark would become part of the first
    // header name, which would then match no alias.
    if (input_.Peek(kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
      input_.Skip(kUtf8ByteOrderMark.size());
    }
    // Peek consumes nothing, so the header bytes counted here are still there for rows_ to split.
    const char delimiter = choices_.input_delimiter != 0
                               ? choices_.input_delimiter
                               : DelimiterOf(input_.Peek(kDelimiterLookahead));
    rows_.SetDelimiter(delimiter);
    // With ';' a field 52,516275 reads as 52.516275. With ',' as the delimiter a comma is not
    // taken as a decimal mark, even in a quoted field.
    decimal_comma_ = delimiter != ',';
    std::vector<std::string> names;
    while (rows_.Next()) {
      if (AllEmpty(rows_.Fields())) {
        ++report.empty_lines;
        continue;
      }
      for (const std::string_view field : rows_.Fields()) {
        // StoreCell brings UTF-8 names to the 8-bit form the aliases are written in, as LayoutOf
        // expects. It also copies them, which is needed because the fields last only until the
        // next call of Next.
        names.emplace_back();
        StoreCell(names.back(), field, rows_.FirstLine());
      }
      break;
    }
    // A table with nothing but empty rows ends here without a failure: it simply holds no records.
    if (CheckBroken() || names.empty()) return false;
    auto [layout, error] = LayoutOf(names, choices_.columns);
    if (!layout) {
      failure_ = FormatError{rows_.FirstLine(), 0, error};
      return false;
    }
    layout_ = std::move(layout);
    // Holds every column, also those left out, so that an index from the layout fits this list
    // too.
    for (const std::string& name : names) {
      header_names_.emplace_back();
      AppendWindows1252AsUtf8(header_names_.back(), name);
    }
    TellLeftOut();
    return true;
  }

  void TellLeftOut() {
    if (layout_->left_out.empty()) return;
    std::string names;
    for (const std::string& name : layout_->left_out) {
      if (!names.empty()) names += ", ";
      AppendWindows1252AsUtf8(names, name);
    }
    const bool one = layout_->left_out.size() == 1;
    notes_.Tell(rows_.FirstLine(), std::string(one ? "the column " : "the columns ") + names +
                                       (one ? " has" : " have") +
                                       " no place in the record: left out");
  }

  // Next returns false both at the end of the input and at a row it cannot finish; only Broken
  // tells the two apart.
  bool CheckBroken() {
    if (rows_.Broken().empty()) return false;
    failure_ = FormatError{rows_.FirstLine(), 0, rows_.Broken()};
    return true;
  }

  // The record of a row; false with why when the row holds no usable point.
  bool TakeRow(std::span<const std::string_view> fields, TPoiRecord& record, std::string& why) {
    const std::size_t columns = layout_->columns;
    // Surplus empty fields are accepted: under a header of 3 columns, "a;1;2;;" has 5 fields and
    // is still read. Past this check each column index in the layout is within the row.
    const bool extra_filled = fields.size() > columns && !AllEmpty(fields.subspan(columns));
    if (fields.size() < columns || extra_filled) {
      why =
          std::to_string(fields.size()) + " fields where the header has " + std::to_string(columns);
      if (extra_filled) why += " (a delimiter in a field without quotes?)";
      return false;
    }
    double lat = 0;
    double lon = 0;
    // Comes before the first write to record, so a rejected row leaves it untouched.
    if (!TakeCoordinates(fields, lat, lon, why)) return false;
    const std::optional<double> x2 = SecondCoordinate(fields, TablePart::x2);
    const std::optional<double> y2 = SecondCoordinate(fields, TablePart::y2);
    PlacePoint(record, lon, lat, x2, y2);
    for (const TextColumn& text : kTextColumns) {
      if (layout_->Has(text.part)) {
        StoreCell(record.*text.member, fields[layout_->Of(text.part)], rows_.FirstLine());
      }
    }
    // Only a missing column brings the default; an empty cell in a header column stays empty.
    if (!layout_->Has(TablePart::header)) record.Header.assign(kDynamicPoiHeader);
    return true;
  }

  bool TakeCoordinates(std::span<const std::string_view> fields, double& lat, double& lon,
                       std::string& why) {
    // Separate lat and lon columns win over a combined one. If only one of them is there, LayoutOf
    // has made sure that the combined column exists.
    if (layout_->Has(TablePart::lat) && layout_->Has(TablePart::lon)) {
      return TakeCoordinate(fields, TablePart::lat, CoordinateAxis::latitude, lat, why) &&
             TakeCoordinate(fields, TablePart::lon, CoordinateAxis::longitude, lon, why);
    }
    const std::string_view text = fields[layout_->Of(TablePart::coordinates)];
    const auto pair = ParseCoordinatePair(text, decimal_comma_);
    if (!pair) {
      why = Described(TablePart::coordinates, text, "holds no two coordinates");
      return false;
    }
    lat = pair->first;
    lon = pair->second;
    return true;
  }

  bool TakeCoordinate(std::span<const std::string_view> fields, TablePart part, CoordinateAxis axis,
                      double& value, std::string& why) {
    const std::string_view text = fields[layout_->Of(part)];
    const std::optional<double> parsed = ParseCoordinateText(text, axis, decimal_comma_);
    if (!parsed) {
      why = Described(part, text, "is no coordinate");
      return false;
    }
    value = *parsed;
    return true;
  }

  // X2 or Y2 as the column gives it; an empty field, or none, is X or Y.
  std::optional<double> SecondCoordinate(std::span<const std::string_view> fields, TablePart part) {
    if (!layout_->Has(part)) return std::nullopt;
    const std::string_view text = fields[layout_->Of(part)];
    if (text.empty()) return std::nullopt;
    const std::optional<double> parsed = ParseCoordinateText(
        text, part == TablePart::x2 ? CoordinateAxis::longitude : CoordinateAxis::latitude,
        decimal_comma_);
    // A bad X2 or Y2 does not cost the row: it is noted, and the point is placed as if the field
    // were empty.
    if (!parsed) {
      notes_.Tell(rows_.FirstLine(), BadSecondCoordinateText(header_names_[layout_->Of(part)],
                                                             Shown(text), part == TablePart::x2));
    }
    return parsed;
  }

  // What is wrong with a field: "lat \"abc\" is no coordinate", "lat is empty".
  std::string Described(TablePart part, std::string_view text, std::string_view wrong) const {
    const std::string& column = header_names_[layout_->Of(part)];
    if (text.empty()) return column + " is empty";
    return column + " \"" + Shown(text) + "\" " + std::string(wrong);
  }

  // A field in a message, which is UTF-8.
  std::string Shown(std::string_view text) const {
    if (utf8_) return std::string(text);
    std::string shown;
    AppendWindows1252AsUtf8(shown, text);
    return shown;
  }

  // A field as the record's 8-bit text, up to a 0 byte.
  void StoreCell(std::string& cell, std::string_view field, std::int64_t line) {
    field = field.substr(0, field.find('\0'));
    // ASCII bytes are the same in both encodings, so such a field is copied without conversion.
    if (!utf8_ || AsciiRun(field) == field.size()) {
      cell.assign(field);
      return;
    }
    cell.clear();
    AppendUtf8AsRecordText(cell, field, [&](const Utf8Problem& problem) {
      std::string told = DescribeUtf8Problem(problem);
      // The hint is given once per table, however many fields hold invalid bytes.
      if (problem.kind == Utf8Problem::kInvalid && !hinted_encoding_) {
        hinted_encoding_ = true;
        told += " (--in-encoding windows-1252 may be meant)";
      }
      notes_.Replaced(line, told);
    });
  }

  static constexpr std::size_t kDelimiterLookahead = 1 << 16;

  ByteReader& input_;
  TableRows rows_;
  FormatNotes& notes_;
  // Must stay declared before utf8_, whose initializer reads it.
  const TableChoices& choices_;
  bool utf8_;
  bool decimal_comma_ = false;
  bool hinted_encoding_ = false;
  std::optional<TableLayout> layout_;
  std::vector<std::string> header_names_;  // UTF-8, for messages
  std::optional<FormatError> failure_;
};

}  // namespace

// The reader keeps references to the source's input, notes and table choices, so these must
// outlive it.
std::unique_ptr<RecordReader> OpenTableReader(const ReaderSource& source) {
  return std::make_unique<TableReader>(source);
}
