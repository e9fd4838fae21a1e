/*
 * Helpers that run a conversion in this process and hand back its outcome, counters and messages,
 * read DAT bytes back into records, and run code without root's rights. Conversion makes the
 * settings, which a test may change before RunConversion carries them out with a recording host.
 */
#include "fault_support.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "formats/device/dat_format.h"
#include "formats/file_kinds.h"
#include "support/recording_host.h"

TRunSettings Conversion(const std::string& input, const std::string& output) {
  TRunSettings settings;
  settings.InputPath = input;
  settings.OutputPath = output;
  // A name that tells no kind is no error here: the input falls back to CSV and the output to DAT.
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

int RunAsNobody(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return -1;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t child = ::fork();
  if (child == 0) {
    // The groups must go first, since after setuid the process may no longer change them. Status
    // 125 is reserved for failure here and becomes -1 in the parent, so body shouldn't return it.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(125);
    ::_exit(body());
  }
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so it is repeated.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_status == 125 ? -1 : exit_status;
}
