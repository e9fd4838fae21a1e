// The one file that includes libosmium, whose headers take long to compile.
//
// Two or three reads of the file: the first, of the ways and relations,
// keeps the multipolygons the selection picks with the ids of their ways, and
// the ids of the nodes the selected closed ways need; a second, of the ways
// only, adds the nodes of the multipolygons' ways, when there are any; the
// last takes the nodes (the needed locations into the index, the selected
// nodes as POIs), then the ways (selected closed ways as POIs; the
// multipolygons' ways to the relations, which become POIs as soon as their
// last way arrives). Only one buffer's POIs wait at a time, so memory is what the
// selection needs: its nodes' locations and its relations, not the extract's.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <osmium/area/assembler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/index/map/sparse_file_array.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/area.hpp>
#include <osmium/relations/relations_manager.hpp>
#include <osmium/thread/pool.hpp>
#include <thread>

#include "formats/area_point.h"
#include "formats/exchange/exchange_coordinates.h"
#include "formats/osm/osm_format.h"
#include "formats/osm/osm_poi.h"
#include "formats/osm/osm_select.h"
#include "io/byte_stream.h"

namespace {

using LocationIndex = osmium::index::map::Map<osmium::unsigned_object_id_type, osmium::Location>;
using LocationHandler = osmium::handler::NodeLocationsForWays<LocationIndex>;

// A relation with more way members is not built: no real area has them,
// and a hostile file could make one that fills memory.
constexpr std::size_t kMostAreaMembers = 100000;
// Of each kind of trouble, the first ones are told and the rest counted.
constexpr std::int64_t kToldPerTrouble = 20;

// The format libosmium reads, from the first bytes rather than the name,
// so that --from osm reads a file of any name.
std::string FormatOfContent(std::string_view first) {
  // An empty or unknown start falls through to plain XML, so input in another format fails later,
  // when libosmium parses it.
  if (first.starts_with("BZh")) return "osm.bz2";
  if (first.starts_with("\x1f\x8b")) return "osm.gz";
  // A PBF file opens with a four-byte length, so the field's tag is the fifth byte; the size check
  // keeps first[4] within a short input.
  if (first.size() > 4 && first[4] == '\x0a') return "pbf";  // a BlobHeader's type field
  return "osm";
}

class OsmReader;

// Builds the multipolygon relations the selection picks from their ways.
class AreaRelations
    : public osmium::relations::RelationsManager<AreaRelations, false, true, false> {
 public:
  explicit AreaRelations(OsmReader& reader) : reader_(reader) {}
  bool new_relation(const osmium::Relation& relation) const;
  static bool new_member(const osmium::Relation&, const osmium::RelationMember&, std::size_t) {
    // Node and relation members are turned away before this is asked, by the template flags of the
    // base class (nodes false, ways true, relations false).
    return true;
  }
  // The manager calls this from within handle_way, when the last missing member way of the
  // relation has arrived.
  void complete_relation(const osmium::Relation& relation);

 private:
  OsmReader& reader_;
};

// AtEnd does the work and Read hands out the result. The first AtEnd runs Start, which does the
// preparing reads and opens the last one; later calls take one buffer at a time through ReadBuffer
// until at least one POI waits in pending_. Errors thrown while reading end up in failure_, after
// which no more records come.
class OsmReader final : public RecordReader {
 public:
  explicit OsmReader(const ReaderSource& source);
  OsmReader(const OsmReader&) = delete;
  OsmReader& operator=(const OsmReader&) = delete;
  ~OsmReader() override;

  ReadReport Read(TPoiRecord& record) override;
  bool AtEnd() override;
  std::optional<FormatError> Failure() const override { return failure_; }

  bool WantsRelation(const osmium::Relation& relation);
  void AddRelation(const osmium::Relation& relation, const std::vector<const osmium::Way*>& ways);

 private:
  bool Start();
  // The selected multipolygons and the nodes the selected areas need; the
  // ids of the multipolygons' ways, whose nodes ReadMemberWays adds.
  void ReadWaysAndRelations();
  void ReadMemberWays();
  void NeedNodesOf(const osmium::Way& way);
  // What a way is to the selection: its selecting tag, and whether its
  // nodes' locations are needed (a selected area, or a member of a relation).
  struct WayRole {
    // The tag's views point into the way's buffer, so a role must not outlive the buffer it was
    // made from.
    std::optional<OsmTag> selecting;
    bool closed = false;
    bool member = false;
    bool needs_nodes = false;
  };
  WayRole RoleOf(const osmium::Way& way);
  void ReadBuffer(osmium::memory::Buffer& buffer);
  void TakeNode(const osmium::Node& node);
  void TakeWay(osmium::Way& way);
  void TakeArea(const osmium::Way& way, OsmTag selecting, bool closed);
  void TellIncompleteRelations();
  // The selecting tag of an object; gathers its tags into tags_ first.
  std::optional<OsmTag> Selected(const osmium::OSMObject& object, unsigned bits);
  // The texts come from tags_, so the caller must have gathered the same object's tags there just
  // before. The reference holds until the next AddPoi, which may move the records by growing
  // pending_.
  TPoiRecord& AddPoi(char type, osmium::object_id_type id, OsmTag selecting, PlanePoint place);
  void Trouble(std::string_view what, const std::string& text);
  void Fail(const std::exception& error);

  const ReaderSource source_;
  ReadOptions options_;
  OsmTextChoices text_choices_;
  OsmSelection selection_;
  bool areas_ = true;
  bool need_ways_ = false;
  bool need_relations_ = false;
  std::optional<FormatError> failure_;

  // Opened anew by path for each pass, so the path has to name something that can be read from the
  // start again.
  osmium::io::File file_;
  osmium::thread::Pool pool_;
  // Filled by TakeNode and read by TakeWay, both through locations_, which refers to this index;
  // null when no ways are needed.
  std::unique_ptr<LocationIndex> index_;
  std::unique_ptr<LocationHandler> locations_;
  // Set once Start has created the index file itself, so the destructor removes no file that was
  // there before.
  int index_file_ = -1;
  // Stores the reference and calls nothing on it, as the reader is still being constructed here.
  AreaRelations relations_{*this};
  std::vector<osmium::object_id_type> member_ways_;   // sorted
  // In file order and with duplicates while the preparing passes fill it; Start sorts it before
  // TakeNode searches it.
  std::vector<osmium::object_id_type> needed_nodes_;  // sorted
  std::unique_ptr<osmium::io::Reader> reader_;
  bool started_ = false;
  bool ended_ = false;

  // Views into the current object's memory, shared by Selected, AddRelation and AddPoi; valid as
  // long as that object's buffer.
  std::vector<OsmTag> tags_;
  // The records from next_ up to used_ wait to be read. Those from used_ on are left over from
  // earlier buffers and are reused, so pending_.size() says nothing about how many wait.
  std::vector<TPoiRecord> pending_;
  std::size_t next_ = 0;
  std::size_t used_ = 0;
  std::vector<Ring> rings_;
  std::vector<std::pair<std::string, std::int64_t>> troubles_;
};

// The reader hands over only the relations it wants.
bool AreaRelations::new_relation(const osmium::Relation&) const { return true; }

// The manager keeps its own copies of the relation and its ways, which is why ways from buffers
// long gone can be gathered here.
void AreaRelations::complete_relation(const osmium::Relation& relation) {
  std::vector<const osmium::Way*> ways;
  for (const osmium::RelationMember& member : relation.members()) {
    // The manager sets the reference of a member it does not track, such as a label node, to 0.
    if (member.ref() != 0) ways.push_back(get_member_way(member.ref()));
  }
  reader_.AddRelation(relation, ways);
}

// The input serves just to peek at the format; the passes open the path. The pool gets at least
// two threads, also where hardware_concurrency() does not know and returns 0. Members are
// initialised in the order of their declaration, so options_ is ready when text_choices_ is made
// from it.
OsmReader::OsmReader(const ReaderSource& source)
    : source_(source),
      options_(*source.reading),
      text_choices_(TextChoicesOf(options_)),
      file_(source.path, FormatOfContent(source.input.Peek(16))),
      pool_(static_cast<int>(std::max(2u, std::thread::hardware_concurrency()))) {
  if (options_.osm_select.empty()) {
    selection_ = OsmSelection::Usual();
  } else {
    auto compiled = OsmSelection::Compile(options_.osm_select);
    if (auto* error = std::get_if<std::string>(&compiled)) {
      // A bad expression does not throw: the reader is constructed, AtEnd is true at once and
      // Failure tells why.
      failure_ = FormatError{0, 0, *error};
      return;
    }
    selection_ = std::move(std::get<OsmSelection>(compiled));
  }
  areas_ = options_.areas != AreaChoice::skip;
  // These flags decide the passes. With "n/highway=speed_camera" alone both become false, so the
  // file is read once, for nodes, and no index is made. Wanting relations implies wanting ways,
  // since their rings are made of ways.
  need_relations_ = areas_ && selection_.MaySelect(kOsmRelation | kOsmArea);
  need_ways_ = need_relations_ || (areas_ && selection_.MaySelect(kOsmWay | kOsmArea));
}

OsmReader::~OsmReader() {
  // The readers' threads stop before the index they may fill goes.
  reader_.reset();
  // The handler refers to the index and so goes before it, and the index goes before the
  // descriptor it may be using is closed.
  locations_.reset();
  index_.reset();
  if (index_file_ >= 0) {
    ::close(index_file_);
    ::unlink(options_.osm_node_index.c_str());
  }
}

bool OsmReader::Start() {
  // Set first, so that a start that fails or throws is not tried again.
  started_ = true;
  if (need_ways_) {
    if (options_.osm_node_index.empty()) {
      index_ = std::make_unique<
          osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>>();
    } else {
      // A new file, so that a name given by mistake empties nothing; removed at the end.
      index_file_ =
          ::open(options_.osm_node_index.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (index_file_ < 0) {
        // errno must be read before another system call can change it.
        failure_ = FormatError{0, 0,
                               "cannot create the node index " + options_.osm_node_index +
                                   " (a new file): " + std::strerror(errno)};
        return false;
      }
      index_ = std::make_unique<
          osmium::index::map::SparseFileArray<osmium::unsigned_object_id_type, osmium::Location>>(
          index_file_);
    }
    locations_ = std::make_unique<LocationHandler>(*index_);
    // Without this a way with a node missing from the index would throw and end the whole read.
    // Now the node's location just stays invalid, and TakeArea or AddRelation skips that one
    // object.
    locations_->ignore_errors();
  }
  if (need_ways_) {
    ReadWaysAndRelations();
    if (!member_ways_.empty()) ReadMemberWays();
    // Neighbouring areas share nodes, and a way that is both selected and a member is gathered
    // twice. Ids 5, 3, 5 become 3, 5, in the order TakeNode's binary search needs. The spare
    // capacity is given back because the list stays for the whole last pass.
    std::sort(needed_nodes_.begin(), needed_nodes_.end());
    needed_nodes_.erase(std::unique(needed_nodes_.begin(), needed_nodes_.end()),
                        needed_nodes_.end());
    needed_nodes_.shrink_to_fit();
  }
  // Relations are not asked for again, as relations_ already holds them. The pass relies on the
  // file listing nodes before ways: a way met before its nodes would find no locations in the
  // index.
  osmium::osm_entity_bits::type bits = osmium::osm_entity_bits::node;
  if (need_ways_) bits |= osmium::osm_entity_bits::way;
  reader_ = std::make_unique<osmium::io::Reader>(file_, bits, pool_, osmium::io::read_meta::no);
  return true;
}

void OsmReader::ReadWaysAndRelations() {
  osmium::osm_entity_bits::type bits = osmium::osm_entity_bits::way;
  if (need_relations_) bits |= osmium::osm_entity_bits::relation;
  osmium::io::Reader reader(file_, bits, pool_, osmium::io::read_meta::no);
  while (osmium::memory::Buffer buffer = reader.read()) {
    for (const osmium::OSMObject& object : buffer.select<osmium::OSMObject>()) {
      if (object.type() == osmium::item_type::way) {
        // No relation is known yet: only the selected areas' nodes.
        const auto& way = static_cast<const osmium::Way&>(object);
        if (RoleOf(way).needs_nodes) NeedNodesOf(way);
        continue;
      }
      if (object.type() != osmium::item_type::relation) continue;
      const auto& relation = static_cast<const osmium::Relation&>(object);
      // This test comes before relations_ sees the relation, because new_relation accepts whatever
      // it is given.
      if (!WantsRelation(relation)) continue;
      relations_.relation(relation);
      for (const osmium::RelationMember& member : relation.members()) {
        if (member.type() == osmium::item_type::way) member_ways_.push_back(member.ref());
      }
    }
  }
  // An error from the reading threads can still surface in close(), while the Reader's destructor
  // would swallow it.
  reader.close();
  // Has to come after the last relation was added and before the first handle_way, which looks
  // member ways up in the sorted table.
  relations_.prepare_for_lookup();
  std::sort(member_ways_.begin(), member_ways_.end());
  member_ways_.erase(std::unique(member_ways_.begin(), member_ways_.end()), member_ways_.end());
}

// A separate pass because ways come before relations in the file: when a relation names its ways,
// they have already gone by. Node ids gathered twice here are dropped by Start.
void OsmReader::ReadMemberWays() {
  osmium::io::Reader reader(file_, osmium::osm_entity_bits::way, pool_, osmium::io::read_meta::no);
  while (osmium::memory::Buffer buffer = reader.read()) {
    for (const osmium::Way& way : buffer.select<osmium::Way>()) {
      if (std::binary_search(member_ways_.begin(), member_ways_.end(), way.id())) {
        NeedNodesOf(way);
      }
    }
  }
  reader.close();
}

void OsmReader::NeedNodesOf(const osmium::Way& way) {
  for (const osmium::NodeRef& node : way.nodes()) needed_nodes_.push_back(node.ref());
}

// Decides in the first pass whether a relation is worth keeping. Both area types pass if a rule
// for relations or for areas matches and at least one member is a way. Exactly 100000 ways are
// accepted, 100001 are reported and skipped.
bool OsmReader::WantsRelation(const osmium::Relation& relation) {
  const char* type = relation.tags().get_value_by_key("type");
  // A missing tag gives a null pointer, which strcmp must not get.
  if (type == nullptr ||
      (std::strcmp(type, "multipolygon") != 0 && std::strcmp(type, "boundary") != 0)) {
    return false;
  }
  std::vector<OsmTag> tags;
  for (const osmium::Tag& tag : relation.tags()) tags.push_back({tag.key(), tag.value()});
  if (!selection_.Match(kOsmRelation | kOsmArea, tags)) return false;
  const auto ways = std::count_if(
      relation.members().begin(), relation.members().end(),
      [](const osmium::RelationMember& member) { return member.type() == osmium::item_type::way; });
  if (ways == 0) return false;
  if (static_cast<std::size_t>(ways) > kMostAreaMembers) {
    Trouble("relation with too many ways", "relation " + std::to_string(relation.id()) + " has " +
                                               std::to_string(ways) + " ways, more than " +
                                               std::to_string(kMostAreaMembers) +
                                               " an area may have: skipped");
    return false;
  }
  return true;
}

// Leaves the tags in tags_ for the AddPoi that follows. The tag returned is made of views into the
// object, so it must be used before the buffer is released.
std::optional<OsmTag> OsmReader::Selected(const osmium::OSMObject& object, unsigned bits) {
  tags_.clear();
  for (const osmium::Tag& tag : object.tags()) tags_.push_back({tag.key(), tag.value()});
  return selection_.Match(bits, tags_);
}

TPoiRecord& OsmReader::AddPoi(char type, osmium::object_id_type id, OsmTag selecting,
                              PlanePoint place) {
  // Grows only when the slots of earlier buffers are used up. A reused slot holds what the
  // caller's record held before Read swapped it in, hence ClearRecord before anything is filled.
  if (used_ == pending_.size()) pending_.emplace_back();
  TPoiRecord& record = pending_[used_++];
  ClearRecord(record);
  record.Osm = {type, id};
  FillOsmTexts(record, tags_, selecting, text_choices_, source_.notes);
  // x is the longitude and y the latitude, as the callers pass them.
  PlacePoint(record, place.x, place.y, std::nullopt, std::nullopt);
  return record;
}

// Each kind, named by what, has its own count: messages 1 to 19 are told as they are, the 20th
// adds that the rest are only counted, and from the 21st on just the notes' count grows.
void OsmReader::Trouble(std::string_view what, const std::string& text) {
  source_.notes.Skipped(what);
  auto found = std::find_if(troubles_.begin(), troubles_.end(),
                            [what](const auto& trouble) { return trouble.first == what; });
  if (found == troubles_.end()) found = troubles_.insert(troubles_.end(), {std::string(what), 0});
  const std::int64_t count = ++found->second;
  if (count < kToldPerTrouble) {
    source_.notes.Tell(0, text);
  } else if (count == kToldPerTrouble) {
    source_.notes.Tell(0, text + " (further ones are only counted)");
  }
}

void OsmReader::TakeNode(const osmium::Node& node) {
  // Comes before the test for tags, since nodes that merely shape a way often have none and their
  // locations are needed all the same. Without areas there is no handler, and the list is not
  // searched.
  if (locations_ && std::binary_search(needed_nodes_.begin(), needed_nodes_.end(), node.id())) {
    locations_->node(node);
  }
  if (node.tags().empty()) return;
  const std::optional<OsmTag> selecting = Selected(node, kOsmNode);
  if (!selecting) return;
  const osmium::Location location = node.location();
  // lon() and lat() throw on an invalid location, which would end the read instead of skipping one
  // node.
  if (!location.valid()) {
    Trouble("node without a valid location",
            "node " + std::to_string(node.id()) + " has no valid location: skipped");
    return;
  }
  AddPoi('n', node.id(), *selecting, {location.lon(), location.lat()});
}

// Used in the first pass, to learn which nodes are needed, and again in the last, to decide what
// to do with the way. Both have to judge a way alike, or TakeArea would miss locations that nobody
// gathered.
OsmReader::WayRole OsmReader::RoleOf(const osmium::Way& way) {
  WayRole role;
  role.member = std::binary_search(member_ways_.begin(), member_ways_.end(), way.id());
  const osmium::WayNodeList& nodes = way.nodes();
  // The smallest ring is a triangle, whose nodes A, B, C, A make four references. The size test
  // also keeps front() and back() off an empty list.
  role.closed = nodes.size() >= 4 && nodes.front().ref() == nodes.back().ref();
  if (areas_ && !way.tags().empty()) {
    // An open way is not offered as an area, so a rule "a/..." passes it over silently, while
    // "w/..." selects it and TakeArea then reports it.
    role.selecting = Selected(way, role.closed ? kOsmWay | kOsmArea : kOsmWay);
  }
  // A member needs its nodes even when it is open and untagged, as it may be just one piece of a
  // ring. A selected way that TakeArea will refuse needs none.
  role.needs_nodes =
      role.member || (role.selecting && role.closed && !way.tags().has_tag("area", "no"));
  return role;
}

void OsmReader::TakeWay(osmium::Way& way) {
  const WayRole role = RoleOf(way);
  // Writes the locations into the way itself, hence the non-const reference. It must come first:
  // TakeArea reads them, and the relations manager copies the way as it is then.
  if (role.needs_nodes) locations_->way(way);
  if (role.selecting) TakeArea(way, *role.selecting, role.closed);
  // After the way's own POI: completing a relation gathers the relation's tags.
  if (role.member) relations_.handle_way(way);
}

void OsmReader::TakeArea(const osmium::Way& way, OsmTag selecting, bool closed) {
  if (!closed || way.tags().has_tag("area", "no")) {
    Trouble("way that is no area",
            "way " + std::to_string(way.id()) + " is not a closed area: skipped");
    return;
  }
  // One outer ring. The closing node is added like the others, so the first point appears again at
  // the end.
  rings_.assign(1, Ring{});
  for (const osmium::NodeRef& node : way.nodes()) {
    // Checked before lon() and lat(), which throw on an invalid location.
    if (!node.location().valid()) {
      Trouble("way with nodes missing from the extract",
              "way " + std::to_string(way.id()) + " has node " + std::to_string(node.ref()) +
                  ", which the extract lacks: skipped");
      return;
    }
    rings_[0].points.push_back({node.location().lon(), node.location().lat()});
  }
  if (const std::optional<PlanePoint> place = PointOnArea(rings_)) {
    AddPoi('w', way.id(), selecting, *place);
  }
}

// Reached from TakeWay through handle_way and complete_relation, so its POI joins the buffer in
// which the last member way arrived. It overwrites tags_ and rings_, which the way's own POI must
// no longer need.
void OsmReader::AddRelation(const osmium::Relation& relation,
                            const std::vector<const osmium::Way*>& ways) {
  const std::string name = "relation " + std::to_string(relation.id());
  osmium::area::AssemblerConfig config;
  // Otherwise a relation whose rings fail would still give an area, one without rings.
  config.create_empty_areas = false;
  osmium::memory::Buffer areas(1024, osmium::memory::Buffer::auto_grow::yes);
  bool built = false;
  try {
    osmium::area::Assembler assembler(config);
    built = assembler(relation, ways, areas);
    // The rings' coordinates are read below, outside this try block, where an invalid location
    // would throw and end the whole read.
    if (built && assembler.stats().invalid_locations > 0) built = false;
  } catch (const osmium::invalid_location&) {
    built = false;
  }
  if (!built || areas.begin() == areas.end()) {
    Trouble("multipolygon whose rings do not close",
            name + ": its ways make no closed rings (or lack nodes of the extract): skipped");
    return;
  }
  const osmium::Area& area = areas.get<osmium::Area>(0);
  rings_.clear();
  for (const osmium::OuterRing& outer : area.outer_rings()) {
    Ring& ring = rings_.emplace_back();
    for (const osmium::NodeRef& node : outer) ring.points.push_back({node.lon(), node.lat()});
    // Each outer ring is followed by its own holes, marked as such, so PointOnArea gets the whole
    // multipolygon in one list.
    for (const osmium::InnerRing& inner : area.inner_rings(outer)) {
      Ring& hole = rings_.emplace_back();
      hole.hole = true;
      for (const osmium::NodeRef& node : inner) hole.points.push_back({node.lon(), node.lat()});
    }
  }
  tags_.clear();
  for (const osmium::Tag& tag : relation.tags()) tags_.push_back({tag.key(), tag.value()});
  // Matched a second time because the first pass kept the relation but not the tag that selected
  // it.
  const std::optional<OsmTag> selecting = selection_.Match(kOsmRelation | kOsmArea, tags_);
  const std::optional<PlanePoint> place = PointOnArea(rings_);
  if (selecting && place) AddPoi('r', relation.id(), *selecting, *place);
}

// Makes sense only after the last way: until then a relation may still be waiting for ways further
// on in the file.
void OsmReader::TellIncompleteRelations() {
  relations_.for_each_incomplete_relation([this](const osmium::relations::RelationHandle& handle) {
    Trouble("multipolygon with ways missing from the extract",
            "relation " + std::to_string(handle->id()) + " has ways the extract lacks: skipped");
  });
}

void OsmReader::ReadBuffer(osmium::memory::Buffer& buffer) {
  for (osmium::OSMObject& object : buffer.select<osmium::OSMObject>()) {
    if (object.type() == osmium::item_type::node) {
      TakeNode(static_cast<const osmium::Node&>(object));
    } else if (object.type() == osmium::item_type::way) {
      TakeWay(static_cast<osmium::Way&>(object));
    }
  }
}

// Errors in the XML carry a line and column, which are passed on; for others both stay 0. Setting
// failure_ makes AtEnd true for good, so POIs already gathered from the damaged buffer are not
// handed out.
void OsmReader::Fail(const std::exception& error) {
  FormatError failure{0, 0, std::string("damaged OSM data: ") + error.what()};
  if (const auto* xml = dynamic_cast<const osmium::xml_error*>(&error)) {
    failure.line = static_cast<std::int64_t>(xml->line);
    failure.column = static_cast<std::int64_t>(xml->column);
    failure.text = "malformed OSM XML: " + xml->error_string;
  }
  failure_ = std::move(failure);
  ended_ = true;
}

bool OsmReader::AtEnd() {
  if (failure_ || ended_) return true;
  try {
    if (!started_ && !Start()) return true;
    // Loops because many buffers yield no POI, for instance those full of untagged nodes. Equal
    // counters mean that all waiting records were read, so both can return to 0 and the slots be
    // reused; on the first call both are 0 already.
    while (next_ == used_) {
      next_ = used_ = 0;
      osmium::memory::Buffer buffer = reader_->read();
      if (!buffer) {
        // Closed here, inside the try block, so that a late error of the reading threads becomes a
        // failure rather than a normal end.
        reader_->close();
        if (need_relations_) TellIncompleteRelations();
        ended_ = true;
        return true;
      }
      ReadBuffer(buffer);
    }
  } catch (const std::exception& error) {
    Fail(error);
    return true;
  }
  return false;
}

ReadReport OsmReader::Read(TPoiRecord& record) {
  ReadReport report;
  // Also true after a failure, so no_record alone does not mean a complete read: the caller has to
  // ask Failure. The call also makes sure that a record waits at next_.
  if (AtEnd()) {
    report.no_record = true;
    return report;
  }
  // Swapping avoids a copy and leaves the caller's old record in the slot, where AddPoi clears and
  // refills it.
  std::swap(record, pending_[next_++]);
  return report;
}

}  // namespace

// No objects are read yet. A bad selection shows in Failure, not as an exception or a null
// pointer.
std::unique_ptr<RecordReader> OpenOsmReader(const ReaderSource& source) {
  return std::make_unique<OsmReader>(source);
}
