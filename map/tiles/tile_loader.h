// Loads the tiles a view needs from one source on worker threads: from the
// disk cache or an MBTiles file on two local workers, from the network on a
// few connections, decoded there too. The view asks for what it shows, draws
// what is in memory and is told on a worker thread when more has come.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "map/tiles/tile_cache.h"
#include "map/tiles/tile_image.h"
#include "map/tiles/tile_source.h"

struct TileLoaderOptions {
  std::filesystem::path cache_folder = DefaultTileCacheFolder();  // empty: no disk cache
  int connections = 2;  // at once to the server, as tile usage policies ask
  std::size_t memory_budget = std::size_t{64} << 20;  // decoded tiles kept beyond those in view
};

// What became of the tiles a view asked for.
struct TileShortfall {
  std::size_t missing = 0;  // neither loaded nor stale in memory
  std::size_t asked = 0;
  std::string reason;  // the first failure's, e.g. "Connection refused"
};

class TileLoader {
 public:
  TileLoader(TileSource source, TileLoaderOptions options = {});
  ~TileLoader();
  TileLoader(const TileLoader&) = delete;
  TileLoader& operator=(const TileLoader&) = delete;

  // The source with an MBTiles file's zoom range and credit filled in.
  const TileSource& Source() const { return source_; }
  // Why no tile can come at all (an MBTiles file that cannot be read); empty otherwise.
  const std::string& SourceError() const { return source_error_; }

  // Asks for keys, the first first; requests queued for other tiles are dropped.
  // A key of another copy of the world asks for its tile of the grid (WrappedTile).
  void Request(const std::vector<TileKey>& keys);
  // The tile in memory, fresh or stale; null when it is not (yet) there.
  TileSurface Find(const TileKey& key) const;
  // Waits until every tile of the last request is in memory or has failed;
  // false when the time ran out first.
  bool WaitForRequested(std::chrono::steady_clock::duration timeout);
  TileShortfall ShortfallOf(const std::vector<TileKey>& keys) const;
  // Called on a worker thread whenever a tile has come into memory.
  void SetArrivalCallback(std::function<void()> callback);

  // Counters for tests and benchmarks.
  std::uint64_t NetworkRequests() const { return network_requests_; }

 private:
  enum class State { local, network, loaded, failed };
  struct Entry {
    State state = State::local;
    TileSurface surface;  // what is shown: the tile, or a stale copy until it is fetched again
    bool stale = false;   // the surface is a stale copy from the cache
    TileValidators validators;  // the stale copy's, to ask the server whether it changed
    std::string failure;
    TileClock::time_point retry_after;  // a failed tile is asked for again from then on
    std::uint64_t used = 0;             // for forgetting the least recently used
  };

  using Reader = std::function<std::optional<std::string>(const TileKey&)>;

  void LocalWork();
  void NetworkWork();
  // Each takes the lock itself.
  bool NextJob(std::deque<TileKey>& queue, TileKey& key);
  void LoadFromFile(const Reader& read, const TileKey& key);
  void LoadFromCache(const TileKey& key);
  void LoadAncestor(const TileKey& key, const Reader& read);
  void Fetch(class HttpConnection& connection, const TileKey& key);
  void Settle(const TileKey& key, TileSurface surface, std::string failure,
              TileClock::time_point retry_after = TileClock::time_point::max());
  void ForgetBeyondBudget();              // with the lock held
  bool Wanted(const TileKey& key) const;  // with the lock held
  // A tile no longer wanted is given up: a stale copy stays on show, else it is forgotten.
  void GiveUp(const TileKey& key);  // with the lock held
  void Notify();

  TileSource source_;
  TileLoaderOptions options_;
  std::string source_error_;
  TileCache cache_;

  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable settled_;
  mutable std::map<TileKey, Entry> entries_;
  std::deque<TileKey> local_queue_;
  std::deque<TileKey> network_queue_;
  std::set<TileKey> wanted_;
  std::size_t memory_ = 0;
  mutable std::uint64_t use_clock_ = 0;
  TileClock::time_point offline_until_;  // after a server did not answer, no new tries until then
  std::string offline_reason_;
  std::function<void()> on_arrival_;
  std::atomic<std::uint64_t> network_requests_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::jthread> workers_;  // last: joined before the rest goes
};
