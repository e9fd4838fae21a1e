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

TEST(ByteReader, PeekLooksAheadWithoutConsuming) {
  // A pipe may yield a byte at a time: the look ahead reads on until it has enough.
  const std::string bytes = "<?xml version=\"1.0\"?>\n<gpx>";
  std::size_t given = 0;
  ByteReader input([&](char* out, std::size_t, std::string&) -> std::ptrdiff_t {
    if (given == bytes.size()) return 0;
    *out = bytes[given++];
    return 1;
  });
  EXPECT_EQ(input.Peek(5), "<?xml");
  EXPECT_EQ(input.Peek(4096), bytes);  // all there is
  EXPECT_EQ(input.Position(), 0u);
  char first[3];
  ASSERT_EQ(input.Read(first, 3), 3u);
  EXPECT_EQ(input.Peek(2), "ml");
  EXPECT_EQ(input.Position(), 3u);
  std::string rest(bytes.size() - 3, '\0');
  EXPECT_EQ(input.Read(rest.data(), rest.size()), rest.size());
  EXPECT_EQ(rest, bytes.substr(3));
  EXPECT_TRUE(input.AtEnd());

  // A file: a look past the first buffer's end keeps the position right.
  ScratchFolder folder;
  std::string data(300000, 'x');
  data[262144] = 'y';
  WriteWholeFile(folder / "data", data);
  ByteReader file;
  std::string error;
  ASSERT_TRUE(file.Open(folder / "data", error)) << error;
  std::string read(262140, '\0');
  ASSERT_EQ(file.Read(read.data(), read.size()), read.size());
  EXPECT_EQ(file.Peek(6), "xxxxyx");
  EXPECT_EQ(file.Position(), read.size());
  read.assign(data.size(), '\0');
  EXPECT_EQ(file.Read(read.data(), read.size()), data.size() - 262140);
  EXPECT_EQ(file.Position(), data.size());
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
