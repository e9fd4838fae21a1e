// Text lines as both text formats read and write them. A line ends at a
// carriage return, with an optional line feed after it; a line feed anywhere
// else is an ordinary byte; Ctrl-Z ends the input. Lines are written with CR LF.
#pragma once

#include <cstdint>
#include <string>

#include "formats/byte_stream.h"

class TextLineReader {
 public:
  explicit TextLineReader(ByteReader& input) : input_(input) {}

  // Reads one line, without its end, into line. At the end of the input the line is empty.
  void ReadLine(std::string& line);
  // True when no byte remains or the next one is a Ctrl-Z.
  bool AtEnd();
  // The number of the last line read, counted from 1.
  std::int64_t LineNumber() const { return line_number_; }
  ByteReader& Input() { return input_; }

 private:
  ByteReader& input_;
  std::int64_t line_number_ = 0;
  bool ended_ = false;  // a Ctrl-Z was met
};

inline void WriteLineEnd(ByteWriter& output) { output.Write("\r\n", 2); }

// What a text reader tells the pass besides the record it stored.
struct ReadReport {
  bool x_unparsed = false;  // X did not parse and became 0; the pass shows the coordinate message
};
