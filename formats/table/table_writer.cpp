#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/exchange/exchange_coordinates.h"
#include "formats/exchange/exchange_text.h"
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

// The first text that ParseNumber, the reader's arithmetic, reads back to
// exactly value: the device CSV's 5 decimals without their trailing zeros,
// the shortest correctly rounded text, 15 digits, 17 digits. ParseNumber
// computes in 80-bit steps, which for about one double in 150000 differs from
// the correct rounding that the shortest text is made for; 17 digits always
// read back. The first is also the fastest to make, and a device file's
// numbers keep their text.
std::string_view NumberText(double value, std::array<char, 48>& buffer) {
  char* const start = buffer.data();
  char* const limit = start + buffer.size();
  // To the bit: -0 is not 0.
  const auto reads_back = [value](std::string_view text) {
    const std::optional<double> read = ParseNumber(text);
    return read && std::bit_cast<std::uint64_t>(*read) == std::bit_cast<std::uint64_t>(value);
  };
  char* end = FormatFixedInto(start, value, kDegreePrecision, kDegreeDecimals);
  std::string_view text(start, static_cast<std::size_t>(end - start));
  // The fixed form ends in the point and 5 decimals; the scientific one has no point.
  if (text.size() > kDegreeDecimals && text[text.size() - kDegreeDecimals - 1] == '.') {
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
  }
  if (reads_back(text)) return text;
  end = std::to_chars(start, limit, value).ptr;
  text = {start, static_cast<std::size_t>(end - start)};
  if (reads_back(text)) return text;
  for (const int digits : {15, 17}) {
    end = std::to_chars(start, limit, value, std::chars_format::general, digits).ptr;
    text = {start, static_cast<std::size_t>(end - start)};
    if (reads_back(text)) break;
  }
  return text;
}

// What a text needs to be written: quotes, where it holds the delimiter, a
// quote or a line break; encoding, where it holds a byte beyond ASCII.
struct TextLook {
  bool needs_quotes = false;
  bool ascii = true;
};

// Asked of every text written, so it looks at 16 bytes at a time.
TextLook LookAt(const std::string& text, char delimiter) {
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 16;
  unsigned special = 0;
  unsigned high = 0;
  const auto look = [&](const char* data, unsigned keep) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    __m128i found = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(delimiter));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
    special |= static_cast<unsigned>(_mm_movemask_epi8(found)) & keep;
    high |= static_cast<unsigned>(_mm_movemask_epi8(bytes)) & keep;
  };
  const char* data = text.data();
  const std::size_t size = text.size();
  // A string's storage holds at least 16 bytes, its own buffer or one
  // allocated for more than 15, so a short text is one load.
  if (size < kBlock) {
    look(data, (1u << size) - 1);
  } else {
    std::size_t at = 0;
    for (; at + kBlock <= size; at += kBlock) look(data + at, 0xFFFFu);
    if (at < size) look(data + size - kBlock, 0xFFFFu);
  }
  return {special != 0, high == 0};
#else
  const char special[] = {delimiter, '"', '\n', '\r'};
  return {text.find_first_of(std::string_view(special, 4)) != std::string::npos, IsAscii(text)};
#endif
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
    if (!header_written_) WriteHeader();
    ++written_;
    WrittenCoordinates coordinates = coordinates_.Take(record);
    // Metres asked for are no surprise.
    if (choices_.output_numbers == TNumberForm::nfMercator) {
      coordinates.first_outside_degrees = false;
    }
    TellWrittenCoordinates(notes_, written_, record, coordinates, choices_);
    // The cells in the order of kUsualColumns and kOwnColumns, written out:
    // a row is the hot loop.
    WriteText(record.Name);
    output_.Put(delimiter_);
    WriteText(record.Remark);
    output_.Put(delimiter_);
    WriteNumber(coordinates.y);
    output_.Put(delimiter_);
    WriteNumber(coordinates.x);
    output_.Put(delimiter_);
    WriteText(record.Street);
    output_.Put(delimiter_);
    WriteText(record.HouseNumber);
    output_.Put(delimiter_);
    WriteText(record.PostCode);
    output_.Put(delimiter_);
    WriteText(record.City);
    if (own_columns_ != 0) WriteOwnCells(record, coordinates);
    output_.Write("\r\n", 2);
  }

  void End() override {
    if (!header_written_) WriteHeader();
  }

 private:
  // The columns are chosen when the first row is due: by then the input's
  // reader has read its own header.
  void WriteHeader() {
    header_written_ = true;
    own_columns_ = input_filled_parts_ ? input_filled_parts_() : kEveryFilledPart;
    if (utf8_ && table_.byte_order_mark) output_.Write(kUtf8ByteOrderMark);
    for (std::size_t at = 0; at < std::size(kUsualColumns); ++at) {
      if (at > 0) output_.Put(delimiter_);
      output_.Write(ColumnNameOf(kUsualColumns[at]));
    }
    for (const OwnColumn& own : kOwnColumns) {
      if ((own_columns_ & own.filled) == 0) continue;
      output_.Put(delimiter_);
      output_.Write(ColumnNameOf(own.part));
    }
    output_.Write("\r\n", 2);
  }

  void WriteOwnCells(const TPoiRecord& record, const WrittenCoordinates& coordinates) {
    const auto cell = [this](unsigned filled) {
      if ((own_columns_ & filled) == 0) return false;
      output_.Put(delimiter_);
      return true;
    };
    if (cell(kFilledHeader)) WriteText(record.Header);
    if (cell(kFilledText7)) WriteText(record.Text7);
    if (cell(kFilledText9)) WriteText(record.Text9);
    // X2 and Y2 equal to X and Y are read back from an empty field.
    if (cell(kFilledX2) && coordinates.with_x2) WriteNumber(coordinates.x2);
    if (cell(kFilledY2) && coordinates.with_y2) WriteNumber(coordinates.y2);
  }

  // A text, in quotes where it holds the delimiter, a quote or a line break.
  void WriteText(const std::string& text) {
    const TextLook look = LookAt(text, delimiter_);
    if (!look.needs_quotes) return WriteEncoded(text, look.ascii);
    quoted_.assign(1, '"');
    for (const char c : text) {
      if (c == '"') quoted_ += '"';
      quoted_ += c;
    }
    quoted_ += '"';
    WriteEncoded(quoted_, look.ascii);
  }

  // Windows-1252 bytes as the output's encoding has them.
  void WriteEncoded(std::string_view text, bool ascii) {
    if (!utf8_ || ascii) return output_.Write(text);
    encoded_.clear();
    AppendWindows1252AsUtf8(encoded_, text);
    output_.Write(encoded_);
  }

  void WriteNumber(double value) {
    std::array<char, 48> buffer;
    const std::string_view text = NumberText(value, buffer);
    if (decimal_comma_) {
      for (char& c : buffer) c = c == '.' ? ',' : c;
    }
    output_.Write(text);
  }

  ByteWriter& output_;
  FormatNotes& notes_;
  const RecordChoices& choices_;
  const TableChoices& table_;
  std::function<unsigned()> input_filled_parts_;
  char delimiter_;
  bool decimal_comma_;
  bool utf8_;
  bool header_written_ = false;
  unsigned own_columns_ = 0;  // FilledPart bits of the own columns written
  CoordinateCheck coordinates_;
  std::int64_t written_ = 0;
  std::string quoted_;  // Windows-1252
  std::string encoded_;
};

}  // namespace

std::unique_ptr<RecordWriter> CreateTableWriter(const WriterTarget& target) {
  return std::make_unique<TableWriter>(target);
}
