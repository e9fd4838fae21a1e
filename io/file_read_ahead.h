// Reading a file on a thread of its own: the system copies the next buffers
// while the pass parses this one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FileReadAhead {
 public:
  // Reads fd, a regular file that must stay open while this lives, from
  // where it stands, in buffers of buffer_size.
  FileReadAhead(int fd, std::size_t buffer_size);
  ~FileReadAhead();  // stops after the read under way
  FileReadAhead(const FileReadAhead&) = delete;
  FileReadAhead& operator=(const FileReadAhead&) = delete;

  // Gives back buffer, whose bytes are used up, and puts the next bytes read
  // into it: how many, 0 at the end, or -1 with error set.
  std::ptrdiff_t Next(std::unique_ptr<char[]>& buffer, std::string& error);

 private:
  struct Filled {
    std::unique_ptr<char[]> buffer;
    std::ptrdiff_t size;  // as Next returns it
    std::string error;
  };
  void Run();

  const int fd_;
  const std::size_t buffer_size_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Filled> filled_;
  std::vector<std::unique_ptr<char[]>> empty_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is in place
};
