/*
 * Moves tiles through their states on worker threads that share entries, queues and the wanted set
 * under one mutex. Request puts keys in the local queue; a local worker reads the file or the disk
 * cache and, for a URL source, passes what is missing or stale to the network queue for Fetch.
 * Settle records a picture or a failure and wakes those who wait. Reading, fetching, decoding and
 * the arrival callback run without the lock, so entries are looked up again after each such
 * stretch.
 */
#include "map/tiles/tile_loader.h"

#include <algorithm>
#include <memory>

#include "map/tiles/http_fetch.h"
#include "map/tiles/mbtiles.h"

namespace {

constexpr int kLocalWorkers = 2;
// How many zooms up a missing tile looks for a cached one to show meanwhile.
constexpr int kAncestorZooms = 6;
// After a server did not answer, its tiles are not asked for again before this.
constexpr std::chrono::seconds kOfflinePause(30);

}  // namespace

TileLoader::TileLoader(TileSource source, TileLoaderOptions options)
    : source_(std::move(source)),
      options_(std::move(options)),
      cache_(source_.kind == TileSourceKind::url ? options_.cache_folder : std::filesystem::path(),
             source_.location) {
  // A file that cannot be opened leaves source_error_ set and no workers running; Request then
  // queues nothing.
  if (source_.kind == TileSourceKind::mbtiles) {
    MbtilesFile file(source_.location);
    if (!file.Error().empty()) {
      source_error_ = source_.location + ": " + file.Error();
      return;
    }
    // This must come before the first worker starts: the workers read source_ without the lock, so
    // it may not change afterwards.
    file.ReadMetadata(source_);
  }
  for (int i = 0; i < kLocalWorkers; ++i) workers_.emplace_back([this] { LocalWork(); });
  if (source_.kind == TileSourceKind::url) {
    // Zero or fewer connections still give one worker, or tiles in the network queue would wait
    // for ever.
    for (int i = 0; i < std::max(1, options_.connections); ++i) {
      workers_.emplace_back([this] { NetworkWork(); });
    }
  }
}

TileLoader::~TileLoader() {
  {
    // Although stopping_ is atomic it is set under the lock, so that a worker between testing its
    // condition and falling asleep cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  // Destroying the threads joins them: each ends the job in hand, and what is still queued is
  // left.
  workers_.clear();
}

void TileLoader::SetArrivalCallback(std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  on_arrival_ = std::move(callback);
}

namespace {

// The grid's tiles of keys, which may name tiles of other copies of the world, each once.
std::vector<TileKey> GridTiles(const std::vector<TileKey>& keys) {
  // The vector keeps the order of first appearance, which the set would lose. At zoom 2, columns
  // -1 and 3 are the same tile and give one key.
  std::vector<TileKey> tiles;
  std::set<TileKey> seen;
  for (const TileKey& key : keys) {
    const TileKey tile = WrappedTile(key);
    if (seen.insert(tile).second) tiles.push_back(tile);
  }
  return tiles;
}

}  // namespace

void TileLoader::Request(const std::vector<TileKey>& placed) {
  if (!source_error_.empty()) return;
  const std::vector<TileKey> keys = GridTiles(placed);
  bool queued = false;
  {
    std::lock_guard lock(mutex_);
    const TileClock::time_point now = TileClock::now();
    wanted_ = std::set<TileKey>(keys.begin(), keys.end());
    // What waits for tiles no longer in view is dropped; the new ones go first in order.
    const auto unwanted = [this](const TileKey& key) {
      if (Wanted(key)) return false;
      GiveUp(key);
      return true;
    };
    // The predicate also settles the entry as its key leaves the queue. Otherwise the tile would
    // keep its local or network state, and later requests would pass over it as under way.
    std::erase_if(local_queue_, unwanted);
    std::erase_if(network_queue_, unwanted);
    for (const TileKey& key : keys) {
      auto [entry, added] = entries_.try_emplace(key);
      Entry& tile = entry->second;
      tile.used = ++use_clock_;
      // Settle's default retry time is the latest there is, so a plain failure is not queued
      // again; one with a pause qualifies once that has passed. A stale tile that was given up has
      // its time cleared and qualifies at once.
      const bool again =
          (tile.state == State::failed || (tile.state == State::loaded && tile.stale)) &&
          tile.retry_after <= now;
      if (!added && !again) continue;
      tile.state = State::local;
      local_queue_.push_back(key);
      queued = true;
    }
  }
  // Both kinds of worker sleep on this condition, so waking just one might wake a network worker
  // for a local job.
  if (queued) work_ready_.notify_all();
}

TileSurface TileLoader::Find(const TileKey& key) const {
  std::lock_guard lock(mutex_);
  const auto entry = entries_.find(WrappedTile(key));
  if (entry == entries_.end()) return nullptr;
  // Looking a tile up counts as use and puts off its being forgotten. The shared pointer keeps the
  // picture alive for the caller even if the entry goes meanwhile.
  entry->second.used = ++use_clock_;
  return entry->second.surface;
}

bool TileLoader::WaitForRequested(std::chrono::steady_clock::duration timeout) {
  std::unique_lock lock(mutex_);
  // A stale copy on show does not end the wait while its state is still local or network. With
  // nothing wanted, as after a source error, this returns true at once.
  return settled_.wait_for(lock, timeout, [this] {
    return std::all_of(wanted_.begin(), wanted_.end(), [this](const TileKey& key) {
      const auto entry = entries_.find(key);
      return entry == entries_.end() || entry->second.state == State::loaded ||
             entry->second.state == State::failed;
    });
  });
}

TileShortfall TileLoader::ShortfallOf(const std::vector<TileKey>& placed) const {
  const std::vector<TileKey> keys = GridTiles(placed);
  std::lock_guard lock(mutex_);
  TileShortfall shortfall;
  shortfall.asked = keys.size();
  for (const TileKey& key : keys) {
    const auto entry = entries_.find(key);
    // A picture counts as present even when its last fetch failed. A tile still on its way counts
    // as missing, with a reason just when an earlier try left one.
    if (entry != entries_.end() && entry->second.surface) continue;
    ++shortfall.missing;
    if (shortfall.reason.empty() && entry != entries_.end())
      shortfall.reason = entry->second.failure;
  }
  if (!source_error_.empty()) shortfall.reason = source_error_;
  return shortfall;
}

bool TileLoader::Wanted(const TileKey& key) const { return wanted_.count(key) > 0; }

void TileLoader::GiveUp(const TileKey& key) {
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) return;
  // Clearing the retry time lets a stale copy be asked for again as soon as it is back in view; an
  // erased entry is simply added anew by Request.
  if (entry->second.surface) {
    entry->second.state = State::loaded;
    entry->second.retry_after = {};
  } else {
    entries_.erase(entry);
  }
}

bool TileLoader::NextJob(std::deque<TileKey>& queue, TileKey& key) {
  std::unique_lock lock(mutex_);
  work_ready_.wait(lock, [&] { return stopping_ || !queue.empty(); });
  // Stopping goes before queued work, so a full queue does not delay the destructor.
  if (stopping_) return false;
  key = queue.front();
  queue.pop_front();
  return true;
}

void TileLoader::LocalWork() {
  TileKey key;
  if (source_.kind == TileSourceKind::url) {
    while (NextJob(local_queue_, key)) LoadFromCache(key);
    return;
  }
  // One connection to the file for each worker, as SQLite wants it.
  MbtilesFile file(source_.location);
  const Reader read = [&file](const TileKey& tile) { return file.Tile(tile); };
  while (NextJob(local_queue_, key)) LoadFromFile(read, key);
}

void TileLoader::LoadFromFile(const Reader& read, const TileKey& key) {
  const std::optional<std::string> bytes = read(key);
  if (!bytes) {
    // The ancestor is loaded before Settle wakes anyone, so whoever was waiting can find something
    // to draw in this tile's place.
    LoadAncestor(key, read);
    return Settle(key, nullptr, "not in the MBTiles file");
  }
  std::string error;
  TileSurface surface = DecodeTile(*bytes, error);
  Settle(key, std::move(surface), error);
}

void TileLoader::LoadFromCache(const TileKey& key) {
  const std::optional<CachedTile> cached = cache_.Load(key, TileClock::now());
  TileSurface surface;
  std::string error;
  // Cached bytes that cannot be decoded leave surface null and are treated like a tile the cache
  // does not have.
  if (cached) surface = DecodeTile(cached->bytes, error);
  if (surface && cached->fresh) return Settle(key, std::move(surface), "");
  if (!surface) {
    LoadAncestor(key, [this](const TileKey& tile) -> std::optional<std::string> {
      std::optional<CachedTile> ancestor = cache_.Load(tile, TileClock::now());
      if (!ancestor) return std::nullopt;
      return std::move(ancestor->bytes);
    });
  }
  bool arrived = false;
  {
    std::lock_guard lock(mutex_);
    const auto entry = entries_.find(key);
    // The disk was read without the lock, so a key that is gone or has left the local state by now
    // is not passed on.
    if (entry == entries_.end() || entry->second.state != State::local) return;
    // A stale tile is shown until the server has been asked again.
    if (surface) {
      // Taking off the old picture before adding the new keeps memory_ equal to the sum of all
      // pictures held in entries_.
      if (entry->second.surface) memory_ -= TileSurfaceBytes(entry->second.surface.get());
      memory_ += TileSurfaceBytes(surface.get());
      entry->second.surface = std::move(surface);
      entry->second.stale = true;
      entry->second.validators = cached->validators;
      arrived = true;
    }
    entry->second.state = State::network;
    network_queue_.push_back(key);
  }
  work_ready_.notify_all();
  if (arrived) Notify();
}

void TileLoader::LoadAncestor(const TileKey& key, const Reader& read) {
  // The nearest ancestor that decodes ends the search: a key of zoom 10 tries 9 down to 4, one of
  // zoom 3 tries 2, 1 and 0.
  for (int z = key.z - 1; z >= std::max(0, key.z - kAncestorZooms); --z) {
    const TileKey parent = ParentTile(key, z);
    {
      std::lock_guard lock(mutex_);
      const auto entry = entries_.find(parent);
      if (entry != entries_.end() && entry->second.state != State::failed)
        return;  // there, or coming
    }
    const std::optional<std::string> bytes = read(parent);
    if (!bytes) continue;
    std::string error;
    TileSurface surface = DecodeTile(*bytes, error);
    if (!surface) continue;
    {
      std::lock_guard lock(mutex_);
      Entry& entry = entries_[parent];
      // Another worker may have stored the same parent while this one was reading; its picture
      // stays and this one is dropped.
      if (entry.surface) return;
      entry.state = State::loaded;
      memory_ += TileSurfaceBytes(surface.get());
      entry.surface = std::move(surface);
      // The newest use number makes the parent the last to go among the unwanted. The reference
      // entry must not be used after ForgetBeyondBudget, which may erase it.
      entry.used = ++use_clock_;
      ForgetBeyondBudget();
    }
    return Notify();
  }
}

void TileLoader::NetworkWork() {
  HttpConnection connection(&stopping_);
  TileKey key;
  while (NextJob(network_queue_, key)) Fetch(connection, key);
}

void TileLoader::Fetch(HttpConnection& connection, const TileKey& key) {
  TileClock::time_point offline_until;
  std::string offline_reason;
  TileValidators validators;
  {
    std::lock_guard lock(mutex_);
    // No tile is fetched for a view that has moved on.
    if (!Wanted(key)) return GiveUp(key);
    offline_until = offline_until_;
    offline_reason = offline_reason_;
    const auto entry = entries_.find(key);
    // Validators go along just when there is a stale picture to keep: a "not modified" reply has
    // no body, so without one there would be nothing to show.
    if (entry != entries_.end() && entry->second.surface && entry->second.stale) {
      validators = entry->second.validators;
    }
  }
  // One unanswered request pauses the whole source: the other queued tiles take over its reason
  // and retry time without each trying the server.
  if (TileClock::now() < offline_until) return Settle(key, nullptr, offline_reason, offline_until);

  ++network_requests_;
  HttpReply reply = connection.Get(TileUrl(source_.location, key), validators);
  if (stopping_) return;
  if (!reply.reached) {
    const TileClock::time_point retry = TileClock::now() + kOfflinePause;
    {
      std::lock_guard lock(mutex_);
      offline_until_ = retry;
      offline_reason_ = reply.error;
    }
    return Settle(key, nullptr, reply.error, retry);
  }
  // The server did answer, so the other tiles go on, and this one gets no retry time.
  if (!reply.error.empty()) return Settle(key, nullptr, reply.error);
  if (reply.not_modified) {
    // The stale copy on show is good: fresh again, without a new body.
    cache_.Refresh(key, FreshUntil(reply.freshness, TileClock::now()));
    {
      std::lock_guard lock(mutex_);
      // The picture is still there, since ForgetBeyondBudget passes over entries in the network
      // state. Settle, given no new one, then marks it loaded.
      entries_[key].stale = false;
    }
    return Settle(key, nullptr, "");
  }
  std::string error;
  TileSurface surface = DecodeTile(reply.body, error);
  // Decoding comes before storing, so that bytes that make no picture never reach the disk cache.
  if (!surface) return Settle(key, nullptr, error);
  cache_.Store(key, reply.body, FreshUntil(reply.freshness, TileClock::now()), reply.validators);
  Settle(key, std::move(surface), "");
}

void TileLoader::Settle(const TileKey& key, TileSurface surface, std::string failure,
                        TileClock::time_point retry_after) {
  // Noted now, because surface is moved away below.
  const bool arrived = surface != nullptr;
  {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[key];
    if (surface) {
      if (entry.surface) memory_ -= TileSurfaceBytes(entry.surface.get());
      memory_ += TileSurfaceBytes(surface.get());
      entry.surface = std::move(surface);
      entry.stale = false;
    }
    // A stale tile that could not be had again stays on show.
    entry.state = entry.surface ? State::loaded : State::failed;
    entry.failure = std::move(failure);
    entry.retry_after = retry_after;
    entry.used = ++use_clock_;
    ForgetBeyondBudget();
  }
  settled_.notify_all();
  // Notify takes the mutex itself, so it has to come after the block that holds it.
  if (arrived) Notify();
}

void TileLoader::ForgetBeyondBudget() {
  if (memory_ <= options_.memory_budget) return;
  std::vector<std::pair<std::uint64_t, TileKey>> candidates;
  for (const auto& [key, entry] : entries_) {
    // Tiles in view and tiles with a job under way are kept, so memory_ may stay above the budget
    // when they alone exceed it.
    if (entry.surface && entry.state == State::loaded && !Wanted(key)) {
      candidates.push_back({entry.used, key});
    }
  }
  // Pairs sort by use number first, which puts the least recently used in front.
  std::sort(candidates.begin(), candidates.end());
  for (const auto& [used, key] : candidates) {
    // Going down to three quarters, 48 of 64 MiB, leaves room for new tiles before the next sweep.
    if (memory_ <= options_.memory_budget * 3 / 4) break;
    const auto entry = entries_.find(key);
    memory_ -= TileSurfaceBytes(entry->second.surface.get());
    entries_.erase(entry);
  }
}

void TileLoader::Notify() {
  std::function<void()> callback;
  {
    std::lock_guard lock(mutex_);
    // The callback is copied and then called without the lock, so it may itself call Find or
    // Request without a deadlock.
    callback = on_arrival_;
  }
  if (callback) callback();
}
