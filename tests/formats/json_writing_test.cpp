/*
 * Checks the bytes JSON string writing gives: which characters are escaped, which pass through,
 * and that a character's place in the text makes no difference. Both tests go through Quoted,
 * which also holds the computed size against the bytes really written.
 */
#include "formats/exchange/geojson/json_writing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Allocates the upper bound for the byte count, writes, and cuts the string at the end pointer
// WriteJsonString returns. The bound must cover the longest escapes, since the writer gets a start
// pointer and no capacity.
std::string Quoted(std::string_view utf8) {
  std::string out(JsonStringBound(utf8.size()), '\0');
  out.resize(WriteJsonString(out.data(), utf8) - out.data());
  EXPECT_EQ(out.size(), JsonStringSize(utf8)) << utf8;
  return out;
}

TEST(JsonWritingTest, EachCharacterClassThatNeedsAnEscapeGetsOne) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text 123", R"("plain text 123")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"/ stays", R"("/ stays")"},  // a solidus may stand unescaped
      {"a\bb\fc\nd\re\tf", R"("a\bb\fc\nd\re\tf")"},
      {std::string_view("\0", 1), R"("\u0000")"},
      {"\x01\x1A\x1B\x1F", R"("\u0001\u001a\u001b\u001f")"},
      {" ~\x7F", R"(" ~\u007f")"},  // DEL is allowed raw, but no reader misses its escape
      {"K\xC3\xB6ln \xE2\x82\xAC", "\"K\xC3\xB6ln \xE2\x82\xAC\""},  // other UTF-8 as it is
      {"\xC2\x81\xC2\x9F", "\"\xC2\x81\xC2\x9F\""},                  // C1 controls too
      {"a\xE2\x80\xA8z\xE2\x80\xA9", R"("a\u2028z\u2029")"},  // line and paragraph separators
      {"\xE2\x80\xA7\xE2\x80\xAA", "\"\xE2\x80\xA7\xE2\x80\xAA\""},  // their neighbours
  };
  for (const Case& c : cases) EXPECT_EQ(Quoted(c.text), c.written) << c.text;
}

// The filler is 17 bytes in total, so the special starts at offsets 0 to 17, past two whole runs
// of eight. At offset 7 the three bytes of U+2028 lie across the first boundary. The two-byte
// \xC3\xB6 is the counter-case that must stay unchanged.
TEST(JsonWritingTest, AnEscapeIsFoundAtEveryPlaceOfAnEightByteRun) {
  const std::pair<std::string_view, std::string_view> specials[] = {{"\"", R"(\")"},
                                                                    {"\x01", R"(\u0001)"},
                                                                    {"\x7F", R"(\u007f)"},
                                                                    {"\xE2\x80\xA8", R"(\u2028)"},
                                                                    {"\xC3\xB6", "\xC3\xB6"}};
  for (std::size_t at = 0; at <= 17; ++at) {
    for (const auto& [special, escaped] : specials) {
      const std::string before(at, 'a');
      const std::string after(17 - at, 'z');
      EXPECT_EQ(Quoted(before + std::string(special) + after),
                "\"" + before + std::string(escaped) + after + "\"")
          << at;
    }
  }
}

}  // namespace
