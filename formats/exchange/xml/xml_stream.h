// An XML document parsed a chunk at a time with libxml2's push parser, so
// that memory stays flat, under the rules that keep a hostile document
// harmless; its elements and texts handed to the GPX or KML reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/exchange/exchange_text.h"
#include "formats/record_io.h"
#include "io/byte_stream.h"

// XML's blanks: space, tab, line feed and carriage return.
inline bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An element's name: its namespace URI (empty for none), its local name and
// the prefix it was written with. The parser keeps one copy of each distinct
// name and URI and hands that over every time, so equal names come in the same
// characters (XmlNameMemory).
struct XmlName {
  std::string_view space;
  std::string_view local;
  const char* prefix;  // 0-terminated; nullptr for none. Seldom needed, so not measured.

  // The name as the document writes it: "gx:Track".
  std::string Qualified() const {
    return prefix == nullptr ? std::string(local) : std::string(prefix) + ':' + std::string(local);
  }
};

// An element's attributes as the parser hands them over: for each, five
// pointers (local name, prefix, namespace URI, start and end of the value; the
// value is not terminated). Valid during the StartElement call only.
class XmlAttributes {
 public:
  XmlAttributes(const unsigned char* const* tuples, int count) : tuples_(tuples), count_(count) {}
  // The value of the attribute without a namespace named local, if any.
  std::optional<std::string_view> Value(std::string_view local) const;
  // Appends them as a start tag holds them: ' name="value"' each, the value
  // escaped. Namespace declarations are not among them.
  void AppendAsMarkup(std::string& out) const;

 private:
  const unsigned char* const* tuples_;
  int count_;
};

// Whether a document that begins with start is read as UTF-8, as it says.
bool XmlDocumentInUtf8(std::string_view start);

// Where the parse of one segment of a document starts (xml_segments.h): the
// document's head is parsed first, then the segment's bytes, which begin at a
// line of their own.
struct XmlSegment {
  std::string_view head;        // the document before its first record's line; none: its start
  std::int64_t head_lines = 0;  // the line feeds in head
  std::uint64_t offset = 0;     // of the segment's first byte in the document
  // The document goes on after the segment; only a segment read at once.
  bool open_ended = false;
  // Parsed in one call that pulls its bytes: faster than chunk by chunk, but
  // it cannot pause, so its reader hands each record on as it is complete.
  bool at_once = false;
};

// What a reader does with the parts of a document, in document order.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void StartElement(const XmlName& name, const XmlAttributes& attributes) = 0;
  virtual void EndElement() = 0;
  // Text of the innermost open element, in one or more pieces.
  virtual void Text(std::string_view text) = 0;
  // Reading a segment: its head has been parsed, the segment's own parts follow.
  virtual void HeadParsed() {}

  // Where the handler gathers text: while it points at nothing, text is not
  // handed over (the blanks between elements, most of a document's texts).
  // Null: every text is.
  std::string* const* text_target = nullptr;
};

// Never loaded or expanded: external entities and DTDs. Refused, ending the
// parse: any entity declaration (no entity can be expanded, so no expansion
// bomb); a reference to an entity that is not defined; elements nested deeper
// than kDeepestNesting (the open elements are the memory that grows with
// nesting); a start tag longer than kLongestStartTag bytes (the parser takes
// time by the square of its attributes); a namespace prefix that is not
// declared. A document in UTF-8, or that declares no encoding, is checked on
// the way in: bytes that are not UTF-8 become '?' and are told (Utf8Input). One
// in UTF-16 or UTF-32, or that declares another encoding, is decoded by the
// parser, which refuses a byte the encoding does not have.
//
// The parser cannot be paused and resumed, so it is fed a chunk at a time: a
// reader holds what one chunk yields, which kChunkSize bounds, or the length of
// a comment, CDATA section or processing instruction longer than that. A
// segment read at once is parsed in one call, pulling its bytes: that parse
// gives up (a failure) where kQuietestRun bytes pass without a part handed
// over, which bounds a long start tag's time; its reader then reads the
// segment again chunk by chunk.
class XmlStream {
 public:
  static constexpr std::size_t kDeepestNesting = 10000;
  static constexpr std::ptrdiff_t kLongestStartTag = 256 * 1024;
  static constexpr std::size_t kNameBytes = 200 * 1000;
  static constexpr std::size_t kChunkSize = 64 * 1024;
  // The most bytes given to the parser at once: it takes an int.
  static constexpr std::size_t kLongestFeed = std::size_t{1} << 30;
  static constexpr std::size_t kQuietestRun = 64 * 1024;

  // With a segment, input holds that segment of a document in UTF-8.
  XmlStream(ByteReader& input, FormatNotes& notes, XmlHandler& handler,
            const XmlSegment* segment = nullptr);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Parses the next chunk of the document: true while more may follow, false
  // at the end of the document or a failure.
  bool Parse();
  // Parses the segment's head, before the first Parse (read at once: with it).
  void ParseHead(std::string_view head);
  // At the end of an open-ended segment: whether the parser ran out of input
  // between parts, nothing left unparsed.
  bool EndedBetweenElements() const;
  // From within a handler's call: ends the parse with this failure, at the
  // position of what is being parsed.
  void Refuse(const std::string& text);

  // The line of what is being parsed, counted from 1.
  std::int64_t Line() const;
  const std::optional<FormatError>& Failure() const { return failure_; }
  // The line feeds of the input read so far, as checked on the way in (a
  // document in UTF-8; a segment's head not counted).
  std::int64_t LinesRead() const { return utf8_.Line() - first_line_; }
  // Whether the input held a byte at all.
  bool SawAnyByte() const { return saw_any_byte_; }

 private:
  struct Callbacks;
  void Feed(std::string_view chunk, bool last);
  // Reading at once: the whole parse, and the parser's pull for more bytes.
  void ParseAtOnce();
  int Pull(char* buffer, int size);
  // Reading at once: before a part that ends at position (of the bytes
  // pulled), whether the head is behind; called for every part.
  void Reached(const unsigned char* position);
  // CDATA text with its line ends as XML has them: CR LF and a lone CR become
  // LF, also where a CR ends one piece and LF begins the next (goes_on: more
  // of the section follows text).
  std::string_view WithLineFeeds(std::string_view text, bool goes_on);
  // The next piece of the input, as the parser is to be fed it; empty at the end.
  std::string_view NextPiece();
  bool Decoding() const { return !encoding_.empty(); }
  // The failure of bytes that are not the document's encoding, from the parser's message.
  std::string UndecodableText(std::string_view message) const;
  void Fail(std::int64_t line, std::int64_t column, std::string text);

  XmlHandler& handler_;
  ByteReader& input_;
  // The encoding the parser decodes, the input going to it as it is; empty
  // for UTF-8, which goes through utf8_.
  std::string encoding_;
  std::string undecodable_;  // the parser's message of bytes it could not decode
  Utf8Input utf8_;
  std::string_view unfed_;               // the rest of the last piece
  std::string long_chunk_;               // pieces joined, for a parser waiting on much
  std::string line_feeds_;               // a CDATA piece with its line ends made LF
  bool carriage_return_before_ = false;  // the last CDATA piece ended in CR, its section goes on
  void* parser_;                         // xmlParserCtxtPtr, kept out of this header
  const void* last_space_ = nullptr;     // the namespace URI of the last element begun
  std::string_view last_space_name_;
  bool finished_ = false;
  bool saw_any_byte_ = false;
  bool open_ended_ = false;
  std::int64_t first_line_ = 1;
  std::optional<FormatError> failure_;

  // Reading at once.
  bool at_once_ = false;
  std::string_view head_;            // not yet pulled
  std::uint64_t head_size_ = 0;      // the parts that end before it are the head's
  bool head_behind_ = true;          // HeadParsed told
  std::string_view piece_;           // the rest of the input's piece, not yet pulled
  std::uint64_t pulled_ = 0;         // bytes the parser pulled
  std::uint64_t last_part_end_ = 0;  // where the last part handed over ended
  bool pulled_all_ = false;
  bool too_quiet_ = false;
  bool ended_open_ = false;  // the parser ran out of input between parts, elements open
};
