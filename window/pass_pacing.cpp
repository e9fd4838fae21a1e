/*
 * Tells a pass after a record whether repainting or event handling is due, reading the clock on
 * one call of Record in 32.
 */
#include "window/pass_pacing.h"

#include <utility>

PassPacing::Clock PassPacing::SteadyClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  };
}

PassPacing::PassPacing(Clock clock) : clock_(std::move(clock)) { Start(); }

void PassPacing::Start() {
  // One short of the limit, so the first Record reads the clock and, with both times empty,
  // reports both as due.
  records_since_clock_ = kRecordsPerClockRead - 1;
  last_refresh_.reset();
  last_events_.reset();
}

PassPacing::Due PassPacing::Record() {
  if (++records_since_clock_ < kRecordsPerClockRead) return {};
  records_since_clock_ = 0;
  const std::chrono::milliseconds now = clock_();
  Due due;
  if (!last_refresh_ || now - *last_refresh_ >= kRefreshInterval) {
    due.refresh = true;
    last_refresh_ = now;
  }
  if (!last_events_ || now - *last_events_ >= kEventInterval) {
    due.events = true;
    last_events_ = now;
  }
  return due;
}
