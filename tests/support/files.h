// Files for the tests: a scratch folder, whole-file reads and writes, and a
// byte comparison that shows where two outputs part.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under the system's temporary folder, removed with all it
// holds: the one way the tests make a folder of their own.
class ScratchFolder {
 public:
  enum class Access {
    owner,     // this process's user alone
    everyone,  // any user, so that a test can run a pass as an unprivileged one
  };
  explicit ScratchFolder(Access access = Access::owner);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }
  // The names of the entries of the folder or of a folder in it, sorted;
  // temporary files show here too.
  std::vector<std::string> Names(std::string_view subfolder = {}) const;

 private:
  std::filesystem::path path_;
};

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

// Succeeds when both hold the same bytes. Otherwise the message gives the
// offset of the first difference and a hex dump of both around it.
testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual);
