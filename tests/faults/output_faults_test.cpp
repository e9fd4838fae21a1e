// Faults on the output side: the disk fills, the output is a device, is
// write-protected, has no folder or a very long name, is the input under
// another name, or poiconv is killed mid-pass. An existing output is never
// lost and no temporary file is left behind, but where the process is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fault_support.h"
#include "support/poiconv_program.h"

namespace {

using Names = std::vector<std::string>;

constexpr const char* kOldOutput = "the old output, which must survive";

// Lines that a CSV to CSV pass in degrees writes back as they are.
std::string CsvLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += "Name " + std::to_string(i) + ",Remark,13.40495,52.52001,10117,Berlin,Street,1\r\n";
  }
  return lines;
}

// A small filesystem of the test's own at folder, mounted in a mount namespace
// of this process and its children alone. False where mounting is not allowed.
bool MountSmallDisk(const std::string& folder, std::size_t bytes) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string options = "size=" + std::to_string(bytes);
  return ::mount("poiconv-faults", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TEST(OutputFaults, FullDiskKeepsTheOldOutput) {
  ScratchFolder folder;
  WriteWholeFile(folder / "in.csv", CsvLines(20000));  // about 3 MB of DAT output
  ASSERT_EQ(::mkdir((folder / "disk").c_str(), 0777), 0);
  constexpr std::size_t kDiskSize = 256 * 1024;
  const bool mounted = MountSmallDisk(folder / "disk", kDiskSize);
  RecordProperty("full_disk", mounted ? "a small tmpfs" : "a file-size limit");
  // Where no filesystem can be mounted, a file-size limit makes the writes fail instead.
  std::function<void()> limit_file_size;
  if (!mounted) {
    limit_file_size = [] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{kDiskSize, kDiskSize};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    };
  }
  const std::string output = folder / "disk/out.dat";
  WriteWholeFile(output, kOldOutput);

  ProgramCall call = PoiconvCall({"--quiet", folder / "in.csv", output});
  call.prepare = limit_file_size;
  const ProgramResult end = RunProgram(call);
  EXPECT_EQ(end.exit_status, 1);
  EXPECT_NE(end.err.find("Ausgabefile kann nicht geschrieben werden"), std::string::npos)
      << end.err;
  EXPECT_NE(end.err.find(std::strerror(mounted ? ENOSPC : EFBIG)), std::string::npos) << end.err;
  EXPECT_EQ(ReadWholeFile(output), kOldOutput);
  EXPECT_EQ(folder.Names("disk"), Names{"out.dat"});
  if (mounted) ::umount2((folder / "disk").c_str(), MNT_DETACH);
}

TEST(OutputFaults, DeviceOutputIsWrittenInPlace) {
  // Replacing a device by a file would break it for everyone; its own faults show instead.
  const struct {
    const char* name;
    unsigned minor;  // of the memory devices: 3 null, 7 full
    int exit_status;
    int error;
  } cases[] = {{"out-null.dat", 3, 0, 0}, {"out-full.dat", 7, 1, ENOSPC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteWholeFile(folder / "in.csv", CsvLines(3));
    const std::string device = folder / c.name;
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, c.minor)) != 0) {
      GTEST_SKIP() << "cannot make a device here: " << std::strerror(errno);
    }
    const int probe = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) GTEST_SKIP() << "devices cannot be opened here: " << std::strerror(errno);
    ::close(probe);

    const ProgramResult end = RunProgram(PoiconvCall({"--quiet", folder / "in.csv", device}));
    EXPECT_EQ(end.exit_status, c.exit_status) << end.err;
    if (c.error != 0) {
      EXPECT_NE(end.err.find(std::strerror(c.error)), std::string::npos) << end.err;
    }
    struct stat status {};
    ASSERT_EQ(::stat(device.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(folder.Names(), (Names{"in.csv", c.name}));
  }
}

TEST(OutputFaults, WriteProtectedOutputIsKept) {
  ScratchFolder folder(ScratchFolder::Access::everyone);
  WriteWholeFile(folder / "in.csv", CsvLines(3));
  WriteWholeFile(folder / "out.dat", kOldOutput);
  ASSERT_EQ(::chmod((folder / "out.dat").c_str(), 0444), 0);
  // The folder is open to all, so only the file's own protection can stop the pass.
  const int outcome = RunAsNobody([&] {
    return static_cast<int>(
        RunConversion(Conversion(folder / "in.csv", folder / "out.dat")).outcome);
  });
  if (outcome < 0)
    GTEST_SKIP() << "cannot run as an unprivileged user, and root may write any file";
  EXPECT_EQ(outcome, static_cast<int>(PassOutcome::output_failed));
  EXPECT_EQ(ReadWholeFile(folder / "out.dat"), kOldOutput);
  EXPECT_EQ(folder.Names(), (Names{"in.csv", "out.dat"}));
}

TEST(OutputFaults, OutputFolderThatDoesNotExist) {
  ScratchFolder folder;
  WriteWholeFile(folder / "in.csv", CsvLines(3));
  const ProgramResult end =
      RunProgram(PoiconvCall({"--quiet", folder / "in.csv", folder / "missing/out.dat"}));
  EXPECT_EQ(end.exit_status, 1);
  EXPECT_NE(end.err.find("Ausgabefile kann nicht angelegt werden"), std::string::npos) << end.err;
  EXPECT_NE(end.err.find(std::strerror(ENOENT)), std::string::npos) << end.err;
  EXPECT_EQ(folder.Names(), Names{"in.csv"});
}

TEST(OutputFaults, LongestOutputNameIsWritten) {
  // The temporary file beside it must not need a longer name than the folder allows.
  ScratchFolder folder;
  WriteWholeFile(folder / "in.csv", CsvLines(3));
  const std::string name = std::string(255 - 4, 'n') + ".csv";
  const PassRun run = RunConversion(Conversion(folder / "in.csv", folder / name));
  EXPECT_EQ(run.outcome, PassOutcome::completed);
  EXPECT_EQ(ReadWholeFile(folder / name), CsvLines(3));
  EXPECT_EQ(folder.Names(), (Names{"in.csv", name}));
}

TEST(OutputFaults, SameFileUnderAnotherNameIsRefused) {
  const struct {
    const char* output;  // relative to the folder, which is the working folder
    const char* made_as;
  } cases[] = {
      {"link.csv", "a symbolic link to in.csv"},
      {"chain.csv", "a symbolic link to link.csv"},
      {"hard.csv", "a hard link to in.csv"},
      {"in.csv", "the input's name, relative"},
      {"sub/../in.csv", "the input's name through another folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.made_as);
    ScratchFolder folder;
    const std::string input = CsvLines(3);
    WriteWholeFile(folder / "in.csv", input);
    ASSERT_EQ(::symlink("in.csv", (folder / "link.csv").c_str()), 0);
    ASSERT_EQ(::symlink("link.csv", (folder / "chain.csv").c_str()), 0);
    ASSERT_EQ(::link((folder / "in.csv").c_str(), (folder / "hard.csv").c_str()), 0);
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
    const Names before = folder.Names();

    const ProgramResult end =
        RunProgram(PoiconvCall({"--quiet", folder / "in.csv", c.output}, folder.Path()));
    EXPECT_EQ(end.exit_status, 1);
    EXPECT_NE(end.err.find("Eingabefile darf nicht gleich Ausgabefile sein"), std::string::npos)
        << end.err;
    EXPECT_EQ(ReadWholeFile(folder / "in.csv"), input);
    EXPECT_EQ(folder.Names(), before);
  }
}

// Stops poiconv mid-pass with a signal. The large input comes through
// standard input, which the test holds open, so poiconv is surely mid-pass,
// its temporary output growing, when the signal comes.
void StopMidPass(const ScratchFolder& folder, int signal_number) {
  WriteWholeFile(folder / "out.dat", kOldOutput);
  ProgramCall call = PoiconvCall({"--quiet", "--from", "csv", "/dev/stdin", folder / "out.dat"});
  call.input = "";
  ChildProgram poiconv(call);
  // 8 MB, far beyond every buffer: all but the last buffers are read,
  // converted and written once the pipe has taken them.
  ASSERT_TRUE(poiconv.Feed(CsvLines(140000)));
  const Names during = folder.Names();
  ASSERT_EQ(during.size(), 2u);
  EXPECT_TRUE(during.front().starts_with(".out.dat.")) << during.front();
  EXPECT_GT(ReadWholeFile(folder / during.front()).size(), 0u);

  ASSERT_EQ(::kill(poiconv.Id(), signal_number), 0);
  const ProgramResult end = poiconv.Finish();
  EXPECT_EQ(end.signal, signal_number);
  EXPECT_EQ(ReadWholeFile(folder / "out.dat"), kOldOutput);
}

TEST(OutputFaults, KilledPassLeavesTheOldOutput) {
  ScratchFolder folder;
  StopMidPass(folder, SIGKILL);
  // A killed process cannot clean up: its temporary file stays, under a hidden name.
  EXPECT_EQ(folder.Names().size(), 2u);
}

TEST(OutputFaults, InterruptedPassRemovesItsTemporaryFile) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    ScratchFolder folder;
    StopMidPass(folder, signal_number);
    EXPECT_EQ(folder.Names(), Names{"out.dat"}) << strsignal(signal_number);
  }
}

}  // namespace
