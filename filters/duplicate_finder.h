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
#include <utility>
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
  // A row of cells: how many it has round the world, and how far in
  // longitude the distance reaches from a point in it.
  struct Row {
    std::int64_t row = 0;
    std::int64_t columns = 0;  // 0: not worked out yet
    double lon_reach = 0;
    double across = 0;  // the cosine of its middle latitude; 0 near a pole
  };
  // The cells are kCellReaches distances high and about as wide, so that the
  // places within the distance of most points lie in the point's own cell.
  static constexpr double kCellReaches = 16;
  static constexpr std::size_t kRowsHeld = 4096;

  std::int64_t RowOf(double lat) const;
  const Row& RowAt(std::int64_t row);
  std::uint64_t KeyOf(std::uint64_t name_hash, std::int64_t row, std::int64_t column) const;
  // across: the cosine of the latitude, for a quick look on the plane; 0 for none.
  bool Holds(std::uint64_t key, GeoPoint point, double across) const;
  void Insert(Slot slot);
  void Grow();

  double metres_;
  double reach_degrees_;
  double cell_degrees_;  // a cell's height; its width by the row's latitude
  // Zeroed slots in memory of its own: a large table asks for huge pages,
  // as each POI looks at a random place in it.
  class Slots {
   public:
    explicit Slots(std::size_t count);
    Slots(Slots&& other) noexcept
        : slots_(std::exchange(other.slots_, nullptr)), size_(other.size_) {}
    Slots& operator=(Slots&& other) noexcept {
      std::swap(slots_, other.slots_);
      std::swap(size_, other.size_);
      return *this;
    }
    ~Slots();
    std::size_t size() const { return size_; }
    Slot& operator[](std::size_t i) { return slots_[i]; }
    const Slot& operator[](std::size_t i) const { return slots_[i]; }

   private:
    Slot* slots_;
    std::size_t size_;
  };
  Slots slots_;
  std::vector<Row> rows_;  // the rows last met, by row modulo kRowsHeld
  std::size_t kept_ = 0;
  std::string folded_;
};

inline constexpr double kLongestDedupeDistance = 100000;
