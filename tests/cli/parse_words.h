// Parsing a command line in-process, as main() would be given it.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"

// Parses "poiconv" followed by words, through a writable argv ending in a null pointer.
inline ParsedCommandLine Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "poiconv");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(words.size()), argv.data());
}

// The messages of a usage error; empty when the words parse.
inline std::vector<std::string> ParseErrors(const std::vector<std::string>& words) {
  const ParsedCommandLine parsed = Parse(words);
  const auto* error = std::get_if<UsageError>(&parsed);
  return error ? error->messages : std::vector<std::string>{};
}
