/*
 * Turns selection expressions into rules and finds the tag by which an object is selected. Compile
 * splits each expression through ParseRule into object types, key patterns and value patterns, and
 * stops at the first error. Match then runs through the rules in their order without parsing
 * anything again. Usual takes the same path with a built-in list and also demands a name.
 */
#include "formats/osm/osm_select.h"

#include <algorithm>
#include <array>

namespace {

// The order counts: an object with both shop=kiosk and amenity=fuel is selected by amenity=fuel,
// as that rule comes first.
constexpr std::string_view kUsualPoiList[] = {
    "amenity",
    "shop",
    "tourism",
    "leisure",
    "historic",
    "office",
    "craft",
    "emergency",
    "healthcare",
    "sport",
    "club",
    "man_made=lighthouse,windmill,watermill",
    "natural=peak,volcano,cave_entrance,spring",
    "railway=station,halt",
    "aeroway=aerodrome",
};

unsigned BitsOfLetters(std::string_view letters, std::optional<std::string>& error) {
  unsigned bits = 0;
  for (const char letter : letters) {
    switch (letter) {
      case 'n':
        bits |= kOsmNode;
        break;
      case 'w':
        bits |= kOsmWay;
        break;
      case 'r':
        bits |= kOsmRelation;
        break;
      case 'a':
        bits |= kOsmArea;
        break;
      default:
        error = std::string("unknown object type '") + letter + "': use n, w, r or a before '/'";
        return 0;
    }
  }
  return bits;
}

}  // namespace

const std::span<const std::string_view> kUsualPoiExpressions = kUsualPoiList;

bool OsmSelection::Pattern::Matches(std::string_view candidate) const {
  switch (form) {
    case Form::exact:
      return candidate == text;
    case Form::prefix:
      return candidate.starts_with(text);
    case Form::part:
      return candidate.find(text) != std::string_view::npos;
  }
  return false;
}

// Appends to patterns as it goes, so after an error the list may be partly filled and the rule
// must be dropped.
std::optional<std::string> OsmSelection::ParsePatterns(std::string_view list, std::string_view what,
                                                       std::vector<Pattern>& patterns) {
  using Form = Pattern::Form;
  const bool starred = list.find('*') != std::string_view::npos;
  if (starred && list.find(',') != std::string_view::npos) {
    return "a " + std::string(what) + " list with ',' cannot also use '*'";
  }
  // The "<=" lets a trailing comma be noticed: in "fuel," the second round starts at 5, the size,
  // finds an empty text and reports it. An empty list fails in the same way.
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view text = list.substr(start, end - start);
    Form form = Form::exact;
    // "*Paris*" and "*Paris" both become the part "Paris". A lone "*" is left alone here and
    // refused below as empty.
    if (text.size() > 1 && text.starts_with('*')) {
      form = Form::part;
      text.remove_prefix(1);
      if (text.ends_with('*')) text.remove_suffix(1);
    } else if (text.size() > 1 && text.ends_with('*')) {
      form = Form::prefix;
      text.remove_suffix(1);
    }
    if (text.empty() || text == "*") return "an empty " + std::string(what);
    if (text.find('*') != std::string_view::npos) {
      return "'*' only at the start or end of a " + std::string(what);
    }
    patterns.push_back({form, std::string(text)});
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> OsmSelection::ParseRule(std::string_view expression, Rule& rule) {
  rule.object_bits = kOsmNode | kOsmWay | kOsmRelation | kOsmArea;
  if (const auto slash = expression.find('/'); slash != std::string_view::npos) {
    std::optional<std::string> error;
    // With nothing before the slash, as in "/shop", all types stay allowed.
    if (slash > 0) rule.object_bits = BitsOfLetters(expression.substr(0, slash), error);
    if (error) return error;
    expression.remove_prefix(slash + 1);
  }
  std::string_view keys = expression;
  std::string_view values;
  if (const auto equals = expression.find('='); equals != std::string_view::npos) {
    keys = expression.substr(0, equals);
    values = expression.substr(equals + 1);
    // "access!=private" is cut at '=', which leaves the '!' at the end of the key.
    if (keys.ends_with('!')) {
      rule.values_excluded = true;
      keys.remove_suffix(1);
    }
    if (std::optional<std::string> error = ParsePatterns(values, "value", rule.values)) {
      return error;
    }
  }
  return ParsePatterns(keys, "key", rule.keys);
}

std::variant<OsmSelection, std::string> OsmSelection::Compile(
    std::span<const std::string> expressions) {
  OsmSelection selection;
  for (const std::string& expression : expressions) {
    Rule rule;
    if (std::optional<std::string> error = ParseRule(expression, rule)) {
      return "bad selection '" + expression + "': " + *error;
    }
    selection.rules_.push_back(std::move(rule));
  }
  return selection;
}

OsmSelection OsmSelection::Usual() {
  std::vector<std::string> expressions(kUsualPoiList, std::end(kUsualPoiList));
  // std::get throws if an entry of the list does not compile, so a new entry must follow the
  // expression syntax.
  OsmSelection selection = std::get<OsmSelection>(Compile(expressions));
  selection.needs_name_ = true;
  return selection;
}

std::optional<OsmTag> OsmSelection::Match(unsigned object_bits,
                                          std::span<const OsmTag> tags) const {
  if (needs_name_ &&
      std::none_of(tags.begin(), tags.end(), [](const OsmTag& tag) { return tag.key == "name"; })) {
    return std::nullopt;
  }
  // Rules outside, tags inside: an earlier rule wins whatever the order of the object's tags.
  for (const Rule& rule : rules_) {
    if ((rule.object_bits & object_bits) == 0) continue;
    for (const OsmTag& tag : tags) {
      if (std::none_of(rule.keys.begin(), rule.keys.end(),
                       [&](const Pattern& key) { return key.Matches(tag.key); })) {
        continue;
      }
      if (rule.values.empty()) return tag;
      const bool listed =
          std::any_of(rule.values.begin(), rule.values.end(),
                      [&](const Pattern& value) { return value.Matches(tag.value); });
      // For "access!=private", access=private is listed and excluded, so it does not select;
      // access=yes is not listed and does. An object without the key is not selected either way.
      if (listed != rule.values_excluded) return tag;
    }
  }
  return std::nullopt;
}

// Looks at object types alone, so true promises no match, while false lets the reader leave out
// whole passes.
bool OsmSelection::MaySelect(unsigned object_bits) const {
  return std::any_of(rules_.begin(), rules_.end(),
                     [&](const Rule& rule) { return (rule.object_bits & object_bits) != 0; });
}
