#include "record/windows1252.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string ToWindows1252(std::string_view utf8, std::vector<Utf8Problem>* problems = nullptr) {
  std::string out;
  AppendUtf8AsWindows1252(out, utf8, [&](const Utf8Problem& problem) {
    if (problems) problems->push_back(problem);
  });
  return out;
}

TEST(Windows1252Test, EveryByteRoundTripsThroughUtf8) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    std::vector<Utf8Problem> problems;
    EXPECT_EQ(ToWindows1252(Windows1252ToUtf8(one), &problems), one) << byte;
    EXPECT_TRUE(problems.empty()) << byte;
  }
  // The table's own characters and an undefined byte as its C1 control.
  EXPECT_EQ(Windows1252ToUtf8("\x80\x81\x9F\xE4"), "\xE2\x82\xAC\xC2\x81\xC5\xB8\xC3\xA4");
}

TEST(Windows1252Test, WhatTheCodePageCannotHoldBecomesAQuestionMark) {
  std::vector<Utf8Problem> problems;
  EXPECT_EQ(ToWindows1252("a\xE4\xB8\xAD"
                          "b\xF0\x9F\x98\x80",
                          &problems),
            "a?b?");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].kind, Utf8Problem::kUnmappable);
  EXPECT_EQ(problems[0].offset, 1u);
  EXPECT_EQ(problems[0].code_point, U'\u4E2D');
  EXPECT_EQ(problems[1].offset, 5u);
  EXPECT_EQ(problems[1].code_point, U'\U0001F600');
}

TEST(Windows1252Test, InvalidUtf8IsReplacedByteByByte) {
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"\xFF", "?"},                 // never a UTF-8 byte
      {"\x80x", "?x"},               // a continuation without a lead
      {"\xC3", "?"},                 // cut short at the end
      {"\xC3x", "?x"},               // cut short by an ASCII byte
      {"\xC0\xAF", "??"},            // overlong '/'
      {"\xE0\x80\xAF", "???"},       // overlong again
      {"\xED\xA0\x80", "???"},       // a surrogate
      {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    std::vector<Utf8Problem> problems;
    EXPECT_EQ(ToWindows1252(c.text, &problems), c.result) << c.text;
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].kind, Utf8Problem::kInvalid);
    EXPECT_EQ(problems[0].offset, 0u);
  }
}

TEST(Windows1252Test, MultibyteUtf8IsRecognised) {
  EXPECT_TRUE(IsMultibyteUtf8("K\xC3\xB6ln"));
  EXPECT_FALSE(IsMultibyteUtf8("Koeln"));         // nothing but ASCII
  EXPECT_FALSE(IsMultibyteUtf8("K\xF6ln"));       // Windows-1252
  EXPECT_FALSE(IsMultibyteUtf8("\xC3\xB6\xF6"));  // valid, then not
}

}  // namespace
