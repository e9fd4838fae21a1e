// The rows of a table as RFC 4180 has them: fields split by one delimiter, a
// field in double quotes may hold the delimiter, line breaks and doubled
// quotes; a row ends at LF or CR LF.
//
//   name;description;lat;lon
//   "Caf\xC3\xA9 ""Zur Post""";"Mo-Fr;
//   8-18 Uhr";52,52001;13,40495
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/byte_stream.h"

// The delimiter a table's first line (after empty ones) most likely uses: the one of ',' ';'
// tab '|' found most often outside quotes, a tab or ';' before ',' when as
// often; ',' when none is there.
char DelimiterOf(std::string_view first_bytes);

class TableRows {
 public:
  explicit TableRows(ByteReader& input) : input_(input) {}
  void SetDelimiter(char delimiter) { delimiter_ = delimiter; }

  // Reads the next row. False at the end of the input, and when the input
  // ends inside a quoted field or a row grows past kLongestRow (Broken()).
  bool Next();
  // The fields of the row read, unquoted; valid until the next call.
  std::span<const std::string_view> Fields() const { return fields_; }
  // The line the row read starts on, and the last line read, from 1.
  std::int64_t FirstLine() const { return first_line_; }
  bool AtEnd() { return input_.AtEnd(); }
  // Why Next gave up before the end, with the line the row started on; empty when it did not.
  const std::string& Broken() const { return broken_; }

  // A quoted field longer than this is a quote left open, not a text.
  static constexpr std::size_t kLongestRow = std::size_t{1} << 20;

 private:
  bool NextWithQuotes();
  void EndField();

  ByteReader& input_;
  char delimiter_ = ',';
  std::vector<std::string_view> fields_;
  std::string row_;                // the unquoted bytes of a row read byte by byte
  std::vector<std::size_t> ends_;  // of its fields in row_
  std::int64_t lines_read_ = 0;
  std::int64_t first_line_ = 0;
  std::string broken_;
};
