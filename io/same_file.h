// Whether an input and an output name the same file, so that creating the output would empty the
// input.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

// The names equal without regard to ASCII letter case, or, when both exist,
// the same file by identity (a relative and an absolute name, a link).
// kStandardStreamName is standard input as input_path and standard output as
// output_path, each the same as a file only when that file is what it reads or writes.
bool IsSameFile(const std::string& input_path, const std::string& output_path);

// The inputs of many passes, to find among them the file an output would
// replace, by the rule of IsSameFile.
class InputFiles {
 public:
  void Add(const std::string& input_path);
  // The input named first that output_path names too.
  std::optional<std::string> Find(const std::string& output_path) const;

 private:
  std::map<std::string, std::string> by_name_;  // lower-case name: the name given
  std::map<std::pair<unsigned long, unsigned long>, std::string> by_identity_;  // device, inode
};
