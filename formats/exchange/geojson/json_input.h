// The input of the GeoJSON readers as RapidJSON reads it: a window of checked
// UTF-8 that slides over the file, parsed in place where it can be.
#pragma once

// RapidJSON scans strings and blanks in memory 16 bytes at a time with SSE2,
// which every x86-64 processor has. Every file that uses RapidJSON includes it
// through here, so that all see the same code.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "formats/exchange/exchange_text.h"
#include "formats/record_io.h"
#include "io/byte_stream.h"

// The checked UTF-8 of the input in a window that slides over it: the bytes
// not yet parsed, 0-terminated. A Feature is parsed from the window in memory
// and in place, where RapidJSON scans strings and blanks 16 bytes at a time and
// copies none; one that is cut by the window's end is parsed again once more is
// read in, from a copy of the window as it was, and one larger than
// kWholeValueLimit streams through Peek and Take, so that memory stays flat.
// Lines are counted, in the copy, when asked for.
class JsonInput {
 public:
  using Ch = char;
  static constexpr std::size_t kWholeValueLimit = std::size_t{4} << 20;

  JsonInput(ByteReader& input, FormatNotes& notes) : utf8_(input, notes), notes_(notes) {
    window_.assign(kPadding, '\0');
  }

  // RapidJSON's stream. '\0' at the end, as RapidJSON expects; a 0 byte in
  // the input reads the same, and so stops the parser with an error there.
  Ch Peek() { return next_ < size_ || Slide() ? window_[next_] : '\0'; }
  Ch Take() { return next_ < size_ || Slide() ? window_[next_++] : '\0'; }
  std::size_t Tell() const { return before_window_ + Here(); }
  bool AtEnd() { return next_ == size_ && !Slide(); }
  // Parsing in place would write into the stream; this parser never does.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

  // Drops what was parsed and appends the next piece; false at the end of the input.
  bool Slide();
  // The bytes in the window not yet parsed.
  std::size_t Available() const { return size_ - next_; }
  // The window from the next character on, 0-terminated, for a parse from
  // memory, which tells its progress through the stream over it.
  char* Window() { return window_.data() + next_; }
  template <typename MemoryStream>
  void BeginInMemory(MemoryStream& stream) {
    in_memory_ = [](void* parsing) { return static_cast<MemoryStream*>(parsing)->Tell(); };
    parsing_ = &stream;
    lines_before_ = {counted_, line_, line_start_};
  }
  // After a parse from memory: the parsed bytes are done with.
  void EndInMemory(std::size_t parsed) {
    next_ += parsed;
    parsing_ = nullptr;
  }
  // After a parse from memory that is to be made again: the bytes it changed
  // in place are put back, and its lines are counted again.
  void UndoInMemory(std::size_t reached) {
    std::memcpy(window_.data() + next_, pristine_.data() + next_, reached);
    parsing_ = nullptr;
    std::tie(counted_, line_, line_start_) = lines_before_;
  }

  // What RapidJSON refuses but the reading can go on from, mended in the
  // window (and its copy) where a parse from memory stopped, offset bytes from
  // the next character, the length kept: a lone high surrogate escape becomes
  // "\u003f" ('?'), told; a number too large for a double "0" and blanks, its
  // text kept for MendedNumber. kCut: the number may go on after the window.
  enum class Mend { kMended, kCut, kNone };
  Mend MendAt(std::size_t offset, rapidjson::ParseErrorCode code);
  // The text of a number mended, by where its stand-in "0" is in the window.
  const std::string* MendedNumber(const char* in_window) const {
    return mended_numbers_.empty() ? nullptr : FindMendedNumber(in_window);
  }

  // The line of the next character, and its column in bytes, both from 1.
  std::int64_t Line() {
    CountLinesUpTo(Here());
    return line_;
  }
  std::int64_t Column() {
    CountLinesUpTo(Here());
    return static_cast<std::int64_t>(Tell() - line_start_) + 1;
  }

 private:
  // RapidJSON's SSE2 loops read aligned blocks of 16 that hold the terminator.
  static constexpr std::size_t kPadding = 16;

  // Where the parse is in the window, also during a parse from memory.
  std::size_t Here() const { return parsing_ ? next_ + in_memory_(parsing_) : next_; }

  void CountLinesUpTo(std::size_t at);
  const std::string* FindMendedNumber(const char* in_window) const;

  Utf8Input utf8_;
  FormatNotes& notes_;
  std::map<std::size_t, std::string> mended_numbers_;  // by the Tell() of their start
  std::string window_;             // the bytes from the start of the window, then kPadding 0s
  std::string pristine_;           // the same bytes, unchanged by parsing in place
  std::size_t size_ = 0;           // of the bytes
  std::size_t next_ = 0;           // the next to parse
  std::size_t counted_ = 0;        // lines are counted up to here
  std::size_t before_window_ = 0;  // characters of the input before the window
  std::int64_t line_ = 1;
  std::size_t line_start_ = 0;  // Tell() of the first character of line_
  void* parsing_ = nullptr;     // the stream of a parse from memory
  std::size_t (*in_memory_)(void*) = nullptr;
  std::tuple<std::size_t, std::int64_t, std::size_t> lines_before_;  // the parse's
};
