/*
 * Tallies unknown element names and puts them, with what was skipped since construction, into one
 * closing sentence. Names keep the order they were first met in, and once the kept list is full,
 * new ones go into a single sum.
 */
#include "formats/exchange/held_instead.h"

#include <algorithm>

void HeldInstead::CountUnknown(std::string_view name, std::int64_t count) {
  const auto found = std::find_if(unknown_.begin(), unknown_.end(),
                                  [name](const auto& counted) { return counted.first == name; });
  if (found != unknown_.end()) {
    found->second += count;
  } else if (unknown_.size() < kNamesKept) {
    unknown_.emplace_back(name, count);
  } else {
    other_unknown_ += count;
  }
}

void HeldInstead::AddUnknown(const HeldInstead& other) {
  for (const auto& [name, count] : other.unknown_) CountUnknown(name, count);
  other_unknown_ += other.other_unknown_;
}

std::string HeldInstead::Text(std::string_view no_record, const FormatNotes& notes) const {
  std::string text(no_record);
  std::string_view separator = "; skipped: ";
  for (const auto& [what, count] : notes.SkippedCounts()) {
    // A kind missing from the earlier counts starts at 0; with 5 before and 8 now, 3 is told, and
    // an unchanged kind is left out.
    std::int64_t before = 0;
    for (const auto& [earlier, earlier_count] : skipped_before_) {
      if (earlier == what) before = earlier_count;
    }
    if (count == before) continue;
    text.append(separator).append(what).append(" ").append(std::to_string(count - before));
    separator = ", ";
  }
  separator = "; unknown elements: ";
  for (const auto& [name, count] : unknown_) {
    text.append(separator).append("<").append(name).append("> ").append(std::to_string(count));
    separator = ", ";
  }
  // This sum grows only once unknown_ is full, so a name precedes ", others".
  if (other_unknown_ > 0) text.append(", others ").append(std::to_string(other_unknown_));
  return text;
}
