// The GeoJSON writers: one Feature a line, written straight into a buffer
// that has room for the line, the texts escaped as they go in.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>

#include "formats/exchange/exchange_coordinates.h"
#include "formats/exchange/exchange_fields.h"
#include "formats/exchange/exchange_text.h"
#include "formats/exchange/geojson/geojson_format.h"
#include "formats/exchange/geojson/json_writing.h"
#include "formats/exchange/osm_reference.h"
#include "record/windows1252.h"

namespace {

class GeoJsonWriter : public RecordWriter {
 public:
  GeoJsonWriter(const WriterTarget& target, bool sequence)
      : output_(target.output),
        notes_(target.notes),
        choices_(*target.choices),
        sequence_(sequence) {}

  void Begin() override {
    if (!sequence_) output_.Write("{\"type\":\"FeatureCollection\",\"features\":[\n");
  }

  void Write(const TPoiRecord& record) override {
    ++written_;
    const WrittenCoordinates coordinates = coordinates_.Take(record);
    TellWrittenCoordinates(notes_, written_, record, coordinates, choices_);
    numbers_.clear();
    AppendShortestNumber(numbers_, coordinates.x);
    numbers_ += ',';
    AppendShortestNumber(numbers_, coordinates.y);
    const std::size_t room = numbers_.size() + PrepareTexts(record) + kFrameSize;
    if (line_.size() < room) line_.resize(room);

    char* out = line_.data();
    if (!sequence_ && written_ > 1) out = Put(out, ",\n");
    out = Put(out, R"({"type":"Feature","geometry":{"type":"Point","coordinates":[)");
    out = Put(out, numbers_);
    out = Put(out, R"(]},"properties":{)");
    const char* const first_property = out;
    for (std::size_t at = 0; at < kExchangeFieldCount; ++at) {
      if (!written_texts_[at]) continue;
      if (out != first_property) *out++ = ',';
      out = WriteJsonString(PutKey(out, kExchangeFields[at].geojson), texts_[at]);
    }
    for (const auto& [written, value, key] :
         {std::tuple{coordinates.with_x2, coordinates.x2, kGeoJsonX2},
          std::tuple{coordinates.with_y2, coordinates.y2, kGeoJsonY2}}) {
      if (!written) continue;
      numbers_.clear();
      AppendShortestNumber(numbers_, value);
      if (out != first_property) *out++ = ',';
      out = Put(PutKey(out, key), numbers_);
    }
    if (record.Osm.type != 0) {
      if (out != first_property) *out++ = ',';
      out = Put(PutKey(out, kGeoJsonOsmType), "\"");
      out = Put(out, OsmTypeWord(record.Osm.type));
      out = Put(PutKey(Put(out, "\","), kGeoJsonOsmId), std::to_string(record.Osm.id));
    }
    out = Put(out, "}}");
    if (sequence_) *out++ = '\n';
    output_.Write(line_.data(), out - line_.data());
  }

  void End() override {
    if (sequence_) return;
    output_.Write(written_ > 0 ? "\n]}\n" : "]}\n");
  }

 private:
  // Room for all of a line but its numbers and texts: the frame, the keys and
  // two second coordinates.
  static constexpr std::size_t kFrameSize = 512;
  // Texts up to this size get room for the most their escapes can take;
  // longer ones are measured, so that a huge text costs about its own size.
  static constexpr std::size_t kBoundedText = 4096;

  // Which texts the record writes, in UTF-8, and the room they take.
  std::size_t PrepareTexts(const TPoiRecord& record) {
    std::size_t room = 0;
    for (std::size_t at = 0; at < kExchangeFieldCount; ++at) {
      const std::string& text = record.*kExchangeFields[at].member;
      // An empty header differs from the default as much as any other does.
      written_texts_[at] = at == kHeaderText ? text != kDynamicPoiHeader : !text.empty();
      if (!written_texts_[at]) continue;
      if (IsAscii(text)) {
        texts_[at] = text;
      } else {
        utf8_[at].clear();
        AppendWindows1252AsUtf8(utf8_[at], text);
        texts_[at] = utf8_[at];
      }
      room += texts_[at].size() <= kBoundedText ? JsonStringBound(texts_[at].size())
                                                : JsonStringSize(texts_[at]);
    }
    return room;
  }

  static char* Put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  static char* PutKey(char* out, std::string_view key) {
    *out++ = '"';
    out = Put(out, key);  // our keys need no escape
    *out++ = '"';
    *out++ = ':';
    return out;
  }

  ByteWriter& output_;
  FormatNotes& notes_;
  const RecordChoices& choices_;  // kept up to date by the pass
  bool sequence_;
  std::int64_t written_ = 0;
  CoordinateCheck coordinates_;
  std::string line_;  // room for the line, never shrunk
  std::string numbers_;
  std::array<bool, kExchangeFieldCount> written_texts_{};
  std::array<std::string_view, kExchangeFieldCount> texts_;
  std::array<std::string, kExchangeFieldCount> utf8_;
};

}  // namespace

std::unique_ptr<RecordWriter> OpenGeoJsonWriter(const WriterTarget& target) {
  return std::make_unique<GeoJsonWriter>(target, false);
}

std::unique_ptr<RecordWriter> OpenGeoJsonSeqWriter(const WriterTarget& target) {
  return std::make_unique<GeoJsonWriter>(target, true);
}
