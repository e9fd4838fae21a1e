// Text lines: CR ends a line, a LF right after it belongs to the line end, a
// LF anywhere else is an ordinary byte, Ctrl-Z ends the input; a file that
// starts without any CR but with LFs has its lines end at the LFs.
#include "formats/device/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "io/byte_stream.h"
#include "support/files.h"

namespace {

using namespace std::string_view_literals;
using Lines = std::vector<std::string>;

// The reader's buffer, so that a line can straddle it.
constexpr std::size_t kReadBuffer = std::size_t{1} << 18;

Lines ReadAllLines(TextLineReader& lines) {
  Lines read;
  while (!lines.AtEnd()) read.emplace_back(lines.ReadLine());
  return read;
}

Lines ReadAllLines(std::string_view data) {
  ByteReader input(data);
  TextLineReader lines(input);
  return ReadAllLines(lines);
}

TEST(TextLineReader, SplitsLines) {
  const struct {
    std::string_view data;
    Lines lines;
  } cases[] = {
      {"a\rb"sv, {"a", "b"}},
      {"a\r\nb\r\n"sv, {"a", "b"}},
      {"a\n\rb"sv, {"a\n", "b"}},    // with a CR about, a LF alone ends no line
      {"a\r\n\nb"sv, {"a", "\nb"}},  // only one LF belongs to the line end
      {"a\r\r\nb"sv, {"a", "", "b"}},
      {"\r\n\r\n"sv, {"", ""}},
      {"a\0b\tc\r"sv, {std::string("a\0b\tc"sv)}},  // other control bytes are kept
      {"\xE4\xFF\r\n"sv, {"\xE4\xFF"}},
      {""sv, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAllLines(c.data), c.lines) << testing::PrintToString(c.data);
  }
}

TEST(TextLineReader, LinesOfAFileWithoutCarriageReturnsEndAtLineFeeds) {
  const struct {
    std::string_view data;
    Lines lines;
  } cases[] = {
      {"a\nb\nc\n"sv, {"a", "b", "c"}}, {"a\nb"sv, {"a", "b"}}, {"a\n\nb\n"sv, {"a", "", "b"}},
      {"a\nb\x1A\nc"sv, {"a", "b"}},    {"ab"sv, {"ab"}},  // no line end at all: nothing to choose
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAllLines(c.data), c.lines) << testing::PrintToString(c.data);
  }
  // A CR LF past the first 64 KiB, which the choice looks at, ends a line as well.
  std::string data(70000, 'x');
  data[0] = '\n';
  data += "\r\ny\n";
  EXPECT_EQ(ReadAllLines(data), (Lines{"", std::string(69999, 'x'), "y"}));
}

TEST(TextLineReader, TellsOnceThatLinesEndWithLineFeedsAlone) {
  std::vector<std::string> told;
  FormatNotes notes([&told](std::int64_t, const std::string& text) { told.push_back(text); });
  ByteReader input("a\nb\n"sv);
  TextLineReader lines(input);
  lines.SetNotes(&notes);
  EXPECT_EQ(ReadAllLines(lines), (Lines{"a", "b"}));
  EXPECT_EQ(told, (std::vector<std::string>{"the file's lines end with LF alone: read as lines"}));
}

TEST(TextLineReader, CtrlZEndsTheInput) {
  const struct {
    std::string_view data;
    Lines lines;
  } cases[] = {
      {"ab\x1A"
       "cd\r\nef"sv,
       {"ab"}},  // mid-line
      {"ab\r\n\x1A"
       "cd\r\n"sv,
       {"ab"}},  // at the start of a line
      {"ab\r\x1A\n"sv, {"ab"}},
      {"\x1A"
       "ab"sv,
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAllLines(c.data), c.lines) << testing::PrintToString(c.data);
  }
}

TEST(TextLineReader, AtEndBeforeCtrlZAndReadsEmptyLinesThere) {
  ByteReader input(
      "ab\x1A"
      "cd"sv);
  TextLineReader lines(input);
  EXPECT_FALSE(lines.AtEnd());
  EXPECT_EQ(lines.ReadLine(), "ab");
  EXPECT_TRUE(lines.AtEnd());
  EXPECT_EQ(lines.ReadLine(), "");
  EXPECT_EQ(lines.ReadLine(), "");
  EXPECT_TRUE(lines.AtEnd());
}

TEST(TextLineReader, ReadingAtTheEndYieldsEmptyLines) {
  ByteReader input("a\r\n"sv);
  TextLineReader lines(input);
  EXPECT_EQ(lines.ReadLine(), "a");
  EXPECT_TRUE(lines.AtEnd());
  EXPECT_EQ(lines.ReadLine(), "");
  EXPECT_EQ(lines.ReadLine(), "");
}

TEST(TextLineReader, CountsLinesFromOne) {
  ByteReader input("a\r\n\r\nc\rd"sv);
  TextLineReader lines(input);
  EXPECT_EQ(lines.LineNumber(), 0);
  for (std::int64_t number = 1; number <= 4; ++number) {
    lines.ReadLine();
    EXPECT_EQ(lines.LineNumber(), number);
  }
}

// A file read in several buffers: lines longer than a buffer, a CR LF split
// between two buffers, and a Ctrl-Z that opens a buffer.
TEST(TextLineReader, LinesAcrossTheReadBuffer) {
  const std::string first(kReadBuffer - 1, 'a');  // its CR ends the buffer, its LF opens the next
  const std::string second(kReadBuffer + 1000, 'b');
  const std::string last_before_stop(kReadBuffer - 5, 'c');  // so the Ctrl-Z opens a buffer
  const struct {
    std::string data;
    Lines lines;
  } cases[] = {
      {first + "\r\n" + second + "\r\nend", {first, second, "end"}},
      {"x\r\n" + last_before_stop + "\r\n\x1A" + "tail", {"x", last_before_stop}},
  };
  ScratchFolder folder;
  for (const auto& c : cases) {
    WriteWholeFile(folder / "lines.txt", c.data);
    ByteReader input;
    std::string error;
    ASSERT_TRUE(input.Open(folder / "lines.txt", error)) << error;
    TextLineReader lines(input);
    EXPECT_TRUE(ReadAllLines(lines) == c.lines);  // no print: the lines are huge
  }
}

}  // namespace
