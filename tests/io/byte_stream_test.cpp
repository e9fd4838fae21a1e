// The buffered byte streams under every format: opening, the position
// across buffers, writing on a thread, and write failures.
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

// Read here or on a thread of the reader's own: the same bytes, positions
// and kept record bytes across many buffers, and the end stays the end.
TEST(ByteReader, ReadsTheSameOnAThreadOfItsOwn) {
  ScratchFolder folder;
  std::string data;
  for (int i = 0; data.size() < 3000000; ++i) data += std::to_string(i * 31) + '\n';
  WriteWholeFile(folder / "data", data);
  for (const bool on_thread : {false, true}) {
    SCOPED_TRACE(on_thread ? "on a thread" : "here");
    ByteReader input;
    std::string error;
    ASSERT_TRUE(input.Open(folder / "data", error)) << error;
    EXPECT_EQ(input.Peek(5), data.substr(0, 5));
    if (on_thread) input.ReadOnThread();
    std::string read;
    std::string kept;
    while (!input.AtEnd()) {
      // Every tenth piece kept as a record's bytes, some across a buffer's end.
      const bool keep = read.size() % 10 == 3;
      if (keep) input.KeepFrom(&kept);
      std::string piece(1 + read.size() % 70000, '\0');
      piece.resize(input.Read(piece.data(), piece.size()));
      if (keep) {
        input.StopKeeping();
        EXPECT_EQ(kept, piece);
      }
      read += piece;
      ASSERT_EQ(input.Position(), read.size());
    }
    EXPECT_TRUE(SameBytes(data, read));
    EXPECT_TRUE(input.Error().empty());
    EXPECT_TRUE(input.AtEnd());
    EXPECT_EQ(input.Get(), -1);
  }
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

// Written here or on a thread of the writer's own.
class ByteWriterOnThread : public testing::TestWithParam<bool> {};

TEST_P(ByteWriterOnThread, WritesEveryByteInOrder) {
  ScratchFolder folder;
  const std::string path = folder / "out.bin";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::string expected;
  {
    ByteWriter output(fd);
    output.StartWritebackAsYouGo();
    if (GetParam()) output.WriteOnThread();
    // Small pieces, pieces filled in place, and pieces larger than a buffer,
    // so that many buffers pass through the queue.
    for (int i = 0; i < 40000; ++i) {
      const std::string piece = std::to_string(i * 7919) + ';';
      output.Write(piece);
      expected += piece;
      if (i % 1000 == 0) {
        char* room = output.Room(3);
        room[0] = 'a';
        room[1] = 'b';
        output.Advance(2);
        expected += "ab";
        const std::string large(300000 + i, static_cast<char>('A' + i % 26));
        output.Write(large);
        expected += large;
      }
    }
    EXPECT_TRUE(output.Flush());
  }
  ::close(fd);
  EXPECT_TRUE(SameBytes(expected, ReadWholeFile(path)));
}

TEST_P(ByteWriterOnThread, AFailedWriteIsReported) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  {
    ByteWriter output(fd);
    if (GetParam()) output.WriteOnThread();
    output.Write("record");
    EXPECT_FALSE(output.Flush());
    EXPECT_TRUE(output.Failed());
    EXPECT_EQ(output.Error(), std::strerror(ENOSPC));
    output.Write("more");
    EXPECT_FALSE(output.Flush());  // a failure stays
  }
  {
    // Many buffers' worth: the failure shows while writing, not only at the end.
    ByteWriter output(fd);
    if (GetParam()) output.WriteOnThread();
    const std::string piece(4096, 'x');
    int written = 0;
    for (; written < 10000 && !output.Failed(); ++written) output.Write(piece);
    EXPECT_LT(written, 10000);
    EXPECT_FALSE(output.Flush());
  }
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(, ByteWriterOnThread, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OnThread" : "Here";
                         });

}  // namespace
