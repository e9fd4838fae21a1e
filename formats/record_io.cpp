/*
 * Tells notes to a sink and keeps the counts for the summary, or, while a log is set, records the
 * calls for Replay on other notes. Replacements are limited twice: further ones in a line are held
 * back as a count until Flush, and after kToldReplacements messages they are only counted.
 */
#include "formats/record_io.h"

#include <algorithm>
#include <string>

namespace {

// A file full of characters the other side cannot hold would bury the screen:
// the first ones are told, the rest only counted.
constexpr std::int64_t kToldReplacements = 20;

}  // namespace

// True tells the caller that the call is in the log and must not take effect here as well.
bool FormatNotes::Logged(Call::What what, std::int64_t line, std::string_view text) {
  if (log_ == nullptr) return false;
  log_->push_back({what, line, std::string(text)});
  ++logged_;
  return true;
}

void FormatNotes::Replay(const Call& call) {
  switch (call.what) {
    case Call::What::replaced:
      return Replaced(call.line, call.text);
    case Call::What::flush:
      return Flush();
    case Call::What::skipped:
      return Skipped(call.text);
    case Call::What::bad_point:
      return BadPoint(call.line, call.text);
    case Call::What::tell:
      return Tell(call.line, call.text);
    case Call::What::count:
      // Count logs its number in the line field, hence the swapped arguments.
      return Count(call.text, call.line);
  }
}

void FormatNotes::Replaced(std::int64_t line, const std::string& text) {
  if (Logged(Call::What::replaced, line, text)) return;
  ++replaced_;
  // Further replacements in a line already told are told once, as a count.
  if (line != 0 && line == replaced_line_) {
    ++more_in_line_;
    return;
  }
  Flush();
  replaced_line_ = line;
  if (told_replacements_ == kToldReplacements) return;
  ++told_replacements_;
  std::string shown = text;
  if (told_replacements_ == kToldReplacements) shown += " (further replacements are only counted)";
  Tell(line, shown);
}

void AddCount(CountsByWhat& counts, std::string_view what, std::int64_t count) {
  auto found = std::find_if(counts.begin(), counts.end(),
                            [what](const auto& entry) { return entry.first == what; });
  if (found == counts.end()) {
    counts.emplace_back(what, count);
  } else {
    found->second += count;
  }
}

void FormatNotes::Skipped(std::string_view what) {
  // The result is ignored on purpose: the skip is counted here even when logged.
  Logged(Call::What::skipped, 0, what);
  AddCount(skipped_, what, 1);
}

// The logging branch counts with AddCount, not Skipped, which would log a second call and count
// the point twice on replay.
void FormatNotes::BadPoint(std::int64_t line, const std::string& text) {
  constexpr std::string_view kSkippedBadPoint = "point without coordinates";
  if (Logged(Call::What::bad_point, line, text)) {
    // Replayed, the call counts it where it takes effect; the reader may look at it here.
    if (!bad_points_rejected_) AddCount(skipped_, kSkippedBadPoint, 1);
    return;
  }
  Tell(line, text);
  if (bad_point_sink_) bad_point_sink_(line, text);
  if (!bad_points_rejected_) Skipped(kSkippedBadPoint);
}

void FormatNotes::Count(std::string_view what, std::int64_t count) {
  if (Logged(Call::What::count, count, what)) return;
  AddCount(counts_, what, count);
}

void FormatNotes::FlushHeld() {
  if (Logged(Call::What::flush, 0, {})) return;
  if (more_in_line_ > 0 && told_replacements_ < kToldReplacements) {
    Tell(replaced_line_, std::to_string(more_in_line_) + " more " +
                             (more_in_line_ == 1 ? "character" : "characters") +
                             " replaced in the line");
  }
  // Reset even when nothing was told, or the count would carry over to the next line.
  more_in_line_ = 0;
}

void FormatNotes::Tell(std::int64_t line, const std::string& text) {
  if (Logged(Call::What::tell, line, text)) return;
  if (sink_) sink_(line, text);
}
