// A whole pass over a fuzzed input of one kind (POICONV_FUZZ_INPUT_KIND), with
// the output kind, number forms, region, separator and mode taken from the
// input's last byte. The pass must run to its end and leave exactly its input
// and output behind; a DAT output converted once more must come out the same.
// An input whose first bytes look like another kind is refused before anything
// is read or written.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/console_host.h"
#include "formats/content_check.h"
#include "formats/file_kinds.h"
#include "fuzz/fuzz_check.h"
#include "run/pass.h"

namespace {

// The build supplies the enumerator's name as a macro, so a fuzzer binary tests one input kind and
// the output kind varies at run time.
constexpr TFileKind kInputKind = TFileKind::POICONV_FUZZ_INPUT_KIND;

// A host without a window; a view pass lists its records as the console host does.
class QuietHost : public PassHost {
 public:
  explicit QuietHost(TRunSettings settings) : settings_(std::move(settings)) {}
  TRunSettings Settings() override { return settings_; }
  void RefreshRecordChoices(TRunSettings&) override {}
  void SetPassRunning(bool, TRunMode) override {}
  // Only the address is kept, so the record must outlive the pass; Pass() holds it beside the
  // host. WaitForNext dereferences it, so a record must have been shown before that call.
  void ShowRecord(const TPoiRecord& record) override { shown_ = &record; }
  void ShowCounters(const TPassCounters&) override {}
  void SetProgress(int position, std::uint64_t, std::uint64_t) override {
    FuzzCheck(position >= 0 && position <= 100, "progress stays within 0 to 100");
  }
  // Formats the shown record and asks for the next at once, because nobody is there to press a key
  // and a view pass must still reach its end.
  void WaitForNext(TPassCounters& counters) override {
    listing_size_ += ListRecord(*shown_, settings_.InputKind, counters.RecordCount + 1).size();
    counters.NextRequested = true;
  }
  void ShowMessage(const PassMessage& message) override {
    // Compared by prefix, because the rest of each message varies with the input. Notes are not
    // restricted this way; ShowNote takes any text.
    FuzzCheck(message.text.starts_with(kCoordinateMessage) ||
                  message.text.starts_with("the content looks like "),
              "the only messages are a coordinate's and a refusal of the content");
    listing_size_ += ConsoleMessageLine(message).size();
  }
  void ShowNote(const PassMessage& message) override {
    listing_size_ += ConsoleMessageLine(message).size();
  }

 private:
  TRunSettings settings_;
  const TPoiRecord* shown_ = nullptr;
  // Sum of the formatted lengths: the listing code runs over fuzzed texts without printing
  // anything.
  std::size_t listing_size_ = 0;
};

// A folder of the fuzzer's own, removed with what is left in it when the fuzzer ends.
class PassFolder {
 public:
  PassFolder() {
    const char* base = std::getenv("TMPDIR");
    path = std::string(base != nullptr ? base : "/tmp") + "/poiconv-fuzz-XXXXXX";
    // mkdtemp replaces the six X's inside the string itself, so from here on path is the folder's
    // real name.
    FuzzCheck(::mkdtemp(path.data()) != nullptr, "a folder for the pass");
  }
  // The folder must be empty before rmdir can remove it, hence the unlink of each entry first. A
  // failed FuzzCheck aborts without running this, so the files of a failing input stay on disk.
  ~PassFolder() {
    if (DIR* listing = ::opendir(path.c_str())) {
      while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") ::unlink((path + "/" + entry->d_name).c_str());
      }
      ::closedir(listing);
    }
    ::rmdir(path.c_str());
  }
  std::string path;
};

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FuzzCheck(fd >= 0, "the input can be written");
  // One write call has to take all the bytes; a short count fails the check instead of being
  // continued.
  FuzzCheck(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
            "the input is written whole");
  ::close(fd);
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  FuzzCheck(fd >= 0, "the output can be read");
  char buffer[1 << 16];
  for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, count);
  ::close(fd);
  return bytes;
}

// Counts what lies in the folder besides "." and "..", so a leftover temporary file shows up as
// one entry too many.
int CountEntries(const std::string& folder) {
  DIR* listing = ::opendir(folder.c_str());
  int count = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    count += name != "." && name != "..";
  }
  ::closedir(listing);
  return count;
}

// Each pass gets a fresh host and record, so nothing carries over from an earlier one; the
// counters belong to the caller, who checks them afterwards.
PassOutcome Pass(const TRunSettings& settings, TPassCounters& counters) {
  QuietHost host(settings);
  TPoiRecord record;
  return RunPass(host, record, counters);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One folder serves all inputs, so each run has to unlink its files before returning, or the
  // entry counts of the next run would be wrong.
  static const PassFolder pass_folder;
  const std::string& folder = pass_folder.path;
  if (size == 0) return 0;
  // Its bits are read independently below: 76 (64 + 8 + 4) means a view pass, Mercator numbers on
  // both sides, all regions and ';'. The whole byte also picks the output kind.
  const std::uint8_t choice = data[size - 1];
  const std::string_view bytes(reinterpret_cast<const char*>(data), size - 1);

  TRunSettings settings;
  settings.InputKind = kInputKind;
  // A read-only kind gives way to the next that can be written.
  for (std::size_t kind = choice;; ++kind) {
    // The remainder wraps past the last kind to the first, so the search ends as long as one kind
    // has a writer.
    settings.OutputKind = FileKinds()[kind % FileKinds().size()].kind;
    if (KindInfo(settings.OutputKind).open_writer) break;
  }
  settings.InputNumbers = choice & 4 ? TNumberForm::nfMercator : TNumberForm::nfLongLat;
  settings.OutputNumbers = choice & 8 ? TNumberForm::nfMercator : TNumberForm::nfLongLat;
  settings.Region = choice & 16 ? TRegion::rgGermany : TRegion::rgAll;
  settings.Separator = choice & 32 ? '/' : ';';
  settings.Mode = choice & 64 ? TRunMode::rmView : TRunMode::rmConvert;
  settings.InputPath = folder + "/input." + std::string(ExtensionOf(kInputKind));
  settings.OutputPath = folder + "/output." + std::string(ExtensionOf(settings.OutputKind));
  WriteWholeFile(settings.InputPath, bytes);

  TPassCounters counters;
  // The same check is asked here first, to know which outcome the pass must report.
  if (ContentMismatch(kInputKind, bytes.substr(0, kContentCheckSize))) {
    FuzzCheck(Pass(settings, counters) == PassOutcome::wrong_kind, "the content is refused");
    FuzzCheck(CountEntries(folder) == 1, "a refused pass leaves only its input");
    ::unlink(settings.InputPath.c_str());
    return 0;
  }
  FuzzCheck(Pass(settings, counters) == PassOutcome::completed, "the pass runs to its end");
  FuzzCheck(counters.DeletedCount <= counters.RecordCount, "no more dropped than read");
  const bool converting = settings.Mode == TRunMode::rmConvert;
  // A conversion leaves input and output, a view pass its input alone.
  FuzzCheck(CountEntries(folder) == (converting ? 2 : 1), "no temporary file is left behind");

  if (converting && settings.OutputKind == TFileKind::fkDat) {
    TRunSettings again;
    again.InputKind = again.OutputKind = TFileKind::fkDat;
    again.InputPath = settings.OutputPath;
    again.OutputPath = folder + "/again.dat";
    TPassCounters again_counters;
    FuzzCheck(Pass(again, again_counters) == PassOutcome::completed, "the DAT output reads back");
    // With 5 records read and 2 dropped, the second pass must count 3. When all were dropped,
    // neither the count nor the bytes are compared.
    FuzzCheck(again_counters.RecordCount == counters.RecordCount - counters.DeletedCount ||
                  counters.RecordCount == counters.DeletedCount,
              "the DAT output holds every record written");
    if (counters.DeletedCount < counters.RecordCount) {
      FuzzCheck(ReadWholeFile(again.OutputPath) == ReadWholeFile(settings.OutputPath),
                "a DAT output converts to itself");
    }
    ::unlink(again.OutputPath.c_str());
  }
  ::unlink(settings.OutputPath.c_str());
  ::unlink(settings.InputPath.c_str());
  return 0;
}
