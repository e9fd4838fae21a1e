/*
 * Runs one background thread, in which Serve polls the listening socket, passes each accepted
 * connection to Answer and closes it after one reply. The test's own thread sets responses and
 * reads counters meanwhile; both sides meet in the maps and the user agent, which mutex_ guards.
 * Stop ends the thread before it closes the socket, and the destructor calls it too.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

const char* StatusText(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 304:
      return "Not Modified";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

std::string HeaderValue(const std::string& request, const std::string& name) {
  // The line break before the name makes it match at the start of a header line, not inside
  // another header's value.
  const std::size_t at = request.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  // The 3 covers the line break and the colon: for "User-Agent" the search for the value starts 13
  // characters after the match.
  const std::size_t start = request.find_first_not_of(' ', at + name.size() + 3);
  return request.substr(start, request.find("\r\n", start) - start);
}

}  // namespace

TestHttpServer::TestHttpServer() {
  socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  // The port stays 0 from the initialisation, which lets the system pick a free one; getsockname
  // below reads back which.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(socket_, 16) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the test's HTTP server cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last, when the socket listens and port_ is set, so a client may connect as
  // soon as the constructor returns.
  thread_ = std::thread([this] { Serve(); });
}

TestHttpServer::~TestHttpServer() { Stop(); }

std::string TestHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpServer::Set(const std::string& path, Response response) {
  std::lock_guard lock(mutex_);
  responses_[path] = std::move(response);
}

void TestHttpServer::SetValidators(const std::string& path, std::string etag,
                                   std::string last_modified) {
  std::lock_guard lock(mutex_);
  validators_[path] = {std::move(etag), std::move(last_modified)};
}

int TestHttpServer::Requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  // Looks the path up with find, since [] would add an entry and does not work on a const map.
  const auto found = requests_.find(path);
  return found == requests_.end() ? 0 : found->second;
}

int TestHttpServer::BodiesSent(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = bodies_.find(path);
  return found == bodies_.end() ? 0 : found->second;
}

std::string TestHttpServer::LastUserAgent() const {
  std::lock_guard lock(mutex_);
  return user_agent_;
}

void TestHttpServer::Stop() {
  // After a first Stop the thread is no longer joinable, so a second call, such as the
  // destructor's, does not close the descriptor again.
  if (!thread_.joinable()) return;
  stopping_ = true;
  // Serve uses socket_ until it returns, so the join must come before the close.
  thread_.join();
  close(socket_);
}

void TestHttpServer::Serve() {
  while (!stopping_) {
    pollfd waiting{socket_, POLLIN, 0};
    // The wait of 20 ms bounds how long an idle server takes to notice stopping_.
    if (poll(&waiting, 1, 20) <= 0) continue;
    const int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Answer(connection);
    close(connection);
  }
}

void TestHttpServer::Answer(int connection) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd waiting{connection, POLLIN, 0};
    // A client silent for two seconds is dropped unanswered and uncounted, as it would hold up the
    // others on this single thread.
    if (poll(&waiting, 1, 2000) <= 0) return;
    const ssize_t got = read(connection, buffer, sizeof buffer);
    if (got <= 0) return;
    request.append(buffer, std::size_t(got));
  }
  // For "GET /3/1/2.png HTTP/1.1" the path starts at 4 and ends before the next space, which gives
  // "/3/1/2.png".
  const std::size_t path_start = request.find(' ') + 1;
  const std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
  Response response{404, "", "no such tile"};
  std::string validators;
  bool unchanged = false;
  {
    // The response is copied and counted under the lock but sent after it, so a slow client does
    // not block the test's calls. A client that has its reply finds the request already counted.
    std::lock_guard lock(mutex_);
    ++requests_[path];
    user_agent_ = HeaderValue(request, "User-Agent");
    const auto found = responses_.find(path);
    if (found != responses_.end()) response = found->second;
    const auto [etag, last_modified] = validators_[path];
    const std::string if_none_match = HeaderValue(request, "If-None-Match");
    if (!etag.empty()) {
      validators += "ETag: " + etag + "\r\n";
      unchanged = if_none_match == etag;
    }
    if (!last_modified.empty()) {
      validators += "Last-Modified: " + last_modified + "\r\n";
      // The date counts just when the request has no If-None-Match: an outdated ETag with a
      // matching date still gets the body.
      unchanged |=
          if_none_match.empty() && HeaderValue(request, "If-Modified-Since") == last_modified;
    }
    if (!unchanged) ++bodies_[path];
  }
  const std::string head =
      "HTTP/1.1 " + std::to_string(unchanged ? 304 : response.status) + " " +
      StatusText(unchanged ? 304 : response.status) + "\r\n" +
      (unchanged ? "" : "Content-Length: " + std::to_string(response.body.size()) + "\r\n") +
      "Connection: close\r\n" + validators + response.headers + "\r\n";
  const std::string reply = unchanged ? head : head + response.body;
  std::size_t sent = 0;
  while (sent < reply.size()) {
    // send may take only part of the reply, hence the loop. MSG_NOSIGNAL makes a client that hung
    // up an error here instead of a SIGPIPE that ends the test.
    const ssize_t wrote = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += std::size_t(wrote);
  }
}
