// Progress on a terminal: one line redrawn in place, never wider than the
// terminal, so that it never wraps, and cleared for any message printed.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// "[#####.....] 42%", its bar as wide as width allows, at most 40.
std::string BarText(std::uint64_t bytes_read, std::uint64_t bytes_total, int width);
// "[####....] files 12 of 300, 1.2 MiB of 3.5 MiB": the files done, and the
// bytes read of the files under way; the bar (of the files) where width leaves room.
std::string BatchText(std::size_t files_done, std::size_t files, std::uint64_t bytes_read,
                      std::uint64_t bytes_total, int width);

// The line on standard error; any thread may use it.
class ProgressLine {
 public:
  explicit ProgressLine(std::FILE* err);

  // The terminal's width in columns; 80 where it does not tell.
  int Width() const;
  // Draws text over what is shown; text must fit Width().
  void Show(const std::string& text);
  void Clear();
  // Prints line and a line feed where the progress was; the next Show draws it again.
  void Print(const std::string& line);

 private:
  void ClearLocked();

  std::FILE* err_;
  std::mutex mutex_;
  std::size_t shown_ = 0;  // the characters on show
};

// The progress of many passes run at once, each in a slot of its own.
class BatchProgress {
 public:
  BatchProgress(ProgressLine& line, std::size_t files);

  void Bytes(std::size_t pass, std::uint64_t bytes_read, std::uint64_t bytes_total);
  void Finished(std::size_t pass);

 private:
  void Draw(bool now);

  struct Slot {
    std::uint64_t read = 0;
    std::uint64_t total = 0;
    bool under_way = false;
  };
  ProgressLine& line_;
  std::mutex mutex_;
  std::vector<Slot> slots_;
  std::size_t done_ = 0;
  std::chrono::steady_clock::time_point drawn_{};
};
