#include "io/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "io/byte_stream.h"
#include "record/ascii_text.h"

namespace {

// The file a name stands for; a standard stream is the file on its descriptor
// when that is a regular file: a terminal or a pipe is never emptied.
bool Identify(const std::string& path, int standard_stream, struct stat& identity) {
  if (path != kStandardStreamName) return ::stat(path.c_str(), &identity) == 0;
  return ::fstat(standard_stream, &identity) == 0 && S_ISREG(identity.st_mode);
}

}  // namespace

bool IsSameFile(const std::string& input_path, const std::string& output_path) {
  const bool streams = input_path == kStandardStreamName || output_path == kStandardStreamName;
  if (!streams && EqualIgnoringAsciiCase(input_path, output_path)) return true;
  struct stat input {};
  struct stat output {};
  if (!Identify(input_path, STDIN_FILENO, input) || !Identify(output_path, STDOUT_FILENO, output)) {
    return false;
  }
  return input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}
