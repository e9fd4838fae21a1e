// Checks the reader fuzzers share.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "record/poi_record.h"

// Texts are stored up to their first 0 byte, so none may hold one.
inline void CheckStoredTexts(const TPoiRecord& record) {
  for (const RecordText& text : kRecordTexts) {
    FuzzCheck((record.*text.member).find('\0') == std::string::npos,
              "a stored text holds no 0 byte");
  }
  FuzzCheck(record.SourceLine.find('\0') == std::string::npos, "a stored text holds no 0 byte");
}

inline bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The four doubles of both records are the same to the bit.
inline bool SameCoordinates(const TPoiRecord& a, const TPoiRecord& b) {
  return SameBits(a.X, b.X) && SameBits(a.Y, b.Y) && SameBits(a.X2, b.X2) && SameBits(a.Y2, b.Y2);
}

inline bool SameTexts(const TPoiRecord& a, const TPoiRecord& b) {
  return std::all_of(kRecordTexts.begin(), kRecordTexts.end(),
                     [&](const RecordText& text) { return a.*text.member == b.*text.member; });
}

// The lines a text reader finds in bytes, counted apart from it: up to the first
// Ctrl-Z, one for each line end, and one more for text after the last. A line
// ends at a CR (CR LF as CR does), or at a LF where the first 64 KiB hold no CR
// but a LF.
inline std::int64_t ExpectedLineCount(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  if (bytes.empty()) return 0;
  const std::string_view head = bytes.substr(0, 1 << 16);
  const char end =
      head.find('\r') == std::string_view::npos && head.find('\n') != std::string_view::npos ? '\n'
                                                                                             : '\r';
  std::int64_t count = 0;
  for (const char c : bytes) count += c == end;
  const bool ends_at_line_end =
      bytes.back() == end || (end == '\r' && bytes.size() >= 2 && bytes.ends_with("\r\n"));
  if (!ends_at_line_end) ++count;
  return count;
}

// Written lines end in CR LF, and no stored text holds a CR.
inline std::int64_t CountLineEnds(std::string_view written) {
  std::int64_t count = 0;
  for (std::size_t at = written.find("\r\n"); at != std::string_view::npos;
       at = written.find("\r\n", at + 2)) {
    ++count;
  }
  return count;
}
