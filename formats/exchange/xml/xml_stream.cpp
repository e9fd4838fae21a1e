#include "formats/exchange/xml/xml_stream.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <limits>

#include "io/shared_library.h"
#include "record/ascii_text.h"

namespace {

// The parser's functions, found in the library once, the first time a
// document is read.
struct LibXml2 {
  decltype(&xmlInitParser) InitParser;
  decltype(&xmlCreatePushParserCtxt) CreatePushParserCtxt;
  decltype(&xmlCreateIOParserCtxt) CreateIOParserCtxt;
  decltype(&xmlParseDocument) ParseDocument;
  decltype(&xmlCtxtUseOptions) CtxtUseOptions;
  decltype(&xmlDictSetLimit) DictSetLimit;
  decltype(&xmlDictGetUsage) DictGetUsage;
  decltype(&xmlSwitchEncoding) SwitchEncoding;
  decltype(&xmlParseChunk) ParseChunk;
  decltype(&xmlStopParser) StopParser;
  decltype(&xmlCtxtGetLastError) CtxtGetLastError;
  decltype(&xmlSetStructuredErrorFunc) SetStructuredErrorFunc;
  decltype(&xmlSetGenericErrorFunc) SetGenericErrorFunc;
  decltype(&xmlFreeDoc) FreeDoc;
  decltype(&xmlFreeParserCtxt) FreeParserCtxt;
  std::string error;  // why the library cannot be used; empty when it can
};

const LibXml2& Xml() {
  static const LibXml2 functions = [] {
    static SharedLibrary library(POICONV_LIBXML2_SONAME);
    LibXml2 found;
    library.Find(found.InitParser, "xmlInitParser");
    library.Find(found.CreatePushParserCtxt, "xmlCreatePushParserCtxt");
    library.Find(found.CreateIOParserCtxt, "xmlCreateIOParserCtxt");
    library.Find(found.ParseDocument, "xmlParseDocument");
    library.Find(found.CtxtUseOptions, "xmlCtxtUseOptions");
    library.Find(found.DictSetLimit, "xmlDictSetLimit");
    library.Find(found.DictGetUsage, "xmlDictGetUsage");
    library.Find(found.SwitchEncoding, "xmlSwitchEncoding");
    library.Find(found.ParseChunk, "xmlParseChunk");
    library.Find(found.StopParser, "xmlStopParser");
    library.Find(found.CtxtGetLastError, "xmlCtxtGetLastError");
    library.Find(found.SetStructuredErrorFunc, "xmlSetStructuredErrorFunc");
    library.Find(found.SetGenericErrorFunc, "xmlSetGenericErrorFunc");
    library.Find(found.FreeDoc, "xmlFreeDoc");
    library.Find(found.FreeParserCtxt, "xmlFreeParserCtxt");
    found.error = library.Error();
    // The parser's tables are set up once, before any thread may parse.
    if (found.error.empty()) found.InitParser();
    return found;
  }();
  return functions;
}

xmlParserCtxtPtr Parser(void* parser) { return static_cast<xmlParserCtxtPtr>(parser); }

std::string_view View(const xmlChar* text) {
  return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

// The encoding an XML declaration at the start of a document names, if any.
std::optional<std::string_view> DeclaredEncoding(std::string_view start) {
  if (!start.starts_with("<?xml") || start.size() < 6 || !IsXmlBlank(start[5])) {
    return std::nullopt;
  }
  const std::string_view declaration = start.substr(0, start.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  at += std::strlen("encoding");
  while (at < declaration.size() && IsXmlBlank(declaration[at])) ++at;
  if (at == declaration.size() || declaration[at] != '=') return std::nullopt;
  ++at;
  while (at < declaration.size() && IsXmlBlank(declaration[at])) ++at;
  if (at == declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) {
    return std::nullopt;
  }
  const std::size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return declaration.substr(at + 1, end - at - 1);
}

// The encoding of a document that the parser is to decode itself: one in
// UTF-16 or UTF-32 (a byte-order mark, or '<' in two or four bytes), or one
// that declares another encoding than UTF-8 (ISO-8859-1, Windows-1252...).
// Empty for UTF-8, and for a document that declares a wide encoding but
// begins in single bytes: such a document is read as UTF-8, and mislabelled
// is told.
std::string EncodingToDecode(std::string_view start, bool& mislabelled) {
  using namespace std::string_view_literals;
  if (start.starts_with("\0\0"sv) || start.starts_with("<\0\0\0"sv) ||
      start.starts_with("\xFF\xFE\0\0"sv)) {
    return "UTF-32";
  }
  for (const std::string_view wide : {"\xFE\xFF"sv, "\xFF\xFE"sv, "<\0"sv, "\0<"sv}) {
    if (start.starts_with(wide)) return "UTF-16";
  }
  if (start.starts_with(kUtf8ByteOrderMark)) start.remove_prefix(kUtf8ByteOrderMark.size());
  const auto declared = DeclaredEncoding(start);
  if (!declared) return {};
  for (const std::string_view utf8 : {"UTF-8", "UTF8", "US-ASCII", "ASCII"}) {
    if (EqualIgnoringAsciiCase(*declared, utf8)) return {};
  }
  for (const std::string_view wide : {"UTF-16", "UTF16", "UCS-2", "UTF-32", "UCS-4"}) {
    mislabelled |= declared->size() >= wide.size() &&
                   EqualIgnoringAsciiCase(declared->substr(0, wide.size()), wide);
  }
  if (mislabelled) return {};
  return std::string(*declared);
}

// A message of the parser without its line break.
std::string Trimmed(const char* message) {
  std::string_view text = message == nullptr ? "" : message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return std::string(text);
}

// Up to size bytes from the start of text, not cutting a UTF-8 sequence
// unless the bytes are another encoding's (the parser joins those).
std::string_view ChunkOf(std::string_view text, std::size_t size, bool utf8) {
  if (text.size() <= size) return text;
  if (!utf8) return text.substr(0, size);
  std::size_t end = size;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

bool XmlDocumentInUtf8(std::string_view start) {
  bool mislabelled = false;
  return EncodingToDecode(start, mislabelled).empty() && !mislabelled;
}

std::optional<std::string_view> XmlAttributes::Value(std::string_view local) const {
  for (int i = 0; i < count_; ++i) {
    const unsigned char* const* attribute = tuples_ + 5 * i;
    const char* name = reinterpret_cast<const char*>(attribute[0]);
    if (attribute[2] == nullptr && std::strncmp(name, local.data(), local.size()) == 0 &&
        name[local.size()] == '\0') {
      return std::string_view(reinterpret_cast<const char*>(attribute[3]),
                              static_cast<std::size_t>(attribute[4] - attribute[3]));
    }
  }
  return std::nullopt;
}

void XmlAttributes::AppendAsMarkup(std::string& out) const {
  for (int i = 0; i < count_; ++i) {
    const unsigned char* const* attribute = tuples_ + 5 * i;
    out += ' ';
    if (attribute[1] != nullptr) {
      out += View(attribute[1]);
      out += ':';
    }
    out += View(attribute[0]);
    out += "=\"";
    const std::string_view value(reinterpret_cast<const char*>(attribute[3]),
                                 static_cast<std::size_t>(attribute[4] - attribute[3]));
    for (std::size_t at = 0; at < value.size(); ++at) {
      switch (value[at]) {
        case '&':
          // The parser, substituting no entity, hands "&amp;" over as "&#38;".
          if (value.substr(at + 1).starts_with("#38;")) at += 4;
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          out += value[at];
      }
    }
    out += '"';
  }
}

// The parser's callbacks, each handing on to the stream whose parser called it.
// Once the parse has failed the handler hears nothing more, and the parser is
// stopped from the next element or text on: those calls are where stopping is
// safe, the others are in the middle of a declaration or an attribute.
struct XmlStream::Callbacks {
  static XmlStream& Of(void* user_data) { return *static_cast<XmlStream*>(user_data); }

  // Whether the handler may hear what the parser found. A parse at once is
  // not stopped, which would free the input it is pulling from: its input
  // ends instead (Pull), and what the parser still holds is parsed unheard.
  static bool Going(XmlStream& stream) {
    if (!stream.failure_) return true;
    if (!stream.at_once_) Xml().StopParser(Parser(stream.parser_));
    return false;
  }

  static void Start(void* user_data, const xmlChar* local, const xmlChar* prefix,
                    const xmlChar* uri, int, const xmlChar**, int attribute_count, int,
                    const xmlChar** attributes) {
    XmlStream& stream = Of(user_data);
    if (!Going(stream)) return;
    // The parser counts the open elements, this one not yet among them.
    if (stream.at_once_) stream.Reached(Parser(stream.parser_)->input->cur);
    if (static_cast<std::size_t>(Parser(stream.parser_)->nameNr) >= kDeepestNesting) {
      stream.Refuse("elements nested deeper than " + std::to_string(kDeepestNesting) + " levels");
    } else {
      // Most elements share the namespace of the one before.
      if (uri != stream.last_space_) {
        stream.last_space_ = uri;
        stream.last_space_name_ = View(uri);
      }
      const XmlName name{stream.last_space_name_, View(local),
                         reinterpret_cast<const char*>(prefix)};
      stream.handler_.StartElement(name, XmlAttributes(attributes, attribute_count));
    }
    Going(stream);
  }

  static void End(void* user_data, const xmlChar*, const xmlChar*, const xmlChar*) {
    XmlStream& stream = Of(user_data);
    if (!Going(stream)) return;
    if (stream.at_once_) stream.Reached(Parser(stream.parser_)->input->cur);
    stream.handler_.EndElement();
    Going(stream);
  }

  static void Text(void* user_data, const xmlChar* text, int length) {
    XmlStream& stream = Of(user_data);
    const auto target = stream.handler_.text_target;
    if (target != nullptr && *target == nullptr) return;
    if (!Going(stream)) return;
    if (stream.at_once_) {
      // Text is handed over from the input, before the parser moves on, or
      // copied, after.
      const xmlParserInputPtr input = Parser(stream.parser_)->input;
      const bool in_input =
          std::less_equal<>()(input->base, text) && std::less_equal<>()(text + length, input->end);
      stream.Reached(in_input ? text + length : input->cur);
    }
    stream.handler_.Text({reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)});
    Going(stream);
  }

  // The parser hands CDATA over as it stands, line ends too, in pieces when
  // the section is long; the document's other text comes with LF only.
  static void CData(void* user_data, const xmlChar* text, int length) {
    XmlStream& stream = Of(user_data);
    if (!Going(stream)) return;
    if (stream.at_once_) stream.Reached(Parser(stream.parser_)->input->cur);
    const std::string_view piece(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(length));
    // A piece that "]]>" does not follow has more of its section after it.
    const bool section_goes_on =
        std::strncmp(reinterpret_cast<const char*>(text) + length, "]]>", 3) != 0;
    stream.handler_.Text(stream.WithLineFeeds(piece, section_goes_on));
    Going(stream);
  }

  // What the parser tells outside the document's own errors: the first
  // failure to decode is kept.
  static void DecodingError(void* user_data, xmlErrorPtr error) {
    XmlStream& stream = Of(user_data);
    if (error->domain == XML_FROM_I18N && stream.undecodable_.empty()) {
      stream.undecodable_ = error->message != nullptr ? error->message : "";
    }
  }

  static void Quiet(void*, const char*, ...) {}

  static int Pull(void* user_data, char* buffer, int size) {
    return Of(user_data).Pull(buffer, size);
  }
  static int Close(void*) { return 0; }

  static void EntityDeclaration(void* user_data, const xmlChar* name, int, const xmlChar*,
                                const xmlChar*, xmlChar*) {
    Of(user_data).Refuse("entity declarations are refused (" + std::string(View(name)) + ")");
  }

  static void UnparsedEntityDeclaration(void* user_data, const xmlChar* name, const xmlChar*,
                                        const xmlChar*, const xmlChar*) {
    EntityDeclaration(user_data, name, 0, nullptr, nullptr, nullptr);
  }

  // The parser reports an undefined entity as an error first (see Error); this
  // keeps the refusal should it ever be only a warning.
  static void Reference(void* user_data, const xmlChar* name) {
    Of(user_data).Refuse("reference to the undefined entity " + std::string(View(name)));
  }

  // Refused: what makes the document malformed, a namespace prefix that is not
  // declared (and the like), a reference to an undefined entity. Let through:
  // warnings, and a namespace name that is not a valid URI, which matters to no
  // reader here.
  static void Error(void* user_data, xmlErrorPtr error) {
    XmlStream& stream = Of(user_data);
    const bool refused = error->level == XML_ERR_FATAL ||
                         (error->level == XML_ERR_ERROR &&
                          (error->domain == XML_FROM_PARSER ||
                           (error->domain == XML_FROM_NAMESPACE && error->code != XML_WAR_NS_URI)));
    if (!refused || stream.failure_) return;
    const xmlParserCtxtPtr parser = Parser(stream.parser_);
    // A segment read at once that ends between parts, inside elements that
    // the next segment closes, runs out of input there.
    if (stream.at_once_ && stream.open_ended_ && stream.pulled_all_ && !stream.too_quiet_ &&
        error->code == XML_ERR_TAG_NOT_FINISHED && parser->input != nullptr &&
        parser->input->cur >= parser->input->end) {
      stream.ended_open_ = true;
      return;
    }
    std::string text = Trimmed(error->message);
    // The parser calls a document that stops short "Extra content at the end
    // of the document"; it is the opposite.
    // What the parser calls running out of memory is, as a rule, the limit on names.
    if (error->code == XML_ERR_NO_MEMORY && Xml().DictGetUsage(parser->dict) > kNameBytes) {
      text = "too many distinct names: over " + std::to_string(kNameBytes) + " bytes of them";
    }
    if (error->code == XML_ERR_DOCUMENT_END) {
      if (parser->instate == XML_PARSER_START || parser->instate == XML_PARSER_MISC ||
          parser->instate == XML_PARSER_PROLOG) {
        text = "Document is empty";
      } else if (parser->name != nullptr) {
        text = "Premature end of data in tag " + std::string(View(parser->name));
      }
    }
    stream.Fail(error->line, error->int2, std::move(text));
  }
};

XmlStream::XmlStream(ByteReader& input, FormatNotes& notes, XmlHandler& handler,
                     const XmlSegment* segment)
    : handler_(handler), input_(input), utf8_(input, notes) {
  if (segment != nullptr) {
    assert(segment->at_once || !segment->open_ended);
    open_ended_ = segment->open_ended;
    // The lines and bytes of the segment are counted as the parser counts them, after the head.
    if (!segment->head.empty()) {
      first_line_ = segment->head_lines + 1;
      utf8_.StartAt(first_line_, segment->offset);
    }
  }
  bool mislabelled = false;
  if (segment == nullptr || segment->head.empty()) {
    encoding_ = EncodingToDecode(input.Buffered(), mislabelled);
  }
  if (mislabelled) {
    notes.Tell(1, "the document declares the encoding " +
                      std::string(DeclaredEncoding(input.Buffered()).value_or("")) +
                      " but is written in single bytes; it is read as UTF-8");
  }
  at_once_ = segment != nullptr && segment->at_once && !Decoding();
  const LibXml2& xml = Xml();
  if (!xml.error.empty()) return;
  xmlSAXHandler callbacks{};
  callbacks.initialized = XML_SAX2_MAGIC;
  callbacks.startElementNs = Callbacks::Start;
  callbacks.endElementNs = Callbacks::End;
  callbacks.characters = Callbacks::Text;
  callbacks.ignorableWhitespace = Callbacks::Text;
  callbacks.cdataBlock = Callbacks::CData;
  callbacks.entityDecl = Callbacks::EntityDeclaration;
  callbacks.unparsedEntityDecl = Callbacks::UnparsedEntityDeclaration;
  callbacks.reference = Callbacks::Reference;
  callbacks.serror = Callbacks::Error;
  // Nothing else is handed over: no DTD is read, no entity looked up or loaded.
  const xmlParserCtxtPtr parser =
      at_once_ ? xml.CreateIOParserCtxt(&callbacks, this, Callbacks::Pull, Callbacks::Close, this,
                                        XML_CHAR_ENCODING_NONE)
               : xml.CreatePushParserCtxt(&callbacks, this, nullptr, 0, nullptr);
  parser_ = parser;
  if (parser == nullptr) return;
  // Never substituted or loaded (no XML_PARSE_NOENT, XML_PARSE_DTDLOAD); no
  // limit on the size of a text (XML_PARSE_HUGE), as no entity can expand.
  xml.CtxtUseOptions(parser,
                     XML_PARSE_NONET | XML_PARSE_HUGE | (Decoding() ? 0 : XML_PARSE_IGNORE_ENC));
  // The parser keeps one copy of each distinct element, attribute and
  // namespace name, and finds them again in time that grows with their number:
  // a document of endless distinct names is refused once they fill a few
  // hundred kilobytes (a GPX or KML file uses a few dozen).
  xml.DictSetLimit(parser->dict, kNameBytes);
  // Checked UTF-8 is read as such from the first byte: no guess from the first four.
  if (!Decoding()) xml.SwitchEncoding(parser, XML_CHAR_ENCODING_UTF8);
}

XmlStream::~XmlStream() {
  if (parser_ == nullptr) return;
  const xmlParserCtxtPtr parser = Parser(parser_);
  // Even in SAX mode, libxml2 keeps an entity declaration in a document of its
  // own making, which freeing the context leaves behind.
  if (parser->myDoc != nullptr) Xml().FreeDoc(parser->myDoc);
  Xml().FreeParserCtxt(parser);
}

bool XmlStream::Parse() {
  if (finished_) return false;
  if (parser_ == nullptr) {
    Fail(0, 0, Xml().error.empty() ? "out of memory" : Xml().error);
    finished_ = true;
    return false;
  }
  if (at_once_) {
    ParseAtOnce();
    finished_ = true;
    return false;
  }
  if (unfed_.empty()) {
    unfed_ = NextPiece();
    if (unfed_.empty()) {
      // A file without a single byte holds no records; it is no malformed document.
      if (saw_any_byte_) Feed({}, true);
      finished_ = true;
      return false;
    }
    saw_any_byte_ = true;
  }
  // A long comment, CDATA section or processing instruction waits whole in
  // the parser's buffer, which the parser searches through again with each
  // chunk: chunks as long as what waits keep that search linear. (A start tag
  // waits too, but is refused before it grows long.)
  const xmlParserCtxtPtr parser = Parser(parser_);
  const auto waiting = static_cast<std::size_t>(
      parser->input != nullptr ? parser->input->end - parser->input->cur : 0);
  if (waiting <= kChunkSize || parser->instate == XML_PARSER_START_TAG) {
    const std::string_view chunk = ChunkOf(unfed_, kChunkSize, !Decoding());
    unfed_.remove_prefix(chunk.size());
    Feed(chunk, false);
  } else {
    // Up to kLongestFeed, past which each feed still adds that much to what waits.
    const std::size_t wanted = std::min(waiting, kLongestFeed);
    while (long_chunk_.size() < wanted && (!unfed_.empty() || !(unfed_ = NextPiece()).empty())) {
      // At least a whole character.
      const std::string_view piece =
          ChunkOf(unfed_, std::max<std::size_t>(wanted - long_chunk_.size(), 4), !Decoding());
      long_chunk_.append(piece);
      unfed_.remove_prefix(piece.size());
    }
    Feed(long_chunk_, false);
    std::string().swap(long_chunk_);
  }
  if (failure_) finished_ = true;
  return !finished_;
}

void XmlStream::ParseHead(std::string_view head) {
  if (parser_ != nullptr && !head.empty()) {
    saw_any_byte_ = true;
    if (at_once_) {
      // Parsed with the segment: the parts that end before it are the head's.
      head_ = head;
      head_size_ = head.size();
      head_behind_ = false;
      return;
    }
    while (!head.empty() && !failure_) {
      std::string_view chunk = ChunkOf(head, kChunkSize, true);
      if (chunk.empty()) chunk = head;
      head.remove_prefix(chunk.size());
      Feed(chunk, false);
    }
  }
  handler_.HeadParsed();
}

void XmlStream::ParseAtOnce() {
  const xmlParserCtxtPtr parser = Parser(parser_);
  Xml().ParseDocument(parser);
  if (failure_ || ended_open_) return;
  if (too_quiet_) return Fail(Line(), 0, "no part in " + std::to_string(kQuietestRun) + " bytes");
  if (!head_behind_) return Fail(Line(), 0, "the segment ended in its head");
  if (parser->wellFormed == 0) {
    // Reported through Error as a rule; this is for an error it does not see.
    const xmlError* error = Xml().CtxtGetLastError(parser);
    Fail(error != nullptr ? error->line : 0, error != nullptr ? error->int2 : 0,
         error != nullptr ? Trimmed(error->message) : "the parser failed");
  }
}

int XmlStream::Pull(char* buffer, int size) {
  if (failure_ || too_quiet_ || size <= 0) return 0;
  // Running out of input ends the parse: a long start tag is not parsed further.
  if (pulled_ - last_part_end_ > kQuietestRun) {
    too_quiet_ = true;
    return 0;
  }
  if (head_.empty() && piece_.empty() && !pulled_all_) {
    piece_ = NextPiece();
    pulled_all_ = piece_.empty();
  }
  std::string_view& from = head_.empty() ? piece_ : head_;
  const std::size_t count = std::min(from.size(), static_cast<std::size_t>(size));
  std::memcpy(buffer, from.data(), count);
  from.remove_prefix(count);
  pulled_ += count;
  if (count > 0) saw_any_byte_ = true;
  return static_cast<int>(count);
}

void XmlStream::Reached(const unsigned char* position) {
  const xmlParserInputPtr input = Parser(parser_)->input;
  const std::uint64_t end = input->consumed + static_cast<std::uint64_t>(position - input->base);
  last_part_end_ = end;
  if (!head_behind_ && end >= head_size_) {
    head_behind_ = true;
    handler_.HeadParsed();
  }
}

bool XmlStream::EndedBetweenElements() const {
  return at_once_ && ended_open_ && !failure_ && !too_quiet_;
}

void XmlStream::Feed(std::string_view chunk, bool last) {
  static_assert(kLongestFeed + 4 <= std::numeric_limits<int>::max());
  const xmlParserCtxtPtr parser = Parser(parser_);
  // Bytes that the encoding does not have are reported to the thread's
  // handlers, which would otherwise print them.
  if (Decoding()) {
    Xml().SetStructuredErrorFunc(this, Callbacks::DecodingError);
    Xml().SetGenericErrorFunc(nullptr, Callbacks::Quiet);
  }
  const int status = Xml().ParseChunk(parser, chunk.data(), static_cast<int>(chunk.size()), last);
  if (Decoding()) {
    Xml().SetStructuredErrorFunc(nullptr, nullptr);
    Xml().SetGenericErrorFunc(nullptr, nullptr);
  }
  // A start tag waits whole in the parser's buffer until its end comes; it
  // is parsed in time that grows with the square of its attributes.
  if (!failure_ && parser->instate == XML_PARSER_START_TAG && parser->input != nullptr &&
      parser->input->end - parser->input->cur > kLongestStartTag) {
    Refuse("a start tag longer than " + std::to_string(kLongestStartTag) + " bytes");
  }
  if (failure_) {
    Xml().StopParser(parser);
  } else if (status != XML_ERR_OK) {
    // Reported through Error as a rule; this is for an error it does not see.
    const xmlError* error = Xml().CtxtGetLastError(parser);
    if (!undecodable_.empty()) return Fail(0, 0, UndecodableText(undecodable_));
    Fail(error != nullptr ? error->line : 0, error != nullptr ? error->int2 : 0,
         error != nullptr ? Trimmed(error->message) : "the parser failed");
  }
}

std::string_view XmlStream::WithLineFeeds(std::string_view text, bool goes_on) {
  if (carriage_return_before_ && text.starts_with('\n')) text.remove_prefix(1);
  carriage_return_before_ = goes_on && text.ends_with('\r');
  if (text.find('\r') == std::string_view::npos) return text;
  line_feeds_.clear();
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r') {
      line_feeds_ += text[at];
      continue;
    }
    line_feeds_ += '\n';
    if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
  }
  return line_feeds_;
}

std::string XmlStream::UndecodableText(std::string_view text) const {
  // "... input error, bytes 0x81 0x3C 0x2F 0x6E": the first is where it stopped.
  const std::size_t at = text.find("bytes 0x");
  const std::string byte = at != std::string_view::npos ? std::string(text.substr(at + 6, 4)) : "";
  return "the document is not in its encoding " + encoding_ + ": " +
         (byte.empty() ? Trimmed(std::string(text).c_str())
                       : "the byte " + byte + " is no character of it");
}

std::string_view XmlStream::NextPiece() {
  if (!Decoding()) return utf8_.Next();
  const std::string_view piece = input_.Buffered();
  input_.Skip(piece.size());
  return piece;
}

void XmlStream::Refuse(const std::string& text) {
  if (failure_) return;
  const xmlParserInputPtr input = Parser(parser_)->input;
  Fail(input != nullptr ? input->line : 0, input != nullptr ? input->col : 0, text);
}

std::int64_t XmlStream::Line() const {
  const xmlParserInputPtr input = Parser(parser_)->input;
  return input != nullptr ? input->line : 0;
}

void XmlStream::Fail(std::int64_t line, std::int64_t column, std::string text) {
  if (!failure_) failure_ = FormatError{line, column, std::move(text)};
}
