// A fixture with a fresh folder per test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"

class TempFolderTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_ / name; }

  // Writes bytes to the named file in the folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    WriteWholeFile(Path(name), bytes);
    return Path(name);
  }

  // The file's bytes, or nothing when it cannot be read.
  static std::string Read(const std::string& path) {
    return std::filesystem::exists(path) ? ReadWholeFile(path) : std::string();
  }

  ScratchFolder folder_;
};
