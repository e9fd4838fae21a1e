// Reading and writing whole GPX, KML and GeoJSON documents in memory, for their tests.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/file_kinds.h"

struct Told {
  std::int64_t line;
  std::string text;
};

struct Reading {
  std::vector<TPoiRecord> records;
  std::vector<std::int64_t> lines;
  std::vector<Told> told;
  std::vector<std::pair<std::string, std::int64_t>> skipped;
  std::int64_t replaced = 0;
  std::optional<FormatError> failure;
};

// Every record a kind's reader finds in input, as the pass reads them.
inline Reading ReadAll(TFileKind kind, ByteReader& input, const std::string& path = "in",
                       const ReadOptions& options = kDefaultReadOptions) {
  Reading reading;
  FormatNotes notes([&](std::int64_t line, const std::string& text) {
    reading.told.push_back({line, text});
  });
  ReaderSource source{input, path, TextEncoding::windows1252, notes};
  source.reading = &options;
  const auto reader = KindInfo(kind).open_reader(source);
  while (!reader->AtEnd()) {
    TPoiRecord record;
    ClearRecord(record);
    reading.lines.push_back(reader->Read(record).line);
    notes.Flush();  // as the read loop does after each record
    reading.records.push_back(record);
  }
  reading.failure = reader->Failure();
  reading.skipped = notes.SkippedCounts();
  reading.replaced = notes.ReplacedCount();
  return reading;
}

inline Reading ReadAll(TFileKind kind, std::string_view bytes,
                       const ReadOptions& options = kDefaultReadOptions) {
  ByteReader input(bytes);
  return ReadAll(kind, input, "in", options);
}

// The document a kind's writer makes of records, and what it told.
inline std::string WriteAll(TFileKind kind, const std::vector<TPoiRecord>& records,
                            std::vector<Told>* told = nullptr) {
  std::string bytes;
  {
    ByteWriter output(&bytes);
    FormatNotes notes([&](std::int64_t line, const std::string& text) {
      if (told != nullptr) told->push_back({line, text});
    });
    const auto writer = KindInfo(kind).open_writer({output, TextEncoding::windows1252, notes});
    writer->Begin();
    for (const TPoiRecord& record : records) writer->Write(record);
    writer->End();
    output.Flush();
  }
  return bytes;
}

inline std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Every field the same, coordinates to the bit.
inline void ExpectSameRecord(const TPoiRecord& expected, const TPoiRecord& actual) {
  EXPECT_EQ(actual.Header, expected.Header);
  EXPECT_EQ(actual.Name, expected.Name);
  EXPECT_EQ(actual.Remark, expected.Remark);
  EXPECT_EQ(actual.HouseNumber, expected.HouseNumber);
  EXPECT_EQ(actual.Street, expected.Street);
  EXPECT_EQ(actual.City, expected.City);
  EXPECT_EQ(actual.Text7, expected.Text7);
  EXPECT_EQ(actual.PostCode, expected.PostCode);
  EXPECT_EQ(actual.Text9, expected.Text9);
  EXPECT_EQ(actual.SourceLine, expected.SourceLine);
  EXPECT_EQ(Bits(actual.X), Bits(expected.X));
  EXPECT_EQ(Bits(actual.Y), Bits(expected.Y));
  EXPECT_EQ(Bits(actual.X2), Bits(expected.X2));
  EXPECT_EQ(Bits(actual.Y2), Bits(expected.Y2));
}

// A record as a reader of ours gives it: coordinates shown as read.
inline TPoiRecord MakeRecord(std::string name, double x, double y) {
  TPoiRecord record;
  ClearRecord(record);
  record.Header = kDynamicPoiHeader;
  record.Name = std::move(name);
  record.X = record.X2 = x;
  record.Y = record.Y2 = y;
  record.ShownX = record.ShownX2 = {true, x};
  record.ShownY = record.ShownY2 = {true, y};
  return record;
}
