/*
 * Two names match when they are equal but for ASCII case, or when stat gives both the same device
 * and inode. IsSameFile compares one pair directly; InputFiles files its inputs under both keys as
 * they are added, so that Find needs a lookup in each map instead of a comparison with every
 * input.
 */
#include "io/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "io/byte_stream.h"
#include "record/ascii_text.h"

namespace {

// The file a name stands for; a standard stream is the file on its descriptor
// when that is a regular file: a terminal or a pipe is never emptied.
bool Identify(const std::string& path, int standard_stream, struct stat& identity) {
  if (path != kStandardStreamName) return ::stat(path.c_str(), &identity) == 0;
  return ::fstat(standard_stream, &identity) == 0 && S_ISREG(identity.st_mode);
}

std::string LowerAsciiText(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), LowerAscii);
  return text;
}

}  // namespace

bool IsSameFile(const std::string& input_path, const std::string& output_path) {
  const bool streams = input_path == kStandardStreamName || output_path == kStandardStreamName;
  if (!streams && EqualIgnoringAsciiCase(input_path, output_path)) return true;
  struct stat input {};
  struct stat output {};
  // An output that does not exist yet has no identity and so matches nothing here, and neither
  // does a standard stream on a terminal or a pipe.
  if (!Identify(input_path, STDIN_FILENO, input) || !Identify(output_path, STDOUT_FILENO, output)) {
    return false;
  }
  return input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

void InputFiles::Add(const std::string& input_path) {
  if (input_path == kStandardStreamName) return;
  // emplace leaves an earlier entry alone: after A.csv and then a.csv, the name map still holds
  // A.csv.
  by_name_.emplace(LowerAsciiText(input_path), input_path);
  struct stat identity {};
  if (::stat(input_path.c_str(), &identity) == 0) {
    by_identity_.emplace(std::pair{identity.st_dev, identity.st_ino}, input_path);
  }
}

std::optional<std::string> InputFiles::Find(const std::string& output_path) const {
  if (output_path == kStandardStreamName) return std::nullopt;
  // The name is tried first because it needs no file: an input that stat could not examine is
  // still found this way.
  if (const auto named = by_name_.find(LowerAsciiText(output_path)); named != by_name_.end()) {
    return named->second;
  }
  struct stat identity {};
  if (::stat(output_path.c_str(), &identity) != 0) return std::nullopt;
  const auto same = by_identity_.find(std::pair{identity.st_dev, identity.st_ino});
  if (same == by_identity_.end()) return std::nullopt;
  return same->second;
}
