// A small HTTP server on 127.0.0.1 for the tests, so that no test reaches
// the internet: it answers each GET with the response set for its path
// (404 for any other) and counts the requests, one connection at a time. A
// response with an ETag or a Last-Modified is 304 without a body to a request
// that names it (If-None-Match, else If-Modified-Since).
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class TestHttpServer {
 public:
  struct Response {
    int status = 200;
    std::string headers;  // extra header lines, each ending in \r\n
    std::string body;
  };

  // Listens on a free port of 127.0.0.1 from the start.
  TestHttpServer();
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by path.
  std::string Url(const std::string& path) const;
  void Set(const std::string& path, Response response);
  // Sends these with path's response, and 304 to a request that names them;
  // either may be empty.
  void SetValidators(const std::string& path, std::string etag, std::string last_modified);
  int Requests(const std::string& path) const;
  // How many of them were answered with the body, not with 304.
  int BodiesSent(const std::string& path) const;
  std::string LastUserAgent() const;
  // Closes the port: from then on connections to it are refused.
  void Stop();

 private:
  void Serve();
  void Answer(int connection);

  int socket_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Response> responses_;
  std::map<std::string, std::pair<std::string, std::string>> validators_;  // ETag, Last-Modified
  std::map<std::string, int> requests_;
  std::map<std::string, int> bodies_;
  std::string user_agent_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
