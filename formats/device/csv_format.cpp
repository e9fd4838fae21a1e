// A CSV POI line: Name, Remark, X, Y, PostCode, City, Street, HouseNumber.
//
//   Berlin,Mitte,13.40495,52.52001,10117,Berlin,Unter den Linden,1
//   "Cafe, Bar",Altstadt,6.95000,50.94000,50667,Köln,Hohe Straße,12a
//
// No quoting on output; on input only a name may be quoted. Lines end CR LF.
#include "formats/device/csv_format.h"

#include <algorithm>

#include "formats/device/line_encoding.h"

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
  const std::string_view line = input.ReadLine();
  const bool has_zero = line.find('\0') != std::string_view::npos;
  StoreField(record.SourceLine, line, has_zero);
  record.Header.assign(kDynamicPoiHeader);

  std::string_view rest = line;
  TakeName(rest, record.Name);
  StoreField(record.Remark, TakeField(rest), has_zero);
  ReadReport report;
  // Only X reports a failure; a bad Y is quietly 0.
  report.x_unparsed = !TakeCoordinate(TakeField(rest), record.X, record.ShownX);
  record.X2 = record.X;
  TakeCoordinate(TakeField(rest), record.Y, record.ShownY);
  record.Y2 = record.Y;
  StoreField(record.PostCode, TakeField(rest), has_zero);
  StoreField(record.City, TakeField(rest), has_zero);
  StoreField(record.Street, TakeField(rest), has_zero);
  // The house number takes the rest of the line, commas included.
  StoreField(record.HouseNumber, rest, has_zero);
  return report;
}

void WriteCsvRecord(ByteWriter& output, const TPoiRecord& record, TNumberForm numbers) {
  output.Write(record.Name);
  output.Put(',');
  output.Write(record.Remark);
  output.Put(',');
  WriteCoordinate(output, record.X, numbers);
  output.Put(',');
  WriteCoordinate(output, record.Y, numbers);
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

namespace {

class CsvReader : public RecordReader {
 public:
  explicit CsvReader(const ReaderSource& source) : input_(source) {}
  ReadReport Read(TPoiRecord& record) override {
    ReadReport report = ReadCsvRecord(input_.Lines(), record);
    report.line = input_.Lines().LineNumber();
    return report;
  }
  bool AtEnd() override { return input_.Lines().AtEnd(); }

 private:
  DecodedLines input_;
};

class CsvWriter : public RecordWriter {
 public:
  explicit CsvWriter(const WriterTarget& target) : output_(target), choices_(*target.choices) {}
  void Write(const TPoiRecord& record) override {
    WriteCsvRecord(output_.Line(), record, choices_.output_numbers);
    output_.EndLine();
  }

 private:
  EncodedLines output_;
  const RecordChoices& choices_;
};

}  // namespace

std::unique_ptr<RecordReader> OpenCsvReader(const ReaderSource& source) {
  return std::make_unique<CsvReader>(source);
}

std::unique_ptr<RecordWriter> CreateCsvWriter(const WriterTarget& target) {
  return std::make_unique<CsvWriter>(target);
}
