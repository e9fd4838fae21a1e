/*
 * Builds the texts of a progress display and keeps them on a single terminal line. In a batch, the
 * passes report to BatchProgress, which stores their bytes in slots, sums those under way and
 * hands the text to ProgressLine::Show. ProgressLine remembers how many columns it has written, so
 * that it can blank them before a message. Each class has its own mutex; a batch takes its own
 * first and the line's second, and that order must stay.
 */
#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kWidestBar = 40;
constexpr int kNarrowestBar = 5;
constexpr int kBatchBar = 20;
constexpr int kDefaultWidth = 80;
// A batch's bytes change with every record: the line is drawn at most this often.
constexpr std::chrono::milliseconds kBatchRedraw{100};

std::string Bar(int width, std::uint64_t part, std::uint64_t whole) {
  // Clamping part to whole keeps the filled count within width; beyond it, the count of dots would
  // go negative and become a huge size. Multiplying first keeps the fraction: 42 of 100 at width
  // 40 gives 1680 / 100 = 16.
  const auto filled = static_cast<int>(whole == 0 ? 0 : std::min(part, whole) * width / whole);
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(width - filled), '.');
  return bar + "]";
}

// "812 B", "1.2 KiB", "3.5 MiB", "1.0 GiB".
std::string Amount(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // Stops at the last unit, so larger amounts stay in TiB.
  for (; value >= 1024 && unit + 1 < std::size(kUnits); ++unit) value /= 1024;
  // Rounds to whole tenths: 1258291 bytes are 1.2 MiB, giving 12 and so "1.2".
  const auto tenths = static_cast<std::uint64_t>(value * 10 + 0.5);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit];
}

// The text cut to the last column but one: a character in the last column
// wraps on some terminals.
std::string Fitted(std::string text, int width) {
  const auto room = static_cast<std::size_t>(std::max(width - 1, 0));
  if (text.size() > room) text.resize(room);
  return text;
}

}  // namespace

std::string BarText(std::uint64_t bytes_read, std::uint64_t bytes_total, int width) {
  const std::uint64_t percent =
      bytes_total == 0 ? 0 : std::min<std::uint64_t>(100, bytes_read * 100 / bytes_total);
  std::string number = " ";
  number += std::to_string(percent);
  number += '%';
  // As wide at 100% as at 0%, so that the bar keeps its length.
  const int bar = std::min(kWidestBar, width - 1 - 2 - static_cast<int>(std::size(" 100%") - 1));
  if (bar < kNarrowestBar) return Fitted(number.substr(1), width);
  return Bar(bar, bytes_read, bytes_total) + number;
}

std::string BatchText(std::size_t files_done, std::size_t files, std::uint64_t bytes_read,
                      std::uint64_t bytes_total, int width) {
  std::string text = "files " + std::to_string(files_done) + " of " + std::to_string(files);
  if (bytes_total > 0) text += ", " + Amount(bytes_read) + " of " + Amount(bytes_total);
  // A bar of a fixed width, so that it keeps its place while the text changes.
  if (width - 1 < kBatchBar + 3 + static_cast<int>(text.size())) return Fitted(text, width);
  return Bar(kBatchBar, files_done, files) + " " + text;
}

ProgressLine::ProgressLine(std::FILE* err) : err_(err) {}

// Asked anew at each call, so a resized terminal is noticed. COLUMNS is the fallback, and text
// that atoi reads as 0 is passed over.
int ProgressLine::Width() const {
  winsize size{};
  if (::ioctl(::fileno(err_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    if (const int width = std::atoi(columns); width > 0) return width;
  }
  return kDefaultWidth;
}

void ProgressLine::Show(const std::string& text) {
  const std::lock_guard lock(mutex_);
  // Written over what is shown, the rest of the old text blanked.
  std::string line = "\r" + text;
  if (shown_ > text.size()) line.append(shown_ - text.size(), ' ');
  std::fputs(line.c_str(), err_);
  std::fflush(err_);
  // Keeps the widest text since the last clearing: after 30 and then 20 characters it is still 30.
  shown_ = std::max(shown_, text.size());
}

void ProgressLine::Clear() {
  const std::lock_guard lock(mutex_);
  ClearLocked();
}

void ProgressLine::Print(const std::string& line) {
  const std::lock_guard lock(mutex_);
  // Clearing and printing happen under one lock, so no other thread can draw in between. Clear
  // would lock the mutex a second time.
  ClearLocked();
  std::fputs((line + "\n").c_str(), err_);
}

// The caller must hold mutex_.
void ProgressLine::ClearLocked() {
  if (shown_ == 0) return;
  // One return goes to the line's start, the spaces blank it, and the last return brings the
  // cursor back.
  std::string blank(shown_ + 2, ' ');
  blank.front() = blank.back() = '\r';
  std::fputs(blank.c_str(), err_);
  std::fflush(err_);
  shown_ = 0;
}

// The line is held by reference and must outlive this object; pass numbers run from 0 to files -
// 1.
BatchProgress::BatchProgress(ProgressLine& line, std::size_t files) : line_(line), slots_(files) {}

void BatchProgress::Bytes(std::size_t pass, std::uint64_t bytes_read, std::uint64_t bytes_total) {
  const std::lock_guard lock(mutex_);
  // The figures replace the old ones, so callers give running totals, not increments.
  slots_[pass] = {bytes_read, bytes_total, true};
  Draw(false);
}

void BatchProgress::Finished(std::size_t pass) {
  const std::lock_guard lock(mutex_);
  slots_[pass].under_way = false;
  // Counts calls, so a pass must report its end once, with no Bytes after it.
  ++done_;
  Draw(true);
}

// Needs mutex_ held. Finished passes now = true, so that the last count isn't lost to the time
// limit.
void BatchProgress::Draw(bool now) {
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - drawn_ < kBatchRedraw) return;
  drawn_ = time;
  std::uint64_t read = 0;
  std::uint64_t total = 0;
  for (const Slot& slot : slots_) {
    if (!slot.under_way) continue;
    read += slot.read;
    total += slot.total;
  }
  line_.Show(BatchText(done_, slots_.size(), read, total, line_.Width()));
}
