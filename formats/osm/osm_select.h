// Which OpenStreetMap objects become POIs: the expressions people know from
// osmium tags-filter ("amenity=fuel", "n/highway=speed_camera",
// "tourism=camp_site,caravan_site", "addr:*"), compiled once into rules, and
// the usual POI keys that select objects when no expression is given.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct OsmTag {
  std::string_view key;
  std::string_view value;
};

// What an object is, as bits: a closed way of four or more nodes and a
// multipolygon relation are also areas.
enum OsmObjectBits : unsigned {
  kOsmNode = 1,
  kOsmWay = 2,
  kOsmRelation = 4,
  kOsmArea = 8,
};

class OsmSelection {
 public:
  // The expressions compiled, tried in the order given; or what is wrong
  // with the first that is wrong.
  static std::variant<OsmSelection, std::string> Compile(std::span<const std::string> expressions);
  // Objects that have a name and one of kUsualPoiExpressions' tags.
  static OsmSelection Usual();

  // The tag that selects an object of these bits; nothing when none does.
  std::optional<OsmTag> Match(unsigned object_bits, std::span<const OsmTag> tags) const;
  // Whether some rule may select an object of one of these bits.
  bool MaySelect(unsigned object_bits) const;

 private:
  // A key or value: exact, a prefix ("addr:*") or a part ("*Paris").
  struct Pattern {
    enum class Form { exact, prefix, part } form = Form::exact;
    std::string text;
    bool Matches(std::string_view candidate) const;
  };
  struct Rule {
    unsigned object_bits = 0;
    std::vector<Pattern> keys;
    std::vector<Pattern> values;   // empty: any value
    bool values_excluded = false;  // "key!=value"
  };
  static std::optional<std::string> ParseRule(std::string_view expression, Rule& rule);
  // The patterns of a comma list: "a,b", or one with a leading or trailing '*'.
  static std::optional<std::string> ParsePatterns(std::string_view list, std::string_view what,
                                                  std::vector<Pattern>& patterns);

  std::vector<Rule> rules_;
  bool needs_name_ = false;
};

// The expressions that select a named object as a POI by default.
extern const std::span<const std::string_view> kUsualPoiExpressions;
