// Whether an input and an output name the same file, so that creating the output would empty the
// input.
#pragma once

#include <string>

// The names equal without regard to ASCII letter case, or, when both exist,
// the same file by identity (a relative and an absolute name, a link).
// kStandardStreamName is standard input as input_path and standard output as
// output_path, each the same as a file only when that file is what it reads or writes.
bool IsSameFile(const std::string& input_path, const std::string& output_path);
