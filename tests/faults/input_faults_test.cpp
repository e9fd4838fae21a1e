// Faults on the input side: inputs that cannot be opened or read, a line of
// 64 MiB, line ends across the read buffers, binary noise, only Ctrl-Z, and a
// DAT file cut at every byte of its first record. Every pass either runs to its
// end and writes all it read, or fails and leaves an existing output as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fault_support.h"
#include "formats/device/dat_format.h"
#include "support/big_input.h"

namespace {

using Names = std::vector<std::string>;

constexpr const char* kOldOutput = "the old output, which must survive";

TEST(InputFaults, UnreadableInputKeepsTheOldOutput) {
  const struct {
    const char* input;  // in the folder, or absolute
    const char* message;
    const char* why;
  } cases[] = {
      {"missing.csv", kInputOpenMessage, "no such file"},
      {"folder.csv", kInputOpenMessage, "a folder"},
      // Opens, but reading its first page, which is never mapped, fails with EIO.
      {"/proc/self/mem", kInputReadMessage, "a read error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ScratchFolder folder;
    ASSERT_EQ(::mkdir((folder / "folder.csv").c_str(), 0755), 0);
    WriteWholeFile(folder / "out.dat", kOldOutput);
    const std::string input = c.input[0] == '/' ? c.input : folder / c.input;

    const PassRun run = RunConversion(Conversion(input, folder / "out.dat"));
    EXPECT_EQ(run.outcome, PassOutcome::input_failed);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_TRUE(run.messages[0].text.starts_with(c.message)) << run.messages[0].text;
    EXPECT_EQ(run.messages[0].file, input);
    EXPECT_EQ(ReadWholeFile(folder / "out.dat"), kOldOutput);
    EXPECT_EQ(folder.Names(), (Names{"folder.csv", "out.dat"}));
  }
}

TEST(InputFaults, InputWithoutReadPermission) {
  ScratchFolder folder(ScratchFolder::Access::everyone);
  WriteWholeFile(folder / "in.csv", "Berlin,Mitte,13.4,52.5,10117,Berlin,Unter den Linden,1\r\n");
  ASSERT_EQ(::chmod((folder / "in.csv").c_str(), 0), 0);
  WriteWholeFile(folder / "out.dat", kOldOutput);
  // Root reads any file, so the pass runs as an unprivileged user.
  const int outcome = RunAsNobody([&] {
    return static_cast<int>(
        RunConversion(Conversion(folder / "in.csv", folder / "out.dat")).outcome);
  });
  if (outcome < 0) GTEST_SKIP() << "cannot run as an unprivileged user, and root may read any file";
  EXPECT_EQ(outcome, static_cast<int>(PassOutcome::input_failed));
  EXPECT_EQ(ReadWholeFile(folder / "out.dat"), kOldOutput);
  EXPECT_EQ(folder.Names(), (Names{"in.csv", "out.dat"}));
}

TEST(BigInput, LineOf64MiBThroughAPass) {
  const std::string& long_text = BigText();
  const struct {
    const char* input_name;
    std::string input;
    const char* output_name;
    std::string output;
  } cases[] = {
      {"in.csv", "Name,Remark,13.4,52.5,10117,Berlin,Street," + long_text, "out.csv",
       "Name,Remark,13.40000,52.50000,10117,Berlin,Street," + long_text + "\r\n"},
      {"in.asc", "13.4  , 52.5  , \"" + long_text + ";Remark\"", "out.asc",
       "13.40000  , 52.50000  , \"" + long_text + ";Remark\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input_name);
    ScratchFolder folder;
    WriteWholeFile(folder / c.input_name, c.input);
    const PassRun run = RunConversion(Conversion(folder / c.input_name, folder / c.output_name));
    EXPECT_EQ(run.outcome, PassOutcome::completed);
    EXPECT_EQ(run.counters.RecordCount, 1);
    const std::string output = ReadWholeFile(folder / c.output_name);
    EXPECT_EQ(output.size(), c.output.size());
    EXPECT_TRUE(output == c.output) << "the output differs from the expected line";
  }
}

TEST(InputFaults, LineEndsAcrossReadBuffers) {
  // A CR at the end of one read and its LF at the start of the next are one line
  // end, wherever the buffers part; the reads of a file are 2^18 bytes.
  for (const std::size_t carriage_return : {(std::size_t{1} << 18) - 1, (std::size_t{1} << 19) - 1,
                                            (std::size_t{1} << 18), (std::size_t{1} << 18) - 2}) {
    SCOPED_TRACE(carriage_return);
    ScratchFolder folder;
    const std::string first = "A,B,1.00000,2.00000,P,C,S,";
    const std::string house_number(carriage_return - first.size(), 'h');
    const std::string input = first + house_number + "\r\nx,y,3.00000,4.00000,,,,\r\n";
    WriteWholeFile(folder / "in.csv", input);
    const PassRun run = RunConversion(Conversion(folder / "in.csv", folder / "out.csv"));
    EXPECT_EQ(run.outcome, PassOutcome::completed);
    EXPECT_EQ(run.counters.RecordCount, 2);
    EXPECT_TRUE(ReadWholeFile(folder / "out.csv") == input) << "the CSV does not convert to itself";
  }
}

TEST(InputFaults, LargeDatConvertsToItself) {
  // Records of every length up to a few hundred bytes, across many read buffers.
  std::string input;
  {
    ByteWriter output(&input);
    TPoiRecord record;
    for (int i = 0; i < 20000; ++i) {
      record.Header = "Dynamic POI";
      record.Name = std::string(1 + i % 97, static_cast<char>('A' + i % 26));
      record.Remark = std::string(1 + i % 31, '\xE4');
      record.HouseNumber = record.Street = record.City = record.Text7 = record.PostCode =
          record.Text9 = std::to_string(i);
      record.X = record.X2 = i * 0.001;
      record.Y = record.Y2 = -i * 0.002;
      WriteDatRecord(output, record);
    }
  }
  ScratchFolder folder;
  WriteWholeFile(folder / "in.dat", input);
  const PassRun run = RunConversion(Conversion(folder / "in.dat", folder / "out.dat"));
  EXPECT_EQ(run.outcome, PassOutcome::completed);
  EXPECT_EQ(run.counters.RecordCount, 20000);
  EXPECT_TRUE(ReadWholeFile(folder / "out.dat") == input) << "the DAT does not convert to itself";
}

// Noise of the same bytes on every run; Ctrl-Z is left out of the text kinds,
// where it would end the input within the first few hundred bytes.
std::string Noise(std::size_t size, bool without_ctrl_z) {
  std::mt19937 generator(20261214);
  std::string noise(size, '\0');
  for (char& byte : noise) {
    byte = static_cast<char>(generator() & 0xFF);
    if (without_ctrl_z && byte == '\x1A') byte = 'z';
  }
  return noise;
}

// The lines a text reader finds, counted apart from it: one for each CR, and
// one for what follows the last line end.
std::int64_t CountLines(std::string_view bytes) {
  const auto carriage_returns = std::count(bytes.begin(), bytes.end(), '\r');
  const bool ends_at_line_end = bytes.ends_with('\r') || bytes.ends_with("\r\n");
  return carriage_returns + (ends_at_line_end ? 0 : 1);
}

TEST(InputFaults, BinaryNoise) {
  for (const char* input_name : {"noise.csv", "noise.asc", "noise.dat"}) {
    SCOPED_TRACE(input_name);
    ScratchFolder folder;
    const bool text = !std::string_view(input_name).ends_with(".dat");
    const std::string noise = Noise(std::size_t{1} << 20, text);
    WriteWholeFile(folder / input_name, noise);
    const PassRun run = RunConversion(Conversion(folder / input_name, folder / "out.dat"));
    EXPECT_EQ(run.outcome, PassOutcome::completed);
    // Nothing read is lost: the output holds every record.
    EXPECT_EQ(ReadDatRecords(ReadWholeFile(folder / "out.dat")).size(),
              static_cast<std::size_t>(run.counters.RecordCount));
    if (std::string_view(input_name).ends_with(".csv")) {
      // Every line is a record, but for the empty ones, which are counted.
      std::int64_t empty_lines = 0;
      for (const auto& [what, count] : run.counters.NotedCounts) {
        if (what == "empty lines") empty_lines = count;
      }
      EXPECT_EQ(run.counters.RecordCount + empty_lines, CountLines(noise));
    } else if (text) {
      EXPECT_LE(run.counters.RecordCount, CountLines(noise));
      EXPECT_GT(run.counters.RecordCount, 0);
    }
    EXPECT_EQ(folder.Names(), (Names{input_name, "out.dat"}));
  }
}

TEST(InputFaults, OnlyCtrlZ) {
  const std::string only_ctrl_z(1000, '\x1A');
  const struct {
    const char* input_name;
    std::int64_t rejected;
    std::size_t messages;
  } cases[] = {
      // Ctrl-Z ends a text input at once: no record, as for an empty file.
      {"in.csv", 0, 0},
      {"in.asc", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input_name);
    ScratchFolder folder;
    WriteWholeFile(folder / c.input_name, only_ctrl_z);
    const PassRun run = RunConversion(Conversion(folder / c.input_name, folder / "out.csv"));
    EXPECT_EQ(run.outcome, PassOutcome::completed);
    EXPECT_EQ(run.counters.RecordCount, 0);
    EXPECT_EQ(run.counters.RejectedCount, c.rejected);
    EXPECT_EQ(run.messages.size(), c.messages);
    EXPECT_EQ(ReadWholeFile(folder / "out.csv"), "");
  }
  // DAT knows no Ctrl-Z, and units of 1A 1A are no 16-bit text: refused as text.
  ScratchFolder folder;
  WriteWholeFile(folder / "in.dat", only_ctrl_z);
  const PassRun run = RunConversion(Conversion(folder / "in.dat", folder / "out.dat"));
  EXPECT_EQ(run.outcome, PassOutcome::wrong_kind);
  EXPECT_FALSE(std::filesystem::exists(folder / "out.dat"));
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

TEST(InputFaults, DatCutAtEveryByteOfItsFirstRecord) {
  const std::string sample = ReadWholeFile(POICONV_SAMPLES "/cities.dat");
  ByteReader sample_reader(sample);
  TPoiRecord whole;
  ReadDatRecord(sample_reader, whole);
  const auto first_record_size = static_cast<std::size_t>(sample_reader.Position());
  ASSERT_GT(first_record_size, 92u);

  const auto texts = [](const TPoiRecord& r) {
    return std::array{r.Header, r.Name,  r.Remark,   r.HouseNumber, r.Street,
                      r.City,   r.Text7, r.PostCode, r.Text9};
  };
  // Cut anywhere, the record is told and never written; whole, it is the record.
  for (std::size_t cut = 0; cut <= first_record_size; ++cut) {
    SCOPED_TRACE(cut);
    ScratchFolder folder;
    WriteWholeFile(folder / "in.dat", std::string_view(sample).substr(0, cut));
    const PassRun run = RunConversion(Conversion(folder / "in.dat", folder / "out.dat"));
    EXPECT_EQ(run.outcome, PassOutcome::completed);
    const std::vector<TPoiRecord> records = ReadDatRecords(ReadWholeFile(folder / "out.dat"));
    if (cut < first_record_size) {
      EXPECT_EQ(run.counters.RecordCount, 0);
      EXPECT_TRUE(records.empty());
      EXPECT_EQ(run.counters.RejectedCount, cut > 0 ? 1 : 0);
      EXPECT_EQ(run.messages.size(), cut > 0 ? 1u : 0u);
      continue;
    }
    EXPECT_EQ(run.counters.RecordCount, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(texts(records[0]), texts(whole));
    EXPECT_TRUE(SameBits(records[0].X, whole.X) && SameBits(records[0].Y2, whole.Y2));
  }
}

}  // namespace
