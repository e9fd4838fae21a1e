/*
 * Groups places into the cells of a world-wide grid, one cluster per occupied cell, and finds the
 * clusters a view needs. ComputeClusterLevel counts places in finer cells first, adds those up
 * into the level's cells, sorts them by key, lists each cluster's first places and finally joins
 * large neighbours whose markers overlap. ClustersInView relies on the sorted keys to find a row's
 * cells by binary search. ClusterCache keeps finished levels, the most recently used at the back,
 * and drops them from the front when they outgrow its budget.
 */
#include "map/layers/cluster_levels.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace {

constexpr int kFinestLevel = 30;
constexpr std::size_t kStopCheck = 1 << 16;  // places between two looks at the stop token
// The levels kept: a fine level of 1M POIs each alone in its cell takes about 30 MiB.
constexpr std::size_t kCacheBytes = std::size_t{64} << 20;
// Marks an empty slot in CellTable and, in ComputeClusterLevel, a place that lies in no cell.
constexpr std::uint32_t kNoCell = ~std::uint32_t{0};

double CellMetres(int level) { return kWorldWidth / std::exp2(level); }

// With the row in the upper half, ascending keys run row by row from the north and west to east
// within a row, so a stretch of a row is one range of keys. Both values must fit 32 bits; at level
// 30 they stay below 2^30.
std::uint64_t CellKey(std::uint64_t row, std::uint64_t column) { return row << 32 | column; }

// Cell keys to their numbers, by open addressing: a pass over 1M places
// finds its cells several times faster than through std::unordered_map.
class CellTable {
 public:
  // The cell's number; a cell not seen before is numbered keys.size() and appended to keys.
  std::uint32_t NumberOf(std::uint64_t key, std::vector<std::uint64_t>& keys) {
    // At most half the slots are taken, so that a probe is sure to end at an empty one: 1024 slots
    // hold 512 keys, and the next call grows the table. The very first call grows it from nothing,
    // without which Hash would shift by 64 bits.
    if ((keys.size() + 1) * 2 > slots_.size()) Grow(keys);
    for (std::size_t at = Hash(key);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (slot.number == kNoCell) {
        slot = {key, static_cast<std::uint32_t>(keys.size())};
        keys.push_back(key);
        return slot.number;
      }
      if (slot.key == key) return slot.number;
    }
  }

  // An unknown key ends at an empty slot, whose number is kNoCell. NumberOf must have been called
  // before, since a table that never grew has no slots.
  std::uint32_t Find(std::uint64_t key) const {
    for (std::size_t at = Hash(key);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at].number == kNoCell || slots_[at].key == key) return slots_[at].number;
    }
  }

 private:
  struct Slot {
    std::uint64_t key;
    std::uint32_t number;
  };

  std::size_t Hash(std::uint64_t key) const {
    // The product's top bits pick the slot, which spreads the nearly equal keys of neighbouring
    // cells and keeps the result below 2^bits_, the table's size.
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15u) >> (64 - bits_));
  }

  void Grow(const std::vector<std::uint64_t>& keys) {
    bits_ = std::max(bits_ + 1, 10);
    slots_.assign(std::size_t{1} << bits_, Slot{0, kNoCell});
    for (std::size_t number = 0; number < keys.size(); ++number) {
      std::size_t at = Hash(keys[number]);
      while (slots_[at].number != kNoCell) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = {keys[number], static_cast<std::uint32_t>(number)};
    }
  }

  std::vector<Slot> slots_;
  int bits_ = 0;
};

struct CellSums {
  double x = 0, y = 0;
  std::uint32_t kept = 0, dropped = 0;
};

// Step 3 of ComputeClusterLevel: a cluster absorbs a neighbour east or south
// of it when their markers would overlap at the level's coarsest scale,
// where cells are kClusterCellPixels wide. The larger one keeps its cell.
void MergeOverlapping(ClusterLevel& out, const CellTable& table,
                      const std::vector<std::uint32_t>& sorted_of) {
  const double cell = CellMetres(out.level);
  const std::int64_t columns = std::int64_t{1} << out.level;
  std::vector<bool> absorbed(out.clusters.size(), false);
  auto radius = [cell](const ClusterLevel::Cluster& c) {
    // The radius in pixels, turned into metres so that it compares with the markers' distance.
    return ClusterRadius(std::int64_t{c.kept} + c.dropped) / kClusterCellPixels * cell;
  };
  auto large = [](const ClusterLevel::Cluster& c) {
    return std::int64_t{c.kept} + c.dropped > kClusterSample;
  };
  for (std::size_t at = 0; at < out.clusters.size(); ++at) {
    const std::int64_t row = static_cast<std::int64_t>(out.cells[at] >> 32);
    const std::int64_t column = static_cast<std::int64_t>(out.cells[at] & 0xffffffffu);
    // East, south-west, south and south-east; the other four neighbours look at this cell when
    // their own turn comes.
    for (const auto& [down, right] : {std::pair{0, 1}, {1, -1}, {1, 0}, {1, 1}}) {
      // Asked again before each neighbour, as the previous one may have absorbed this cluster.
      if (absorbed[at] || !large(out.clusters[at])) break;
      const std::int64_t next_row = row + down;
      std::int64_t next_column = column + right;
      // Across 180 degrees the next cell is at the world's other edge.
      double shift = 0;
      // With 8 columns, column 8 becomes column 0 with shift +kWorldWidth, and column -1 becomes
      // column 7 with shift -kWorldWidth.
      if (next_column < 0 || next_column >= columns) {
        shift = next_column < 0 ? -kWorldWidth : kWorldWidth;
        next_column -= next_column < 0 ? -columns : columns;
      }
      // The grid does not wrap from south to north, and at level 0 the sole cell wraps round to
      // itself.
      if (next_row >= columns || (next_row == row && next_column == column)) continue;
      const std::uint32_t number = table.Find(CellKey(next_row, next_column));
      if (number == kNoCell) continue;
      const std::size_t other = sorted_of[number];
      if (absorbed[other] || !large(out.clusters[other])) continue;
      ClusterLevel::Cluster& a = out.clusters[at];
      ClusterLevel::Cluster& b = out.clusters[other];
      const double dx = double(b.x) + shift - a.x;
      const double dy = double(b.y) - a.y;
      const double reach = radius(a) + radius(b);
      if (dx * dx + dy * dy >= reach * reach) continue;
      const bool keep_a = std::int64_t{a.kept} + a.dropped >= std::int64_t{b.kept} + b.dropped;
      ClusterLevel::Cluster& survivor = keep_a ? a : b;
      const ClusterLevel::Cluster& gone = keep_a ? b : a;
      // shift brings b beside a; when b survives, a has to move the opposite way.
      const double gone_shift = keep_a ? shift : -shift;
      const double survivor_count = double(survivor.kept) + survivor.dropped;
      const double gone_count = double(gone.kept) + gone.dropped;
      const double total = survivor_count + gone_count;
      // Weighted by count: 300 places at x = 0 and 100 at x = 40 give x = 10.
      survivor.x = static_cast<float>(
          (survivor.x * survivor_count + (gone.x + gone_shift) * gone_count) / total);
      survivor.y = static_cast<float>((survivor.y * survivor_count + gone.y * gone_count) / total);
      survivor.kept += gone.kept;
      survivor.dropped += gone.dropped;
      // The first places of both, in the POIs' order.
      std::vector<std::uint32_t> first;
      // Both lists ascend and hold the first places of their clusters, so their merge begins with
      // the first places of the union. It is gathered outside members, because the insert below
      // may move that vector's storage.
      std::merge(out.members.begin() + survivor.first_at,
                 out.members.begin() + survivor.first_at + survivor.known,
                 out.members.begin() + gone.first_at,
                 out.members.begin() + gone.first_at + gone.known, std::back_inserter(first));
      first.resize(std::min<std::size_t>(first.size(), kClusterSample));
      survivor.first_at = static_cast<std::uint32_t>(out.members.size());
      survivor.known = static_cast<std::uint32_t>(first.size());
      out.members.insert(out.members.end(), first.begin(), first.end());
      absorbed[keep_a ? other : at] = true;
    }
  }
  // Closes the gaps without changing the order, so that cells stays ascending. The positions in
  // sorted_of no longer hold afterwards.
  std::size_t alive = 0;
  for (std::size_t at = 0; at < out.clusters.size(); ++at) {
    if (absorbed[at]) continue;
    out.cells[alive] = out.cells[at];
    out.clusters[alive++] = out.clusters[at];
  }
  out.cells.resize(alive);
  out.clusters.resize(alive);
}

}  // namespace

// Borrows the vectors' storage, so the result holds until they change or go away. An empty filter
// becomes null, which counts every place as kept.
ClusterPlaces PlacesOf(const MapPois& pois) {
  return {pois.places.data(), pois.dropped.empty() ? nullptr : pois.dropped.data(),
          pois.places.size()};
}

ClusterPlaces ClusterPlacesCopy::Places() const {
  return {places.data(), dropped.empty() ? nullptr : dropped.data(), places.size()};
}

std::size_t ClusterLevel::Bytes() const {
  return cells.capacity() * sizeof(cells[0]) + clusters.capacity() * sizeof(Cluster) +
         members.capacity() * sizeof(members[0]);
}

// Needs a count of at least 1, which gives 9; 10 gives 12.5 and 1000 gives 19.5.
double ClusterRadius(std::int64_t count) { return 9 + 3.5 * std::log10(double(count)); }

int ClusterLevelOf(const MapView& view, double cell_pixels) {
  const double cell = ClusterCellMetres(view, cell_pixels);
  // Rounded, not truncated: a cell of an eighth of the world is level 3 even if the logarithm
  // comes out a hair below 3.
  return std::clamp(static_cast<int>(std::lround(std::log2(kWorldWidth / cell))), 0, kFinestLevel);
}

std::optional<ClusterLevel> ComputeClusterLevel(ClusterPlaces places, int level,
                                                std::stop_token stop) {
  ClusterLevel out;
  out.level = std::clamp(level, 0, kFinestLevel);
  // Includes places skipped below for lack of finite coordinates, since ClusterCache::Current
  // compares this with the number of places given.
  out.covered = places.count;

  // 1. Each place's sixteenth of a cell, and per sixteenth the sums of its
  // places. The places come mostly in drawing order, so a place is mostly in
  // the last one's sixteenth.
  const int fine_level = std::min(out.level + 2, kFinestLevel);
  // 2 up to level 28, then 1 at level 29 and 0 at level 30, where the fine cells are quarters and
  // the cell itself.
  const int shift = fine_level - out.level;
  const double fine_cell = CellMetres(fine_level);
  const double fine_last = std::exp2(fine_level) - 1;
  std::vector<std::uint32_t> cell_of(places.count, kNoCell);
  std::vector<std::uint64_t> fine_keys;
  std::vector<CellSums> fine_sums;
  {
    CellTable fine_table;
    // No real key has this value, so the first place is sure to be looked up.
    std::uint64_t last_key = ~std::uint64_t{0};
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < places.count; ++i) {
      if (i % kStopCheck == 0 && stop.stop_requested()) return std::nullopt;
      const double x = places.places[i].x;
      const double y = places.places[i].y;
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      // A place exactly on the east or south edge would come out one past the last cell, and one
      // beyond the world further still; the clamp puts both in the edge cell. Rows count from the
      // north, hence the subtraction from kHalfWorld.
      const double column = std::clamp(std::floor((x + kHalfWorld) / fine_cell), 0.0, fine_last);
      const double row = std::clamp(std::floor((kHalfWorld - y) / fine_cell), 0.0, fine_last);
      const std::uint64_t key = CellKey(std::uint64_t(row), std::uint64_t(column));
      if (key != last_key) {
        number = fine_table.NumberOf(key, fine_keys);
        if (number == fine_sums.size()) fine_sums.emplace_back();
        last_key = key;
      }
      CellSums& sum = fine_sums[number];
      sum.x += x;
      sum.y += y;
      (places.dropped != nullptr && places.dropped[i] != 0 ? sum.dropped : sum.kept) += 1;
      cell_of[i] = number;
    }
  }
  if (stop.stop_requested()) return std::nullopt;

  // 2. The cells, their sums, and each one's busiest sixteenth: the marker
  // goes where most of its POIs are, not to the middle of evenly spread ones,
  // so that the cells' grid does not show.
  std::vector<std::uint64_t> keys;
  std::vector<CellSums> sums;
  std::vector<std::uint32_t> busiest;
  std::vector<std::uint32_t> cell_of_fine(fine_keys.size());
  CellTable table;
  const auto count_of = [](const CellSums& sum) { return std::uint64_t{sum.kept} + sum.dropped; };
  for (std::uint32_t fine = 0; fine < fine_keys.size(); ++fine) {
    // Dropping the low bits finds the enclosing cell: with shift 2, fine column 13 lies in column
    // 3. The column is masked out first, so that no bits of the row slide into it.
    const std::uint64_t key =
        CellKey(fine_keys[fine] >> 32 >> shift, (fine_keys[fine] & 0xffffffffu) >> shift);
    const std::uint32_t number = table.NumberOf(key, keys);
    if (number == sums.size()) {
      sums.emplace_back();
      busiest.push_back(fine);
    }
    CellSums& sum = sums[number];
    const CellSums& part = fine_sums[fine];
    sum.x += part.x;
    sum.y += part.y;
    sum.kept += part.kept;
    sum.dropped += part.dropped;
    const CellSums& best = fine_sums[busiest[number]];
    // Of equally busy parts the smaller key wins, so that the choice does not depend on the order
    // of the places.
    if (count_of(part) > count_of(best) ||
        (count_of(part) == count_of(best) && fine_keys[fine] < fine_keys[busiest[number]])) {
      busiest[number] = fine;
    }
    cell_of_fine[fine] = number;
  }
  for (std::uint32_t& cell : cell_of) {
    if (cell != kNoCell) cell = cell_of_fine[cell];
  }

  // 3. The cells in order, each with its marker and room for its first places.
  std::vector<std::uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  if (stop.stop_requested()) return std::nullopt;
  // The inverse of order, from a cell's number to its sorted position: keys 9, 4, 7 give order 1,
  // 2, 0 and sorted_of 2, 0, 1.
  std::vector<std::uint32_t> sorted_of(keys.size());
  out.cells.resize(keys.size());
  out.clusters.resize(keys.size());
  std::uint32_t room = 0;
  for (std::size_t at = 0; at < order.size(); ++at) {
    const CellSums& sum = sums[order[at]];
    const CellSums& marker = fine_sums[busiest[order[at]]];
    const double marker_count = double(count_of(marker));
    sorted_of[order[at]] = static_cast<std::uint32_t>(at);
    out.cells[at] = keys[order[at]];
    out.clusters[at] = {static_cast<float>(marker.x / marker_count),
                        static_cast<float>(marker.y / marker_count),
                        sum.kept,
                        sum.dropped,
                        room,
                        0};
    room += std::min<std::uint32_t>(sum.kept + sum.dropped, kClusterSample);
  }
  out.members.resize(room);
  // Going through the places in order makes each list ascend, which the merge in MergeOverlapping
  // depends on.
  for (std::size_t i = 0; i < places.count; ++i) {
    if (i % kStopCheck == 0 && stop.stop_requested()) return std::nullopt;
    if (cell_of[i] == kNoCell) continue;
    ClusterLevel::Cluster& cluster = out.clusters[sorted_of[cell_of[i]]];
    // The same two limits sized room above, so a list cannot run into the next cluster's.
    if (cluster.known < kClusterSample && cluster.known < cluster.kept + cluster.dropped) {
      out.members[cluster.first_at + cluster.known++] = static_cast<std::uint32_t>(i);
    }
  }

  // 4. Neighbours whose markers would overlap, one.
  MergeOverlapping(out, table, sorted_of);
  return out;
}

void ClustersInView(const ClusterLevel& level, const MapView& view, std::vector<PoiCluster>& out) {
  const double cell = CellMetres(level.level);
  const std::int64_t columns = std::int64_t{1} << level.level;
  const MapBox box = VisibleBox(view);
  // Converting a value that is not finite to an integer in cell_at would be undefined.
  if (!std::isfinite(box.left) || !std::isfinite(box.right)) return;
  // A ring of cells beyond the view: their markers may reach into it.
  const auto cell_at = [cell](double metres) {
    return static_cast<std::int64_t>(std::floor((metres + kHalfWorld) / cell));
  };
  // Rows are clamped because the world ends in the north and south. Columns are not: they may be
  // negative or exceed the grid, which stands for another copy of the world.
  const std::int64_t first_row = std::max<std::int64_t>(0, cell_at(-box.top) - 1);
  const std::int64_t last_row = std::min<std::int64_t>(columns - 1, cell_at(-box.bottom) + 1);
  const std::int64_t first_column = cell_at(box.left) - 1;
  const std::int64_t last_column = cell_at(box.right) + 1;
  const auto copy_of = [columns](std::int64_t column) {
    // Division rounded down, where C++ rounds towards zero: with 8 columns, -1 and -8 are in copy
    // -1 and -9 is in copy -2.
    return column >= 0 ? column / columns : -((-column + columns - 1) / columns);
  };
  for (std::int64_t copy = copy_of(first_column); copy <= copy_of(last_column); ++copy) {
    // The part of the view in this copy, as columns of the grid: with 8 columns, a view from -2 to
    // 3 takes columns 6 to 7 in copy -1 and 0 to 3 in copy 0.
    const std::int64_t from = std::max(first_column, copy * columns) - copy * columns;
    const std::int64_t to = std::min(last_column, copy * columns + columns - 1) - copy * columns;
    const double shift = double(copy) * kWorldWidth;
    for (std::int64_t row = first_row; row <= last_row; ++row) {
      const std::uint64_t end = CellKey(row, to);
      auto at = std::lower_bound(level.cells.begin(), level.cells.end(), CellKey(row, from));
      for (; at != level.cells.end() && *at <= end; ++at) {
        const ClusterLevel::Cluster& cluster = level.clusters[at - level.cells.begin()];
        PoiCluster& drawn = out.emplace_back();
        const MapPoint pixel = ToPixel(view, {cluster.x + shift, cluster.y});
        drawn.x = pixel.x;
        drawn.y = pixel.y;
        drawn.kept = cluster.kept;
        drawn.dropped = cluster.dropped;
        drawn.known = static_cast<int>(cluster.known);
        std::copy_n(level.members.begin() + cluster.first_at, cluster.known, drawn.first.begin());
      }
    }
  }
}

// Moves the level to the back and keeps the others in order: A, B, C with at = 0 becomes B, C, A.
// Pointers given out earlier may then point at a different level.
const ClusterLevel* ClusterCache::Used(std::size_t at) {
  std::rotate(levels_.begin() + static_cast<std::ptrdiff_t>(at),
              levels_.begin() + static_cast<std::ptrdiff_t>(at) + 1, levels_.end());
  return &levels_.back();
}

const ClusterLevel* ClusterCache::Current(int level, std::size_t count) {
  for (std::size_t at = 0; at < levels_.size(); ++at) {
    // A level computed before places were added has a smaller covered and does not match.
    if (levels_[at].level == level && levels_[at].covered == count) return Used(at);
  }
  return nullptr;
}

const ClusterLevel* ClusterCache::Nearest(int level) {
  std::optional<std::size_t> best;
  for (std::size_t at = 0; at < levels_.size(); ++at) {
    // With levels 3, 6 and 9 there, asking for 7 gives 6, and asking for 2 gives null.
    if (levels_[at].level <= level && (!best || levels_[at].level > levels_[*best].level)) {
      best = at;
    }
  }
  return best ? Used(*best) : nullptr;
}

void ClusterCache::Put(ClusterLevel level) {
  // Keeps at most one entry per level, whatever number of places the old one covered.
  std::erase_if(levels_, [&level](const ClusterLevel& old) { return old.level == level.level; });
  levels_.push_back(std::move(level));
  std::size_t bytes = 0;
  for (const ClusterLevel& kept : levels_) bytes += kept.Bytes();
  // The level just put in stays even if it exceeds the budget alone. With 40 and 20 MiB there,
  // adding 30 makes 90, so the 40 at the front goes and 50 remain.
  while (levels_.size() > 1 && bytes > kCacheBytes) {
    bytes -= levels_.front().Bytes();
    levels_.erase(levels_.begin());
  }
}

void ClusterCache::Clear() {
  levels_.clear();
  wanted.reset();
}
