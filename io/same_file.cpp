#include "io/same_file.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

std::string LowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

}  // namespace

bool IsSameFile(const std::string& input_path, const std::string& output_path) {
  if (LowerAscii(input_path) == LowerAscii(output_path)) return true;
  struct stat input {};
  struct stat output {};
  if (::stat(input_path.c_str(), &input) != 0 || ::stat(output_path.c_str(), &output) != 0) {
    return false;
  }
  return input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}
