// An OpenStreetMap object's tags as a record's texts: the name, the remark,
// the address; UTF-8 made Windows-1252, each replacement told and counted.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/osm/osm_select.h"
#include "formats/record_io.h"
#include "record/poi_record.h"

// The choices of ReadOptions that fill the texts.
struct OsmTextChoices {
  std::vector<std::string> name_tags;  // the first present gives the name; default: name
  std::string remark_tag;              // empty: the selecting tag's value
};

OsmTextChoices TextChoicesOf(const ReadOptions& options);

// Fills the texts of record from the tags of the object named in
// record.Osm, which selecting selected. The header is the one of the
// device's own POIs.
void FillOsmTexts(TPoiRecord& record, std::span<const OsmTag> tags, OsmTag selecting,
                  const OsmTextChoices& choices, FormatNotes& notes);

// How a message names an object: "node 17", "way 4", "relation 9".
std::string OsmObjectName(const OsmReference& object);
