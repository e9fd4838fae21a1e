// Buffered byte input and output over a file descriptor or a memory buffer.
// The readers and writers of the formats work on these, never on iostreams.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "io/file_read_ahead.h"
#include "io/file_writing.h"
#include "io/write_behind.h"

// The name that stands for standard input where a file is read, and for
// standard output where one is written. A file of that name is "./-".
inline constexpr std::string_view kStandardStreamName = "-";

class ByteReader {
 public:
  // A reader over bytes in memory; they must outlive the reader.
  explicit ByteReader(std::string_view data);
  // A reader with no source yet: at its end until Open succeeds.
  ByteReader();
  // A reader of what source yields: it fills up to size bytes at out and
  // returns how many, 0 at the end, or -1 with error set when it fails.
  using Source = std::function<std::ptrdiff_t(char* out, std::size_t size, std::string& error)>;
  explicit ByteReader(Source source);
  ~ByteReader();
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // Opens path for reading only; kStandardStreamName reads standard input.
  // On failure returns false and sets error.
  bool Open(const std::string& path, std::string& error);
  void Close();
  // For an open regular file, once Peek is done with: the next buffers are
  // read on a thread of their own while this one is used. Elsewhere nothing.
  void ReadOnThread();

  // True when no byte remains.
  bool AtEnd() { return next_ == end_ && !Refill(); }
  // The next byte, or -1 at the end.
  int Get() {
    if (next_ == end_ && !Refill()) return -1;
    return static_cast<unsigned char>(*next_++);
  }
  // Copies up to size bytes into out; returns how many there were.
  std::size_t Read(char* out, std::size_t size) {
    if (static_cast<std::size_t>(end_ - next_) < size) return ReadAcrossBuffers(out, size);
    std::memcpy(out, next_, size);
    next_ += size;
    return size;
  }

  // The bytes buffered now, at least one unless at the end. Consume them with Skip.
  std::string_view Buffered() {
    if (next_ == end_) Refill();
    return {next_, static_cast<std::size_t>(end_ - next_)};
  }
  void Skip(std::size_t count) { next_ += count; }
  // The next size bytes (at most a buffer's worth), or all that remain when
  // fewer do, read ahead without being consumed: a look at what a file holds.
  std::string_view Peek(std::size_t size);

  // Keeps every byte consumed from now on in kept, until StopKeeping: the
  // bytes of one record as they stood in the file, whatever the buffer did.
  void KeepFrom(std::string* kept) {
    kept_ = kept;
    kept_->clear();
    kept_from_ = next_;
  }
  void StopKeeping() {
    if (kept_ != nullptr) kept_->append(kept_from_, next_);
    kept_ = nullptr;
  }

  // Bytes consumed so far, and the size of the file when it was opened (0 for memory).
  std::uint64_t Position() const { return consumed_before_buffer_ + (next_ - buffer_start_); }
  std::uint64_t Size() const { return size_; }

  // A read error of the file, empty while there is none. The reader is at its end after one.
  const std::string& Error() const { return error_; }

 private:
  bool Refill();
  bool RefillBuffer();
  bool RefillFromSource();
  bool FillMore();
  std::size_t ReadAcrossBuffers(char* out, std::size_t size);

  int fd_ = -1;
  Source source_;
  std::unique_ptr<char[]> buffer_;
  const char* buffer_start_ = nullptr;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  std::string* kept_ = nullptr;  // see KeepFrom
  const char* kept_from_ = nullptr;
  std::uint64_t consumed_before_buffer_ = 0;
  std::uint64_t size_ = 0;
  std::string error_;
  bool regular_file_ = false;
  std::unique_ptr<FileReadAhead> ahead_;  // stopped before the file is closed
};

class ByteWriter {
 public:
  // A writer that appends to memory; it must outlive the writer.
  explicit ByteWriter(std::string* memory);
  // A writer to an open file descriptor, which the writer does not close.
  explicit ByteWriter(int fd);
  ~ByteWriter();  // a memory writer keeps what is buffered
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  void Put(char byte) {
    if (next_ == end_) Drain();
    *next_++ = byte;
  }
  void Write(const char* data, std::size_t size) {
    if (static_cast<std::size_t>(end_ - next_) < size) return WriteAcrossBuffers(data, size);
    std::memcpy(next_, data, size);
    next_ += size;
  }
  void Write(std::string_view data) { Write(data.data(), data.size()); }

  // Room for size bytes (at most kRoomLimit) to be filled in place, then
  // counted with Advance: a writer of many small pieces checks space once.
  static constexpr std::size_t kRoomLimit = std::size_t{1} << 16;
  char* Room(std::size_t size) {
    assert(size <= kRoomLimit);
    if (static_cast<std::size_t>(end_ - next_) < size) Drain();
    return next_;
  }
  void Advance(std::size_t count) { next_ += count; }

  // For a new regular file that will be synced when complete: has the system
  // start writing each few MiB to the disk at once, in the background, so that
  // the final sync finds little left to wait for.
  void StartWritebackAsYouGo() { writeback_.Start(); }
  // For a file writer, before anything is written: hands the full buffers
  // to a thread of its own to write. A write error then shows a buffer or
  // two later, and at the latest in Flush.
  void WriteOnThread();

  // Writes out what is buffered. False once any write has failed.
  bool Flush();
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  void Drain();
  void WriteAcrossBuffers(const char* data, std::size_t size);

  int fd_ = -1;
  std::string* memory_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  char* start_ = nullptr;  // of the buffer being filled
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::string error_;
  WritebackHints writeback_;
  std::unique_ptr<WriteBehind> behind_;  // before buffer_ goes, its thread is done
};
