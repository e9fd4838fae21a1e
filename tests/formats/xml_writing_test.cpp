#include "formats/exchange/xml/xml_writing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum class Form { kText, kAttribute, kEscapedCopy };

// What XmlOutput writes of bytes in a form.
std::string Written(Form form, std::string_view bytes) {
  std::string written;
  {
    ByteWriter output(&written);
    XmlOutput xml(output);
    switch (form) {
      case Form::kText:
        xml.Text(bytes);
        break;
      case Form::kAttribute:
        xml.Attribute(bytes);
        break;
      case Form::kEscapedCopy:
        xml.EscapedCopy(bytes);
        break;
    }
    output.Flush();
  }
  return written;
}

// Every class of byte that needs something, in each form.
TEST(XmlWritingTest, EachClassOfByteInEachForm) {
  const struct {
    std::string bytes;
    const char* text;
    const char* attribute;
    const char* escaped_copy;
  } cases[] = {
      {"Unter den Linden 1", "Unter den Linden 1", "Unter den Linden 1", "Unter den Linden 1"},
      {"", "", "", ""},
      {"a&b", "a&amp;b", "a&amp;b", "a&amp;b"},
      {"<x>", "&lt;x&gt;", "&lt;x&gt;", "&lt;x&gt;"},
      {"\"Q\"", "&quot;Q&quot;", "&quot;Q&quot;", "&quot;Q&quot;"},
      {"it's", "it's", "it&apos;s", "it's"},
      // A parser reads a raw CR as LF, and tab, LF and CR in an attribute as blanks.
      {"a\rb", "a&#13;b", "a&#13;b", "a&#13;b"},
      {"a\r\nb", "a&#13;\nb", "a&#13;&#10;b", "a&#13;\nb"},
      {"\ta\n", "\ta\n", "&#9;a&#10;", "\ta\n"},
      // Windows-1252 to UTF-8; the undefined 0x81 is the C1 control of that value.
      {"K\xF6ln \x80 \x81 \xFF", "K\xC3\xB6ln \xE2\x82\xAC \xC2\x81 \xC3\xBF",
       "K\xC3\xB6ln \xE2\x82\xAC \xC2\x81 \xC3\xBF", "K\xC3\xB6ln \xE2\x82\xAC \xC2\x81 \xC3\xBF"},
      {"\x7F", "\x7F", "\x7F", "\x7F"},
      // Controls XML cannot carry at all: U+FFFD, and "%HH" in the escaped copy.
      {"a\x01z\x0B\x0C\x1F", "a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "a%01z%0B%0C%1F"},
      {"100%", "100%", "100%", "100%25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written(Form::kText, c.bytes), c.text) << c.bytes;
    EXPECT_EQ(Written(Form::kAttribute, c.bytes), c.attribute) << c.bytes;
    EXPECT_EQ(Written(Form::kEscapedCopy, c.bytes), c.escaped_copy) << c.bytes;
  }
}

TEST(XmlWritingTest, OnlyControlsOtherThanTabLineFeedAndReturnNeedTheEscapedCopy) {
  for (int byte = 1; byte < 256; ++byte) {
    const bool expected = byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
    EXPECT_EQ(HoldsBytesXmlCannotCarry(std::string("a") + static_cast<char>(byte)), expected)
        << byte;
  }
  // Texts are looked at eight bytes at a time: every position, among
  // neighbours next to the limits of what needs nothing.
  for (const char neighbour : {'\t', ' ', '\x7F', '\x80', '\xFF'}) {
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, neighbour);
      EXPECT_FALSE(HoldsBytesXmlCannotCarry(text));
      text[at] = '\x1F';
      EXPECT_TRUE(HoldsBytesXmlCannotCarry(text)) << at << ' ' << int{neighbour};
    }
  }
  TPoiRecord record;
  ClearRecord(record);
  record.Name = "a\x01";
  record.Text9 = "\x1F";
  record.City = "\t\r\n";
  EXPECT_EQ(TextsNeedingEscapedCopies(record), TextBit(kNameText) | TextBit(kText9Text));
}

TEST(XmlWritingTest, NoByteTakesMoreRoomThanAllowed) {
  for (int byte = 1; byte < 256; ++byte) {
    const std::string bytes(1, static_cast<char>(byte));
    for (const Form form : {Form::kText, Form::kAttribute, Form::kEscapedCopy}) {
      EXPECT_LE(Written(form, bytes).size(), XmlOutput::kMostPerByte) << byte;
    }
  }
}

TEST(XmlWritingTest, PercentUnescapedUndoesTheEscapeAndLeavesWhatIsNone) {
  const struct {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"a%01z%0B%0C%1F", "a\x01z\x0B\x0C\x1F"},
      {"100%25", "100%"},
      {"%1b%1B", "\x1B\x1B"},  // either case of hex digit
      {"100%", "100%"},
      {"%2", "%2"},
      {"%zz", "%zz"},
      {"%00", "%00"},  // a text holds no 0 byte
      {"%%41", "%A"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentUnescaped(c.text), c.bytes) << c.text;
}

}  // namespace
