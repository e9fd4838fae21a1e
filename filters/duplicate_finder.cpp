#include "filters/duplicate_finder.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>

namespace {

// Each Windows-1252 byte as --dedupe compares it: letters in lower case
// without their accents, ligatures spelt out, blanks dropped.
struct Folding {
  struct Folded {
    char text[2];
    std::uint8_t size;
  };
  std::array<Folded, 256> bytes;
  Folding() {
    for (int byte = 0; byte < 256; ++byte) bytes[byte] = {{static_cast<char>(byte)}, 1};
    for (int byte = 'A'; byte <= 'Z'; ++byte) bytes[byte] = {{static_cast<char>(byte + 32)}, 1};
    for (const int blank : {int{' '}, int{'\t'}, int{'\r'}, int{'\n'}, 0xA0}) bytes[blank].size = 0;
    // 0xC0 to 0xFF, then the letters of 0x80 to 0x9F.
    constexpr std::string_view kLatin1 =
        "a a a a a a aec e e e e i i i i d n o o o o o * o u u u u y thss"
        "a a a a a a aec e e e e i i i i d n o o o o o / o u u u u y thy ";
    for (int i = 0; i < 64; ++i) {
      const std::string_view two = kLatin1.substr(static_cast<std::size_t>(i) * 2, 2);
      if (two == "* " || two == "/ ") continue;  // the multiplication and division signs
      bytes[0xC0 + i] = {{two[0], two[1]}, static_cast<std::uint8_t>(two[1] == ' ' ? 1 : 2)};
    }
    bytes[0x8A] = bytes[0x9A] = {{'s'}, 1};
    bytes[0x8E] = bytes[0x9E] = {{'z'}, 1};
    bytes[0x8C] = bytes[0x9C] = {{'o', 'e'}, 2};
    bytes[0x9F] = {{'y'}, 1};
  }

  // Into folded, whose room is kept from call to call.
  void Fold(std::string_view name, std::string& folded) const {
    folded.resize(2 * name.size());
    std::size_t size = 0;
    for (const char c : name) {
      const Folded& byte = bytes[static_cast<unsigned char>(c)];
      folded[size] = byte.text[0];
      folded[size + 1] = byte.text[1];
      size += byte.size;
    }
    folded.resize(size);
  }
};

const Folding& TheFolding() {
  static const Folding folding;
  return folding;
}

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

DuplicateFinder::Slots::Slots(std::size_t count) : size_(count) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t bytes = count * sizeof(Slot);
  if (bytes >= kHugePage) {
    slots_ = static_cast<Slot*>(std::aligned_alloc(kHugePage, bytes));
    if (slots_ != nullptr) madvise(slots_, bytes, MADV_HUGEPAGE);
  } else {
    slots_ = static_cast<Slot*>(std::malloc(bytes));
  }
  if (slots_ == nullptr) throw std::bad_alloc();
  std::memset(static_cast<void*>(slots_), 0, bytes);
}

DuplicateFinder::Slots::~Slots() { std::free(slots_); }

std::string FoldedName(std::string_view name) {
  std::string folded;
  TheFolding().Fold(name, folded);
  return folded;
}

DuplicateFinder::DuplicateFinder(double metres)
    : metres_(metres),
      reach_degrees_(metres / kMetresPerDegree),
      cell_degrees_(std::max(kCellReaches * reach_degrees_, 1e-6)),
      slots_(kFirstSlots),
      rows_(kRowsHeld) {}

std::int64_t DuplicateFinder::RowOf(double lat) const {
  return static_cast<std::int64_t>(std::floor((lat + 90) / cell_degrees_));
}

// A row's cells are as wide as high where the row is nearest a pole; a
// point's reach in longitude is as at its row's edge nearer the pole, one
// reach further. Held for the rows last met, as each takes two cosines.
const DuplicateFinder::Row& DuplicateFinder::RowAt(std::int64_t row) {
  Row& held = rows_[static_cast<std::uint64_t>(row) % kRowsHeld];
  if (held.columns != 0 && held.row == row) return held;
  const double south = static_cast<double>(row) * cell_degrees_ - 90;
  const double polar = std::max(std::abs(south), std::abs(south + cell_degrees_));
  const double across = std::cos(std::min(90.0, polar) * std::numbers::pi / 180);
  const double reach_across =
      std::cos(std::min(90.0, polar + reach_degrees_) * std::numbers::pi / 180);
  held.row = row;
  // The plane is a guide to 2 % in a row of at most 0.1 degrees, up to 80
  // degrees from the equator; elsewhere 0 leaves every comparison to the sphere.
  const bool plane = cell_degrees_ <= 0.1 && polar + reach_degrees_ < 80;
  held.across = plane ? std::cos((south + cell_degrees_ / 2) * std::numbers::pi / 180) : 0;
  held.columns = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(std::min(360 * across / cell_degrees_, 1e15)));
  held.lon_reach = reach_across * 180 <= reach_degrees_ ? 180 : reach_degrees_ / reach_across;
  return held;
}

std::uint64_t DuplicateFinder::KeyOf(std::uint64_t name_hash, std::int64_t row,
                                     std::int64_t column) const {
  const std::uint64_t cell = Mixed(static_cast<std::uint64_t>(row) * 0x9e3779b97f4a7c15u ^
                                   static_cast<std::uint64_t>(column));
  return Mixed(name_hash ^ cell) | 1;  // never 0, the empty slot
}

bool DuplicateFinder::Holds(std::uint64_t key, GeoPoint point, double across) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = key & mask; slots_[i].key != 0; i = (i + 1) & mask) {
    if (slots_[i].key != key) continue;
    const GeoPoint kept = {slots_[i].lon * 1e-7, slots_[i].lat * 1e-7};
    // Most are plainly near or far on the plane of the row; the sphere decides the rest.
    if (across == 0) {
      if (DistanceMetres(kept, point) <= metres_) return true;
      continue;
    }
    const double east = std::remainder(kept.lon - point.lon, 360.0) * across;
    const double north = kept.lat - point.lat;
    const double plane = std::sqrt(east * east + north * north) * kMetresPerDegree;
    if (plane < 0.98 * metres_) return true;
    if (plane > 1.02 * metres_) continue;
    if (DistanceMetres(kept, point) <= metres_) return true;
  }
  return false;
}

bool DuplicateFinder::SeenNear(std::string_view name, GeoPoint point) {
  TheFolding().Fold(name, folded_);
  if (folded_.empty() || std::isnan(point.lon) || std::isnan(point.lat)) return false;
  const std::uint64_t name_hash = HashOf(folded_);
  const double lon = std::abs(point.lon) <= 180 ? point.lon : std::remainder(point.lon, 360.0);
  const double lat = std::clamp(point.lat, -90.0, 90.0);
  const std::int64_t own_row = RowOf(lat);
  const double lon_reach = RowAt(own_row).lon_reach;
  const double across = RowAt(own_row).across;
  // 1. Every cell that a place within reach may lie in: mostly one, near a
  //    cell's edge two or four, round the antimeridian and over a pole too.
  for (std::int64_t row = RowOf(std::max(-90.0, lat - reach_degrees_));
       row <= RowOf(std::min(90.0, lat + reach_degrees_)); ++row) {
    const std::int64_t columns = RowAt(row).columns;
    const std::int64_t west = ColumnOf(lon - lon_reach, columns);
    const std::int64_t east = ColumnOf(lon + lon_reach, columns);
    const std::int64_t span = lon_reach >= 180 ? columns : (east - west + columns) % columns + 1;
    for (std::int64_t k = 0; k < span; ++k) {
      if (Holds(KeyOf(name_hash, row, (west + k) % columns), point, across)) return true;
    }
  }
  // 2. Not seen: kept, in its own cell.
  const std::int64_t column = ColumnOf(lon, RowAt(own_row).columns);
  Insert({KeyOf(name_hash, own_row, column), Fixed(lon), Fixed(lat)});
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
  Slots old(slots_.size() * 2);
  std::swap(old, slots_);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = 0; k < old.size(); ++k) {
    const Slot& slot = old[k];
    if (slot.key == 0) continue;
    std::size_t i = slot.key & mask;
    while (slots_[i].key != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}
