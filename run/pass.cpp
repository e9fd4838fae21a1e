#include "run/pass.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "filters/record_filters.h"
#include "formats/crs_transform.h"
#include "formats/file_kinds.h"
#include "formats/read_loop.h"
#include "io/output_file.h"
#include "io/same_file.h"
#include "io/write_behind.h"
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

// What a writer tells concerns the record it writes: the name of the input
// being read and the record's line there say where to look, where the
// output is not yet in its place.
FormatNotes::Sink WriterNoteSink(PassHost& host, const std::string& input,
                                 const std::int64_t& input_line) {
  return [&host, &input, &input_line](std::int64_t, const std::string& text) {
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

// The coordinate systems of a pass: the input's numbers into the record's
// degrees, and the degrees into the output's numbers; none without --in-crs
// and --out-crs.
struct PassCrs {
  std::unique_ptr<CrsTransform> to_degrees;
  std::unique_ptr<CrsTransform> from_degrees;
  std::string to_degrees_words;  // "from EPSG:25832 to WGS 84 degrees"
  std::string from_degrees_words;

  std::optional<PassFailure> Open(const TRunSettings& settings) {
    std::optional<PassFailure> failure =
        Make(settings.InputCrs, CrsTransform::Direction::to_degrees, to_degrees, to_degrees_words);
    if (failure) return failure;
    return Make(settings.OutputCrs, CrsTransform::Direction::from_degrees, from_degrees,
                from_degrees_words);
  }

 private:
  static std::optional<PassFailure> Make(const std::string& crs, CrsTransform::Direction direction,
                                         std::unique_ptr<CrsTransform>& transform,
                                         std::string& words) {
    if (crs.empty()) return std::nullopt;
    std::string error;
    transform = CrsTransform::Create(crs, direction, error);
    if (!transform) return PassFailure{PassOutcome::refused, {MessageText(error), "", 0, false}};
    words = direction == CrsTransform::Direction::to_degrees ? "from " + crs + " to WGS 84 degrees"
                                                             : "from WGS 84 degrees to " + crs;
    return std::nullopt;
  }
};

// Each record read: shown, converted, filtered, written, counted.
class PassSteps final : public RecordVisitor {
 public:
  PassSteps(PassHost& host, TRunSettings& settings, TPassCounters& counters, RecordChoices& choices,
            RecordWriter* writer, const OutputFile& output, std::int64_t& writing_line,
            ByteWriter* rejects, const PassCrs& crs, RecordFilters& filters)
      : host_(host),
        settings_(settings),
        counters_(counters),
        choices_(choices),
        writer_(writer),
        output_(output),
        writing_line_(writing_line),
        rejects_(rejects),
        rejects_line_end_(KindInfo(settings.InputKind).text_lines),
        crs_(crs),
        filters_(filters) {}

  void BeforeRead() override {
    host_.RefreshRecordChoices(settings_);
    choices_ = ChoicesOf(settings_);
    if (crs_.from_degrees) choices_.crs_digits = crs_.from_degrees->Digits();
  }

  void Take(TPoiRecord& record, const ReadReport& report) override {
    // The record is on show while its message is.
    host_.ShowRecord(record);
    if (report.coordinate_unparsed) {
      host_.ShowMessage(CoordinateMessage(record.SourceLine, settings_.InputPath, report.line));
    }
    if (report.Bad()) KeepRejected(report);
    ConvertCoordinates(record, settings_.InputNumbers, settings_.OutputNumbers);
    // From here the record holds degrees, which the filters test; the
    // output's coordinate system comes last. A bad record's coordinates are
    // none of the input's, so they are not transformed.
    const bool in_degrees =
        report.Bad() || Transformed(crs_.to_degrees.get(), crs_.to_degrees_words, record, report);
    if (writer_) {
      if (!in_degrees) {
        // Told and counted as a bad record.
      } else if (report.Bad() && settings_.BadRecords != BadRecordChoice::write) {
        ++counters_.RejectedCount;
        stopped_at_bad_record_ = settings_.BadRecords == BadRecordChoice::stop;
      } else if (!InRegion(record.X, record.Y, settings_.Region) ||
                 // in degrees, whichever numbers the output holds
                 !filters_.Keep(record, settings_.OutputNumbers)) {
        ++counters_.DeletedCount;
      } else if (report.Bad() ||
                 Transformed(crs_.from_degrees.get(), crs_.from_degrees_words, record, report)) {
        writing_line_ = report.line;
        writer_->Write(record);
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
  // Points PROJ could not transform, with --bad-records write.
  std::int64_t UntransformedCount() const { return untransformed_; }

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

  // Whether transform, if any, placed the record. A point PROJ cannot place
  // is a bad record, whatever the choice never written: its coordinates
  // would be made up. write counts it as skipped, skip and stop as rejected.
  bool Transformed(CrsTransform* transform, const std::string& words, TPoiRecord& record,
                   const ReadReport& report) {
    if (transform == nullptr || transform->Transform(record)) return true;
    host_.ShowMessage({MessageText("the coordinates cannot be transformed " + words + " (" +
                                   transform->Reason() + "): the record is not written"),
                       settings_.InputPath, report.line, false});
    if (writer_ == nullptr) return false;
    if (report.source_bytes.empty() && rejects_ != nullptr) {
      rejects_->Write("line " + std::to_string(report.line) + ": " + transform->Reason() + "\n");
    } else {
      KeepRejected(report);
    }
    if (settings_.BadRecords == BadRecordChoice::write) {
      ++untransformed_;
    } else {
      ++counters_.RejectedCount;
      stopped_at_bad_record_ = settings_.BadRecords == BadRecordChoice::stop;
    }
    return false;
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
  const PassCrs& crs_;
  RecordFilters& filters_;
  std::int64_t untransformed_ = 0;
};

// What notes counted since before: one input's share of a writer's counts.
CountsByWhat CountsSince(const CountsByWhat& now, const CountsByWhat& before) {
  CountsByWhat since;
  for (const auto& [what, count] : now) {
    std::int64_t earlier = 0;
    for (const auto& [before_what, before_count] : before) {
      if (before_what == what) earlier = before_count;
    }
    if (count > earlier) since.emplace_back(what, count - earlier);
  }
  return since;
}

// The output of a pass, which its inputs are written to one after another,
// and the file of the rejected records' bytes.
class PassOutput {
 public:
  PassOutput(const TRunSettings& settings, PassHost& host)
      : settings_(settings),
        choices_(ChoicesOf(settings)),
        notes_(WriterNoteSink(host, input_path_, writing_line_)),
        filters_(settings.Filters) {}

  // Creates the output and the rejects, neither of which may be an input,
  // and begins the output's document. filled_parts tells a table writer
  // which parts of the record the inputs may hold.
  std::optional<PassFailure> Open(std::span<const TFurtherInput> inputs,
                                  std::function<unsigned()> filled_parts) {
    if (!Converting()) return std::nullopt;
    std::string reason;
    if (!output_.Create(settings_.OutputPath, reason)) {
      return OutputFailure(kOutputCreateMessage, reason, settings_.OutputPath);
    }
    if (settings_.ReadAhead && SecondThreadAvailable()) output_.Writer().WriteOnThread();
    writer_ = KindInfo(settings_.OutputKind)
                  .open_writer({output_.Writer(), settings_.OutputEncoding, notes_, &choices_,
                                &settings_.Table, std::move(filled_parts)});
    writer_->Begin();
    return OpenRejects(inputs);
  }

  // The input whose records are written now, for the writer's notes.
  void Reading(const std::string& input) { input_path_ = input; }

  // Reads input to its end through steps, and counts what it counted.
  std::optional<PassFailure> Read(PassHost& host, TPoiRecord& record, TRunSettings& settings,
                                  TPassCounters& counters, RecordInput& input, const PassCrs& crs,
                                  bool& stopped) {
    const std::int64_t replaced_before = notes_.ReplacedCount();
    const CountsByWhat counts_before = notes_.Counts();
    const CountsByWhat filters_before = filters_.Counts();
    PassSteps steps(host, settings, counters, choices_, writer_.get(), output_, writing_line_,
                    KeepingRejects() ? &rejects_.Writer() : nullptr, crs, filters_);
    input.SetBadPointSink(
        [&steps](std::int64_t line, const std::string& text) { steps.BadPoint(line, text); },
        steps.RejectsBadPoints());
    const std::optional<InputFailure> failure = input.ReadAll(record, steps);
    input.SetBadPointSink({}, false);
    notes_.Flush();
    counters.ReplacedCount =
        input.Notes().ReplacedCount() + notes_.ReplacedCount() - replaced_before;
    counters.SkippedCounts = input.Notes().SkippedCounts();
    if (steps.UntransformedCount() > 0) {
      AddCount(counters.SkippedCounts, "point PROJ cannot transform", steps.UntransformedCount());
    }
    counters.NotedCounts = input.Notes().Counts();
    for (const auto& [what, count] : CountsSince(notes_.Counts(), counts_before)) {
      counters.NotedCounts.emplace_back(what, count);
    }
    // What the filters dropped goes into the summary, each input its share.
    for (const auto& [what, count] : CountsSince(filters_.Counts(), filters_before)) {
      counters.NotedCounts.emplace_back(what.starts_with("--") ? "deleted by " + what : what,
                                        count);
    }
    stopped = steps.StoppedAtBadRecord();
    if (failure) {
      return PassFailure{PassOutcome::input_failed,
                         InputFailureMessage(*failure, settings.InputPath)};
    }
    return std::nullopt;
  }

  // Ends the output and puts it in its place, unless stopped at a bad
  // record. The rejects are complete even then.
  std::optional<PassFailure> Finish(PassHost& host, bool stopped) {
    std::string reason;
    if (KeepingRejects() && !rejects_.Commit(reason, [&host] { host.HandleEvents(); })) {
      output_.Abandon();
      return OutputFailure(kOutputWriteMessage, reason, settings_.RejectsPath);
    }
    if (stopped) {
      output_.Abandon();
      return PassFailure{PassOutcome::bad_record, {kBadRecordStopMessage, input_path_, 0, true}};
    }
    if (!Converting()) return std::nullopt;
    // That the filters dropped every POI is told, so that an empty output is never a riddle.
    if (filters_.Kept() == 0 && filters_.Dropped() > 0) {
      host.ShowNote({kAllFilteredMessage, input_path_, 0, false});
    }
    writer_->End();
    if (!output_.Commit(reason, [&host] { host.HandleEvents(); })) {
      return OutputFailure(kOutputWriteMessage, reason, settings_.OutputPath);
    }
    return std::nullopt;
  }

  void Abandon() {
    output_.Abandon();
    if (KeepingRejects()) rejects_.Abandon();
  }

  bool KeepingRejects() const { return Converting() && !settings_.RejectsPath.empty(); }
  const RecordChoices& Choices() const { return choices_; }

 private:
  bool Converting() const { return settings_.Mode == TRunMode::rmConvert; }

  // The file of the rejected records' bytes, made like the output and never
  // an input or the output itself.
  std::optional<PassFailure> OpenRejects(std::span<const TFurtherInput> inputs) {
    if (!KeepingRejects()) return std::nullopt;
    bool same = IsSameFile(settings_.OutputPath, settings_.RejectsPath);
    for (const TFurtherInput& input : inputs) {
      same = same || IsSameFile(input.Path, settings_.RejectsPath);
    }
    if (same) {
      output_.Abandon();
      return PassFailure{PassOutcome::refused, {kSameFileMessage, settings_.RejectsPath, 0, true}};
    }
    std::string reason;
    if (!rejects_.Create(settings_.RejectsPath, reason)) {
      output_.Abandon();
      return OutputFailure(kOutputCreateMessage, reason, settings_.RejectsPath);
    }
    return std::nullopt;
  }

  const TRunSettings& settings_;
  RecordChoices choices_;
  OutputFile output_;
  OutputFile rejects_;
  std::string input_path_;
  std::int64_t writing_line_ = 0;
  FormatNotes notes_;
  std::unique_ptr<RecordWriter> writer_;
  RecordFilters filters_;  // one for the output: --dedupe compares with all it wrote
};

std::optional<PassFailure> OpenInput(RecordInput& input, const TRunSettings& settings) {
  input.SetReadOptions(settings.Reading);
  std::optional<InputFailure> failure =
      input.Open(settings.InputPath, settings.InputKind, settings.InputEncoding, settings.Table);
  if (!failure) return std::nullopt;
  return PassFailure{failure->kind == InputFailure::Kind::wrong_kind ? PassOutcome::wrong_kind
                                                                     : PassOutcome::input_failed,
                     InputFailureMessage(*failure, settings.InputPath)};
}

void ClearCounts(TPassCounters& counters) {
  counters.RecordCount = 0;
  counters.DeletedCount = 0;
  counters.ReplacedCount = 0;
  counters.SkippedCounts.clear();
  counters.RejectedCount = 0;
  counters.NotedCounts.clear();
}

// The counters of the input at an index, as the caller keeps them.
using CountersOf = std::function<TPassCounters&(std::size_t input)>;

// The pass over inputs, one after another, into the one output; the output
// replaces its name only when every input was read to its end.
PassOutcome RunInputs(PassHost& host, TPoiRecord& record, TRunSettings settings,
                      std::span<const TFurtherInput> inputs, const CountersOf& counters_of) {
  const bool converting = settings.Mode == TRunMode::rmConvert;
  // 1. Creating the output must never empty an input.
  for (std::size_t i = 0; i < inputs.size() && converting; ++i) {
    if (IsSameFile(inputs[i].Path, settings.OutputPath)) {
      counters_of(i);  // the input refused is the last the counters tell of
      host.ShowMessage({kSameFileMessage, settings.OutputPath, 0, false});
      return PassOutcome::refused;
    }
  }
  // 2. to 4. Flags, controls, progress.
  TPassCounters* counters = &counters_of(0);
  counters->NextRequested = false;
  counters->StopRequested = false;
  host.SetPassRunning(true, settings.Mode);
  host.SetProgress(0, 0, 0);

  // 5. and 6. The coordinate systems, the first input, the output.
  PassCrs crs;
  PassOutput output(settings, host);
  std::unique_ptr<RecordInput> input;
  TRunSettings input_settings = settings;
  auto finish = [&](PassOutcome outcome) {
    const std::uint64_t position = input ? input->Progress().Position() : 0;
    const std::uint64_t size = input ? input->Progress().Size() : 0;
    host.SetProgress(kProgressFull, position, size);
    host.SetPassRunning(false, settings.Mode);
    return outcome;
  };
  auto open_input = [&](std::size_t i) {
    input_settings.InputPath = inputs[i].Path;
    input_settings.InputKind = inputs[i].Kind;
    output.Reading(inputs[i].Path);
    input = std::make_unique<RecordInput>(NoteSink(host, inputs[i].Path), &output.Choices());
    if (output.KeepingRejects()) input->KeepSourceBytes();
    // A view pass steps one record at a time; passes side by side have the cores already.
    if (converting && settings.ReadAhead) {
      if (ReadAheadAvailable()) {
        input->ReadAhead();
      } else if (SecondThreadAvailable()) {
        input->ReadBytesAhead();
      }
    }
    return OpenInput(*input, input_settings);
  };
  std::optional<PassFailure> failure = crs.Open(settings);
  if (!failure) failure = open_input(0);
  // The header of a table is written before a later input can be asked what it holds.
  const auto filled_parts = [&input, several = inputs.size() > 1]() -> unsigned {
    return several || !input ? kEveryFilledPart : input->FilledPartsHeld();
  };
  if (!failure) failure = output.Open(inputs, filled_parts);
  // 7. to 9. Record after record of each input, then close.
  bool stopped = false;
  for (std::size_t i = 0; !failure && !stopped && !counters->StopRequested && i < inputs.size();
       ++i) {
    if (i > 0) {
      const bool stop_requested = counters->StopRequested;
      counters = &counters_of(i);
      counters->StopRequested = stop_requested;
      failure = open_input(i);
      if (failure) break;
    }
    ClearCounts(*counters);
    failure = output.Read(host, record, input_settings, *counters, *input, crs, stopped);
    if (!failure) input->Close();
  }
  if (failure) {
    output.Abandon();
  } else {
    failure = output.Finish(host, stopped);
  }
  if (failure) {
    host.ShowMessage(failure->message);
    return finish(failure->outcome);
  }
  // 10. Return the window to idle.
  return finish(PassOutcome::completed);
}

}  // namespace

PassOutcome RunPass(PassHost& host, TPoiRecord& record, TPassCounters& counters) {
  TRunSettings settings = host.Settings();
  const TFurtherInput input[] = {{settings.InputPath, settings.InputKind}};
  return RunInputs(host, record, std::move(settings), input,
                   [&counters](std::size_t) -> TPassCounters& { return counters; });
}

PassOutcome RunMergingPass(PassHost& host, TPoiRecord& record,
                           std::vector<TPassCounters>& counters) {
  TRunSettings settings = host.Settings();
  std::vector<TFurtherInput> inputs = {{settings.InputPath, settings.InputKind}};
  inputs.insert(inputs.end(), settings.FurtherInputs.begin(), settings.FurtherInputs.end());
  counters.clear();
  counters.reserve(inputs.size());
  return RunInputs(host, record, std::move(settings), inputs,
                   [&counters](std::size_t i) -> TPassCounters& {
                     if (counters.size() <= i) counters.resize(i + 1);
                     return counters[i];
                   });
}
