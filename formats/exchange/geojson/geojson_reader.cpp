// The GeoJSON readers: the top level of each text walked by hand, its
// Features found in the input's window and parsed there (FeatureBuilder), and
// the points of each handed on as records, one at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/exchange/exchange_coordinates.h"
#include "formats/exchange/exchange_fields.h"
#include "formats/exchange/geojson/feature_builder.h"
#include "formats/exchange/geojson/geojson_format.h"
#include "formats/exchange/geojson/json_input.h"
#include "formats/exchange/held_instead.h"

namespace {

// Iterative: deep nesting costs heap, not stack. Stop when done: each call
// parses one value and leaves the stream just after it. Numbers as strings:
// coordinates are read with ParseDecimal, which gives every double back bit for
// bit, and a number in a property keeps the text it was written with.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseStopWhenDoneFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;
// From memory, the recursive parse is the faster; a Feature nested deeper than
// kRecursionLimit is parsed again through the stream, iteratively.
constexpr unsigned kParseInPlaceFlags = rapidjson::kParseStopWhenDoneFlag |
                                        rapidjson::kParseNumbersAsStringsFlag |
                                        rapidjson::kParseInsituFlag;

// Catches an object's member name.
class KeyCatcher : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, KeyCatcher> {
 public:
  bool Default() { return false; }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    key.assign(text, length);
    return true;
  }
  std::string key;
};

// Each text (the document, or each of a sequence) is first parsed whole, as a
// lone Feature. A root that turns out to hold "features" is walked by hand
// instead: its members one at a time, and its Features one per call to
// RapidJSON, so that a record is ready as soon as its Feature ends and nothing
// more of the file is held. RapidJSON parses every name and value.
class GeoJsonReader : public RecordReader {
 public:
  GeoJsonReader(const ReaderSource& source, bool sequence)
      : file_(source.input),
        notes_(source.notes),
        sequence_(sequence),
        input_(source.input, source.notes),
        root_(input_, source.notes, source.reading->areas == AreaChoice::point),
        feature_(input_, source.notes, source.reading->areas == AreaChoice::point),
        held_(source.notes) {}

  ReadReport Read(TPoiRecord& record) override {
    if (AtEnd()) return {};
    const GeoJsonPosition& point = points_[next_point_++];
    TPoiRecord& built = builder_->Record();
    if (next_point_ == points_.size()) {
      SwapTexts(record, built);
      record.Osm = built.Osm;
    } else {
      record = built;  // a MultiPoint: the same texts for each of its points
    }
    PlacePoint(record, point.x, point.y, builder_->X2(), builder_->Y2());
    ReadReport report;
    report.line = line_;
    ++records_read_;
    return report;
  }

  bool AtEnd() override {
    while (next_point_ == points_.size() && place_ != Place::kEnd) Step();
    const bool at_end = next_point_ == points_.size();
    // A text read to its end without a record says what it held instead.
    if (at_end && place_ == Place::kEnd && records_read_ == 0 && texts_ > 0 && !failure_ &&
        !held_told_) {
      held_told_ = true;
      notes_.Tell(0, held_.Text("no Feature with a point in the input", notes_));
    }
    return at_end;
  }

  std::optional<FormatError> Failure() const override { return failure_; }

 private:
  enum class Place { kBeforeText, kRootMember, kAfterRootMember, kFeature, kAfterFeature, kEnd };

  void Step() {
    SkipWhitespace();
    switch (place_) {
      case Place::kBeforeText:
        return BeginText();
      case Place::kRootMember:
        return RootMember();
      case Place::kAfterRootMember:
        return AfterRootMember();
      case Place::kFeature:
        return Feature();
      case Place::kAfterFeature:
        return AfterFeature();
      case Place::kEnd:
        return;
    }
  }

  void SkipWhitespace() {
    for (;;) {
      const char c = input_.Peek();
      // RFC 8142 leads each text of a sequence with RS.
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || (sequence_ && c == '\x1E')) {
        input_.Take();
      } else {
        return;
      }
    }
  }

  void BeginText() {
    if (input_.AtEnd()) {
      place_ = Place::kEnd;
      return;
    }
    // A sequence of RS-led texts, whatever the file's name says.
    if (texts_ == 0 && !sequence_ && input_.Peek() == '\x1E') {
      sequence_ = true;
      return;
    }
    if (texts_ > 0 && !sequence_) {
      if (input_.Peek() != '{') return Fail(rapidjson::kParseErrorDocumentRootNotSingular);
      return Fail("a second JSON text after the first: --from geojsonseq may be meant");
    }
    if (input_.Peek() != '{') return Fail("a GeoJSON text is an object");
    ++texts_;
    // A lone Feature, or each of a sequence, is read whole; a FeatureCollection
    // member by member, and its Features one at a time.
    switch (ParseInMemory(root_, true)) {
      case Parsed::kWhole:
        place_ = Place::kBeforeText;
        return Finish(root_, false);
      case Parsed::kStopped:
      case Parsed::kTooLarge:
        break;
      case Parsed::kFailed:
        return;
    }
    input_.Take();
    root_.BeginRoot();
    collection_ = false;
    first_ = true;
    place_ = Place::kRootMember;
  }

  void RootMember() {
    if (first_ && input_.Peek() == '}') {
      input_.Take();
      return EndRoot();
    }
    if (input_.Peek() != '"') return Fail(rapidjson::kParseErrorObjectMissName);
    if (!ParseStreaming(key_)) return;
    SkipWhitespace();
    if (input_.Peek() != ':') return Fail(rapidjson::kParseErrorObjectMissColon);
    input_.Take();
    SkipWhitespace();
    if (key_.key == "features" && input_.Peek() == '[') {
      input_.Take();
      collection_ = true;
      first_ = true;
      place_ = Place::kFeature;
      return;
    }
    root_.RootKey(key_.key);
    if (ParseStreaming(root_)) place_ = Place::kAfterRootMember;
  }

  void AfterRootMember() {
    const char c = input_.Peek();
    if (c != ',' && c != '}') return Fail(rapidjson::kParseErrorObjectMissCommaOrCurlyBracket);
    input_.Take();
    if (c == '}') return EndRoot();
    first_ = false;
    place_ = Place::kRootMember;
  }

  void EndRoot() {
    root_.EndRoot();
    place_ = Place::kBeforeText;
    Finish(root_, collection_);
  }

  void Feature() {
    if (first_ && input_.Peek() == ']') {
      input_.Take();
      place_ = Place::kAfterRootMember;
      return;
    }
    switch (ParseInMemory(feature_, false)) {
      case Parsed::kWhole:
        break;
      case Parsed::kStopped:
      case Parsed::kFailed:
        return;
      case Parsed::kTooLarge:
        feature_.Begin();
        if (!ParseStreaming(feature_)) return;
        break;
    }
    place_ = Place::kAfterFeature;
    // Passed over, not to lose the file for one bad member.
    if (!feature_.IsObject()) {
      return notes_.Skipped(feature_.IsNull() ? "null in features"
                                              : "member of features that is no object");
    }
    Finish(feature_, false);
  }

  void AfterFeature() {
    const char c = input_.Peek();
    if (c != ',' && c != ']') return Fail(rapidjson::kParseErrorArrayMissCommaOrSquareBracket);
    input_.Take();
    first_ = false;
    place_ = c == ',' ? Place::kFeature : Place::kAfterRootMember;
  }

  void Finish(FeatureBuilder& builder, bool collection) {
    builder.Finish(points_, collection);
    next_point_ = 0;
    builder_ = &builder;
    line_ = input_.Line();
  }

  // A value parsed whole; stopped at the "features" of a root object; to be
  // parsed through the stream (too large or too deep for memory); malformed.
  enum class Parsed { kWhole, kStopped, kTooLarge, kFailed };

  // Parses the next value into builder from the window in memory; when the
  // window's end cuts it, reads on and parses it again, up to kWholeValueLimit.
  // A value is mended (JsonInput::MendAt) and parsed again up to kMostMends
  // times, which bounds the work a value of many bad numbers makes.
  static constexpr int kMostMends = 100;
  Parsed ParseInMemory(FeatureBuilder& builder, bool root) {
    bool input_ended = false;
    int mends = 0;
    for (;;) {
      builder.Begin(root, true);
      const std::size_t start = input_.Tell();
      rapidjson::InsituStringStream stream(input_.Window());
      input_.BeginInMemory(stream);
      const rapidjson::ParseResult result = parser_.Parse<kParseInPlaceFlags>(stream, builder);
      if (!result.IsError()) {
        input_.EndInMemory(stream.Tell());
        return Parsed::kWhole;
      }
      if (result.Code() == rapidjson::kParseErrorTermination) {
        input_.UndoInMemory(stream.Tell());
        return builder.WasTooDeep() ? Parsed::kTooLarge : Parsed::kStopped;
      }
      // Mended in place and parsed again, a number cut by the window once more is read.
      const JsonInput::Mend mend = mends < kMostMends
                                       ? input_.MendAt(result.Offset(), result.Code())
                                       : JsonInput::Mend::kNone;
      if (mend == JsonInput::Mend::kMended) {
        input_.UndoInMemory(stream.Tell());
        ++mends;
        continue;
      }
      // Stopped by the 0 after the window: the value goes on, unless the input ends.
      if ((stream.Tell() >= input_.Available() || mend == JsonInput::Mend::kCut) && !input_ended) {
        input_.UndoInMemory(stream.Tell());
        if (input_.Available() >= JsonInput::kWholeValueLimit) return Parsed::kTooLarge;
        input_ended = !input_.Slide();
        continue;
      }
      input_.EndInMemory(stream.Tell());
      Fail(result.Code(), start + result.Offset());
      return Parsed::kFailed;
    }
  }

  // Parses the next value through the stream, a character at a time.
  template <typename Handler>
  bool ParseStreaming(Handler& handler) {
    const rapidjson::ParseResult result = parser_.Parse<kParseFlags>(input_, handler);
    if (!result.IsError()) return true;
    Fail(result.Code(), result.Offset());
    return false;
  }

  void Fail(rapidjson::ParseErrorCode code, std::size_t offset = SIZE_MAX) {
    // RapidJSON calls a value that is not there an empty document.
    if (code == rapidjson::kParseErrorDocumentEmpty) {
      if (input_.AtEnd()) return Fail("the document ends before it is complete");
      code = rapidjson::kParseErrorValueInvalid;
    }
    std::string text = rapidjson::GetParseError_En(code);
    if (text.ends_with('.')) text.pop_back();
    // RapidJSON tells where it was when it stopped; a few of its errors lie
    // a little before that, on the same line.
    const std::size_t back = offset <= input_.Tell() ? input_.Tell() - offset : 0;
    Fail(text, static_cast<std::int64_t>(back));
  }

  void Fail(const std::string& text, std::int64_t back = 0) {
    place_ = Place::kEnd;
    points_.clear();
    next_point_ = 0;
    // A read error of the file ends its text too; the pass tells that one.
    if (!file_.Error().empty()) return;
    const std::int64_t column = input_.Column();
    failure_ = FormatError{input_.Line(), column - back >= 1 ? column - back : column, text};
  }

  ByteReader& file_;
  FormatNotes& notes_;
  bool sequence_;  // found to be one, too, by an RS at the start
  JsonInput input_;
  rapidjson::Reader parser_;
  KeyCatcher key_;
  FeatureBuilder root_;     // the root object: a Feature itself, or the frame of the collection
  FeatureBuilder feature_;  // a Feature of the collection
  FeatureBuilder* builder_ = nullptr;  // the one whose points are ready
  Place place_ = Place::kBeforeText;
  bool collection_ = false;  // the root has a "features" array
  bool first_ = true;        // no member or Feature yet in the object or array
  std::int64_t texts_ = 0;
  std::vector<GeoJsonPosition> points_;  // ready to be read, valid ones only
  std::size_t next_point_ = 0;
  std::int64_t line_ = 0;  // where the ready Feature ends
  std::optional<FormatError> failure_;
  HeldInstead held_;
  std::int64_t records_read_ = 0;
  bool held_told_ = false;
};

}  // namespace

std::unique_ptr<RecordReader> OpenGeoJsonReader(const ReaderSource& source) {
  return std::make_unique<GeoJsonReader>(source, false);
}

std::unique_ptr<RecordReader> OpenGeoJsonSeqReader(const ReaderSource& source) {
  return std::make_unique<GeoJsonReader>(source, true);
}
