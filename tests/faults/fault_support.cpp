#include "fault_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "formats/device/dat_format.h"
#include "formats/file_kinds.h"
#include "support/recording_host.h"

namespace {

// In a child after fork: nothing of gtest may run there, so failures end it.
[[noreturn]] void ExecPoiconv(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = POICONV_BINARY;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

FaultFolder::FaultFolder() {
  std::string pattern = "/tmp/poiconv-faults-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Open to every user, so that a test can run a pass as an unprivileged one.
  ::chmod(path_.c_str(), 0777);
}

FaultFolder::~FaultFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> FaultFolder::Names(std::string_view subfolder) const {
  std::vector<std::string> names;
  const std::string folder = subfolder.empty() ? path_ : *this / subfolder;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

TRunSettings Conversion(const std::string& input, const std::string& output) {
  TRunSettings settings;
  settings.InputPath = input;
  settings.OutputPath = output;
  settings.InputKind = KindFromPathEnd(input).value_or(TFileKind::fkCsv);
  settings.OutputKind = KindFromPathEnd(output).value_or(TFileKind::fkDat);
  return settings;
}

PassRun RunConversion(const TRunSettings& settings) {
  RecordingHost host(settings);
  TPoiRecord record;
  PassRun run;
  run.outcome = RunPass(host, record, run.counters);
  run.messages = host.messages;
  return run;
}

std::vector<TPoiRecord> ReadDatRecords(std::string_view bytes) {
  std::vector<TPoiRecord> records;
  ByteReader input(bytes);
  while (!input.AtEnd()) {
    records.emplace_back();
    ReadDatRecord(input, records.back());
  }
  return records;
}

ChildEnd RunPoiconv(const std::vector<std::string>& arguments,
                    const std::function<void()>& prepare) {
  int error_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(error_pipe[1], STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_RDWR);
    ::dup2(nowhere, STDIN_FILENO);
    ::dup2(nowhere, STDOUT_FILENO);
    if (prepare) prepare();
    ExecPoiconv(arguments);
  }
  ::close(error_pipe[1]);
  std::string error_text;
  char buffer[4096];
  for (ssize_t count; (count = ::read(error_pipe[0], buffer, sizeof buffer)) > 0;) {
    error_text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(error_pipe[0]);
  ChildEnd end = WaitFor(child);
  end.error_text = error_text;
  return end;
}

pid_t StartPoiconv(const std::vector<std::string>& arguments) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int nowhere = ::open("/dev/null", O_RDWR);
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(nowhere, stream);
    ExecPoiconv(arguments);
  }
  return child;
}

ChildEnd WaitFor(pid_t child) {
  ChildEnd end;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

int RunAsNobody(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return -1;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(125);
    ::_exit(body());
  }
  const ChildEnd end = WaitFor(child);
  return end.exit_status == 125 ? -1 : end.exit_status;
}
