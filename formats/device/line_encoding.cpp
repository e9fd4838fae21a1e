#include "formats/device/line_encoding.h"

#include <algorithm>
#include <cstdio>

#include "record/windows1252.h"

namespace {

// UTF-8 lines into the 8-bit texts of the record; what the code page cannot
// hold becomes '?' and is told.
class Utf8Lines : public LineDecoder {
 public:
  explicit Utf8Lines(FormatNotes& notes) : notes_(notes) {}

  std::string_view Decode(std::string_view line, std::int64_t line_number) override {
    if (line_number == 1 && line.starts_with(kUtf8ByteOrderMark)) {
      line.remove_prefix(kUtf8ByteOrderMark.size());
    }
    decoded_.clear();
    AppendUtf8AsWindows1252(decoded_, line, [&](const Utf8Problem& problem) {
      notes_.Replaced(line_number, DescribeProblem(problem));
    });
    return decoded_;
  }

 private:
  static std::string DescribeProblem(const Utf8Problem& problem) {
    if (problem.kind == Utf8Problem::kInvalid) {
      return "invalid UTF-8 at byte " + std::to_string(problem.offset + 1) +
             " of the line, written as '?'";
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(problem.code_point));
    return std::string(code) + " has no Windows-1252 character, written as '?'";
  }

  FormatNotes& notes_;
  std::string decoded_;
};

// Windows-1252 lines pass as they are; the first line with a high byte that
// reads as UTF-8 gets a hint, since a spreadsheet's export is often UTF-8.
class Windows1252Lines : public LineDecoder {
 public:
  explicit Windows1252Lines(FormatNotes& notes) : notes_(notes) {}

  std::string_view Decode(std::string_view line, std::int64_t line_number) override {
    if (decided_) return line;
    if (std::none_of(line.begin(), line.end(), [](char c) { return c & 0x80; })) return line;
    decided_ = true;
    if (IsMultibyteUtf8(line)) {
      notes_.Tell(line_number, "the text reads as UTF-8: --in-encoding utf-8 may be meant");
    }
    return line;
  }
  // Once a line told what the bytes are, the rest are read as they are.
  bool Settled() const override { return decided_; }

 private:
  FormatNotes& notes_;
  bool decided_ = false;
};

}  // namespace

std::unique_ptr<LineDecoder> DecoderFor(const ReaderSource& source) {
  if (source.encoding == TextEncoding::utf8) return std::make_unique<Utf8Lines>(source.notes);
  return std::make_unique<Windows1252Lines>(source.notes);
}

EncodedLines::EncodedLines(const WriterTarget& target)
    : output_(target.output), utf8_(target.encoding == TextEncoding::utf8), line_(&bytes_) {}

void EncodedLines::EncodeLine() {
  // Each byte of the line as a character: the line is formed in 8 bits first.
  line_.Flush();
  encoded_.clear();
  AppendWindows1252AsUtf8(encoded_, bytes_);
  bytes_.clear();
  output_.Write(encoded_);
}
