// Writing on a thread of its own: the pass fills one buffer while the thread
// hands the last one to the system, so that computing the output and the
// kernel's copying of it overlap on two cores.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WriteBehind {
 public:
  // Writes to fd, which must stay open while this lives; with writeback, has
  // the system start writing to the disk every few MiB as it goes.
  WriteBehind(int fd, std::size_t buffer_size, bool writeback);
  ~WriteBehind();  // what was handed over is written first
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Hands size bytes at buffer over to be written; returns an empty buffer of
  // buffer_size to fill next, waiting for one while all are queued.
  char* Hand(char* buffer, std::size_t size);
  // Waits until everything handed over is written.
  void Wait();
  // The first write error, empty while there is none; after one, what is
  // handed over is dropped.
  std::string Error();

 private:
  struct Piece {
    char* data;
    std::size_t size;
  };
  void Run();

  const int fd_;
  const bool writeback_;
  std::vector<std::unique_ptr<char[]>> spare_;  // owned here, lent to the writer
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> queued_;
  std::vector<char*> empty_;
  bool writing_ = false;
  bool stopping_ = false;
  std::string error_;
  std::uint64_t written_ = 0;
  std::uint64_t writeback_from_ = 0;
  std::thread thread_;  // last: started once the rest is in place
};

// Whether a pass may take a second thread: two cores at least, and not held
// to one by POICONV_THREADS=1.
bool SecondThreadAvailable();
