// An output that replaces its name only once it is complete: the bytes go to a
// temporary file beside the target, renamed over it by Commit. Until then, and
// after any failure, an existing file of that name stays as it was.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "io/byte_stream.h"

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // abandons an output that was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the output for path; a symbolic link is written through to its target.
  // A device or a pipe is written in place, and so is standard output, named
  // kStandardStreamName; a write-protected file is refused.
  // A new file gets 0666 less the umask; a replaced one keeps its permissions,
  // and its owner and group where the process may set them.
  bool Create(const std::string& path, std::string& error);
  ByteWriter& Writer() { return *writer_; }
  bool WriteFailed() const { return writer_ && writer_->Failed(); }
  // Flushes, closes and renames the temporary file over the target.
  // while_syncing runs again and again while the file is synced to the disk,
  // so that a window can go on handling its events.
  bool Commit(std::string& error, const std::function<void()>& while_syncing = {});
  // Removes the temporary file.
  void Abandon();

 private:
  bool OpenInPlace(const std::string& path, std::string& error);

  std::string target_;
  std::string temporary_;
  int temporary_slot_ = -1;  // where a signal handler finds temporary_
  int fd_ = -1;
  std::optional<ByteWriter> writer_;
};

// Ctrl-C, SIGTERM and SIGHUP remove the temporary files of unfinished outputs
// before the process ends as the signal would have ended it; an existing file
// of an output's name is then left as it was.
void RemoveTemporaryOutputsOnSignals();
