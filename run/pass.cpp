#include "run/pass.h"

#include <optional>
#include <string>

#include "formats/asc_format.h"
#include "formats/csv_format.h"
#include "formats/dat_format.h"
#include "formats/output_file.h"
#include "formats/text_lines.h"
#include "record/mercator.h"
#include "record/region.h"
#include "run/same_file.h"

namespace {

constexpr int kProgressStep = 2;
constexpr int kProgressFull = 100;

struct PassFailure {
  PassOutcome outcome;
  PassMessage message;
};

PassFailure FileFailure(PassOutcome outcome, const char* text, const std::string& reason,
                        const std::string& file) {
  return {outcome, {std::string(text) + " (" + reason + ")", file, 0, true}};
}

// The open input and output of one pass, and reading and writing by kind.
class PassFiles {
 public:
  explicit PassFiles(const TRunSettings& settings) : settings_(settings), lines_(input_) {}

  std::optional<PassFailure> Open() {
    std::string reason;
    if (!input_.Open(settings_.InputPath, reason)) {
      return FileFailure(PassOutcome::input_failed, kInputOpenMessage, reason, settings_.InputPath);
    }
    if (settings_.Mode == TRunMode::rmConvert && !output_.Create(settings_.OutputPath, reason)) {
      return FileFailure(PassOutcome::output_failed, kOutputCreateMessage, reason,
                         settings_.OutputPath);
    }
    return std::nullopt;
  }

  ReadReport Read(TPoiRecord& record, char separator) {
    switch (settings_.InputKind) {
      case TFileKind::fkDat:
        ReadDatRecord(input_, record);
        return {};
      case TFileKind::fkCsv:
        return ReadCsvRecord(lines_, record);
      case TFileKind::fkAsc:
        return ReadAscRecord(lines_, record, separator);
    }
    return {};
  }

  void Write(const TPoiRecord& record, const TRunSettings& choices) {
    ByteWriter& writer = output_.Writer();
    switch (settings_.OutputKind) {
      case TFileKind::fkDat:
        WriteDatRecord(writer, record);
        break;
      case TFileKind::fkCsv:
        WriteCsvRecord(writer, record, choices.OutputNumbers);
        break;
      case TFileKind::fkAsc:
        WriteAscRecord(writer, record, choices.OutputNumbers, choices.Separator);
        break;
    }
  }

  bool AtEnd() { return settings_.InputKind == TFileKind::fkDat ? input_.AtEnd() : lines_.AtEnd(); }
  std::int64_t LineNumber() const { return lines_.LineNumber(); }
  const ByteReader& Input() const { return input_; }
  bool WriteFailed() const { return output_.WriteFailed(); }
  bool ReadFailed() const { return !input_.Error().empty(); }

  // Closes both; the output replaces its name only when the whole input was read.
  std::optional<PassFailure> Close(PassHost& host) {
    if (ReadFailed()) {
      output_.Abandon();
      return FileFailure(PassOutcome::input_failed, kInputReadMessage, input_.Error(),
                         settings_.InputPath);
    }
    input_.Close();
    std::string reason;
    if (settings_.Mode == TRunMode::rmConvert &&
        !output_.Commit(reason, [&host] { host.HandleEvents(); })) {
      return FileFailure(PassOutcome::output_failed, kOutputWriteMessage, reason,
                         settings_.OutputPath);
    }
    return std::nullopt;
  }

 private:
  const TRunSettings& settings_;
  ByteReader input_;
  TextLineReader lines_;
  OutputFile output_;
};

}  // namespace

PassOutcome RunPass(PassHost& host, TPoiRecord& record, TPassCounters& counters) {
  TRunSettings settings = host.Settings();
  const bool converting = settings.Mode == TRunMode::rmConvert;

  // 1. Creating the output must never empty the input.
  if (converting && IsSameFile(settings.InputPath, settings.OutputPath)) {
    host.ShowMessage({kSameFileMessage, settings.OutputPath, 0, false});
    return PassOutcome::refused;
  }
  // 2. to 4. Flags, controls, progress.
  counters.NextRequested = false;
  counters.StopRequested = false;
  host.SetPassRunning(true, settings.Mode);
  int progress = 0;
  host.SetProgress(progress, 0, 0);

  // 5. and 6. Open the files.
  PassFiles files(settings);
  auto finish = [&](PassOutcome outcome) {
    host.SetProgress(kProgressFull, files.Input().Position(), files.Input().Size());
    host.SetPassRunning(false, settings.Mode);
    return outcome;
  };
  if (std::optional<PassFailure> failure = files.Open()) {
    host.ShowMessage(failure->message);
    return finish(failure->outcome);
  }

  // 7. and 8. Record after record; an empty input still yields one.
  counters.RecordCount = 0;
  counters.DeletedCount = 0;
  for (;;) {
    ClearRecord(record);
    host.RefreshRecordChoices(settings);
    const ReadReport report = files.Read(record, settings.Separator);
    // A read error ends the pass: the record it cut short is neither shown nor counted.
    if (files.ReadFailed()) break;
    // The record is on show while its message is.
    host.ShowRecord(record);
    if (report.x_unparsed) {
      host.ShowMessage({std::string(kCoordinateMessage) + "\r\n" + record.SourceLine,
                        settings.InputPath, files.LineNumber(), false});
    }
    ConvertCoordinates(record, settings.InputNumbers, settings.OutputNumbers);
    if (converting && InRegion(record.X, record.Y, settings.Region, counters)) {
      files.Write(record, settings);
    }
    if (!converting) {
      host.WaitForNext(counters);
      counters.NextRequested = false;
    }
    ++counters.RecordCount;
    host.ShowCounters(counters);
    const bool at_end = files.AtEnd();
    progress += kProgressStep;
    if (progress == kProgressFull) progress = 0;
    host.SetProgress(progress, files.Input().Position(), files.Input().Size());
    // A full disk will not empty itself: stop at the first failed write.
    if (at_end || counters.StopRequested || files.WriteFailed()) break;
  }

  // 9. and 10. Close, and return the window to idle.
  if (std::optional<PassFailure> failure = files.Close(host)) {
    host.ShowMessage(failure->message);
    return finish(failure->outcome);
  }
  return finish(PassOutcome::completed);
}
