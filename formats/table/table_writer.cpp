#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "formats/exchange/exchange_coordinates.h"
#include "formats/table/table_columns.h"
#include "formats/table/table_format.h"
#include "record/number_text.h"
#include "record/windows1252.h"

namespace {

// The columns always written, in their order, then the record's own ones
// where the input may hold them at other values than a device CSV gives.
constexpr TablePart kUsualColumns[] = {
    TablePart::name,   TablePart::remark,       TablePart::lat,      TablePart::lon,
    TablePart::street, TablePart::house_number, TablePart::postcode, TablePart::city,
};

// The first of three texts that ParseNumber reads back to exactly value: 15
// significant digits, the shortest text, 17 digits. The table's reader reads
// numbers as the device CSV's does (ParseNumber, in 80-bit steps), which for
// about one double in 150000 differs from the correct rounding that the
// shortest text is made for: a device file's 50.941357 may read as the double
// whose shortest text is 50.941357000000004. 15 digits keep such a number as
// it was written; 17 always read back.
std::string_view NumberText(double value, std::array<char, 48>& buffer) {
  char* const start = buffer.data();
  char* const limit = start + buffer.size();
  const auto general = [&](int digits) {
    const char* end = std::to_chars(start, limit, value, std::chars_format::general, digits).ptr;
    return std::string_view(start, static_cast<std::size_t>(end - start));
  };
  std::string_view text = general(15);
  if (ParseNumber(text) == value) return text;
  text = {start, static_cast<std::size_t>(std::to_chars(start, limit, value).ptr - start)};
  if (ParseNumber(text) == value) return text;
  return general(17);
}

class TableWriter : public RecordWriter {
 public:
  explicit TableWriter(const WriterTarget& target)
      : output_(target.output),
        notes_(target.notes),
        choices_(*target.choices),
        table_(*target.table),
        input_filled_parts_(target.input_filled_parts),
        delimiter_(table_.output_delimiter),
        decimal_comma_(delimiter_ == ';'),
        utf8_(table_.output_encoding == TextEncoding::utf8) {}

  void Write(const TPoiRecord& record) override {
    if (columns_.empty()) WriteHeader();
    ++written_;
    WrittenCoordinates coordinates = coordinates_.Take(record);
    // Metres asked for are no surprise.
    if (choices_.output_numbers == TNumberForm::nfMercator) {
      coordinates.first_outside_degrees = false;
    }
    TellWrittenCoordinates(notes_, written_, record, coordinates, choices_);
    row_.clear();
    for (std::size_t at = 0; at < columns_.size(); ++at) {
      if (at > 0) row_ += delimiter_;
      AddCell(columns_[at], record, coordinates);
    }
    EndRow();
  }

  void End() override {
    if (columns_.empty()) WriteHeader();
  }

 private:
  // The columns are chosen when the first row is due: by then the input's
  // reader has read its own header.
  void WriteHeader() {
    const unsigned held = input_filled_parts_ ? input_filled_parts_() : kEveryFilledPart;
    columns_.assign(std::begin(kUsualColumns), std::end(kUsualColumns));
    for (const OwnColumn& own : kOwnColumns) {
      if ((held & own.filled) != 0) columns_.push_back(own.part);
    }
    if (utf8_ && table_.byte_order_mark) output_.Write(kUtf8ByteOrderMark);
    row_.clear();
    for (std::size_t at = 0; at < columns_.size(); ++at) {
      if (at > 0) row_ += delimiter_;
      row_ += ColumnNameOf(columns_[at]);
    }
    EndRow();
  }

  void AddCell(TablePart part, const TPoiRecord& record, const WrittenCoordinates& coordinates) {
    switch (part) {
      case TablePart::name:
        return AddText(record.Name);
      case TablePart::remark:
        return AddText(record.Remark);
      case TablePart::lat:
        return AddNumber(coordinates.y);
      case TablePart::lon:
        return AddNumber(coordinates.x);
      case TablePart::street:
        return AddText(record.Street);
      case TablePart::house_number:
        return AddText(record.HouseNumber);
      case TablePart::postcode:
        return AddText(record.PostCode);
      case TablePart::city:
        return AddText(record.City);
      case TablePart::header:
        return AddText(record.Header);
      case TablePart::text7:
        return AddText(record.Text7);
      case TablePart::text9:
        return AddText(record.Text9);
      // X2 and Y2 equal to X and Y are read back from an empty field.
      case TablePart::x2:
        if (coordinates.with_x2) AddNumber(coordinates.x2);
        return;
      case TablePart::y2:
        if (coordinates.with_y2) AddNumber(coordinates.y2);
        return;
      case TablePart::coordinates:
        return;
    }
  }

  // A text, in quotes where it holds the delimiter, a quote or a line break.
  void AddText(const std::string& text) {
    bool quoted = false;
    for (const char c : text) {
      quoted |= c == delimiter_ || c == '"' || c == '\n' || c == '\r';
    }
    if (!quoted) {
      row_ += text;
      return;
    }
    row_ += '"';
    for (const char c : text) {
      if (c == '"') row_ += '"';
      row_ += c;
    }
    row_ += '"';
  }

  void AddNumber(double value) {
    std::array<char, 48> buffer;
    const std::size_t start = row_.size();
    row_ += NumberText(value, buffer);
    if (!decimal_comma_) return;
    for (std::size_t at = start; at < row_.size(); ++at) {
      if (row_[at] == '.') row_[at] = ',';
    }
  }

  void EndRow() {
    row_ += "\r\n";
    if (!utf8_) {
      output_.Write(row_);
      return;
    }
    encoded_.clear();
    AppendWindows1252AsUtf8(encoded_, row_);
    output_.Write(encoded_);
  }

  ByteWriter& output_;
  FormatNotes& notes_;
  const RecordChoices& choices_;
  const TableChoices& table_;
  std::function<unsigned()> input_filled_parts_;
  char delimiter_;
  bool decimal_comma_;
  bool utf8_;
  std::vector<TablePart> columns_;
  CoordinateCheck coordinates_;
  std::int64_t written_ = 0;
  std::string row_;  // Windows-1252
  std::string encoded_;
};

}  // namespace

std::unique_ptr<RecordWriter> CreateTableWriter(const WriterTarget& target) {
  return std::make_unique<TableWriter>(target);
}
