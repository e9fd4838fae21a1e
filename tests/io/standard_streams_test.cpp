// "-" as a file name: standard input to read, standard output to write in
// place, and the same-file rule for both.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "io/byte_stream.h"
#include "io/output_file.h"
#include "io/same_file.h"
#include "support/files.h"

namespace {

// Puts a file or a pipe on a standard descriptor for the guard's lifetime.
class StreamSwap {
 public:
  StreamSwap(int standard, int replacement) : standard_(standard), saved_(::dup(standard)) {
    std::fflush(stdout);
    ::dup2(replacement, standard);
    ::close(replacement);
  }
  ~StreamSwap() {
    ::dup2(saved_, standard_);
    ::close(saved_);
  }

 private:
  int standard_;
  int saved_;
};

std::string ReadAll(ByteReader& input) {
  std::string bytes;
  for (int byte; (byte = input.Get()) >= 0;) bytes += static_cast<char>(byte);
  return bytes;
}

TEST(StandardStreams, DashReadsStandardInputAndDotSlashDashTheFile) {
  ScratchFolder folder;
  WriteWholeFile(folder / "-", "the file");
  WriteWholeFile(folder / "in", "standard input");
  const StreamSwap swap(STDIN_FILENO, ::open((folder / "in").c_str(), O_RDONLY));
  ByteReader input;
  std::string error;
  ASSERT_TRUE(input.Open("-", error)) << error;
  EXPECT_EQ(input.Size(), 14u);
  EXPECT_EQ(ReadAll(input), "standard input");
  input.Close();
  EXPECT_NE(::fcntl(STDIN_FILENO, F_GETFD), -1);  // closing the reader left standard input open

  ASSERT_TRUE(input.Open(folder / "-", error)) << error;
  EXPECT_EQ(ReadAll(input), "the file");
}

TEST(StandardStreams, DashWritesStandardOutputInPlace) {
  ScratchFolder folder;
  WriteWholeFile(folder / "-", "old");
  std::string error;
  bool created = false;
  bool committed = false;
  {
    const StreamSwap swap(STDOUT_FILENO,
                          ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    OutputFile output;
    created = output.Create("-", error);
    if (created) {
      output.Writer().Write("new");
      committed = output.Commit(error);
    }
  }
  ASSERT_TRUE(created && committed) << error;
  EXPECT_EQ(ReadWholeFile(folder / "out"), "new");
  EXPECT_EQ(ReadWholeFile(folder / "-"), "old");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"-", "out"}));
}

TEST(StandardStreams, DashIsTheSameFileOnlyAsTheFileItReadsOrWrites) {
  ScratchFolder folder;
  WriteWholeFile(folder / "a.csv", "a");
  WriteWholeFile(folder / "b.csv", "b");
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  std::vector<bool> same;  // asked while standard output is elsewhere, checked after
  {
    const StreamSwap input(STDIN_FILENO, ::open((folder / "a.csv").c_str(), O_RDONLY));
    {
      const StreamSwap output(STDOUT_FILENO, pipe_ends[1]);
      same.push_back(IsSameFile("-", folder / "a.csv"));  // standard input is a.csv
      same.push_back(IsSameFile("-", folder / "b.csv"));
      same.push_back(IsSameFile(folder / "a.csv", "-"));  // standard output is a pipe
      same.push_back(IsSameFile("-", "-"));
      same.push_back(IsSameFile("-", folder / "-"));  // no such file
    }
    const StreamSwap output(STDOUT_FILENO, ::open((folder / "a.csv").c_str(), O_WRONLY));
    same.push_back(IsSameFile("-", "-"));  // both are a.csv
  }
  ::close(pipe_ends[0]);
  EXPECT_EQ(same, (std::vector<bool>{true, false, false, false, false, true}));
}

}  // namespace
