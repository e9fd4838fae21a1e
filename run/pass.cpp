#include "run/pass.h"

#include <optional>
#include <string>

#include "formats/file_kinds.h"
#include "formats/read_loop.h"
#include "io/output_file.h"
#include "io/same_file.h"
#include "record/mercator.h"
#include "record/region.h"

namespace {

constexpr int kProgressStep = 2;
constexpr int kProgressFull = 100;

struct PassFailure {
  PassOutcome outcome;
  PassMessage message;
};

PassFailure OutputFailure(const char* text, const std::string& reason, const std::string& file) {
  return {PassOutcome::output_failed, {std::string(text) + " (" + reason + ")", file, 0, true}};
}

// What a writer tells concerns the record it writes: the input's name and
// the record's line there say where to look, where the output is not yet
// in its place.
FormatNotes::Sink WriterNoteSink(PassHost& host, const std::string& input,
                                 const std::int64_t& input_line) {
  return [&host, input, &input_line](std::int64_t, const std::string& text) {
    host.ShowNote({MessageText(text), input, input_line, false});
  };
}

FormatNotes::Sink NoteSink(PassHost& host, const std::string& file) {
  return [&host, file](std::int64_t line, const std::string& text) {
    host.ShowNote({MessageText(text), file, line, false});
  };
}

// The choices a reader and writer look at with each record, as the host has them now.
RecordChoices ChoicesOf(const TRunSettings& settings) {
  return {settings.OutputNumbers, settings.Separator, settings.InputNumbers};
}

// Each record read: shown, converted, filtered, written, counted.
class PassSteps final : public RecordVisitor {
 public:
  PassSteps(PassHost& host, TRunSettings& settings, TPassCounters& counters, RecordChoices& choices,
            RecordWriter* writer, const OutputFile& output, std::int64_t& writing_line,
            ByteWriter* rejects)
      : host_(host),
        settings_(settings),
        counters_(counters),
        choices_(choices),
        writer_(writer),
        output_(output),
        writing_line_(writing_line),
        rejects_(rejects),
        rejects_line_end_(KindInfo(settings.InputKind).text_lines) {}

  void BeforeRead() override {
    host_.RefreshRecordChoices(settings_);
    choices_ = ChoicesOf(settings_);
  }

  void Take(TPoiRecord& record, const ReadReport& report) override {
    // The record is on show while its message is.
    host_.ShowRecord(record);
    if (report.coordinate_unparsed) {
      host_.ShowMessage(CoordinateMessage(record.SourceLine, settings_.InputPath, report.line));
    }
    if (report.Bad()) KeepRejected(report);
    ConvertCoordinates(record, settings_.InputNumbers, settings_.OutputNumbers);
    if (writer_) {
      if (report.Bad() && settings_.BadRecords != BadRecordChoice::write) {
        ++counters_.RejectedCount;
        stopped_at_bad_record_ = settings_.BadRecords == BadRecordChoice::stop;
      } else if (InRegion(record.X, record.Y, settings_.Region)) {
        writing_line_ = report.line;
        writer_->Write(record);
      } else {
        ++counters_.DeletedCount;
      }
    } else {
      host_.WaitForNext(counters_);
      counters_.NextRequested = false;
    }
    ++counters_.RecordCount;
    host_.ShowCounters(counters_);
  }

  void Cut(const ReadReport& report) override {
    ++counters_.RejectedCount;
    KeepRejected(report);
  }

  bool ReadOn(const ReadProgress& input) override {
    progress_ += kProgressStep;
    if (progress_ == kProgressFull) progress_ = 0;
    host_.SetProgress(progress_, input.Position(), input.Size());
    // A full disk will not empty itself: stop at the first failed write.
    return !(counters_.StopRequested || output_.WriteFailed() || stopped_at_bad_record_);
  }

  bool StoppedAtBadRecord() const { return stopped_at_bad_record_; }

  // A feature of an exchange kind without a usable point. Whatever the
  // choice it makes no record: written at 0,0 it would be made up. skip and
  // stop count it as rejected; the rejects keep where it was and why.
  bool RejectsBadPoints() const {
    return writer_ != nullptr && settings_.BadRecords != BadRecordChoice::write;
  }
  void BadPoint(std::int64_t line, const std::string& text) {
    if (writer_ == nullptr) return;
    if (rejects_ != nullptr) {
      const std::string kept = "line " + std::to_string(line) + ": " + text + "\n";
      rejects_->Write(kept);
    }
    if (!RejectsBadPoints()) return;
    ++counters_.RejectedCount;
    stopped_at_bad_record_ = settings_.BadRecords == BadRecordChoice::stop;
  }

 private:
  // The record's bytes as they stood in the input, so that it can be mended and read again.
  void KeepRejected(const ReadReport& report) {
    if (rejects_ == nullptr) return;
    rejects_->Write(report.source_bytes);
    if (rejects_line_end_) rejects_->Write("\r\n", 2);
  }

 private:
  PassHost& host_;
  TRunSettings& settings_;
  TPassCounters& counters_;
  RecordChoices& choices_;
  RecordWriter* writer_;  // none in a view pass
  const OutputFile& output_;
  int progress_ = 0;
  bool stopped_at_bad_record_ = false;
  std::int64_t& writing_line_;  // the input line of the record being written
  ByteWriter* rejects_;         // none without --rejects
  bool rejects_line_end_;       // a text line's end goes with it
};

// The open input and output of one pass.
class PassFiles {
 public:
  PassFiles(const TRunSettings& settings, PassHost& host)
      : settings_(settings),
        choices_(ChoicesOf(settings)),
        input_(NoteSink(host, settings.InputPath), &choices_),
        output_notes_(WriterNoteSink(host, settings.InputPath, writing_line_)) {}

  std::optional<PassFailure> Open() {
    if (std::optional<InputFailure> failure =
            input_.Open(settings_.InputPath, settings_.InputKind, settings_.InputEncoding)) {
      return PassFailure{failure->kind == InputFailure::Kind::wrong_kind
                             ? PassOutcome::wrong_kind
                             : PassOutcome::input_failed,
                         InputFailureMessage(*failure, settings_.InputPath)};
    }
    if (!Converting()) return std::nullopt;
    // A view pass steps one record at a time; passes side by side have the cores already.
    if (settings_.ReadAhead && ReadAheadAvailable()) input_.ReadAhead();
    std::string reason;
    if (!output_.Create(settings_.OutputPath, reason)) {
      return OutputFailure(kOutputCreateMessage, reason, settings_.OutputPath);
    }
    writer_ =
        KindInfo(settings_.OutputKind)
            .open_writer({output_.Writer(), settings_.OutputEncoding, output_notes_, &choices_});
    writer_->Begin();
    return OpenRejects();
  }

  // Reads the whole input through steps; the output replaces its name only
  // when the whole input was read.
  std::optional<PassFailure> Run(PassHost& host, TPoiRecord& record, TRunSettings& settings,
                                 TPassCounters& counters) {
    PassSteps steps(host, settings, counters, choices_, writer_.get(), output_, writing_line_,
                    KeepingRejects() ? &rejects_.Writer() : nullptr);
    input_.SetBadPointSink(
        [&steps](std::int64_t line, const std::string& text) { steps.BadPoint(line, text); },
        steps.RejectsBadPoints());
    const std::optional<InputFailure> failure = input_.ReadAll(record, steps);
    input_.SetBadPointSink({}, false);
    output_notes_.Flush();
    counters.ReplacedCount = input_.Notes().ReplacedCount() + output_notes_.ReplacedCount();
    counters.SkippedCounts = input_.Notes().SkippedCounts();
    counters.NotedCounts = input_.Notes().Counts();
    for (const auto& [what, count] : output_notes_.Counts()) {
      counters.NotedCounts.emplace_back(what, count);
    }
    if (failure) {
      output_.Abandon();
      if (KeepingRejects()) rejects_.Abandon();
      return PassFailure{PassOutcome::input_failed,
                         InputFailureMessage(*failure, settings_.InputPath)};
    }
    // The rejects are complete even when the pass stopped at the first.
    std::string reason;
    if (KeepingRejects() && !rejects_.Commit(reason, [&host] { host.HandleEvents(); })) {
      output_.Abandon();
      return OutputFailure(kOutputWriteMessage, reason, settings_.RejectsPath);
    }
    if (steps.StoppedAtBadRecord()) {
      output_.Abandon();
      return PassFailure{PassOutcome::bad_record,
                         {kBadRecordStopMessage, settings_.InputPath, 0, true}};
    }
    input_.Close();
    if (!Converting()) return std::nullopt;
    writer_->End();
    if (!output_.Commit(reason, [&host] { host.HandleEvents(); })) {
      return OutputFailure(kOutputWriteMessage, reason, settings_.OutputPath);
    }
    return std::nullopt;
  }

  ReadProgress Input() const { return input_.Progress(); }

 private:
  bool Converting() const { return settings_.Mode == TRunMode::rmConvert; }
  bool KeepingRejects() const { return Converting() && !settings_.RejectsPath.empty(); }

  // The file of the rejected records' bytes, made like the output and never
  // the input or the output itself.
  std::optional<PassFailure> OpenRejects() {
    if (!KeepingRejects()) return std::nullopt;
    if (IsSameFile(settings_.InputPath, settings_.RejectsPath) ||
        IsSameFile(settings_.OutputPath, settings_.RejectsPath)) {
      output_.Abandon();
      return PassFailure{PassOutcome::refused, {kSameFileMessage, settings_.RejectsPath, 0, true}};
    }
    std::string reason;
    if (!rejects_.Create(settings_.RejectsPath, reason)) {
      output_.Abandon();
      return OutputFailure(kOutputCreateMessage, reason, settings_.RejectsPath);
    }
    input_.KeepSourceBytes();
    return std::nullopt;
  }

  const TRunSettings& settings_;
  RecordChoices choices_;
  RecordInput input_;
  OutputFile output_;
  OutputFile rejects_;
  std::int64_t writing_line_ = 0;
  FormatNotes output_notes_;
  std::unique_ptr<RecordWriter> writer_;
};

}  // namespace

PassOutcome RunPass(PassHost& host, TPoiRecord& record, TPassCounters& counters) {
  TRunSettings settings = host.Settings();

  // 1. Creating the output must never empty the input.
  if (settings.Mode == TRunMode::rmConvert && IsSameFile(settings.InputPath, settings.OutputPath)) {
    host.ShowMessage({kSameFileMessage, settings.OutputPath, 0, false});
    return PassOutcome::refused;
  }
  // 2. to 4. Flags, controls, progress.
  counters.NextRequested = false;
  counters.StopRequested = false;
  host.SetPassRunning(true, settings.Mode);
  host.SetProgress(0, 0, 0);

  // 5. and 6. Open the files.
  PassFiles files(settings, host);
  auto finish = [&](PassOutcome outcome) {
    host.SetProgress(kProgressFull, files.Input().Position(), files.Input().Size());
    host.SetPassRunning(false, settings.Mode);
    return outcome;
  };
  std::optional<PassFailure> failure = files.Open();
  if (!failure) {
    // 7. to 9. Record after record, then close.
    counters.RecordCount = 0;
    counters.DeletedCount = 0;
    counters.ReplacedCount = 0;
    counters.SkippedCounts.clear();
    counters.RejectedCount = 0;
    counters.NotedCounts.clear();
    failure = files.Run(host, record, settings, counters);
  }
  if (failure) {
    host.ShowMessage(failure->message);
    return finish(failure->outcome);
  }
  // 10. Return the window to idle.
  return finish(PassOutcome::completed);
}
