// The record panel: every field of the current record that the window shows,
// in the order the console lists them, with its caption and the input kinds
// that show it. The window's panel, the fields it hides per input kind and the
// console's listing are all derived from this one table; the window adds only
// positions.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "record/poi_record.h"

constexpr unsigned KindBit(TFileKind kind) { return 1u << static_cast<unsigned>(kind); }

struct RecordPanelField {
  std::string_view field;                   // the window's name of the edit that shows it
  std::string_view caption;                 // the label beside it; empty for a shaded field
  std::string_view listed_as;               // its name in the console's listing
  std::string TPoiRecord::*text;            // a text member, or
  ShownCoordinate TPoiRecord::*coordinate;  // a shown coordinate
  unsigned kinds;                           // KindBit of every input kind that shows it
  bool shaded;  // drawn in the menu colour: a DAT field without a caption
};

inline constexpr unsigned kLineKinds = KindBit(TFileKind::fkCsv) | KindBit(TFileKind::fkAsc);
// DAT, and the exchange kinds, which carry every field of a DAT record too.
inline constexpr unsigned kDatKinds = ~kLineKinds;
inline constexpr unsigned kEveryKind = ~0u;

inline constexpr std::array<RecordPanelField, 14> kRecordPanel = {{
    {"Edit16", "Zeile", "Zeile", &TPoiRecord::SourceLine, nullptr, kLineKinds, false},
    {"Edit1", "Varno Header", "Varno Header", &TPoiRecord::Header, nullptr, kDatKinds, false},
    {"Edit2", "Name", "Name", &TPoiRecord::Name, nullptr, kEveryKind, false},
    {"Edit3", "Bemerkung", "Bemerkung", &TPoiRecord::Remark, nullptr, kEveryKind, false},
    {"edit4", "Hausnummer", "Hausnummer", &TPoiRecord::HouseNumber, nullptr,
     ~KindBit(TFileKind::fkAsc), false},
    {"Edit5", "Strasse", "Strasse", &TPoiRecord::Street, nullptr, kEveryKind, false},
    {"Edit6", "Stadt", "Stadt", &TPoiRecord::City, nullptr, kEveryKind, false},
    {"Edit7", "", "Text7", &TPoiRecord::Text7, nullptr, kDatKinds, true},
    {"Edit8", "Postleitzahl", "Postleitzahl", &TPoiRecord::PostCode, nullptr,
     ~KindBit(TFileKind::fkAsc), false},
    {"Edit9", "", "Text9", &TPoiRecord::Text9, nullptr, kDatKinds, true},
    {"Edit10", "Lat./E", "Lat./E", nullptr, &TPoiRecord::ShownX, kEveryKind, false},
    {"Edit11", "Long./N", "Long./N", nullptr, &TPoiRecord::ShownY, kEveryKind, false},
    {"Edit12", "", "X2", nullptr, &TPoiRecord::ShownX2, kDatKinds, true},
    {"Edit13", "", "Y2", nullptr, &TPoiRecord::ShownY2, kDatKinds, true},
}};

inline bool ShowsField(const RecordPanelField& field, TFileKind input_kind) {
  return (field.kinds & KindBit(input_kind)) != 0;
}

// What the field shows of record: its 8-bit text, or the coordinate's text.
inline std::string PanelText(const RecordPanelField& field, const TPoiRecord& record) {
  return field.text ? record.*field.text : ShownText(record.*field.coordinate);
}
