// --dedupe: whether a POI of the same name was kept within a distance.
//
// Names compare folded: Windows-1252 bytes with letter case, accents and
// blanks taken out ("St. Jürgen" and "st.jurgen" are one name); an empty
// name is never a duplicate. Each POI kept is one slot of 16 bytes: its
// position to 1e-7 degrees (about 1 cm) and a 64-bit hash of its folded name
// and cell, in a table at most three quarters full that doubles as it fills:
// 16 to 43 bytes a POI kept, 32 MiB for 1M. Two names with the same 64-bit
// hash in one cell would pass for one (about 1 in 10^7 for 10^6 names).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filters/sphere.h"

// The name as --dedupe compares it.
std::string FoldedName(std::string_view name);

class DuplicateFinder {
 public:
  // metres: more than 0, at most kLongestDedupeDistance.
  explicit DuplicateFinder(double metres);

  // True when a POI of the folded name was kept within the distance of
  // point; otherwise keeps this one and returns false.
  bool SeenNear(std::string_view name, GeoPoint point);
  std::size_t Kept() const { return kept_; }
  std::size_t BytesHeld() const { return slots_.size() * sizeof(Slot); }

 private:
  struct Slot {
    std::uint64_t key;  // 0 for an empty slot
    std::int32_t lon;   // 1e-7 degrees
    std::int32_t lat;
  };
  // The cells are at least twice the distance wide and high, so that the
  // places within it of a point lie in at most two rows of two.
  std::int64_t RowOf(double lat) const;
  std::int64_t ColumnsIn(std::int64_t row) const;
  std::uint64_t KeyOf(std::uint64_t name_hash, std::int64_t row, std::int64_t column) const;
  bool Holds(std::uint64_t key, GeoPoint point) const;
  void Insert(Slot slot);
  void Grow();

  double metres_;
  double cell_degrees_;  // a cell's height; its width by the row's latitude
  double reach_degrees_;
  std::vector<Slot> slots_;
  std::size_t kept_ = 0;
  std::string folded_;
};

inline constexpr double kLongestDedupeDistance = 100000;
