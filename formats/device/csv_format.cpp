// A CSV POI line: Name, Remark, X, Y, PostCode, City, Street, HouseNumber.
//
//   Berlin,Mitte,13.40495,52.52001,10117,Berlin,Unter den Linden,1
//   "Cafe, Bar",Altstadt,6.95000,50.94000,50667,Köln,Hohe Straße,12a
//
// Only a name may be quoted, and it is written quoted when it holds a comma;
// the reader knows no escaped quote. Lines end CR LF.
#include "formats/device/csv_format.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "formats/device/line_encoding.h"
#include "formats/table/table_columns.h"

namespace {

// Stores a field of a line; a line without a 0 byte needs no search for one in each field.
void StoreField(std::string& field, std::string_view text, bool line_has_zero) {
  if (line_has_zero) {
    StoreText(field, text);
  } else {
    field.assign(text);
  }
}

// Takes the name, which alone may stand in double quotes to hold a comma.
void TakeName(std::string_view& rest, std::string& name) {
  if (rest.empty() || rest.front() != '"') {
    StoreText(name, TakeField(rest));
    return;
  }
  rest.remove_prefix(1);
  const auto quote = rest.find('"');
  if (quote == std::string_view::npos) {
    // An unclosed quote gives an empty name and drops one more character,
    // so that the fields after it still line up as they always have.
    name.clear();
    rest.remove_prefix(std::min<std::size_t>(1, rest.size()));
    return;
  }
  StoreText(name, rest.substr(0, quote));
  // Skips the closing quote and the character after it, normally the comma.
  rest.remove_prefix(std::min(quote + 2, rest.size()));
}

}  // namespace

ReadReport ReadCsvRecord(TextLineReader& input, TPoiRecord& record) {
  ReadReport report;
  std::string_view line = input.ReadLine();
  // An empty line is no record, wherever it stands.
  while (line.empty()) {
    ++report.empty_lines;
    if (input.AtEnd()) {
      report.no_record = true;
      return report;
    }
    line = input.ReadLine();
  }
  const bool has_zero = line.find('\0') != std::string_view::npos;
  StoreField(record.SourceLine, line, has_zero);
  record.Header.assign(kDynamicPoiHeader);

  std::string_view rest = line;
  TakeName(rest, record.Name);
  StoreField(record.Remark, TakeField(rest), has_zero);
  const bool x_parsed = TakeCoordinate(TakeField(rest), record.X, record.ShownX);
  record.X2 = record.X;
  const bool y_parsed = TakeCoordinate(TakeField(rest), record.Y, record.ShownY);
  record.Y2 = record.Y;
  report.coordinate_unparsed = !x_parsed || !y_parsed;
  StoreField(record.PostCode, TakeField(rest), has_zero);
  StoreField(record.City, TakeField(rest), has_zero);
  StoreField(record.Street, TakeField(rest), has_zero);
  // The house number takes the rest of the line, commas included.
  StoreField(record.HouseNumber, rest, has_zero);
  return report;
}

bool CsvQuotesName(std::string_view name) {
  return name.find(',') != std::string_view::npos && name.find('"') == std::string_view::npos;
}

namespace {

void WriteCsvLine(ByteWriter& output, const TPoiRecord& record, CoordinateDigits digits,
                  bool quoted_name) {
  if (quoted_name) {
    output.Put('"');
    output.Write(record.Name);
    output.Put('"');
  } else {
    output.Write(record.Name);
  }
  output.Put(',');
  output.Write(record.Remark);
  output.Put(',');
  WriteCoordinate(output, record.X, digits);
  output.Put(',');
  WriteCoordinate(output, record.Y, digits);
  output.Put(',');
  output.Write(record.PostCode);
  output.Put(',');
  output.Write(record.City);
  output.Put(',');
  output.Write(record.Street);
  output.Put(',');
  output.Write(record.HouseNumber);
  WriteLineEnd(output);
}

}  // namespace

void WriteCsvRecord(ByteWriter& output, const TPoiRecord& record, TNumberForm numbers) {
  WriteCsvLine(output, record, DigitsOf(numbers), CsvQuotesName(record.Name));
}

namespace {

class CsvReader : public RecordReader {
 public:
  explicit CsvReader(const ReaderSource& source) : input_(source), notes_(source.notes) {}
  ReadReport Read(TPoiRecord& record) override {
    const ReadReport report = input_.Placed(ReadCsvRecord(input_.Lines(), record));
    // A spreadsheet's export read as a device CSV: its header would become a POI.
    if (report.line == 1 && LooksLikeTableHeader(record.SourceLine)) {
      notes_.Tell(1, "the first line looks like a table's header: --from table may be meant");
    }
    return report;
  }
  bool AtEnd() override { return input_.Lines().AtEnd(); }
  // A line has no place for them: each record gets the filled-in ones.
  unsigned FilledPartsHeld() const override { return 0; }

 private:
  DecodedLines input_;
  FormatNotes& notes_;
};

constexpr std::array<std::string TPoiRecord::*, 6> kWrittenTexts = {
    &TPoiRecord::Name, &TPoiRecord::Remark, &TPoiRecord::PostCode,
    &TPoiRecord::City, &TPoiRecord::Street, &TPoiRecord::HouseNumber};

// The texts a comma splits when the line is read again; the house number
// takes the rest of the line, commas and all.
constexpr std::array<std::pair<std::string TPoiRecord::*, const char*>, 4> kSplitByComma = {{
    {&TPoiRecord::Remark, "Remark"},
    {&TPoiRecord::PostCode, "PostCode"},
    {&TPoiRecord::City, "City"},
    {&TPoiRecord::Street, "Street"},
}};

class CsvWriter : public RecordWriter {
 public:
  explicit CsvWriter(const WriterTarget& target)
      : output_(target), choices_(*target.choices), notes_(target.notes) {}
  void Write(const TPoiRecord& record) override {
    ++line_;
    if (!AnyTextHolds<true>(record, kWrittenTexts)) {
      // No comma in the name, so no quotes.
      WriteCsvLine(output_.Line(), record, WrittenDigits(choices_), false);
    } else {
      TellWhatCannotBeCarried(record);
      const TPoiRecord& written =
          OnOneLine(record, kWrittenTexts, kept_on_one_line_, notes_, line_);
      WriteCsvLine(output_.Line(), written, WrittenDigits(choices_), CsvQuotesName(written.Name));
    }
    output_.EndLine();
  }

 private:
  void TellWhatCannotBeCarried(const TPoiRecord& record) {
    const std::string_view name = record.Name;
    if (name.starts_with('"') ||
        (name.find(',') != std::string_view::npos && name.find('"') != std::string_view::npos)) {
      notes_.Tell(line_,
                  "the Name holds a double quote that this CSV cannot carry: it reads "
                  "back otherwise");
      notes_.Count("texts CSV cannot carry");
    }
    for (const auto& [member, field] : kSplitByComma) {
      if ((record.*member).find(',') == std::string::npos) continue;
      notes_.Tell(line_, std::string("the ") + field +
                             " holds a comma, which splits it when the line is read again");
      notes_.Count("texts CSV cannot carry");
    }
  }

  EncodedLines output_;
  const RecordChoices& choices_;
  FormatNotes& notes_;
  std::int64_t line_ = 0;
  TPoiRecord kept_on_one_line_;
};

}  // namespace

std::unique_ptr<RecordReader> OpenCsvReader(const ReaderSource& source) {
  return std::make_unique<CsvReader>(source);
}

std::unique_ptr<RecordWriter> CreateCsvWriter(const WriterTarget& target) {
  return std::make_unique<CsvWriter>(target);
}
