#include "io/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Large enough that a pass makes few system calls, small enough that memory
// does not grow with the file.
constexpr std::size_t kBufferSize = std::size_t{1} << 18;
static_assert(ByteWriter::kRoomLimit <= kBufferSize);

}  // namespace

ByteReader::ByteReader(std::string_view data)
    : buffer_start_(data.data()), next_(data.data()), end_(data.data() + data.size()) {}

ByteReader::ByteReader() = default;

ByteReader::ByteReader(Source source)
    : source_(std::move(source)), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {
  buffer_start_ = next_ = end_ = buffer_.get();
}

ByteReader::~ByteReader() { Close(); }

bool ByteReader::Open(const std::string& path, std::string& error) {
  Close();
  // Standard input is read through a copy of its descriptor, which Close closes.
  const int fd = path == kStandardStreamName ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                             : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    error = std::strerror(EISDIR);
    return false;
  }
  fd_ = fd;
  size_ = 0;
  regular_file_ = S_ISREG(status.st_mode);
  if (regular_file_) {
    // What is left to read: standard input may have been read from before.
    const off_t start = std::max<off_t>(0, ::lseek(fd, 0, SEEK_CUR));
    size_ = static_cast<std::uint64_t>(std::max<off_t>(0, status.st_size - start));
  }
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  buffer_start_ = next_ = end_ = buffer_.get();
  consumed_before_buffer_ = 0;
  error_.clear();
  return true;
}

void ByteReader::Close() {
  ahead_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void ByteReader::ReadOnThread() {
  // A pipe or a terminal may never answer: its reads stay where a stop can end them.
  if (fd_ >= 0 && regular_file_ && !ahead_) {
    ahead_ = std::make_unique<FileReadAhead>(fd_, kBufferSize);
  }
}

bool ByteReader::Refill() {
  if (kept_ == nullptr) return RefillBuffer();
  kept_->append(kept_from_, next_);
  const bool filled = RefillBuffer();
  kept_from_ = next_;
  return filled;
}

bool ByteReader::RefillBuffer() {
  if (source_) return RefillFromSource();
  if (fd_ < 0) return false;
  consumed_before_buffer_ += static_cast<std::uint64_t>(next_ - buffer_start_);
  buffer_start_ = next_ = end_ = buffer_.get();
  if (ahead_) {
    const std::ptrdiff_t count = ahead_->Next(buffer_, error_);
    buffer_start_ = next_ = end_ = buffer_.get();
    if (count > 0) {
      end_ += count;
      return true;
    }
    Close();
    return false;
  }
  for (;;) {
    const ssize_t count = ::read(fd_, buffer_.get(), kBufferSize);
    if (count > 0) {
      end_ = buffer_.get() + count;
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) error_ = std::strerror(errno);
    Close();
    return false;
  }
}

bool ByteReader::RefillFromSource() {
  consumed_before_buffer_ += static_cast<std::uint64_t>(next_ - buffer_start_);
  buffer_start_ = next_ = end_ = buffer_.get();
  const std::ptrdiff_t count = source_(buffer_.get(), kBufferSize, error_);
  if (count > 0) {
    end_ = buffer_.get() + count;
    return true;
  }
  source_ = nullptr;
  return false;
}

std::string_view ByteReader::Peek(std::size_t size) {
  size = std::min(size, kBufferSize);
  auto buffered = [this] { return static_cast<std::size_t>(end_ - next_); };
  // Bytes in memory are all there is; a file or a source is read on until
  // the buffer holds enough, what was buffered moved to its start.
  if (buffered() < size && buffer_ && (fd_ >= 0 || source_) && !ahead_) {
    consumed_before_buffer_ += static_cast<std::uint64_t>(next_ - buffer_start_);
    if (kept_ != nullptr) kept_->append(kept_from_, next_);
    const std::size_t kept = buffered();
    std::memmove(buffer_.get(), next_, kept);
    buffer_start_ = next_ = kept_from_ = buffer_.get();
    end_ = next_ + kept;
    while (buffered() < size && FillMore()) {
    }
  }
  return {next_, std::min(size, buffered())};
}

// Appends what the file or source yields next to the buffer, which has room
// after end_. False at the end or after an error.
bool ByteReader::FillMore() {
  char* const room = buffer_.get() + (end_ - buffer_.get());
  const std::size_t free = kBufferSize - static_cast<std::size_t>(end_ - buffer_.get());
  if (source_) {
    const std::ptrdiff_t count = source_(room, free, error_);
    if (count <= 0) {
      source_ = nullptr;
      return false;
    }
    end_ += count;
    return true;
  }
  for (;;) {
    const ssize_t count = ::read(fd_, room, free);
    if (count > 0) {
      end_ += count;
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) error_ = std::strerror(errno);
    Close();
    return false;
  }
}

std::size_t ByteReader::ReadAcrossBuffers(char* out, std::size_t size) {
  std::size_t copied = 0;
  while (copied < size) {
    const std::string_view available = Buffered();
    if (available.empty()) break;
    const std::size_t count = std::min(available.size(), size - copied);
    std::memcpy(out + copied, available.data(), count);
    Skip(count);
    copied += count;
  }
  return copied;
}

ByteWriter::ByteWriter(std::string* memory) : memory_(memory) {
  buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  start_ = buffer_.get();
  next_ = start_;
  end_ = next_ + kBufferSize;
}

ByteWriter::ByteWriter(int fd) : fd_(fd) {
  buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  start_ = buffer_.get();
  next_ = start_;
  end_ = next_ + kBufferSize;
}

ByteWriter::~ByteWriter() {
  if (memory_ != nullptr) Drain();
}

void ByteWriter::WriteAcrossBuffers(const char* data, std::size_t size) {
  while (size > 0) {
    if (next_ == end_) Drain();
    const std::size_t count = std::min(size, static_cast<std::size_t>(end_ - next_));
    std::memcpy(next_, data, count);
    next_ += count;
    data += count;
    size -= count;
  }
}

void ByteWriter::WriteOnThread() {
  assert(fd_ >= 0 && writeback_.Written() == 0 && !behind_);
  behind_ = std::make_unique<WriteBehind>(fd_, kBufferSize, writeback_);
}

void ByteWriter::Drain() {
  const char* start = start_;
  const auto size = static_cast<std::size_t>(next_ - start);
  next_ = start_;
  // After a failure the bytes are dropped: the output is abandoned anyway.
  if (Failed() || size == 0) return;
  if (behind_) {
    start_ = behind_->Hand(start_, size);
    next_ = start_;
    end_ = start_ + kBufferSize;
    error_ = behind_->Error();
    return;
  }
  if (memory_ != nullptr) {
    memory_->append(start, size);
    return;
  }
  if (WriteWhole(fd_, start, size, error_)) writeback_.Wrote(fd_, size);
}

bool ByteWriter::Flush() {
  Drain();
  if (behind_ && !Failed()) {
    behind_->Wait();
    error_ = behind_->Error();
  }
  return !Failed();
}
