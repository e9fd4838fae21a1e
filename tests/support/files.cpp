/*
 * Makes and removes scratch folders, moves whole files in and out of memory, and turns a mismatch
 * of two outputs into a readable test failure. A folder that cannot be made and a file that cannot
 * be opened throw std::runtime_error. SameBytes finds the first difference and has ByteAt and
 * HexRows print what lies around it, in rows of kDumpRow bytes, so that the two dumps line up by
 * offset.
 */
#include "support/files.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

constexpr std::size_t kDumpRow = 16;

// The byte at offset in hex, or "(end)" past the last.
std::string ByteAt(std::string_view bytes, std::size_t offset) {
  // The offset equals the size when one text is the start of the other: for "ab" against "abc" it
  // is 2, shown as "(end)" against 63.
  if (offset >= bytes.size()) return "(end)";
  char text[8];
  // Without the cast, a byte from 0x80 up would be sign-extended where char is signed, and 0xff
  // would print as ffffffff.
  std::snprintf(text, sizeof text, "%02x", static_cast<unsigned char>(bytes[offset]));
  return text;
}

// Hex rows of bytes from first up to the row holding last, both rounded to rows.
std::string HexRows(std::string_view bytes, std::size_t first, std::size_t last) {
  std::string rows;
  char cell[24];
  for (std::size_t row = first; row <= last && row < bytes.size(); row += kDumpRow) {
    std::snprintf(cell, sizeof cell, "  %08zx:", row);
    rows += cell;
    for (std::size_t i = row; i < row + kDumpRow && i < bytes.size(); ++i) {
      std::snprintf(cell, sizeof cell, " %02x", static_cast<unsigned char>(bytes[i]));
      rows += cell;
    }
    rows += '\n';
  }
  return rows;
}

}  // namespace

ScratchFolder::ScratchFolder(Access access) {
  // /tmp is the one temporary folder that every user may surely enter.
  const std::filesystem::path parent =
      access == Access::everyone ? "/tmp" : std::filesystem::temp_directory_path();
  // mkdtemp replaces the six X in place, so the pattern must be a writable string, and it holds
  // the folder's real name afterwards.
  std::string pattern = (parent / "poiconv_test.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // mkdtemp gives the folder mode 0700, so other users are let in by a separate step.
  if (access == Access::everyone) {
    std::filesystem::permissions(path_, std::filesystem::perms::all);
  }
}

ScratchFolder::~ScratchFolder() {
  // With an error code, a failed removal is not thrown; an exception leaving a destructor would
  // end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Names(std::string_view subfolder) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_ / subfolder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives the entries in no set order, so a test could not compare them with
  // a fixed list unsorted.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual) {
  // Given both ends, mismatch stops at the shorter text, so the sizes may differ.
  const auto parted = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  if (parted.first == expected.end() && parted.second == actual.end()) {
    return testing::AssertionSuccess();
  }
  const auto offset = static_cast<std::size_t>(parted.first - expected.begin());
  // Two rows before the difference and two after, on row boundaries.
  const std::size_t row = offset - offset % kDumpRow;
  // Offset 71 lies in row 64 and shows rows 32 to 96. Offset 20 lies in row 16, where the unsigned
  // subtraction would wrap, so the dump starts at 0.
  const std::size_t first = row >= 2 * kDumpRow ? row - 2 * kDumpRow : 0;
  const std::size_t last = row + 2 * kDumpRow;
  std::ostringstream message;
  message << "first difference at offset " << offset << " (0x" << std::hex << offset << std::dec
          << "): expected " << ByteAt(expected, offset) << ", got " << ByteAt(actual, offset)
          << "; sizes " << expected.size() << " and " << actual.size() << "\n"
          << "expected:\n"
          << HexRows(expected, first, last) << "actual:\n"
          << HexRows(actual, first, last);
  return testing::AssertionFailure() << message.str();
}
