// The output file: written beside its name and renamed over it only when
// complete, so an abandoned output leaves an existing file as it was.
#include "io/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

using Names = std::vector<std::string>;

// Only creates the output and writes to it; the caller decides how it ends, by Commit, Abandon or
// destruction. ASSERT_TRUE returns from this helper alone, so after a failed Create the Writer is
// not touched, yet the calling test runs on.
void WriteOutput(OutputFile& output, const std::string& path, std::string_view bytes) {
  std::string error;
  ASSERT_TRUE(output.Create(path, error)) << error;
  output.Writer().Write(bytes);
}

void CommitOutput(OutputFile& output) {
  std::string error;
  EXPECT_TRUE(output.Commit(error)) << error;
}

TEST(OutputFile, CommitReplacesAnExistingFile) {
  ScratchFolder folder;
  WriteWholeFile(folder / "out.csv", "old");
  OutputFile output;
  WriteOutput(output, folder / "out.csv", "new");
  EXPECT_EQ(ReadWholeFile(folder / "out.csv"), "old");  // unseen until complete
  // The old file and the temporary beside it, which must be in the same folder to be renamed over
  // the name later.
  EXPECT_EQ(folder.Names().size(), 2u);

  CommitOutput(output);
  EXPECT_EQ(ReadWholeFile(folder / "out.csv"), "new");
  EXPECT_EQ(folder.Names(), Names{"out.csv"});
}

TEST(OutputFile, AbandonLeavesTheOldFileAndNoTemporary) {
  // With no old file the folder must end up empty: an abandoned output may not leave even an empty
  // out.csv behind.
  const struct {
    bool old_file;
    bool by_destructor;
  } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "old file " << c.old_file << ", destructor " << c.by_destructor);
    ScratchFolder folder;
    if (c.old_file) WriteWholeFile(folder / "out.csv", "old");
    {
      OutputFile output;
      WriteOutput(output, folder / "out.csv", std::string(1 << 20, 'x'));  // beyond one buffer
      // Without this call, the end of the block has to clean up by the destructor alone. With it,
      // the destructor still runs afterwards and must change nothing more.
      if (!c.by_destructor) output.Abandon();
    }
    EXPECT_EQ(folder.Names(), c.old_file ? Names{"out.csv"} : Names{});
    if (c.old_file) {
      EXPECT_EQ(ReadWholeFile(folder / "out.csv"), "old");
    }
  }
}

TEST(OutputFile, WritesThroughSymbolicLinks) {
  // Each link text is resolved from the folder that holds the link, so "real.csv" in links/out.csv
  // means links/real.csv.
  const struct {
    const char* link;
    std::string target;  // as stored in the link; relative to the link's folder
    const char* written;
  } cases[] = {
      {"links/out.csv", "../real.csv", "real.csv"},
      {"links/out.csv", "real.csv", "links/real.csv"},     // not relative to the working folder
      {"links/out.csv", "chain.csv", "real.csv"},          // chain.csv links on to ../real.csv
      {"links/out.csv", "../missing.csv", "missing.csv"},  // a dangling link gets its file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "links");
    // Both candidates exist with old bytes, so an output that went to the wrong one leaves "old"
    // where the case expects "new".
    WriteWholeFile(folder / "real.csv", "old");
    WriteWholeFile(folder / "links/real.csv", "old");
    std::filesystem::create_symlink("../real.csv", folder / "links/chain.csv");
    std::filesystem::create_symlink(c.target, folder / c.link);

    OutputFile output;
    WriteOutput(output, folder / c.link, "new");
    CommitOutput(output);
    // A rename over the given name itself would turn the link into a plain file. The link must
    // survive with its text unchanged, while the bytes land at the end of the chain.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / c.link));
    EXPECT_EQ(std::filesystem::read_symlink(folder / c.link), c.target);
    EXPECT_EQ(ReadWholeFile(folder / c.written), "new");
  }
}

TEST(OutputFile, AbsoluteLinkTarget) {
  ScratchFolder folder;
  // real.csv does not exist yet, so the commit also has to create the file that the link names.
  std::filesystem::create_symlink(folder / "real.csv", folder / "out.csv");
  OutputFile output;
  WriteOutput(output, folder / "out.csv", "new");
  CommitOutput(output);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "out.csv"));
  EXPECT_EQ(ReadWholeFile(folder / "real.csv"), "new");
}

// Restores the umask and the working folder that a test changes.
class ProcessStateGuard {
 public:
  // The umask can be read only by setting it, so a passing 022 fetches the old value and the body
  // puts that back at once.
  ProcessStateGuard() : mask_(::umask(022)), folder_(std::filesystem::current_path()) {
    ::umask(mask_);
  }
  ~ProcessStateGuard() {
    ::umask(mask_);
    std::filesystem::current_path(folder_);
  }

 private:
  mode_t mask_;
  std::filesystem::path folder_;
};

TEST(OutputFile, NewFileModeFollowsTheUmask) {
  const ProcessStateGuard guard;
  const struct {
    mode_t umask;
    // A new file gets 0666 without the bits of the umask: under 027 that is 0640, under 077 it is
    // 0600.
    mode_t mode;
  } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {0, 0666}};
  for (const auto& c : cases) {
    ScratchFolder folder;
    ::umask(c.umask);
    OutputFile output;
    WriteOutput(output, folder / "out.csv", "new");
    CommitOutput(output);
    struct stat status {};
    ASSERT_EQ(::stat((folder / "out.csv").c_str(), &status), 0);
    // 07777 drops the file type but keeps the set-id and sticky bits, so a stray one of those
    // fails the test as well.
    EXPECT_EQ(status.st_mode & 07777, c.mode) << std::oct << c.umask;
  }
}

TEST(OutputFile, ReplacedFileKeepsItsPermissionsOwnerAndGroup) {
  const ProcessStateGuard guard;
  ::umask(022);
  // Under umask 022 a new file would get 0644, which is none of these, so each mode can only come
  // from the old file. 0664 also shows that the umask does not trim the mode that is carried over.
  for (const mode_t mode : {0600, 0640, 0664, 0755}) {
    ScratchFolder folder;
    WriteWholeFile(folder / "out.csv", "old");
    ASSERT_EQ(::chmod((folder / "out.csv").c_str(), mode), 0);
    // Root may give the file away; the replacement must keep the owner it has.
    const bool given_away =
        ::getuid() == 0 && ::chown((folder / "out.csv").c_str(), 65534, 65534) == 0;
    OutputFile output;
    WriteOutput(output, folder / "out.csv", "new");
    CommitOutput(output);
    struct stat status {};
    ASSERT_EQ(::stat((folder / "out.csv").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
    // Checked only where the chown worked; for an ordinary user the test covers the mode and the
    // bytes alone.
    if (given_away) {
      EXPECT_EQ(status.st_uid, 65534u);
      EXPECT_EQ(status.st_gid, 65534u);
    }
    EXPECT_EQ(ReadWholeFile(folder / "out.csv"), "new");
  }
}

TEST(OutputFile, NameWithoutAFolderIsInTheWorkingFolder) {
  // Declared first and so destroyed last: the old working folder comes back only after the output
  // and the scratch folder are gone.
  const ProcessStateGuard guard;
  ScratchFolder folder;
  std::filesystem::current_path(folder.Path());
  OutputFile output;
  WriteOutput(output, "out.csv", "new");
  CommitOutput(output);
  EXPECT_EQ(folder.Names(), Names{"out.csv"});
  EXPECT_EQ(ReadWholeFile(folder / "out.csv"), "new");
}

TEST(OutputFile, CreateFailsWithAReason) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "folder.csv");
  std::filesystem::create_symlink("loop2.csv", folder / "loop1.csv");
  std::filesystem::create_symlink("loop1.csv", folder / "loop2.csv");
  WriteWholeFile(folder / "kept.csv", "old");
  // A rename asks for write access to the folder, not to the file it replaces, so it would not
  // stop at 0444. Create has to refuse by itself.
  ASSERT_EQ(::chmod((folder / "kept.csv").c_str(), 0444), 0);
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {folder / "missing/out.csv", ENOENT},  // no folder to hold it
      {folder / "folder.csv", EISDIR},       // a folder is not replaced
      {folder / "loop1.csv", ELOOP},         // nor a loop of links by a file
      {folder / "kept.csv", EACCES},         // no one may write it: kept, from root too
  };
  for (const auto& c : cases) {
    OutputFile output;
    std::string error;
    EXPECT_FALSE(output.Create(c.path, error)) << c.path;
    EXPECT_EQ(error, std::strerror(c.error)) << c.path;
  }
  // No failed Create may leave a temporary behind. The extra parentheses keep the commas in the
  // braces from splitting the macro's arguments.
  EXPECT_EQ(folder.Names(), (Names{"folder.csv", "kept.csv", "loop1.csv", "loop2.csv"}));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "loop1.csv"));
  EXPECT_EQ(ReadWholeFile(folder / "kept.csv"), "old");
}

}  // namespace
