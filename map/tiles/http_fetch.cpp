/*
 * Fetches tiles over HTTP through libcurl functions looked up at run time and reports each outcome
 * in an HttpReply. The constructor sets the options shared by all requests on one easy handle; Get
 * adds the address and any conditional headers, then runs the transfer on the calling thread.
 * Meanwhile libcurl calls back into TakeBody and TakeHeader, which fill the reply through a
 * Transfer on Get's stack, and into AbortWhenCancelled, which polls the caller's flag. When the
 * library or the handle cannot be had, the constructor keeps the reason and Get returns it as the
 * reply's error.
 */
#include "map/tiles/http_fetch.h"

#include <curl/curl.h>

#include "io/shared_library.h"
#include "map/tiles/tile_image.h"

namespace {

constexpr long kConnectTimeout = 10;  // seconds
constexpr long kTransferTimeout = 30;
constexpr long kMostRedirects = 3;

struct LibCurl {
  decltype(&curl_global_init) GlobalInit;
  decltype(&curl_easy_init) Init;
  decltype(&curl_easy_setopt) Setopt;
  decltype(&curl_easy_perform) Perform;
  decltype(&curl_easy_getinfo) Getinfo;
  decltype(&curl_easy_strerror) Strerror;
  decltype(&curl_easy_cleanup) Cleanup;
  decltype(&curl_slist_append) ListAppend;
  decltype(&curl_slist_free_all) ListFree;
  std::string error;
};

// The table is built on the first call, and the language makes other threads wait while a static
// is being initialized. The library object is static too, so that it lasts beyond the lambda that
// takes function pointers from it.
const LibCurl& Curl() {
  static const LibCurl functions = [] {
    static SharedLibrary library(POICONV_LIBCURL_SONAME);
    LibCurl found;
    library.Find(found.GlobalInit, "curl_global_init");
    library.Find(found.Init, "curl_easy_init");
    library.Find(found.Setopt, "curl_easy_setopt");
    library.Find(found.Perform, "curl_easy_perform");
    library.Find(found.Getinfo, "curl_easy_getinfo");
    library.Find(found.Strerror, "curl_easy_strerror");
    library.Find(found.Cleanup, "curl_easy_cleanup");
    library.Find(found.ListAppend, "curl_slist_append");
    library.Find(found.ListFree, "curl_slist_free_all");
    found.error = library.Error();
    // Once, before any handle, as libcurl asks; this runs once for the whole process.
    if (found.error.empty() && found.GlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      found.error = "libcurl cannot be started";
    }
    return found;
  }();
  return functions;
}

// Ties libcurl's callbacks to one call of Get. too_large records why TakeBody stopped, since
// libcurl itself reports just a write error.
struct Transfer {
  HttpReply* reply;
  bool too_large = false;
};

std::size_t TakeBody(char* data, std::size_t size, std::size_t count, void* closure) {
  auto& transfer = *static_cast<Transfer*>(closure);
  const std::size_t length = size * count;
  // Checked before appending, so the body never grows past kMostTileBytes; a body of exactly that
  // length is still accepted.
  if (transfer.reply->body.size() + length > kMostTileBytes) {
    transfer.too_large = true;
    return 0;  // ends the transfer
  }
  transfer.reply->body.append(data, length);
  return length;
}

std::size_t TakeHeader(char* data, std::size_t size, std::size_t count, void* closure) {
  auto& transfer = *static_cast<Transfer*>(closure);
  // The line is not null-terminated, hence the view with an explicit length. The full count is
  // returned even for headers of no interest, because any other value makes libcurl end the
  // transfer.
  const std::string_view line(data, size * count);
  // A redirect's headers come first: only the last response's count.
  if (line.starts_with("HTTP/")) {
    transfer.reply->freshness = {};
    transfer.reply->validators = {};
  }
  ReadFreshnessHeader(line, transfer.reply->freshness);
  ReadValidatorHeader(line, transfer.reply->validators);
  return size * count;
}

// Called about once a second and more often while bytes flow.
int AbortWhenCancelled(void* closure, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(closure)->load() ? 1 : 0;
}

}  // namespace

std::string TileUserAgent() { return std::string("poiconv/") + POICONV_VERSION; }

HttpConnection::HttpConnection(const std::atomic<bool>* cancelled) : cancelled_(cancelled) {
  const LibCurl& curl = Curl();
  if (!curl.error.empty()) {
    library_error_ = curl.error;
    return;
  }
  CURL* handle = curl.Init();
  if (handle == nullptr) {
    library_error_ = "libcurl cannot make a connection";
    return;
  }
  handle_ = handle;
  // libcurl copies string options, so this temporary may go at the end of the statement.
  curl.Setopt(handle, CURLOPT_USERAGENT, TileUserAgent().c_str());
  curl.Setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.Setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl.Setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl.Setopt(handle, CURLOPT_MAXREDIRS, kMostRedirects);
  curl.Setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
  curl.Setopt(handle, CURLOPT_TIMEOUT, kTransferTimeout);
  // Lets libcurl refuse a body whose announced length is too great; TakeBody counts the bytes of
  // those that announce none.
  curl.Setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMostTileBytes));
  curl.Setopt(handle, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for timeouts
  curl.Setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  curl.Setopt(handle, CURLOPT_WRITEFUNCTION, TakeBody);
  curl.Setopt(handle, CURLOPT_HEADERFUNCTION, TakeHeader);
  if (cancelled_ != nullptr) {
    // The progress function is called only while NOPROGRESS is off. The const_cast merely suits
    // the option's void* parameter; the callback just reads the flag.
    curl.Setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl.Setopt(handle, CURLOPT_XFERINFOFUNCTION, AbortWhenCancelled);
    curl.Setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancelled_));
  }
}

HttpConnection::~HttpConnection() {
  if (handle_ != nullptr) Curl().Cleanup(static_cast<CURL*>(handle_));
}

HttpReply HttpConnection::Get(const std::string& url, const TileValidators& validators) {
  HttpReply reply;
  if (handle_ == nullptr) {
    reply.error = library_error_;
    return reply;
  }
  const LibCurl& curl = Curl();
  CURL* handle = static_cast<CURL*>(handle_);
  Transfer transfer{&reply};
  curl.Setopt(handle, CURLOPT_URL, url.c_str());
  // transfer lives in this stack frame, so both pointers must be set anew for each request on the
  // kept handle.
  curl.Setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl.Setopt(handle, CURLOPT_HEADERDATA, &transfer);
  // Without validators the list stays null and the request is unconditional. libcurl does not copy
  // the list, so it may be freed only after Perform has returned.
  curl_slist* conditions = nullptr;
  if (!validators.etag.empty()) {
    conditions = curl.ListAppend(conditions, ("If-None-Match: " + validators.etag).c_str());
  }
  if (!validators.last_modified.empty()) {
    conditions =
        curl.ListAppend(conditions, ("If-Modified-Since: " + validators.last_modified).c_str());
  }
  curl.Setopt(handle, CURLOPT_HTTPHEADER, conditions);
  const CURLcode code = curl.Perform(handle);
  // The connection is kept for the next tile, which asks without these.
  curl.Setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl.ListFree(conditions);
  curl.Getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
  // The status stays 0 when no response arrived. A transfer cut off within its body can have
  // reached set and an error as well.
  reply.reached = reply.status != 0;
  // A 304 counts only as the answer to a conditional request; without validators it ends below as
  // "HTTP status 304". The size test comes before the general one so that the reply names the
  // limit instead of libcurl's write error.
  reply.not_modified = code == CURLE_OK && reply.status == 304 && !validators.Empty();
  if (reply.not_modified) {
    reply.body.clear();
  } else if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    reply.error = "more than " + std::to_string(kMostTileBytes) + " bytes";
  } else if (code != CURLE_OK) {
    reply.error = curl.Strerror(code);
  } else if (reply.status != 200) {
    reply.error = "HTTP status " + std::to_string(reply.status);
  }
  // Drops a partial tile or the text of an error page, so a body is never returned along with an
  // error.
  if (!reply.error.empty()) reply.body.clear();
  return reply;
}
