// The buffered byte streams under every format: opening, the position
// across buffers, and write failures.
#include "io/byte_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/files.h"

namespace {

TEST(ByteReader, OpenFailsWithAReason) {
  ScratchFolder folder;
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {folder / "missing.dat", ENOENT},
      {folder.Path().string(), EISDIR},  // a folder opens but reads nothing
  };
  for (const auto& c : cases) {
    ByteReader input;
    std::string error;
    EXPECT_FALSE(input.Open(c.path, error)) << c.path;
    EXPECT_EQ(error, std::strerror(c.error)) << c.path;
    EXPECT_TRUE(input.AtEnd());
  }
}

TEST(ByteReader, PositionCountsAcrossBuffers) {
  ScratchFolder folder;
  const std::string data(700000, 'x');  // more than two buffers
  WriteWholeFile(folder / "data", data);
  ByteReader input;
  std::string error;
  ASSERT_TRUE(input.Open(folder / "data", error)) << error;
  EXPECT_EQ(input.Size(), data.size());

  std::string read(1000, '\0');
  EXPECT_EQ(input.Read(read.data(), read.size()), read.size());
  EXPECT_EQ(input.Position(), 1000u);
  read.assign(data.size(), '\0');
  EXPECT_EQ(input.Read(read.data(), read.size()), data.size() - 1000);
  EXPECT_EQ(input.Position(), data.size());
  EXPECT_TRUE(input.AtEnd());
}

TEST(ByteWriter, AFailedWriteIsReported) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  {
    ByteWriter output(fd);
    output.Write("record");
    EXPECT_FALSE(output.Flush());
    EXPECT_TRUE(output.Failed());
    EXPECT_EQ(output.Error(), std::strerror(ENOSPC));
    output.Write("more");
    EXPECT_FALSE(output.Flush());  // a failure stays
  }
  ::close(fd);
}

}  // namespace
