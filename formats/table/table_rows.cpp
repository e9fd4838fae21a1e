#include "formats/table/table_rows.h"

#include <array>
#include <cstring>

namespace {

constexpr char kQuote = '"';
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

}  // namespace

char DelimiterOf(std::string_view first_bytes) {
  // Candidates in the order that wins a tie: a tab or ';' is seldom in a
  // name by chance, a ',' often.
  constexpr std::array<char, 4> kCandidates = {'\t', ';', ',', '|'};
  std::array<int, 4> counts{};
  // Empty lines before the header, which the reader passes over too.
  while (!first_bytes.empty() && (first_bytes.front() == '\r' || first_bytes.front() == '\n')) {
    first_bytes.remove_prefix(1);
  }
  bool quoted = false;
  for (const char c : first_bytes) {
    if (c == kQuote) quoted = !quoted;
    if (quoted) continue;
    if (c == kLineFeed) break;
    for (std::size_t i = 0; i < kCandidates.size(); ++i) counts[i] += c == kCandidates[i];
  }
  std::size_t best = 2;
  for (std::size_t i = 0; i < kCandidates.size(); ++i) {
    if (counts[i] > counts[best] || (counts[i] == counts[best] && i < best && counts[i] > 0)) {
      best = i;
    }
  }
  return kCandidates[best];
}

bool TableRows::Next() {
  fields_.clear();
  const std::string_view chunk = input_.Buffered();
  if (chunk.empty()) return false;
  first_line_ = lines_read_ + 1;
  // The common row: a whole line in the buffer without a quote, split where it lies.
  const void* feed = std::memchr(chunk.data(), kLineFeed, chunk.size());
  if (feed == nullptr) return NextWithQuotes();
  const auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - chunk.data());
  std::string_view line = chunk.substr(0, length);
  if (std::memchr(line.data(), kQuote, line.size()) != nullptr) return NextWithQuotes();
  input_.Skip(length + 1);
  ++lines_read_;
  if (!line.empty() && line.back() == kCarriageReturn) line.remove_suffix(1);
  for (;;) {
    const void* at = std::memchr(line.data(), delimiter_, line.size());
    if (at == nullptr) break;
    const auto field = static_cast<std::size_t>(static_cast<const char*>(at) - line.data());
    fields_.push_back(line.substr(0, field));
    line.remove_prefix(field + 1);
  }
  fields_.push_back(line);
  return true;
}

void TableRows::EndField() { ends_.push_back(row_.size()); }

bool TableRows::NextWithQuotes() {
  enum class State { unquoted, quoted, quote_in_quoted };
  State state = State::unquoted;
  bool field_start = true;
  // Where an unquoted CR ends row_: dropped when a LF follows it.
  std::size_t carriage_return_end = std::string::npos;
  row_.clear();
  ends_.clear();
  bool row_ended = false;
  while (!row_ended) {
    const std::string_view chunk = input_.Buffered();
    if (chunk.empty()) {
      if (state == State::quoted) {
        broken_ = "a quoted field that starts in line " + std::to_string(first_line_) +
                  " is not closed by the end of the file";
        return false;
      }
      ++lines_read_;  // the last line, without its end
      break;
    }
    std::size_t at = 0;
    for (; at < chunk.size() && !row_ended; ++at) {
      const char c = chunk[at];
      if (state == State::quote_in_quoted) {
        if (c == kQuote) {
          row_ += kQuote;
          state = State::quoted;
          continue;
        }
        state = State::unquoted;  // and c is read as any unquoted byte
      }
      if (state == State::quoted) {
        if (c == kQuote) {
          state = State::quote_in_quoted;
        } else {
          lines_read_ += c == kLineFeed;
          row_ += c;
        }
        continue;
      }
      if (c == delimiter_) {
        EndField();
        field_start = true;
        continue;
      }
      if (c == kLineFeed) {
        if (carriage_return_end == row_.size()) row_.pop_back();
        ++lines_read_;
        row_ended = true;
        continue;
      }
      // A quote inside an unquoted field, or after a closed one, is taken as
      // it stands, as spreadsheet programs do with such text.
      if (c == kQuote && field_start) {
        state = State::quoted;
        field_start = false;
        continue;
      }
      field_start = false;
      row_ += c;
      if (c == kCarriageReturn) carriage_return_end = row_.size();
    }
    input_.Skip(at);
    if (row_.size() > kLongestRow) {
      broken_ = "the row that starts in line " + std::to_string(first_line_) +
                " runs past 1 MiB: a closing quote is likely missing";
      return false;
    }
  }
  EndField();
  std::size_t start = 0;
  for (const std::size_t end : ends_) {
    fields_.emplace_back(row_.data() + start, end - start);
    start = end;
  }
  return true;
}
