/*
 * Cuts buffered input into lines, takes fields and coordinates out of them, and readies texts and
 * numbers for writing. ReadLine settles the line end on its first call, gathers one line across as
 * many buffer fills as it takes, then passes it through the decoder while one is set. Ctrl-Z ends
 * the input for both ReadLine and AtEnd through the shared ended_ flag. Callers peel a line from
 * the front with TakeField, which shortens the view they hold.
 */
#include "formats/device/text_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "record/number_text.h"

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfInput = '\x1A';  // Ctrl-Z
// How much of a file's start decides its line end: many lines of any file.
constexpr std::size_t kLineEndLookahead = std::size_t{1} << 16;

// The first line end or Ctrl-Z in chunk, or its size.
std::size_t FindLineStop(std::string_view chunk, char line_end) {
  const char* data = chunk.data();
  const void* carriage_return = std::memchr(data, line_end, chunk.size());
  const std::size_t limit =
      carriage_return ? static_cast<std::size_t>(static_cast<const char*>(carriage_return) - data)
                      : chunk.size();
  // Searches only before the line end found, so a Ctrl-Z in a later line is left for later: "ab",
  // CR, "cd", Ctrl-Z gives 2.
  const void* end_of_input = std::memchr(data, kEndOfInput, limit);
  return end_of_input ? static_cast<std::size_t>(static_cast<const char*>(end_of_input) - data)
                      : limit;
}

}  // namespace

// Switches to LF only when the text before any Ctrl-Z has an LF and no CR. One CR there keeps
// line_end_ as it was, and a lone LF then stays inside its line.
void TextLineReader::ChooseLineEnd() {
  const std::string_view start = input_.Buffered().substr(0, kLineEndLookahead);
  const std::string_view text = start.substr(0, start.find(kEndOfInput));
  if (text.find(kCarriageReturn) != std::string_view::npos) return;
  if (text.find(kLineFeed) == std::string_view::npos) return;
  line_end_ = kLineFeed;
  if (notes_) notes_->Tell(0, "the file's lines end with LF alone: read as lines");
}

std::string_view TextLineReader::ReadLine() {
  std::string& line = line_;
  line.clear();
  if (line_number_ == 0) ChooseLineEnd();
  ++line_number_;
  while (!ended_) {
    const std::string_view chunk = input_.Buffered();
    if (chunk.empty()) break;
    const std::size_t stop = FindLineStop(chunk, line_end_);
    line.append(chunk.data(), stop);
    // No stop in this chunk: the line goes on in the next one.
    if (stop == chunk.size()) {
      input_.Skip(stop);
      continue;
    }
    if (chunk[stop] == kEndOfInput) {
      // The Ctrl-Z itself stays unread; ended_ keeps later calls from going past it.
      input_.Skip(stop);
      ended_ = true;
      break;
    }
    input_.Skip(stop + 1);
    if (line_end_ == kLineFeed) {
      // A CR LF among the LFs ends a line as well.
      if (!line.empty() && line.back() == kCarriageReturn) line.pop_back();
      break;
    }
    // Asks for the buffer again after the skip, so an LF that falls into the next fill still
    // counts as part of this line end.
    const std::string_view after = input_.Buffered();
    if (!after.empty() && after.front() == kLineFeed) input_.Skip(1);
    break;
  }
  // The view returned points into line_ or the decoder's own buffer, so it holds only until the
  // next call.
  if (decoder_ == nullptr) return line;
  const std::string_view decoded = decoder_->Decode(line, line_number_);
  if (decoder_->Settled()) decoder_ = nullptr;
  return decoded;
}

bool TextLineReader::AtEnd() {
  if (ended_) return true;
  const std::string_view chunk = input_.Buffered();
  if (chunk.empty()) return true;
  if (chunk.front() == kEndOfInput) ended_ = true;
  return ended_;
}

const TPoiRecord& OnOneLine(const TPoiRecord& record,
                            std::span<std::string TPoiRecord::*const> texts, TPoiRecord& scratch,
                            FormatNotes& notes, std::int64_t line) {
  if (!AnyTextHolds<false>(record, texts)) return record;
  const auto holds_return = [&](std::string TPoiRecord::*text) {
    return (record.*text).find(kCarriageReturn) != std::string::npos;
  };
  scratch = record;
  for (std::string TPoiRecord::*text : texts) {
    if (!holds_return(text)) continue;
    std::string& changed = scratch.*text;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < changed.size(); ++i) {
      if (changed[i] == kCarriageReturn) {
        // A CR before an LF is dropped and a lone CR becomes LF, in place since kept never passes
        // i: "a\r\nb\rc" shrinks from 6 characters to "a\nb\nc", 5.
        if (i + 1 < changed.size() && changed[i + 1] == kLineFeed) continue;
        changed[kept++] = kLineFeed;
      } else {
        changed[kept++] = changed[i];
      }
    }
    changed.resize(kept);
  }
  notes.Tell(line,
             "a text holds a carriage return, which would end the line: written as a line "
             "feed");
  notes.Count("line breaks written as LF");
  return scratch;
}

void WriteCoordinate(ByteWriter& output, double value, CoordinateDigits digits) {
  char* const start = output.Room(FixedTextBound(digits.decimals));
  output.Advance(static_cast<std::size_t>(
      FormatFixedInto(start, value, digits.precision, digits.decimals) - start));
}

namespace {

// The first ',' in text, or its size. Fields are short: a call to memchr
// would cost more than the search.
std::size_t FindComma(std::string_view text) {
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i commas = _mm_set1_epi8(',');
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, commas)));
    // The lowest set bit is the first comma of the block.
    if (found != 0) return at + static_cast<std::size_t>(std::countr_zero(found));
  }
#endif
  while (at < text.size() && text[at] != ',') ++at;
  return at;
}

}  // namespace

std::string_view TakeField(std::string_view& rest) {
  const std::size_t comma = FindComma(rest);
  // Without a comma the field is empty and rest stays whole: the CSV line "Berlin,Mitte" gives an
  // empty Remark, and "Mitte" ends up as the HouseNumber.
  if (comma == rest.size()) return {};
  const std::string_view field = rest.substr(0, comma);
  rest.remove_prefix(comma + 1);
  return field;
}

bool TakeCoordinate(std::string_view field, double& value, ShownCoordinate& shown) {
  const std::optional<double> parsed = ParseNumber(field);
  // A field that does not parse gives 0, also as the shown value; only the result tells it from a
  // real 0.
  value = parsed.value_or(0);
  shown = {true, value};
  return parsed.has_value();
}
