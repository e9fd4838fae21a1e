// The text encoding of CSV and ASC lines: read lines decoded into the 8-bit
// texts of the record, written lines encoded from them.
#pragma once

#include <memory>
#include <string>

#include "formats/device/text_lines.h"
#include "formats/record_io.h"

// The decoder for the source's encoding, telling its notes what it replaced.
std::unique_ptr<LineDecoder> DecoderFor(const ReaderSource& source);

// The lines of a CSV or ASC input, decoded from the source's encoding.
class DecodedLines {
 public:
  explicit DecodedLines(const ReaderSource& source)
      : lines_(source.input), decoder_(DecoderFor(source)) {
    lines_.SetDecoder(decoder_.get());
    lines_.SetNotes(&source.notes);
  }
  TextLineReader& Lines() { return lines_; }
  // report, placed at the line its record ended on, with that line's bytes.
  ReadReport Placed(ReadReport report) const {
    report.line = lines_.LineNumber();
    report.source_bytes = lines_.RawLine();
    return report;
  }

 private:
  TextLineReader lines_;
  std::unique_ptr<LineDecoder> decoder_;
};

// Where a writer forms one line: the output itself for Windows-1252, a buffer
// that EndLine encodes into the output for UTF-8.
class EncodedLines {
 public:
  explicit EncodedLines(const WriterTarget& target);
  ByteWriter& Line() { return utf8_ ? line_ : output_; }
  void EndLine() {
    if (utf8_) EncodeLine();
  }

 private:
  void EncodeLine();

  ByteWriter& output_;
  bool utf8_;
  std::string bytes_;
  std::string encoded_;
  ByteWriter line_;
};
