// Fetching a tile over HTTP or HTTPS through libcurl, opened when the first
// tile is fetched, so that a run that draws no tiles does not load it (nor
// the TLS library it loads in turn).
#pragma once

#include <atomic>
#include <string>

#include "map/tiles/tile_cache.h"

// The User-Agent every request gives: the program and its version.
std::string TileUserAgent();

struct HttpReply {
  bool reached = false;  // the server answered (any status)
  long status = 0;       // 200 for a tile
  std::string body;      // at most kMostTileBytes
  Freshness freshness;
  TileValidators validators;
  bool not_modified = false;  // 304: the tile asked about is still good; no body
  std::string error;          // why there is no tile: no connection, a status, too large
};

// One connection, kept open from tile to tile; used by one thread at a time.
class HttpConnection {
 public:
  // A transfer under way ends soon after *cancelled turns true.
  explicit HttpConnection(const std::atomic<bool>* cancelled = nullptr);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Fetches url (http or https only, also after a redirect); with validators
  // of a copy there, only when it has changed.
  HttpReply Get(const std::string& url, const TileValidators& validators = {});

 private:
  void* handle_ = nullptr;  // the CURL easy handle, or null when libcurl is missing
  std::string library_error_;
  const std::atomic<bool>* cancelled_;
};
