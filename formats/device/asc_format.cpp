// An ASC POI data line: X, Y, then name and remark in double quotes, split by
// the separator (';' or '/'). Lines of 10 characters or fewer, and lines that
// begin with ';', are comments.
//
//   ; Sehenswürdigkeiten
//   13.40495  , 52.52001  , "Brandenburger Tor;Pariser Platz"
#include "formats/device/asc_format.h"

#include <array>
#include <string>

#include "formats/device/line_encoding.h"

namespace {

bool IsComment(std::string_view line) { return line.size() <= 10 || line.front() == ';'; }

// The text without its last character, where the closing quote normally stands.
std::string_view WithoutLast(std::string_view text) {
  return text.empty() ? text : text.substr(0, text.size() - 1);
}

}  // namespace

ReadReport ReadAscRecord(TextLineReader& input, TPoiRecord& record, char separator) {
  ReadReport report;
  std::string_view line;
  for (;;) {
    line = input.ReadLine();
    if (!IsComment(line)) break;
    if (line.empty()) ++report.empty_lines;
    // Only comments up to the end: no record.
    if (input.AtEnd()) {
      report.no_record = true;
      return report;
    }
  }
  StoreText(record.SourceLine, line);
  record.Header.assign(kDynamicPoiHeader);

  std::string_view rest = line;
  const bool x_parsed = TakeCoordinate(TakeField(rest), record.X, record.ShownX);
  record.X2 = record.X;
  const bool y_parsed = TakeCoordinate(TakeField(rest), record.Y, record.ShownY);
  record.Y2 = record.Y;
  report.coordinate_unparsed = !x_parsed || !y_parsed;

  const auto quote = rest.find('"');
  if (quote != std::string_view::npos) rest.remove_prefix(quote + 1);
  // The last character is cut as the closing quote, whether or not it is one.
  const auto split = rest.find(separator);
  if (split == std::string_view::npos) {
    StoreText(record.Name, WithoutLast(rest));
  } else {
    StoreText(record.Name, rest.substr(0, split));
    StoreText(record.Remark, WithoutLast(rest.substr(split + 1)));
  }
  return report;
}

namespace {

void WriteAscLine(ByteWriter& output, const TPoiRecord& record, CoordinateDigits digits,
                  char separator) {
  WriteCoordinate(output, record.X, digits);
  output.Write("  , ", 4);
  WriteCoordinate(output, record.Y, digits);
  output.Write("  , ", 4);
  output.Put('"');
  output.Write(record.Name);
  output.Put(separator);
  output.Write(record.Remark);
  output.Put('"');
  WriteLineEnd(output);
}

}  // namespace

void WriteAscRecord(ByteWriter& output, const TPoiRecord& record, TNumberForm numbers,
                    char separator) {
  WriteAscLine(output, record, DigitsOf(numbers), separator);
}

namespace {

class AscReader : public RecordReader {
 public:
  explicit AscReader(const ReaderSource& source) : input_(source), choices_(*source.choices) {}
  ReadReport Read(TPoiRecord& record) override {
    return input_.Placed(ReadAscRecord(input_.Lines(), record, choices_.separator));
  }
  bool AtEnd() override { return input_.Lines().AtEnd(); }
  // A line has no place for them: each record gets the filled-in ones.
  unsigned FilledPartsHeld() const override { return 0; }

 private:
  DecodedLines input_;
  const RecordChoices& choices_;
};

constexpr std::array<std::string TPoiRecord::*, 2> kWrittenTexts = {&TPoiRecord::Name,
                                                                    &TPoiRecord::Remark};

class AscWriter : public RecordWriter {
 public:
  explicit AscWriter(const WriterTarget& target)
      : output_(target), choices_(*target.choices), notes_(target.notes) {}
  void Write(const TPoiRecord& record) override {
    ++line_;
    const TPoiRecord& written =
        AnyTextHolds<false>(record, kWrittenTexts)
            ? OnOneLine(record, kWrittenTexts, kept_on_one_line_, notes_, line_)
            : record;
    WriteAscLine(output_.Line(), written, WrittenDigits(choices_), choices_.separator);
    output_.EndLine();
  }

 private:
  EncodedLines output_;
  const RecordChoices& choices_;
  FormatNotes& notes_;
  std::int64_t line_ = 0;
  TPoiRecord kept_on_one_line_;
};

}  // namespace

std::unique_ptr<RecordReader> OpenAscReader(const ReaderSource& source) {
  return std::make_unique<AscReader>(source);
}

std::unique_ptr<RecordWriter> CreateAscWriter(const WriterTarget& target) {
  return std::make_unique<AscWriter>(target);
}
