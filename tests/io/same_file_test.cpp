// The same-file rule over the inputs of many passes: an output must not
// replace any of them, by name in any letter case or by identity.
#include "io/same_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/files.h"

namespace {

TEST(InputFiles, FindsTheInputAnOutputWouldReplace) {
  ScratchFolder folder;
  WriteWholeFile(folder / "a.csv", "a");
  WriteWholeFile(folder / "b.dat", "b");
  std::filesystem::create_directory(folder / "o");
  std::filesystem::create_symlink("../a.csv", folder / "o/link.csv");
  InputFiles inputs;
  inputs.Add(folder / "a.csv");
  inputs.Add(folder / "b.dat");
  inputs.Add(folder / "missing.csv");
  inputs.Add("-");  // standard input is no file of these
  const struct {
    std::string output;
    std::optional<std::string> input;
  } cases[] = {
      {folder / "A.CSV", folder / "a.csv"},       // the name in another letter case
      {folder / "o/../a.csv", folder / "a.csv"},  // another name of it
      {folder / "o/link.csv", folder / "a.csv"},  // a link to it
      {folder / "missing.csv", folder / "missing.csv"},
      {folder / "o/a.csv", std::nullopt},
      {folder / "b.csv", std::nullopt},
      {"-", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(inputs.Find(c.output), c.input) << c.output;
}

}  // namespace
