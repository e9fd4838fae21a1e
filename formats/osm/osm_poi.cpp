/*
 * Fills a record's texts from the tags of one OpenStreetMap object: the header, then name, remark
 * and address. FillOsmTexts picks the tags by the choices from TextChoicesOf and passes each value
 * through StoreTagText, which converts it and reports what could not be kept. The caller must set
 * record.Osm first, because those notes name the object by it.
 */
#include "formats/osm/osm_poi.h"

#include <algorithm>

#include "formats/exchange/exchange_text.h"

namespace {

struct AddressTag {
  std::string_view key;
  std::string TPoiRecord::*member;
};
constexpr AddressTag kAddressTags[] = {
    {"addr:street", &TPoiRecord::Street},
    {"addr:housenumber", &TPoiRecord::HouseNumber},
    {"addr:postcode", &TPoiRecord::PostCode},
    {"addr:city", &TPoiRecord::City},
};

// Returns the first tag with the key, or null. The pointer leads into the caller's tags and lasts
// no longer than they do.
const OsmTag* FindTag(std::span<const OsmTag> tags, std::string_view key) {
  const auto found =
      std::find_if(tags.begin(), tags.end(), [key](const OsmTag& tag) { return tag.key == key; });
  return found == tags.end() ? nullptr : &*found;
}

// The field is cut at its first 0 byte, so whatever follows that byte is dropped without a note.
void StoreTagText(std::string& field, const TPoiRecord& record, std::string_view key,
                  std::string_view utf8, FormatNotes& notes) {
  AppendUtf8AsRecordText(field, utf8, [&](const Utf8Problem& problem) {
    notes.Replaced(0, OsmObjectName(record.Osm) + " " + std::string(key) + ": " +
                          DescribeUtf8Problem(problem));
  });
  // A 0 byte cannot be in a record's text; OSM texts hold none, but a damaged file might.
  if (const auto zero = field.find('\0'); zero != std::string::npos) field.resize(zero);
}

}  // namespace

OsmTextChoices TextChoicesOf(const ReadOptions& options) {
  OsmTextChoices choices{options.osm_name_tags, options.osm_remark_tag};
  // An empty remark_tag is left as it is, since FillOsmTexts takes it to mean the selecting tag.
  if (choices.name_tags.empty()) choices.name_tags.push_back("name");
  return choices;
}

void FillOsmTexts(TPoiRecord& record, std::span<const OsmTag> tags, OsmTag selecting,
                  const OsmTextChoices& choices, FormatNotes& notes) {
  record.Header.assign(kDynamicPoiHeader);
  for (const std::string& key : choices.name_tags) {
    // The first key present wins, even with an empty value: with "name:de" before "name", the
    // second is read only when the object lacks the first.
    if (const OsmTag* name = FindTag(tags, key)) {
      StoreTagText(record.Name, record, name->key, name->value, notes);
      break;
    }
  }
  // A chosen remark tag that the object lacks gives null and leaves Remark alone; the selecting
  // tag does not step in.
  const OsmTag* remark =
      choices.remark_tag.empty() ? &selecting : FindTag(tags, choices.remark_tag);
  if (remark) StoreTagText(record.Remark, record, remark->key, remark->value, notes);
  for (const AddressTag& address : kAddressTags) {
    if (const OsmTag* tag = FindTag(tags, address.key)) {
      StoreTagText(record.*address.member, record, tag->key, tag->value, notes);
    }
  }
}

std::string OsmObjectName(const OsmReference& object) {
  // Any type but 'n' and 'w' counts as a relation; type 'w' with id 42 gives "way 42".
  const char* type = object.type == 'n' ? "node " : object.type == 'w' ? "way " : "relation ";
  return type + std::to_string(object.id);
}
