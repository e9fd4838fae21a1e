// Writes an OSM extract for the benchmark: N nodes (default 10M) and about a
// tenth as many ways, in a Germany-sized box, with a tag mix like a real
// country's: most nodes untagged (they shape ways), some points of interest
// (fuel 1 in 30 of them), buildings and landuse as closed ways, roads as open
// ones, and a few thousand multipolygons with holes.
//
//   osm_extract_generator OUTPUT.osm.pbf [NODES]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <osmium/builder/osm_object_builder.hpp>
#include <osmium/io/pbf_output.hpp>
#include <osmium/io/writer.hpp>
#include <osmium/memory/buffer.hpp>
#include <osmium/osm/location.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Tags = std::vector<std::pair<const char*, const char*>>;

// Points of interest by share: what a country's named POIs roughly are.
const std::vector<std::pair<Tags, int>> kPoiTags = {
    {{{"amenity", "restaurant"}, {"name", "Zur Post"}, {"cuisine", "german"}}, 12},
    {{{"amenity", "fuel"}, {"name", "Tankstelle"}, {"brand", "Aral"}}, 4},
    {{{"amenity", "parking"}}, 10},
    {{{"amenity", "bench"}}, 15},
    {{{"shop", "bakery"},
      {"name",
       "B\xC3\xA4"
       "ckerei M\xC3\xBCller"}},
     8},
    {{{"shop", "supermarket"}, {"name", "Markt"}}, 5},
    {{{"tourism", "hotel"}, {"name", "Hotel Krone"}, {"stars", "3"}}, 4},
    {{{"tourism", "camp_site"}, {"name", "Camping am See"}}, 1},
    {{{"highway", "bus_stop"}, {"name", "Rathaus"}}, 20},
    {{{"highway", "speed_camera"}}, 1},
    {{{"natural", "tree"}}, 20},
};

class Generator {
 public:
  explicit Generator(const std::string& path)
      : writer_(osmium::io::File(path, "pbf"), osmium::io::overwrite::allow) {}

  void Run(std::int64_t nodes) {
    // Ways take runs of consecutive nodes, so every node is written first.
    for (std::int64_t id = 1; id <= nodes; ++id) Node(id);
    Flush();
    std::int64_t way = 1;
    for (std::int64_t first = 1; first + 12 <= nodes; ++way) {
      const int kind = static_cast<int>(random_() % 100);
      if (kind < 10) {
        // A stretch of loose POI nodes between ways.
        first += 12;
        continue;
      }
      first += kind < 70 ? ClosedWay(way, first, static_cast<int>(random_() % 100))
                         : OpenWay(way, first);
    }
    Flush();
    const auto relations = static_cast<std::int64_t>(ways_for_relations_.size() / 2);
    for (std::int64_t relation = 1; relation <= relations; ++relation) Multipolygon(relation);
    Flush();
    writer_.close();
    std::fprintf(stderr, "%lld nodes, %lld ways, %zu relations\n", static_cast<long long>(nodes),
                 static_cast<long long>(way - 1), ways_for_relations_.size() / 2);
  }

 private:
  void Node(std::int64_t id) {
    // Towns: clusters around a grid of centres, like settlements.
    const double town_x = 6.0 + static_cast<double>(id / 2000 % 90) * 0.1;
    const double town_y = 47.3 + static_cast<double>(id / 180000 % 80) * 0.1;
    const osmium::Location location(town_x + offset_(random_), town_y + offset_(random_));
    {
      osmium::builder::NodeBuilder builder(buffer_);
      builder.set_id(id).set_version(1).set_location(location);
      // One node in 25 is a point of interest of its own.
      if (random_() % 25 == 0) AddTags(builder, PoiTags());
    }
    Commit();
  }

  std::int64_t ClosedWay(std::int64_t id, std::int64_t first, int kind) {
    // Four corners and back: a building mostly, a POI mapped as an area (1 in 20).
    {
      osmium::builder::WayBuilder builder(buffer_);
      builder.set_id(id).set_version(1);
      {
        osmium::builder::WayNodeListBuilder nodes(builder);
        for (std::int64_t n = 0; n < 4; ++n) nodes.add_node_ref(first + n);
        nodes.add_node_ref(first);
      }
      if (kind < 5) {
        AddTags(builder, PoiTags());
      } else if (kind < 8) {
        AddTags(builder, {{"landuse", "residential"}});
      } else if (kind < 10) {
        ways_for_relations_.push_back(id);  // a ring of a multipolygon, untagged
      } else {
        AddTags(builder, {{"building", "yes"},
                          {"addr:street",
                           "Hauptstra\xC3\x9F"
                           "e"},
                          {"addr:housenumber", "1"}});
      }
    }
    Commit();
    return 4;
  }

  std::int64_t OpenWay(std::int64_t id, std::int64_t first) {
    const std::int64_t length = 2 + static_cast<std::int64_t>(random_() % 10);
    {
      osmium::builder::WayBuilder builder(buffer_);
      builder.set_id(id).set_version(1);
      {
        osmium::builder::WayNodeListBuilder nodes(builder);
        for (std::int64_t n = 0; n < length; ++n) nodes.add_node_ref(first + n);
      }
      AddTags(builder, {{"highway", "residential"},
                        {"name",
                         "Lindenstra\xC3\x9F"
                         "e"}});
    }
    Commit();
    return length;
  }

  void Multipolygon(std::int64_t id) {
    {
      osmium::builder::RelationBuilder builder(buffer_);
      builder.set_id(id).set_version(1);
      {
        osmium::builder::RelationMemberListBuilder members(builder);
        const auto at = static_cast<std::size_t>(id - 1) * 2;
        members.add_member(osmium::item_type::way, ways_for_relations_[at], "outer");
        members.add_member(osmium::item_type::way, ways_for_relations_[at + 1], "inner");
      }
      AddTags(builder,
              id % 3 == 0
                  ? Tags{{"type", "multipolygon"}, {"amenity", "school"}, {"name", "Grundschule"}}
                  : Tags{{"type", "multipolygon"}, {"leisure", "park"}, {"name", "Stadtpark"}});
    }
    Commit();
  }

  const Tags& PoiTags() {
    int pick = static_cast<int>(random_() % 100);
    for (const auto& [tags, share] : kPoiTags) {
      if (pick < share) return tags;
      pick -= share;
    }
    return kPoiTags.front().first;
  }

  template <typename Builder>
  void AddTags(Builder& parent, const Tags& tags) {
    osmium::builder::TagListBuilder builder(parent);
    for (const auto& [key, value] : tags) builder.add_tag(key, value);
  }

  void Commit() {
    buffer_.commit();
    if (buffer_.committed() > kBufferSize - 4096) Flush();
  }

  void Flush() {
    writer_(std::move(buffer_));
    buffer_ = osmium::memory::Buffer(kBufferSize, osmium::memory::Buffer::auto_grow::yes);
  }

  static constexpr std::size_t kBufferSize = 1024 * 1024;
  osmium::io::Writer writer_;
  osmium::memory::Buffer buffer_{kBufferSize, osmium::memory::Buffer::auto_grow::yes};
  std::mt19937_64 random_{17};
  std::uniform_real_distribution<double> offset_{-0.03, 0.03};
  std::vector<std::int64_t> ways_for_relations_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: osm_extract_generator OUTPUT.osm.pbf [NODES]\n");
    return 2;
  }
  const std::int64_t nodes = argc == 3 ? std::atoll(argv[2]) : 10'000'000;
  Generator(argv[1]).Run(nodes);
  return 0;
}
