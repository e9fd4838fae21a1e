#include "run/pass.h"

#include <memory>
#include <optional>
#include <string>

#include "formats/file_kinds.h"
#include "io/output_file.h"
#include "io/same_file.h"
#include "record/mercator.h"
#include "record/region.h"
#include "record/windows1252.h"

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

// Notes are UTF-8; messages carry the 8-bit text of the window.
std::string MessageText(const std::string& utf8) {
  std::string text;
  AppendUtf8AsWindows1252(text, utf8, [](const Utf8Problem&) {});
  return text;
}

// The open input and output of one pass, and their reader and writer by kind.
class PassFiles {
 public:
  PassFiles(const TRunSettings& settings, PassHost& host)
      : settings_(settings),
        input_notes_(NoteSink(host, settings.InputPath)),
        output_notes_(NoteSink(host, settings.OutputPath)) {}

  std::optional<PassFailure> Open() {
    std::string reason;
    if (!input_.Open(settings_.InputPath, reason)) {
      return FileFailure(PassOutcome::input_failed, kInputOpenMessage, reason, settings_.InputPath);
    }
    if (Converting() && !output_.Create(settings_.OutputPath, reason)) {
      return FileFailure(PassOutcome::output_failed, kOutputCreateMessage, reason,
                         settings_.OutputPath);
    }
    reader_ =
        KindInfo(settings_.InputKind)
            .open_reader({input_, settings_.InputPath, settings_.InputEncoding, input_notes_});
    if (Converting()) {
      writer_ = KindInfo(settings_.OutputKind)
                    .open_writer({output_.Writer(), settings_.OutputEncoding, output_notes_});
      writer_->Begin();
    }
    return std::nullopt;
  }

  ReadReport Read(TPoiRecord& record, const TRunSettings& choices) {
    return reader_->Read(record, choices);
  }
  void Write(const TPoiRecord& record, const TRunSettings& choices) {
    writer_->Write(record, choices);
  }
  // A device kind yields one record even from an empty input; the others none.
  bool HoldsNoRecord() { return !KindInfo(settings_.InputKind).device && reader_->AtEnd(); }
  bool AtEnd() { return reader_->AtEnd(); }
  const ByteReader& Input() const { return input_; }
  bool WriteFailed() const { return output_.WriteFailed(); }
  bool ReadFailed() const { return !input_.Error().empty() || reader_->Failure(); }

  // Closes both; the output replaces its name only when the whole input was read.
  std::optional<PassFailure> Close(PassHost& host, TPassCounters& counters) {
    CountNotes(counters);
    if (ReadFailed()) {
      output_.Abandon();
      if (const std::optional<FormatError> error = reader_->Failure()) {
        PassFailure failure = FileFailure(PassOutcome::input_failed, kInputFormatMessage,
                                          MessageText(error->text), settings_.InputPath);
        failure.message.line = error->line;
        failure.message.column = error->column;
        failure.message.show_file = false;
        return failure;
      }
      return FileFailure(PassOutcome::input_failed, kInputReadMessage, input_.Error(),
                         settings_.InputPath);
    }
    input_.Close();
    if (!Converting()) return std::nullopt;
    writer_->End();
    std::string reason;
    if (!output_.Commit(reason, [&host] { host.HandleEvents(); })) {
      return FileFailure(PassOutcome::output_failed, kOutputWriteMessage, reason,
                         settings_.OutputPath);
    }
    return std::nullopt;
  }

 private:
  bool Converting() const { return settings_.Mode == TRunMode::rmConvert; }

  static FormatNotes::Sink NoteSink(PassHost& host, const std::string& file) {
    return [&host, file](std::int64_t line, const std::string& text) {
      host.ShowNote({MessageText(text), file, line, false});
    };
  }

  void CountNotes(TPassCounters& counters) const {
    counters.ReplacedCount = input_notes_.ReplacedCount() + output_notes_.ReplacedCount();
    counters.SkippedCounts = input_notes_.SkippedCounts();
  }

  const TRunSettings& settings_;
  ByteReader input_;
  OutputFile output_;
  FormatNotes input_notes_;
  FormatNotes output_notes_;
  std::unique_ptr<RecordReader> reader_;
  std::unique_ptr<RecordWriter> writer_;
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
  PassFiles files(settings, host);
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
  counters.ReplacedCount = 0;
  counters.SkippedCounts.clear();
  for (bool more = !files.HoldsNoRecord(); more;) {
    ClearRecord(record);
    host.RefreshRecordChoices(settings);
    const ReadReport report = files.Read(record, settings);
    // A read error ends the pass: the record it cut short is neither shown nor counted.
    if (files.ReadFailed()) break;
    // The record is on show while its message is.
    host.ShowRecord(record);
    if (report.x_unparsed) {
      host.ShowMessage({std::string(kCoordinateMessage) + "\r\n" + record.SourceLine,
                        settings.InputPath, report.line, false});
    }
    ConvertCoordinates(record, settings.InputNumbers, settings.OutputNumbers);
    if (converting) {
      if (InRegion(record.X, record.Y, settings.Region)) {
        files.Write(record, settings);
      } else {
        ++counters.DeletedCount;
      }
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
    more = !(at_end || counters.StopRequested || files.WriteFailed());
  }

  // 9. and 10. Close, and return the window to idle.
  if (std::optional<PassFailure> failure = files.Close(host, counters)) {
    host.ShowMessage(failure->message);
    return finish(failure->outcome);
  }
  return finish(PassOutcome::completed);
}
