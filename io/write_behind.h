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

#include "io/file_writing.h"

class WriteBehind {
 public:
  // Writes to fd, which must stay open while this lives, giving writeback's
  // hints as it goes.
  WriteBehind(int fd, std::size_t buffer_size, WritebackHints writeback);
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
  WritebackHints writeback_;                    // the writing thread's
  std::vector<std::unique_ptr<char[]>> spare_;  // owned here, lent to the writer
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> queued_;
  std::vector<char*> empty_;
  bool writing_ = false;
  bool stopping_ = false;
  std::string error_;
  std::thread thread_;  // last: started once the rest is in place
};

// Whether a pass may take a second thread: two cores at least, and not held
// to one by POICONV_THREADS=1.
bool SecondThreadAvailable();
