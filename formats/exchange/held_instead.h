// What an exchange reader that gave no record tells at its end: what the input
// held instead, so that an empty output never goes without a word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/record_io.h"

class HeldInstead {
 public:
  // Counts from the notes' skipped features on, those before are another input's.
  explicit HeldInstead(const FormatNotes& notes) : skipped_before_(notes.SkippedCounts()) {}

  // An element the reader does not know where its records would be, such as
  // <Schema> in a KML document; a few distinct names are kept, the rest counted.
  void CountUnknown(std::string_view name, std::int64_t count = 1);
  // Adds the unknown elements another reader of the same document counted.
  void AddUnknown(const HeldInstead& other);

  // "no waypoint in the document; skipped: track 3, route 1; unknown elements:
  // <Schema> 1, <Sight> 25", no_record giving the start.
  std::string Text(std::string_view no_record, const FormatNotes& notes) const;

 private:
  static constexpr std::size_t kNamesKept = 8;
  std::vector<std::pair<std::string, std::int64_t>> skipped_before_;
  std::vector<std::pair<std::string, std::int64_t>> unknown_;
  std::int64_t other_unknown_ = 0;
};
