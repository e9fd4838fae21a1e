#include "formats/json_writing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Quoted(std::string_view utf8) {
  std::string out;
  AppendJsonString(out, utf8);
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

TEST(JsonWritingTest, AppendsToWhatIsThere) {
  std::string out = "{\"name\":";
  AppendJsonString(out, "x");
  EXPECT_EQ(out, "{\"name\":\"x\"");
}

}  // namespace
