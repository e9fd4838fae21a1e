#include "filters/duplicate_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// Each Windows-1252 byte as --dedupe compares it: letters in lower case
// without their accents, ligatures spelt out, blanks dropped.
struct Folding {
  std::array<std::string, 256> text;
  Folding() {
    for (int byte = 0; byte < 256; ++byte) text[byte] = std::string(1, static_cast<char>(byte));
    for (int byte = 'A'; byte <= 'Z'; ++byte)
      text[byte] = std::string(1, static_cast<char>(byte + 32));
    for (const int blank : {int{' '}, int{'\t'}, int{'\r'}, int{'\n'}, 0xA0}) text[blank].clear();
    // 0xC0 to 0xFF, then the letters of 0x80 to 0x9F.
    constexpr std::string_view kLatin1 =
        "a a a a a a aec e e e e i i i i d n o o o o o * o u u u u y thss"
        "a a a a a a aec e e e e i i i i d n o o o o o / o u u u u y thy ";
    for (int i = 0; i < 64; ++i) {
      std::string_view two = kLatin1.substr(static_cast<std::size_t>(i) * 2, 2);
      if (two == "* " || two == "/ ") continue;  // the multiplication and division signs
      if (two.back() == ' ') two.remove_suffix(1);
      text[0xC0 + i] = std::string(two);
    }
    text[0x8A] = text[0x9A] = "s";
    text[0x8E] = text[0x9E] = "z";
    text[0x8C] = text[0x9C] = "oe";
    text[0x9F] = "y";
  }
};

std::uint64_t HashOf(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// A finaliser that spreads every input bit over the whole word (splitmix64's).
std::uint64_t Mixed(std::uint64_t value) {
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9u;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebu;
  return value ^ (value >> 31);
}

std::int32_t Fixed(double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 1e7)); }

constexpr std::size_t kFirstSlots = 1024;

// The column of a longitude among a row's columns, round the antimeridian.
std::int64_t ColumnOf(double lon, std::int64_t columns) {
  const double turns = (lon + 180) / 360;
  const auto column = static_cast<std::int64_t>(
      std::floor((turns - std::floor(turns)) * static_cast<double>(columns)));
  return std::min(column, columns - 1);
}

}  // namespace

std::string FoldedName(std::string_view name) {
  static const Folding folding;
  std::string folded;
  for (const char c : name) folded += folding.text[static_cast<unsigned char>(c)];
  return folded;
}

DuplicateFinder::DuplicateFinder(double metres)
    : metres_(metres),
      cell_degrees_(std::max(2 * metres / kMetresPerDegree, 1e-6)),
      reach_degrees_(metres / kMetresPerDegree),
      slots_(kFirstSlots) {}

std::int64_t DuplicateFinder::RowOf(double lat) const {
  return static_cast<std::int64_t>(std::floor((lat + 90) / cell_degrees_));
}

// A row's cells are at least twice as wide as the reach in longitude of any
// point whose reach comes into the row: that reach is widest at the row's
// edge nearer the pole, two reaches further (a point in the next row, and its reach).
std::int64_t DuplicateFinder::ColumnsIn(std::int64_t row) const {
  const double south = static_cast<double>(row) * cell_degrees_ - 90;
  const double polar =
      std::max(std::abs(south), std::abs(south + cell_degrees_)) + 2 * reach_degrees_;
  if (polar >= 90) return 1;
  const double width = cell_degrees_ / std::cos(polar * std::numbers::pi / 180);
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(360 / width));
}

std::uint64_t DuplicateFinder::KeyOf(std::uint64_t name_hash, std::int64_t row,
                                     std::int64_t column) const {
  const std::uint64_t cell = Mixed(static_cast<std::uint64_t>(row) * 0x9e3779b97f4a7c15u ^
                                   static_cast<std::uint64_t>(column));
  return Mixed(name_hash ^ cell) | 1;  // never 0, the empty slot
}

bool DuplicateFinder::Holds(std::uint64_t key, GeoPoint point) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = key & mask; slots_[i].key != 0; i = (i + 1) & mask) {
    if (slots_[i].key != key) continue;
    const GeoPoint kept = {slots_[i].lon * 1e-7, slots_[i].lat * 1e-7};
    if (DistanceMetres(kept, point) <= metres_) return true;
  }
  return false;
}

bool DuplicateFinder::SeenNear(std::string_view name, GeoPoint point) {
  folded_ = FoldedName(name);
  if (folded_.empty() || std::isnan(point.lon) || std::isnan(point.lat)) return false;
  const std::uint64_t name_hash = HashOf(folded_);
  const double lon = std::remainder(point.lon, 360.0);  // in [-180, 180]
  const double lat = std::clamp(point.lat, -90.0, 90.0);
  // 1. The rows and columns that the places within reach fall in: one or two each.
  const std::int64_t first_row = RowOf(std::max(-90.0, lat - reach_degrees_));
  const std::int64_t last_row = RowOf(std::min(90.0, lat + reach_degrees_));
  for (std::int64_t row = first_row; row <= last_row; ++row) {
    const std::int64_t columns = ColumnsIn(row);
    const double polar = std::min(89.999999, std::abs(lat) + reach_degrees_);
    const double lon_reach = reach_degrees_ / std::cos(polar * std::numbers::pi / 180);
    const std::int64_t west = ColumnOf(lon - lon_reach, columns);
    const std::int64_t east = ColumnOf(lon + lon_reach, columns);
    if (Holds(KeyOf(name_hash, row, west), point)) return true;
    if (east != west && Holds(KeyOf(name_hash, row, east), point)) return true;
  }
  // 2. Not seen: kept, in its own cell.
  const std::int64_t row = RowOf(lat);
  Insert({KeyOf(name_hash, row, ColumnOf(lon, ColumnsIn(row))), Fixed(lon), Fixed(lat)});
  return false;
}

void DuplicateFinder::Insert(Slot slot) {
  if (4 * (kept_ + 1) > 3 * slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = slot.key & mask;
  while (slots_[i].key != 0) i = (i + 1) & mask;
  slots_[i] = slot;
  ++kept_;
}

void DuplicateFinder::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.key == 0) continue;
    std::size_t i = slot.key & mask;
    while (slots_[i].key != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}
