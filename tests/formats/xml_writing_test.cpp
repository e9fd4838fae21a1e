#include "formats/xml_writing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every class of byte that needs something, in element content and in an attribute.
TEST(XmlWritingTest, EachClassOfByteInTextAndAttribute) {
  const struct {
    std::string bytes;
    const char* text;
    const char* attribute;
  } cases[] = {
      {"Unter den Linden 1", "Unter den Linden 1", "Unter den Linden 1"},
      {"", "", ""},
      {"a&b", "a&amp;b", "a&amp;b"},
      {"<x>", "&lt;x&gt;", "&lt;x&gt;"},
      {"\"Q\"", "&quot;Q&quot;", "&quot;Q&quot;"},
      {"it's", "it's", "it&apos;s"},
      // A parser reads a raw CR as LF, and tab, LF and CR in an attribute as blanks.
      {"a\rb", "a&#13;b", "a&#13;b"},
      {"a\r\nb", "a&#13;\nb", "a&#13;&#10;b"},
      {"\ta\n", "\ta\n", "&#9;a&#10;"},
      // Windows-1252 to UTF-8; the undefined 0x81 is the C1 control of that value.
      {"K\xF6ln \x80 \x81 \xFF", "K\xC3\xB6ln \xE2\x82\xAC \xC2\x81 \xC3\xBF",
       "K\xC3\xB6ln \xE2\x82\xAC \xC2\x81 \xC3\xBF"},
      {"\x7F", "\x7F", "\x7F"},
      // Controls XML cannot carry at all become U+FFFD.
      {"a\x01z\x0B\x0C\x1F", "a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string text, attribute;
    AppendXmlText(text, c.bytes);
    AppendXmlAttribute(attribute, c.bytes);
    EXPECT_EQ(text, c.text) << c.bytes;
    EXPECT_EQ(attribute, c.attribute) << c.bytes;
  }
}

TEST(XmlWritingTest, OnlyControlsOtherThanTabLineFeedAndReturnNeedTheEscapedCopy) {
  for (int byte = 1; byte < 256; ++byte) {
    const bool forbidden = byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
    EXPECT_EQ(HoldsBytesXmlCannotCarry(std::string("a") + static_cast<char>(byte)), forbidden)
        << byte;
  }
}

TEST(XmlWritingTest, PercentEscapeOfEveryByteComesBack) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  all += "%41%%2";  // a '%' that looks like an escape stays a '%'
  std::string escaped;
  AppendPercentEscaped(escaped, all);
  EXPECT_FALSE(HoldsBytesXmlCannotCarry(escaped));
  EXPECT_EQ(escaped.substr(0, 12), "%01%02%03%04");
  EXPECT_EQ(PercentUnescaped(escaped), all);
}

TEST(XmlWritingTest, PercentUnescapedLeavesWhatIsNoEscape) {
  const struct {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"%1b%1B", "\x1B\x1B"},  // either case of hex digit
      {"100%", "100%"},       {"%2", "%2"},
      {"%zz", "%zz"},         {"%00", "%00"},  // a text holds no 0 byte
      {"%%41", "%A"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentUnescaped(c.text), c.bytes) << c.text;
}

}  // namespace
