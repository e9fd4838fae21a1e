// The record's texts, clearing it, and decoding its bytes for display.
#include "record/poi_record.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "record/windows1252.h"

namespace {

using namespace std::string_view_literals;

TEST(StoreText, KeepsTheBytesBeforeTheFirstZero) {
  const struct {
    std::string_view text;
    std::string_view stored;
  } cases[] = {
      {"Berlin\0x"sv, "Berlin"},  // worked example
      {"\0Berlin"sv, ""},
      {"Gro\xDF", "Gro\xDF"},  // 8-bit bytes pass unchanged
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string field = "old";
    StoreText(field, c.text);
    EXPECT_EQ(field, c.stored);
  }
}

TEST(ClearRecord, EmptiesTextsAndZeroesCoordinates) {
  TPoiRecord record;
  for (std::string* text :
       {&record.Header, &record.Name, &record.Remark, &record.HouseNumber, &record.Street,
        &record.City, &record.Text7, &record.PostCode, &record.Text9, &record.SourceLine}) {
    *text = "x";
  }
  record.X = record.Y = record.X2 = record.Y2 = 1.5;
  record.ShownX = record.ShownY = record.ShownX2 = record.ShownY2 = {true, 1.5};

  ClearRecord(record);

  for (const std::string* text :
       {&record.Header, &record.Name, &record.Remark, &record.HouseNumber, &record.Street,
        &record.City, &record.Text7, &record.PostCode, &record.Text9, &record.SourceLine}) {
    EXPECT_EQ(*text, "");
  }
  for (double value : {record.X, record.Y, record.X2, record.Y2}) EXPECT_EQ(value, 0);
  for (const ShownCoordinate& shown :
       {record.ShownX, record.ShownY, record.ShownX2, record.ShownY2}) {
    EXPECT_EQ(ShownText(shown), "");  // empty, not a zero
  }
}

TEST(ShownText, FormatsInDegrees) {
  EXPECT_EQ(ShownText({true, 13.404954}), "13.40495");
  EXPECT_EQ(ShownText({true, 0}), "0.00000");
  EXPECT_EQ(ShownText({false, 13.404954}), "");
}

TEST(Windows1252ToUtf8, DecodesBytes) {
  const struct {
    std::string_view bytes;
    std::string_view utf8;
  } cases[] = {
      {"Berlin 12", "Berlin 12"},        // ASCII unchanged
      {"\x80", "\xE2\x82\xAC"},          // euro sign
      {"\xE4", "\xC3\xA4"},              // a with diaeresis
      {"\x81", "\xC2\x81"},              // undefined: the C1 control U+0081
      {"\x9F", "\xC5\xB8"},              // Y with diaeresis
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},  // Latin-1 range
      {"\0"sv, "\0"sv},                  // the 0 byte is not special here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8);
  }
}

}  // namespace
