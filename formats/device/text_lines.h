// Text lines as both text formats read and write them. A line ends at a
// carriage return, with an optional line feed after it; a line feed anywhere
// else is an ordinary byte; Ctrl-Z ends the input. A file whose first 64 KiB
// hold line feeds but no carriage return, as written on Linux, has its lines
// end at each line feed instead. Lines are written with CR LF.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/record_io.h"
#include "io/byte_stream.h"
#include "record/poi_record.h"

// Turns each line as read into the 8-bit text the formats parse, such as
// UTF-8 into Windows-1252. The view returned holds until the next call.
class LineDecoder {
 public:
  virtual ~LineDecoder() = default;
  virtual std::string_view Decode(std::string_view line, std::int64_t line_number) = 0;
  // True once every further line stays as it is: the reader stops asking.
  virtual bool Settled() const { return false; }
};

class TextLineReader {
 public:
  explicit TextLineReader(ByteReader& input) : input_(input) {}

  // Reads one line, without its end. At the end of the input the line is empty.
  // The view holds until the next call.
  std::string_view ReadLine();
  // True when no byte remains or the next one is a Ctrl-Z.
  bool AtEnd();
  // The last line read as it stood in the file, before decoding.
  std::string_view RawLine() const { return line_; }
  // The number of the last line read, counted from 1.
  std::int64_t LineNumber() const { return line_number_; }
  ByteReader& Input() { return input_; }
  // Each line read passes through decoder from now on; nullptr for none.
  void SetDecoder(LineDecoder* decoder) { decoder_ = decoder; }
  // Where to tell that the lines end with a line feed alone; nullptr for nowhere.
  void SetNotes(FormatNotes* notes) { notes_ = notes; }

 private:
  // Chooses the line end from the first buffered bytes.
  void ChooseLineEnd();

  ByteReader& input_;
  std::string line_;  // reused, so that reading does not allocate per line
  std::int64_t line_number_ = 0;
  bool ended_ = false;  // a Ctrl-Z was met
  char line_end_ = '\r';
  LineDecoder* decoder_ = nullptr;
  FormatNotes* notes_ = nullptr;
};

inline void WriteLineEnd(ByteWriter& output) { output.Write("\r\n", 2); }

// A coordinate as the text formats write it: metres with precision 10 and no
// decimals, degrees with precision 9 and 5 decimals (DigitsOf), or the digits
// of --out-crs's coordinates.
void WriteCoordinate(ByteWriter& output, double value, CoordinateDigits digits);

namespace text_scan {

#if defined(__SSE2__)
// The bytes of the 16 at data that are a carriage return, or with commas_too
// a comma or a double quote, one bit each.
template <bool commas_too>
inline unsigned BlockHits(const char* data) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  __m128i found = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
  if constexpr (commas_too) {
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(found));
}
#endif

template <bool commas_too>
inline bool TextHolds(const std::string& text) {
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 16;
  const char* data = text.data();
  const std::size_t size = text.size();
  // A string's storage holds at least 16 bytes, its own buffer or one
  // allocated for more than 15, so a short text is one load.
  if (size < kBlock) return (BlockHits<commas_too>(data) & ((1u << size) - 1)) != 0;
  std::size_t at = 0;
  for (; at + kBlock <= size; at += kBlock) {
    if (BlockHits<commas_too>(data + at) != 0) return true;
  }
  return at < size && BlockHits<commas_too>(data + size - kBlock) != 0;
#else
  return text.find_first_of(commas_too ? "\r,\"" : "\r") != std::string::npos;
#endif
}

}  // namespace text_scan

// Whether one of texts holds a carriage return, or with commas_too a comma
// or a double quote: asked of every record written, so it looks at 16 bytes
// at a time.
template <bool commas_too>
bool AnyTextHolds(const TPoiRecord& record, std::span<std::string TPoiRecord::*const> texts) {
  bool holds = false;
  for (std::string TPoiRecord::*text : texts) {
    holds |= text_scan::TextHolds<commas_too>(record.*text);
  }
  return holds;
}

// The record as a text line can hold it: where one of texts holds a carriage
// return, which would end the line, a copy in scratch with each CR LF and
// lone CR made a line feed, told and counted in notes. Otherwise record itself.
const TPoiRecord& OnOneLine(const TPoiRecord& record,
                            std::span<std::string TPoiRecord::*const> texts, TPoiRecord& scratch,
                            FormatNotes& notes, std::int64_t line);

// Takes the text before the first ',' of rest, which keeps what follows the
// comma. Without a comma the field is empty and rest stays as it is.
std::string_view TakeField(std::string_view& rest);

// Parses a coordinate field into value and the shown text of it; a field that
// does not parse gives 0. Returns whether it parsed.
bool TakeCoordinate(std::string_view field, double& value, ShownCoordinate& shown);
