#include "formats/exchange/exchange_text.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// How many bytes the sequence that lead starts needs; 0 for a byte that
// cannot start one.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string_view Utf8Input::Next() {
  piece_.clear();
  while (piece_.empty()) {
    const std::string_view chunk = input_.Buffered();
    if (chunk.empty()) {
      if (carry_.empty()) break;
      const std::string rest = std::move(carry_);
      carry_.clear();
      Append(rest, true);
      break;
    }
    if (started_ && carry_.empty()) {
      // The common case, valid throughout: handed on from the read buffer,
      // which stays as it is until the next call.
      const std::size_t valid = CountValid(chunk);
      if (valid > 0) {
        input_.Skip(valid);
        return chunk.substr(0, valid);
      }
    }
    input_.Skip(chunk.size());
    if (carry_.empty()) {
      Append(chunk, false);
    } else {
      std::string joined = std::move(carry_);
      carry_.clear();
      joined.append(chunk);
      Append(joined, false);
    }
  }
  return piece_;
}

std::size_t Utf8Input::CountValid(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
#ifdef __SSE2__
    // ASCII runs, the common case: 16 bytes at a time, each byte's line feeds
    // summed in a byte of its own for up to 255 rounds, then added up.
    const __m128i feed = _mm_set1_epi8('\n');
    while (at + 16 <= bytes.size()) {
      __m128i feeds = _mm_setzero_si128();
      const std::size_t rounds_end = at + 16 * std::min<std::size_t>(255, (bytes.size() - at) / 16);
      for (; at < rounds_end; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
        if (_mm_movemask_epi8(block) != 0) break;
        feeds = _mm_sub_epi8(feeds, _mm_cmpeq_epi8(block, feed));
      }
      const __m128i sums = _mm_sad_epu8(feeds, _mm_setzero_si128());
      line_ += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
      if (at < rounds_end) break;
    }
#endif
    // ASCII runs, the common case: eight bytes at a time, their line feeds
    // counted without a branch, then the rest byte by byte.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    constexpr std::uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7FULL;
    for (; at + 8 <= bytes.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + at, sizeof word);
      if (word & kHighBits) break;
      // The high bit of each byte that is a line feed, exactly: no carry crosses
      // bytes. Shifted to the low bit, the multiplication sums them in the top byte.
      const std::uint64_t other = word ^ 0x0A0A0A0A0A0A0A0AULL;
      const std::uint64_t feeds = ~(((other & kLowSeven) + kLowSeven) | other | kLowSeven);
      line_ += static_cast<std::int64_t>(((feeds >> 7) * 0x0101010101010101ULL) >> 56);
    }
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) {
      if (bytes[at] == '\n') ++line_;
      ++at;
    }
    if (at == bytes.size()) break;
    // Two-byte sequences, the most common after ASCII, are checked here.
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead >= 0xC2 && lead <= 0xDF && at + 1 < bytes.size() &&
        (static_cast<unsigned char>(bytes[at + 1]) & 0xC0) == 0x80) {
      at += 2;
      continue;
    }
    std::size_t next = at;
    if (DecodeUtf8(bytes, next) < 0) break;
    at = next;
  }
  offset_ += at;
  return at;
}

void Utf8Input::Append(std::string_view bytes, bool at_end) {
  if (!started_) {
    started_ = true;
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
      bytes.remove_prefix(kUtf8ByteOrderMark.size());
      offset_ += kUtf8ByteOrderMark.size();
    } else if (!at_end && bytes.size() < kUtf8ByteOrderMark.size() &&
               kUtf8ByteOrderMark.starts_with(bytes)) {
      started_ = false;  // too short to tell yet
      carry_.assign(bytes);
      return;
    }
  }
  piece_.reserve(piece_.size() + bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t valid = CountValid(bytes.substr(at));
    piece_.append(bytes.substr(at, valid));
    at += valid;
    if (at == bytes.size()) break;
    const std::size_t length = SequenceLength(static_cast<unsigned char>(bytes[at]));
    if (!at_end && length > 0 && bytes.size() - at < length) {
      carry_.assign(bytes.substr(at));  // completed by the next buffer
      return;
    }
    piece_ += '?';
    notes_.Replaced(line_, "invalid UTF-8 at byte " + std::to_string(offset_ + 1) +
                               " of the file, read as '?'");
    ++offset_;
    ++at;
  }
}

std::size_t AsciiRun(std::string_view text) {
  std::size_t run = 0;
  // Eight bytes at a time, then one.
  for (; run + 8 <= text.size(); run += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + run, sizeof word);
    if (word & 0x8080808080808080ULL) break;
  }
  while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
  return run;
}

std::string DescribeUtf8Problem(const Utf8Problem& problem) {
  if (problem.kind == Utf8Problem::kInvalid) return "invalid UTF-8, read as '?'";
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(problem.code_point));
  return std::string(code) + " has no Windows-1252 character, read as '?'";
}

std::string LoneSurrogateText(unsigned code_unit) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", code_unit & 0xFFFFu);
  return "the lone surrogate " + std::string(escape) + " is no character, read as '?'";
}

std::string_view ShortestNumber(double value, std::array<char, 32>& buffer) {
  assert(std::isfinite(value));
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

void AppendShortestNumber(std::string& out, double value) {
  std::array<char, 32> buffer;
  out += ShortestNumber(value, buffer);
}

namespace {

// ParseDecimal's work: whether text is a decimal number, and its value if
// it lies in the range of a double.
bool ParseDecimalInRange(std::string_view text, std::optional<double>& in_range) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                           text.back() == '\r')) {
    text.remove_suffix(1);
  }
  // from_chars takes '-' only, and also "inf" and "nan", which are no decimal numbers.
  const std::size_t sign = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
  if (text.size() == sign || !(text[sign] == '.' || (text[sign] >= '0' && text[sign] <= '9'))) {
    return false;
  }
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return false;
  if (error == std::errc() && std::isfinite(value)) in_range = value;
  return error == std::errc() || error == std::errc::result_out_of_range;
}

}  // namespace

std::optional<double> ParseDecimal(std::string_view text) {
  std::optional<double> value;
  ParseDecimalInRange(text, value);
  return value;
}

std::string DescribeBadNumber(std::string_view text) {
  std::optional<double> value;
  std::string described(text);
  // Appended, not concatenated: GCC 12 at -O3 sees overlapping copies in "..." + string.
  if (ParseDecimalInRange(text, value)) return described.append(" is out of range");
  described.insert(0, 1, '"');
  return described.append("\" is no number");
}
