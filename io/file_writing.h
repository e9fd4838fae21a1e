// Writing bytes to a file descriptor: what the writer does itself and what
// its writing thread does for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes all size bytes at data to fd, through interruptions. On failure sets
// error (a full disk when the system took nothing) and returns false.
bool WriteWhole(int fd, const char* data, std::size_t size, std::string& error);

// Counts what is written to a file and, once started, has the system begin
// writing each few MiB of it to the disk as they come, so that the final sync
// of a new file finds little left to wait for.
class WritebackHints {
 public:
  void Start() { on_ = true; }
  void Wrote(int fd, std::size_t count);
  std::uint64_t Written() const { return written_; }

 private:
  bool on_ = false;
  std::uint64_t written_ = 0;
  std::uint64_t hinted_ = 0;  // where the writeback not yet started begins
};
