// What the exchange kinds (GPX, KML, GeoJSON) share: their input as checked
// UTF-8, its texts as the record's 8-bit texts, and coordinates as the
// shortest text that reads back to the same double.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/record_io.h"
#include "io/byte_stream.h"
#include "record/windows1252.h"

// The bytes of a UTF-8 input in pieces that are valid UTF-8 throughout, for a
// parser that would stop at the first bad byte. A byte-order mark at the start
// is dropped; each byte of an invalid sequence becomes '?' and is told with
// its line and byte offset, and the reading goes on.
class Utf8Input {
 public:
  Utf8Input(ByteReader& input, FormatNotes& notes) : input_(input), notes_(notes) {}

  // The next piece, at most a buffer's worth; empty at the end of the input.
  // The view holds until the next call.
  std::string_view Next();
  // The line at the end of the last piece, counted from 1.
  std::int64_t Line() const { return line_; }
  // The input starts at this line and byte offset of a file, past its start.
  void StartAt(std::int64_t line, std::uint64_t offset) {
    line_ = line;
    offset_ = offset;
    started_ = true;
  }

 private:
  void Append(std::string_view bytes, bool at_end);
  // The length of the longest start of bytes that is whole, valid UTF-8; its
  // lines and bytes are counted.
  std::size_t CountValid(std::string_view bytes);

  ByteReader& input_;
  FormatNotes& notes_;
  std::string piece_;
  std::string carry_;         // the start of a sequence cut by the end of a buffer
  std::uint64_t offset_ = 0;  // of the next byte not yet checked, in the file
  std::int64_t line_ = 1;
  bool started_ = false;
};

// The length of the start of text that is ASCII.
std::size_t AsciiRun(std::string_view text);

// Whether text holds no byte above 0x7F: then it reads the same in UTF-8 and
// in Windows-1252. Without an early exit, so that the compiler vectorises it.
inline bool IsAscii(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Appends UTF-8 text to a record's 8-bit text: a character Windows-1252
// cannot hold becomes '?' and goes to problem (AppendUtf8AsWindows1252), its
// offset counted from the start of the run of non-ASCII bytes it is in.
template <typename OnProblem>
void AppendUtf8AsRecordText(std::string& field, std::string_view utf8, OnProblem&& problem) {
  while (!utf8.empty()) {
    // ASCII runs, the common case, go in one append.
    std::size_t run = AsciiRun(utf8);
    field.append(utf8.substr(0, run));
    utf8.remove_prefix(run);
    run = 0;
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) >= 0x80) ++run;
    AppendUtf8AsWindows1252(field, utf8.substr(0, run), problem);
    utf8.remove_prefix(run);
  }
}

// The note of such a character: "U+4E2D has no Windows-1252 character, read as '?'".
std::string DescribeUtf8Problem(const Utf8Problem& problem);

// The note of a JSON escape of half a surrogate pair without its other half:
// "the lone surrogate \ud800 is no character, read as '?'".
std::string LoneSurrogateText(unsigned code_unit);

// The shortest text that reads back to exactly this double, such as 13.404954
// or 1e-07; never in the locale's form. value must be finite.
void AppendShortestNumber(std::string& out, double value);

// The same text written into buffer, for callers that copy it on at once.
std::string_view ShortestNumber(double value, std::array<char, 32>& buffer);

// A decimal number in the plain or the exponent form, as the exchange kinds
// write them ("-1.5", "2e-3"), with blanks around it allowed; nothing for
// anything else, infinities and NaN included, and for a number out of the
// range of a double (1e400, 1e-400). Correctly rounded.
std::optional<double> ParseDecimal(std::string_view text);

// Why ParseDecimal gives nothing for text, for a message: "1e400 is out of
// range", or "\"east\" is no number".
std::string DescribeBadNumber(std::string_view text);
