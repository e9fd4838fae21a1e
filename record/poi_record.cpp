#include "record/poi_record.h"

#include "record/number_text.h"

void StoreText(std::string& field, std::string_view text) {
  const auto end = text.find('\0');
  field.assign(text.substr(0, end));
}

void ClearRecord(TPoiRecord& record) {
  // clear() keeps each string's capacity, so a pass does not allocate per record.
  for (const RecordText& text : kRecordTexts) (record.*text.member).clear();
  record.SourceLine.clear();
  record.X = record.Y = record.X2 = record.Y2 = 0;
  record.ShownX = record.ShownY = record.ShownX2 = record.ShownY2 = ShownCoordinate{};
  record.Osm = {};
}

std::string ShownText(const ShownCoordinate& coordinate) {
  if (!coordinate.shown) return {};
  return FormatFixed(coordinate.value, 9, 5);
}
