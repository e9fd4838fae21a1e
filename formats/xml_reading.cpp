/*
 * Drives expat over a document piece by piece and hands elements and text to a handler, with
 * helpers that turn what it hears into records. Parse feeds the parser until the handler calls
 * Pause, the document ends or something fails; a later Parse resumes where it paused. The first
 * failure is kept in failure_ and silences the element and text callbacks. GatheredRecord collects
 * one record's texts: Capture or CaptureOurs picks the target, Append fills it, StoreTexts moves
 * the texts into the record, and PlaceAt then sets the coordinates. RecordQueue holds finished
 * records in order, each with its line, until they are taken.
 */
#include "formats/xml_reading.h"

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/xml_writing.h"
#include "record/windows1252.h"

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

XML_Parser Parser(void* parser) { return static_cast<XML_Parser>(parser); }

// Expat joins namespace URI and local name with the separator; a name in no namespace has none and
// gets an empty URI. Both parts are views into expat's string, so they must not outlive the
// callback.
XmlName SplitName(const XML_Char* name) {
  const std::string_view whole(name);
  const auto separator = whole.find(kXmlNamespaceSeparator);
  if (separator == std::string_view::npos) return {{}, whole};
  return {whole.substr(0, separator), whole.substr(separator + 1)};
}

std::string DescribeUtf8Problem(const Utf8Problem& problem) {
  if (problem.kind == Utf8Problem::kInvalid) return "invalid UTF-8, read as '?'";
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(problem.code_point));
  return std::string(code) + " has no Windows-1252 character, read as '?'";
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Expat's callbacks, each handing on to the stream whose parser called it.
struct XmlStream::Callbacks {
  static XmlStream& Of(void* user_data) { return *static_cast<XmlStream*>(user_data); }

  // After a refusal expat may still report the end of an empty element; the
  // handler hears nothing more.
  static void Start(void* user_data, const XML_Char* name, const XML_Char** attributes) {
    XmlStream& stream = Of(user_data);
    if (stream.failure_) return;
    if (++stream.depth_ > kDeepestNesting) {
      stream.Refuse("elements nested deeper than " + std::to_string(kDeepestNesting) + " levels");
      return;
    }
    stream.handler_.StartElement(SplitName(name), attributes);
  }

  static void End(void* user_data, const XML_Char*) {
    XmlStream& stream = Of(user_data);
    if (stream.failure_) return;
    --stream.depth_;
    stream.handler_.EndElement();
  }

  static void Text(void* user_data, const XML_Char* text, int length) {
    XmlStream& stream = Of(user_data);
    if (stream.failure_) return;
    stream.handler_.Text({text, static_cast<std::size_t>(length)});
  }

  // Stopping at the declaration means that no declared entity is ever expanded, however large its
  // expansion would be.
  static void EntityDeclaration(void* user_data, const XML_Char* name, int, const XML_Char*, int,
                                const XML_Char*, const XML_Char*, const XML_Char*,
                                const XML_Char*) {
    Of(user_data).Refuse(std::string("entity declarations are refused (") + name + ")");
  }

  // With a DOCTYPE that names an external subset, expat skips an entity it does not know instead
  // of reporting an error. Without this refusal the reference would silently vanish from the text.
  static void SkippedEntity(void* user_data, const XML_Char* name, int) {
    Of(user_data).Refuse(std::string("reference to the undefined entity ") + name);
  }

  // The parser is created with a fixed "UTF-8", which overrides the document's own declaration. A
  // different declared encoding therefore changes nothing but earns a note; US-ASCII is a subset
  // of UTF-8 and needs none.
  static void Declaration(void* user_data, const XML_Char*, const XML_Char* encoding, int) {
    if (encoding == nullptr) return;
    const std::string_view declared(encoding);
    if (SameWordIgnoringCase(declared, "UTF-8") || SameWordIgnoringCase(declared, "US-ASCII")) {
      return;
    }
    XmlStream& stream = Of(user_data);
    stream.notes_.Tell(stream.Line(), "the document declares the encoding " +
                                          std::string(declared) + "; it is read as UTF-8");
  }
};

XmlStream::XmlStream(ByteReader& input, FormatNotes& notes, XmlHandler& handler)
    : notes_(notes),
      handler_(handler),
      utf8_(input, notes),
      parser_(XML_ParserCreateNS("UTF-8", kXmlNamespaceSeparator)) {
  const XML_Parser parser = Parser(parser_);
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, Callbacks::Start, Callbacks::End);
  XML_SetCharacterDataHandler(parser, Callbacks::Text);
  XML_SetEntityDeclHandler(parser, Callbacks::EntityDeclaration);
  XML_SetSkippedEntityHandler(parser, Callbacks::SkippedEntity);
  XML_SetXmlDeclHandler(parser, Callbacks::Declaration);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() { XML_ParserFree(Parser(parser_)); }

// True means the handler paused and Parse may be called again; false means the parse is over, with
// failure_ set if it failed. Once finished_ is set, further calls return false without touching
// the parser.
bool XmlStream::Parse() {
  const XML_Parser parser = Parser(parser_);
  // Sorts out expat's status: true only for a pause. An error also sets finished_, which callers
  // test next, since false alone may just mean that the piece was used up.
  auto settle = [&](XML_Status status) {
    if (status == XML_STATUS_SUSPENDED) {
      suspended_ = true;
      return true;
    }
    if (status == XML_STATUS_ERROR) {
      // A refusal of ours has set the failure already; expat's own error otherwise.
      if (!failure_) FailAtParserPosition(XML_ErrorString(XML_GetErrorCode(parser)));
      finished_ = true;
    }
    return false;
  };
  if (finished_) return false;
  // The rest of the last piece comes first: expat takes no new buffer while suspended. What is
  // left may pause again, and if it was the final piece the loop below does not run.
  if (suspended_) {
    suspended_ = false;
    if (settle(XML_ResumeParser(parser))) return true;
    if (finished_) return false;
  }
  while (!fed_all_) {
    const std::string_view piece = utf8_.Next();
    // An empty piece marks the end of the input. It is still passed on, as the final call, because
    // only then does expat report a document that breaks off, such as one with an unclosed
    // element.
    fed_all_ = piece.empty();
    // A file without a single byte holds no records; it is no malformed document.
    if (fed_all_ && !saw_any_byte_) {
      finished_ = true;
      return false;
    }
    saw_any_byte_ = true;
    void* buffer = XML_GetBuffer(parser, static_cast<int>(piece.size()));
    if (buffer == nullptr) {
      FailAtParserPosition("out of memory");
      finished_ = true;
      return false;
    }
    std::memcpy(buffer, piece.data(), piece.size());
    if (settle(XML_ParseBuffer(parser, static_cast<int>(piece.size()), fed_all_))) return true;
    if (finished_) return false;
  }
  finished_ = true;
  return false;
}

// Called from within a callback. Expat stops resumably, and the running Parse returns true.
void XmlStream::Pause() { XML_StopParser(Parser(parser_), XML_TRUE); }

// Keeps the first refusal only. The failure is set before the parser is stopped for good, so that
// Parse, on seeing the error status, does not replace this text with expat's own "parsing
// aborted".
void XmlStream::Refuse(const std::string& text) {
  if (failure_) return;
  FailAtParserPosition(text);
  XML_StopParser(Parser(parser_), XML_FALSE);
}

std::int64_t XmlStream::Line() const {
  return static_cast<std::int64_t>(XML_GetCurrentLineNumber(Parser(parser_)));
}

// Expat counts lines from 1 but columns from 0, hence the 1 added to the column.
void XmlStream::FailAtParserPosition(const std::string& text) {
  const XML_Parser parser = Parser(parser_);
  failure_ = FormatError{static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser)),
                         static_cast<std::int64_t>(XML_GetCurrentColumnNumber(parser)) + 1, text};
}

// Appends UTF-8 to field as Windows-1252 and notes each character that cannot be kept. With a
// counter given, U+FFFD is counted there instead of noted, so that the caller can decide later
// whether it matters.
void AppendUtf8Text(std::string& field, std::string_view utf8, const XmlStream& stream,
                    FormatNotes& notes, std::int64_t* held_replacement_characters) {
  while (!utf8.empty()) {
    // ASCII runs, the common case, go in one append.
    std::size_t run = 0;
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) ++run;
    field.append(utf8.substr(0, run));
    utf8.remove_prefix(run);
    run = 0;
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) >= 0x80) ++run;
    // The whole run of bytes from 0x80 up goes in one call, so a character's bytes stay together:
    // the C3 A9 of an e with acute is never split.
    AppendUtf8AsWindows1252(field, utf8.substr(0, run), [&](const Utf8Problem& problem) {
      if (held_replacement_characters != nullptr && problem.kind == Utf8Problem::kUnmappable &&
          problem.code_point == kReplacementCharacter) {
        ++*held_replacement_characters;
      } else {
        notes.Replaced(stream.Line(), DescribeUtf8Problem(problem));
      }
    });
    utf8.remove_prefix(run);
  }
}

// The array holds names and values in turn and ends with a null name, hence the step of 2. An
// attribute with a namespace prefix is listed under its URI, separator and local name, and name
// must match all of that.
std::optional<std::string_view> XmlAttribute(const char** attributes, std::string_view name) {
  for (const char** at = attributes; *at != nullptr; at += 2) {
    if (name == *at) return std::string_view(at[1]);
  }
  return std::nullopt;
}

bool SameWordIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

std::optional<std::size_t> XmlTextFieldNamed(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kXmlTextFields); ++i) {
    if (kXmlTextFields[i].name == name) return i;
  }
  return std::nullopt;
}

// Gives the index of the plain field, so both forms of a text share one index. A name that is only
// the suffix leaves an empty name to look up.
std::optional<std::size_t> XmlEscapedFieldNamed(std::string_view name) {
  if (!name.ends_with(kEscapedSuffix)) return std::nullopt;
  return XmlTextFieldNamed(name.substr(0, name.size() - kEscapedSuffix.size()));
}

// Marks the field as present even if no text follows, and empties it, so of two elements with the
// same name the later text counts. The pointer is into this object and serves as the target for
// Append.
std::string* GatheredRecord::Capture(std::size_t field) {
  present_ |= 1u << field;
  texts_[field].clear();
  return &texts_[field];
}

// Returns the buffer for an element of our own namespace, null for a name it does not know. Plain
// names are tried before escaped ones; x2 and y2 are kept as text until StoreTexts parses them.
std::string* GatheredRecord::CaptureOurs(std::string_view local) {
  if (const auto field = XmlTextFieldNamed(local)) return Capture(*field);
  if (const auto field = XmlEscapedFieldNamed(local)) {
    escaped_present_ |= 1u << *field;
    escaped_[*field].clear();
    return &escaped_[*field];
  }
  if (local == "x2" || local == "y2") {
    const bool x = local == "x2";
    (x ? second_x_present_ : second_y_present_) = true;
    std::string& text = x ? second_x_text_ : second_y_text_;
    text.clear();
    return &text;
  }
  return nullptr;
}

// Finds out by address whether target is a plain text. Only those have a counter for U+FFFD; in an
// escaped text or a second coordinate it is noted at once.
void GatheredRecord::Append(std::string* target, std::string_view utf8, const XmlStream& stream,
                            FormatNotes& notes) {
  std::int64_t* held = nullptr;
  for (std::size_t i = 0; i < kFields; ++i) {
    if (target == &texts_[i]) held = &held_[i];
  }
  AppendUtf8Text(*target, utf8, stream, notes, held);
}

void GatheredRecord::Clear() {
  for (std::int64_t& held : held_) held = 0;
  for (std::string& text : texts_) text.clear();
  for (std::string& text : escaped_) text.clear();
  present_ = escaped_present_ = 0;
  second_x_text_.clear();
  second_y_text_.clear();
  second_x_present_ = second_y_present_ = false;
  second_x_.reset();
  second_y_.reset();
}

// Must run before PlaceAt, which uses the second coordinates parsed here. A field's escaped form
// wins over its plain one, and the U+FFFD counted in the plain text is then not reported, as that
// text is not used.
void GatheredRecord::StoreTexts(TPoiRecord& record, std::int64_t line, FormatNotes& notes) {
  for (std::size_t i = 0; i < kFields; ++i) {
    std::string& field = record.*kXmlTextFields[i].member;
    if ((escaped_present_ >> i) & 1u) {
      field = PercentUnescaped(escaped_[i]);
    } else {
      for (std::int64_t held = 0; held < held_[i]; ++held) {
        notes.Replaced(line, "U+FFFD has no Windows-1252 character, read as '?'");
      }
      // The record's old text, emptied, is kept for the next feature.
      field.swap(texts_[i]);
    }
  }
  const std::size_t header = *XmlTextFieldNamed("header");
  // The default header stands in only when neither form of the element was there; a header that is
  // present but empty stays empty.
  if (!Present(header) && !((escaped_present_ >> header) & 1u)) {
    record.Header.assign(kDynamicPoiHeader);
  }
  // An absent coordinate gives no value and no note; one that is present but does not parse gives
  // a note and no value. PlaceAt falls back to X or Y in both cases.
  auto second = [&](bool present, const std::string& text, const char* what) {
    std::optional<double> value;
    if (present) value = ParseDecimal(text);
    if (present && !value) {
      notes.Tell(line, std::string("poiconv:") + what + " \"" + Windows1252ToUtf8(text) +
                           "\" is no number; " + (what[0] == 'x' ? "X" : "Y") +
                           " stands in for it");
    }
    return value;
  };
  second_x_ = second(second_x_present_, second_x_text_, "x2");
  second_y_ = second(second_y_present_, second_y_text_, "y2");
}

// Without a usable second coordinate X2 repeats X and Y2 repeats Y, each on its own: x 13.4, y
// 52.5 and only y2 52.6 give X2 13.4 and Y2 52.6.
void GatheredRecord::PlaceAt(TPoiRecord& record, double x, double y) const {
  record.X = x;
  record.Y = y;
  record.X2 = second_x_.value_or(x);
  record.Y2 = second_y_.value_or(y);
  record.ShownX = {true, record.X};
  record.ShownY = {true, record.Y};
  record.ShownX2 = {true, record.X2};
  record.ShownY2 = {true, record.Y2};
}

XmlSpace SpaceOf(std::string_view uri, std::string_view main_uri) {
  if (uri == main_uri) return XmlSpace::kMain;
  if (uri == kPoiconvNamespace) return XmlSpace::kPoiconv;
  // The address extension, and the waypoint extension that has the same address.
  if (uri == "http://www.garmin.com/xmlschemas/GpxExtensions/v3" ||
      uri == "http://www.garmin.com/xmlschemas/WaypointExtension/v1") {
    return XmlSpace::kGarmin;
  }
  if (uri == "http://www.google.com/kml/ext/2.2") return XmlSpace::kGoogle;
  return XmlSpace::kOther;
}

// Returns the slot behind the newest record, in a ring that starts at first_. The slot may still
// hold values from a record swapped in by Take, so the caller must set every field it relies on.
// Fill it before the next Add, which may move the records.
TPoiRecord& RecordQueue::Add(std::int64_t line) {
  if (count_ == records_.size()) {
    // Full, or more than full with the points of one placemark: one more slot,
    // after the last record.
    std::rotate(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(first_),
                records_.end());
    std::rotate(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(first_), lines_.end());
    first_ = 0;
    records_.emplace_back();
    lines_.push_back(0);
  }
  const std::size_t slot = (first_ + count_) % records_.size();
  ++count_;
  lines_[slot] = line;
  return records_[slot];
}

// Needs at least one queued record. The swap leaves the caller's old record in the slot, where its
// string storage can be used again.
std::int64_t RecordQueue::Take(TPoiRecord& record) {
  std::swap(record, records_[first_]);
  const std::int64_t line = lines_[first_];
  first_ = (first_ + 1) % records_.size();
  --count_;
  return line;
}
