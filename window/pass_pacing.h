// When a convert pass lets the window catch up: it repaints the panel once a
// frame of a 60 Hz screen and handles events several times a frame. Handling
// events costs a system call, which at every record would take longer than
// the record itself; and a record takes about a microsecond, so even the
// clock is read only every few records.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

class PassPacing {
 public:
  using Clock = std::function<std::chrono::milliseconds()>;

  static constexpr std::chrono::milliseconds kRefreshInterval{16};
  static constexpr std::chrono::milliseconds kEventInterval{4};
  static constexpr int kRecordsPerClockRead = 32;

  // What is due after a record.
  struct Due {
    bool refresh = false;  // paint what the pass has not painted yet
    bool events = false;   // handle pending events
  };

  // clock gives the time since any fixed point; by default a steady clock.
  explicit PassPacing(Clock clock = SteadyClock());

  // A new pass: its first record is painted and handles events.
  void Start();
  // Called once for each record the pass shows.
  Due Record();

 private:
  static Clock SteadyClock();

  Clock clock_;
  int records_since_clock_ = 0;
  std::optional<std::chrono::milliseconds> last_refresh_;
  std::optional<std::chrono::milliseconds> last_events_;
};
