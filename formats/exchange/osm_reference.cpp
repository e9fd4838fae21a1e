/*
 * Turns OpenStreetMap references into text and back. Both directions share OsmTypeWord, so a word
 * written is one that can be read.
 */
#include "formats/exchange/osm_reference.h"

#include <charconv>

std::string_view OsmTypeWord(char type) {
  switch (type) {
    case 'n':
      return "node";
    case 'w':
      return "way";
    case 'r':
      return "relation";
  }
  return {};
}

char OsmTypeOfWord(std::string_view word) {
  for (const char type : {'n', 'w', 'r'}) {
    if (word == OsmTypeWord(type)) return type;
  }
  return 0;
}

std::optional<std::int64_t> ParseOsmId(std::string_view text) {
  std::int64_t id = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The whole text must be the number: "12a" stops early, "+5" and " 5" do not start, and an id
  // beyond 64 bits gives an error status.
  if (text.empty() || status != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return id;
}

std::string OsmReferenceText(const OsmReference& reference) {
  std::string text(OsmTypeWord(reference.type));
  text += '/';
  text += std::to_string(reference.id);
  return text;
}

std::optional<OsmReference> ParseOsmReference(std::string_view text) {
  // Splits at the first slash, so "node/1/2" leaves "1/2", which ParseOsmId refuses.
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const char type = OsmTypeOfWord(text.substr(0, slash));
  const std::optional<std::int64_t> id = ParseOsmId(text.substr(slash + 1));
  if (type == 0 || !id) return std::nullopt;
  return OsmReference{type, *id};
}
