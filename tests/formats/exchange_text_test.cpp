/*
 * Checks the UTF-8 input stage and the decimal number text against literal cases and against
 * pseudo-random data from fixed seeds, so a failure repeats on the next run. The input tests pull
 * pieces from Utf8Input until an empty one comes, while a FormatNotes callback collects each note
 * with its line number. The number tests send doubles through AppendShortestNumber and back
 * through ParseDecimal, comparing bits.
 */
#include "formats/exchange/exchange_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Told {
  std::int64_t line;
  std::string text;
};

// Every piece Utf8Input yields for bytes, joined, and what it told.
std::string ReadAll(std::string_view bytes, std::vector<Told>& told) {
  ByteReader input(bytes);
  FormatNotes notes([&](std::int64_t line, const std::string& text) {
    told.push_back({line, text});
  });
  Utf8Input utf8(input, notes);
  std::string all;
  // An empty piece marks the end, so the loop stops at the first one; each piece is copied into
  // all before Next is called again.
  for (std::string_view piece = utf8.Next(); !piece.empty(); piece = utf8.Next()) all += piece;
  return all;
}

TEST(Utf8InputTest, ValidTextPassesAndTheByteOrderMarkGoes) {
  std::vector<Told> told;
  EXPECT_EQ(ReadAll("\xEF\xBB\xBF<a>K\xC3\xB6ln \xE2\x82\xAC</a>", told),
            "<a>K\xC3\xB6ln \xE2\x82\xAC</a>");
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(ReadAll("", told), "");
  EXPECT_EQ(ReadAll("\xEF\xBB", told), "??");  // a cut mark is no mark
}

TEST(Utf8InputTest, InvalidBytesBecomeQuestionMarksToldWithLineAndOffset) {
  std::vector<Told> told;
  // The literal is split after \xFF because a following e would be taken as one more hex digit of
  // the escape.
  EXPECT_EQ(ReadAll("ab\ncd\xFF"
                    "e\n\xC3",
                    told),
            "ab\ncd?e\n?");
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].line, 2);
  // Offsets count from 1: five bytes (a, b, line feed, c, d) come before the bad one, so it is
  // byte 6.
  EXPECT_EQ(told[0].text, "invalid UTF-8 at byte 6 of the file, read as '?'");
  EXPECT_EQ(told[1].line, 3);
}

TEST(Utf8InputTest, SequencesCutByTheReadBufferStayWhole) {
  // Far more than a buffer of two- and three-byte characters, at every alignment.
  std::string text = "x";
  while (text.size() < (3u << 20)) text += "\xC3\xB6\xE2\x82\xAC";
  std::vector<Told> told;
  EXPECT_EQ(ReadAll(text, told), text);
  EXPECT_TRUE(told.empty());
}

// Long and short ASCII runs between invalid bytes, at every alignment: each
// invalid byte is told with the line it stands on, and all lines are counted.
TEST(Utf8InputTest, LinesAreCountedThroughLongAsciiRuns) {
  std::mt19937_64 random(15);
  std::string text;
  std::vector<std::int64_t> lines;
  std::int64_t line = 1;
  for (int run = 0; run < 20; ++run) {
    // Even runs have up to 19999 characters, odd ones up to 39.
    const std::size_t length = random() % (run % 2 == 0 ? 20000 : 40);
    for (std::size_t i = 0; i < length; ++i) {
      const bool feed = random() % 23 == 0;
      text += feed ? '\n' : static_cast<char>('a' + random() % 26);
      line += feed;
    }
    text += "\xFF\n";
    // The bad byte stands before its line feed, so the current number is stored first and only
    // then raised.
    lines.push_back(line++);
  }
  std::vector<Told> told;
  ByteReader input(text);
  FormatNotes notes([&](std::int64_t at, const std::string& note) { told.push_back({at, note}); });
  Utf8Input utf8(input, notes);
  while (!utf8.Next().empty()) {
  }
  // Notes still held back must reach told before it is counted.
  notes.Flush();
  EXPECT_EQ(utf8.Line(), line);
  ASSERT_EQ(told.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(told[i].line, lines[i]) << i;
}

TEST(ExchangeNumbersTest, ShortestTextReadsBackToTheSameDouble) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{13.404954, "13.404954"}, {-0.1278, "-0.1278"}, {0, "0"}, {-0.0, "-0"},
               {1e-7, "1e-07"},          {180, "180"}};
  for (const auto& c : cases) {
    std::string text;
    AppendShortestNumber(text, c.value);
    EXPECT_EQ(text, c.text);
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    const double value = std::bit_cast<double>(random());
    // Random bits also form infinities and NaNs, whose text ParseDecimal rejects, leaving nothing
    // to dereference below.
    if (!std::isfinite(value)) continue;
    std::string text;
    AppendShortestNumber(text, value);
    // Bits are compared because == would take -0.0 for 0.0.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*ParseDecimal(text)),
              std::bit_cast<std::uint64_t>(value))
        << text;
  }
}

TEST(ExchangeNumbersTest, ParseDecimalTakesPlainAndExponentFormsOnly) {
  EXPECT_EQ(ParseDecimal(" 13.5 "), 13.5);
  EXPECT_EQ(ParseDecimal("+2e-3"), 0.002);
  EXPECT_EQ(ParseDecimal("-.5"), -0.5);
  // 1e999 is well formed but exceeds the range of a double.
  for (const char* bad :
       {"", " ", "inf", "-inf", "nan", "0x10", "1,5", "1.5.", "12abc", "1e999", "+-1"}) {
    EXPECT_EQ(ParseDecimal(bad), std::nullopt) << bad;
  }
}

}  // namespace
