// A pass that reads on a thread of its own gives the host the same calls in
// the same order, the same counters and the same bytes as one that reads on
// its own thread, for every kind and every way a pass ends.
#include "formats/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "formats/exchange/xml/xml_segments.h"
#include "formats/file_kinds.h"
#include "io/write_behind.h"
#include "run/pass.h"
#include "support/temp_folder.h"

namespace {

// Records every call of the pass as one line, in order.
class LoggingHost : public PassHost {
 public:
  explicit LoggingHost(TRunSettings settings) : settings_(std::move(settings)) {}

  TRunSettings Settings() override { return settings_; }
  void RefreshRecordChoices(TRunSettings&) override { log.push_back("refresh"); }
  void SetPassRunning(bool running, TRunMode) override {
    log.push_back(running ? "running" : "idle");
  }
  void ShowRecord(const TPoiRecord& record) override {
    log.push_back("record " + record.Name + " " + std::to_string(record.X));
  }
  void ShowCounters(const TPassCounters& counters) override {
    log.push_back("count " + std::to_string(counters.RecordCount) + " " +
                  std::to_string(counters.DeletedCount) + " " +
                  std::to_string(counters.RejectedCount));
    if (on_counters) on_counters(*owned_counters);
  }
  void SetProgress(int position, std::uint64_t bytes, std::uint64_t) override {
    log.push_back("progress " + std::to_string(position) + " " + std::to_string(bytes));
  }
  void WaitForNext(TPassCounters&) override { log.push_back("wait"); }
  void ShowMessage(const PassMessage& message) override {
    log.push_back("message " + message.file + ":" + std::to_string(message.line) + " " +
                  message.text);
  }
  void ShowNote(const PassMessage& message) override {
    log.push_back("note " + message.file + ":" + std::to_string(message.line) + " " + message.text);
  }

  std::vector<std::string> log;
  // The counters the pass runs with, which the window's Stop sets.
  TPassCounters* owned_counters = nullptr;
  std::function<void(TPassCounters&)> on_counters;

 private:
  TRunSettings settings_;
};

// Enough records for several batches, with something to tell in many of them.
constexpr int kRecords = 2500;

std::string Coordinate(int i) { return std::to_string(5 + i % 10) + "." + std::to_string(i); }

std::string CsvInput() {
  std::string text;
  for (int i = 0; i < kRecords; ++i) {
    if (i % 300 == 7) text += "\r\n";  // counted as an empty line
    const bool bad = i % 97 == 5;
    text += "Name " + std::to_string(i) + (i % 41 == 3 ? " \xCE\xA9" : "") + ",Remark," +
            (bad ? "east" : Coordinate(i)) + "," + Coordinate(i + 1) + ",10117,Berlin,Street,1\r\n";
  }
  return text;
}

std::string GpxInput() {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  for (int i = 0; i < kRecords; ++i) {
    if (i % 500 == 9) text += "<trk><name>track</name></trk>\n";
    const std::string lat = i % 97 == 5 ? "" : " lat=\"" + Coordinate(i + 40) + "\"";
    text += "<wpt" + lat + " lon=\"" + Coordinate(i) + "\"><name>Name " + std::to_string(i) +
            (i % 41 == 3 ? " \xCE\xA9" : "") + "</name></wpt>\n";
  }
  return text + "</gpx>\n";
}

std::string GeoJsonInput() {
  std::string text = "{\"type\":\"FeatureCollection\",\"features\":[\n";
  for (int i = 0; i < kRecords; ++i) {
    const std::string point =
        i % 97 == 5 ? "[]" : "[" + Coordinate(i) + "," + Coordinate(i + 40) + "]";
    text += std::string(i == 0 ? "" : ",\n") +
            "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":" + point +
            "},\"properties\":{\"name\":\"Name " + std::to_string(i) +
            (i % 41 == 3 ? " \\u03a9" : "") + "\"}}";
  }
  return text + "\n]}\n";
}

// Where two logs part, with the lines there; empty when they are the same.
std::string FirstDifference(const std::vector<std::string>& one,
                            const std::vector<std::string>& other) {
  for (std::size_t i = 0; i < std::max(one.size(), other.size()); ++i) {
    const std::string a = i < one.size() ? one[i] : "(end)";
    const std::string b = i < other.size() ? other[i] : "(end)";
    if (a != b) return "call " + std::to_string(i) + ": " + a + " | " + b;
  }
  return "";
}

class ReadAheadTest : public TempFolderTest {
 protected:
  // The second thread is taken only when asked for.
  void SetUp() override {
    TempFolderTest::SetUp();
    setenv("POICONV_THREADS", "2", 1);
  }
  void TearDown() override {
    unsetenv("POICONV_THREADS");
    TempFolderTest::TearDown();
  }
  struct Pass {
    PassOutcome outcome;
    std::vector<std::string> log;
    TPassCounters counters;
    std::string output;
    std::string rejects;
  };

  TRunSettings Settings(const std::string& input, TFileKind from, TFileKind to) {
    TRunSettings settings;
    settings.InputPath = input;
    settings.InputKind = from;
    settings.OutputPath = Path(std::string("out.") + std::string(KindInfo(to).name));
    settings.OutputKind = to;
    return settings;
  }

  Pass Run(TRunSettings settings, bool read_ahead,
           const std::function<void(TPassCounters&)>& on_counters = {}) {
    settings.ReadAhead = read_ahead;
    WriteFile(settings.OutputPath, "old output");
    if (!settings.RejectsPath.empty()) WriteFile(settings.RejectsPath, "");
    LoggingHost host(settings);
    TPoiRecord record;
    Pass pass{};
    host.owned_counters = &pass.counters;
    host.on_counters = on_counters;
    pass.outcome = RunPass(host, record, pass.counters);
    pass.log = std::move(host.log);
    pass.log.push_back("last record " + record.Name);
    pass.output = settings.OutputPath == "/dev/full" ? "" : Read(settings.OutputPath);
    if (!settings.RejectsPath.empty()) pass.rejects = Read(settings.RejectsPath);
    return pass;
  }

  void WriteFile(const std::string& path, const std::string& text) {
    if (path != "/dev/full") Write(path.substr(path.rfind('/') + 1), text);
  }

  // Runs the pass both ways and expects the same of both; the progress too,
  // unless the input is cut ahead of the records.
  enum class Progress { compared, ignored };
  Pass ExpectSame(const TRunSettings& settings,
                  const std::function<void(TPassCounters&)>& on_counters = {},
                  Progress progress = Progress::compared) {
    Pass alone = Run(settings, false, on_counters);
    Pass ahead = Run(settings, true, on_counters);
    if (progress == Progress::ignored) {
      for (Pass* pass : {&alone, &ahead}) {
        std::erase_if(pass->log,
                      [](const std::string& line) { return line.starts_with("progress "); });
      }
    }
    EXPECT_EQ(ahead.outcome, alone.outcome);
    EXPECT_EQ(FirstDifference(ahead.log, alone.log), "");
    EXPECT_EQ(ahead.output, alone.output);
    EXPECT_EQ(ahead.rejects, alone.rejects);
    EXPECT_EQ(ahead.counters.RecordCount, alone.counters.RecordCount);
    EXPECT_EQ(ahead.counters.DeletedCount, alone.counters.DeletedCount);
    EXPECT_EQ(ahead.counters.RejectedCount, alone.counters.RejectedCount);
    EXPECT_EQ(ahead.counters.ReplacedCount, alone.counters.ReplacedCount);
    EXPECT_EQ(ahead.counters.SkippedCounts, alone.counters.SkippedCounts);
    EXPECT_EQ(ahead.counters.NotedCounts, alone.counters.NotedCounts);
    return alone;
  }

  // An input of each kind: three written by hand, the others converted from them.
  std::string Input(TFileKind kind) {
    switch (kind) {
      case TFileKind::fkCsv:
        return Write("in.csv", CsvInput());
      case TFileKind::fkGpx:
        return Write("in.gpx", GpxInput());
      case TFileKind::fkGeoJson:
        return Write("in.geojson", GeoJsonInput());
      default:
        break;
    }
    const bool from_gpx = kind == TFileKind::fkKml || kind == TFileKind::fkGeoJsonSeq;
    TRunSettings settings = Settings(Input(from_gpx ? TFileKind::fkGpx : TFileKind::fkCsv),
                                     from_gpx ? TFileKind::fkGpx : TFileKind::fkCsv, kind);
    settings.OutputPath = Path(std::string("in.") + std::string(KindInfo(kind).name));
    settings.ReadAhead = false;
    LoggingHost host(settings);
    TPoiRecord record;
    TPassCounters counters;
    EXPECT_EQ(RunPass(host, record, counters), PassOutcome::completed);
    return settings.OutputPath;
  }
};

TEST_F(ReadAheadTest, EveryKindToEveryKindGivesTheSameCallsCountersAndBytes) {
  if (!ReadAheadAvailable()) GTEST_SKIP() << "one core: every pass reads on its own thread";
  for (const FileKindInfo& from : FileKinds()) {
    if (from.open_writer == nullptr) continue;  // a read-only kind has no input made here
    const std::string input = Input(from.kind);
    for (const FileKindInfo& to : FileKinds()) {
      if (to.open_writer == nullptr) continue;
      SCOPED_TRACE(std::string(from.name) + " to " + std::string(to.name));
      ExpectSame(Settings(input, from.kind, to.kind));
    }
  }
}

TEST_F(ReadAheadTest, SettingsThatReadersAndTheLoopTellAboutGiveTheSame) {
  if (!ReadAheadAvailable()) GTEST_SKIP() << "one core: every pass reads on its own thread";
  const struct {
    TFileKind from;
    BadRecordChoice bad_records;
    bool rejects;
    TRegion region;
    TextEncoding encoding;
  } cases[] = {
      {TFileKind::fkCsv, BadRecordChoice::skip, true, TRegion::rgGermany, TextEncoding::utf8},
      {TFileKind::fkCsv, BadRecordChoice::stop, true, TRegion::rgAll, TextEncoding::windows1252},
      {TFileKind::fkGpx, BadRecordChoice::write, true, TRegion::rgAll, TextEncoding::utf8},
      {TFileKind::fkGpx, BadRecordChoice::skip, true, TRegion::rgGermany, TextEncoding::utf8},
      {TFileKind::fkGpx, BadRecordChoice::stop, false, TRegion::rgAll, TextEncoding::utf8},
      {TFileKind::fkGeoJson, BadRecordChoice::skip, true, TRegion::rgAll, TextEncoding::utf8},
      {TFileKind::fkGeoJson, BadRecordChoice::stop, true, TRegion::rgAll, TextEncoding::utf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KindInfo(c.from).name) + " " +
                 std::to_string(static_cast<int>(c.bad_records)));
    TRunSettings settings = Settings(Input(c.from), c.from, TFileKind::fkCsv);
    settings.BadRecords = c.bad_records;
    settings.Region = c.region;
    settings.InputEncoding = c.encoding;
    if (c.rejects) settings.RejectsPath = Path("rejects.txt");
    const Pass pass = ExpectSame(settings);
    if (c.bad_records == BadRecordChoice::stop) {
      EXPECT_EQ(pass.outcome, PassOutcome::bad_record);
      EXPECT_EQ(pass.output, "old output");
    }
  }
}

TEST_F(ReadAheadTest, AStopOrAFailedWriteEndsThePassAtTheSameRecord) {
  if (!ReadAheadAvailable()) GTEST_SKIP() << "one core: every pass reads on its own thread";
  for (const TFileKind from : {TFileKind::fkCsv, TFileKind::fkGpx, TFileKind::fkGeoJson}) {
    SCOPED_TRACE(std::string(KindInfo(from).name));
    const std::string input = Input(from);
    const Pass stopped = ExpectSame(Settings(input, from, TFileKind::fkDat), [](TPassCounters& c) {
      if (c.RecordCount == 700) c.StopRequested = true;
    });
    EXPECT_EQ(stopped.counters.RecordCount, 700);

    // Written on a thread of its own, a failed write shows a buffer or two
    // later: the same failure, told once, after more records perhaps.
    TRunSettings full = Settings(input, from, TFileKind::fkKml);
    full.OutputPath = "/dev/full";
    for (const bool second_thread : {false, true}) {
      const Pass failed = Run(full, second_thread);
      EXPECT_EQ(failed.outcome, PassOutcome::output_failed);
      EXPECT_EQ(std::count_if(failed.log.begin(), failed.log.end(),
                              [](const std::string& line) {
                                return line.starts_with("message /dev/full:0 ") &&
                                       line.ends_with("(No space left on device)");
                              }),
                1);
      EXPECT_LE(failed.counters.RecordCount, kRecords);
    }
  }
}

TEST_F(ReadAheadTest, AnInputThatBreaksOffMidwayFailsAlikeAndKeepsTheOldOutput) {
  if (!ReadAheadAvailable()) GTEST_SKIP() << "one core: every pass reads on its own thread";
  const std::string gpx = GpxInput();
  const std::string json = GeoJsonInput();
  const struct {
    TFileKind kind;
    std::string name;
    std::string text;
  } cases[] = {
      {TFileKind::fkGpx, "broken.gpx", gpx.substr(0, gpx.size() / 2) + "<wpt lat=\"1\"</gpx>"},
      {TFileKind::fkGeoJson, "broken.geojson", json.substr(0, json.size() / 2) + "}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Pass pass = ExpectSame(Settings(Write(c.name, c.text), c.kind, TFileKind::fkCsv));
    EXPECT_EQ(pass.outcome, PassOutcome::input_failed);
    EXPECT_GT(pass.counters.RecordCount, 1000);
    EXPECT_EQ(pass.output, "old output");
  }
}

TEST_F(ReadAheadTest, LongTextsAmongShortOnesArriveWhole) {
  if (!ReadAheadAvailable()) GTEST_SKIP() << "one core: every pass reads on its own thread";
  // Texts past the batch's own bytes are moved from the reading thread, the rest copied.
  std::string lines;
  for (int i = 0; i < 300; ++i) {
    const std::string name = i % 70 == 1 ? std::string(100000 + i, 'n') : "Name";
    lines += name + ",Remark,13.4,52.5,10117,Berlin,Street,1\r\n";
  }
  const std::string input = Write("long.csv", lines);
  EXPECT_EQ(ExpectSame(Settings(input, TFileKind::fkCsv, TFileKind::fkCsv)).output.size(),
            lines.size() - 300 * std::string(".4,52.5").size() +
                300 * std::string(".40000,52.50000").size());
}

// GPX and KML documents cut into small segments, parsed on the workers: the
// same calls, counters and bytes as one reader, wherever the cuts fall.
class XmlSegmentsTest : public ReadAheadTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    unsetenv("POICONV_THREADS");
    SetXmlSegmentBytes(4096);
  }
  void TearDown() override {
    SetXmlSegmentBytes(std::size_t{1} << 20);
    ReadAheadTest::TearDown();
  }

  // The pass both ways; the segments must have been read.
  Pass ExpectSameInSegments(const TRunSettings& settings,
                            const std::function<void(TPassCounters&)>& on_counters = {}) {
    const std::size_t before = XmlSegmentsParsed();
    const Pass pass = ExpectSame(settings, on_counters, Progress::ignored);
    EXPECT_GT(XmlSegmentsParsed(), before + 5);
    return pass;
  }
};

// Lines that begin as a waypoint's, count of them, for a comment or CDATA
// section longer than a segment.
std::string WaypointLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "<wpt lat=\"1\" lon=\"2\"><name>inside</name></wpt>\n";
  return lines;
}

// text with insert put in place of the line feed before the line of the wpt-th waypoint.
std::string WithBefore(std::string text, int wpt, const std::string& tag,
                       const std::string& insert) {
  std::size_t at = 0;
  for (int i = 0; i <= wpt; ++i) at = text.find("\n<" + tag, at + 1);
  return text.insert(at + 1, insert);
}

TEST_F(XmlSegmentsTest, DocumentsReadInSegmentsGiveTheSameAsOneReader) {
  if (!SecondThreadAvailable()) GTEST_SKIP() << "one core: a document is read on one thread";
  const std::string gpx = GpxInput();
  const std::string kml = Read(Input(TFileKind::fkKml));
  std::string no_points = gpx;
  for (std::size_t at = 0; (at = no_points.find(" lat=", at)) != std::string::npos;) {
    no_points.replace(at, 5, " lax=");
  }
  const struct {
    std::string name;
    std::string text;
    PassOutcome outcome;
  } cases[] = {
      {"plain.gpx", gpx, PassOutcome::completed},
      {"plain.kml", kml, PassOutcome::completed},
      // The head's elements end and others begin: read on alone from there.
      {"two-documents.kml", WithBefore(kml, 1200, "Placemark", "</Document><Document>\n"),
       PassOutcome::completed},
      // Cut inside a comment and a CDATA section.
      {"comment.gpx", WithBefore(gpx, 900, "wpt", "<!--\n" + WaypointLines(300) + "-->\n"),
       PassOutcome::completed},
      {"cdata.gpx",
       WithBefore(gpx, 1500, "wpt",
                  "<wpt lat=\"3\" lon=\"4\"><desc><![CDATA[\n" + WaypointLines(300) +
                      "]]></desc></wpt>\n"),
       PassOutcome::completed},
      // No record line in many segments' length: read on alone.
      {"long-text.gpx",
       WithBefore(gpx, 1000, "wpt",
                  "<wpt lat=\"5\" lon=\"6\"><desc>" + std::string(50000, 'x') + "</desc></wpt>\n"),
       PassOutcome::completed},
      // Told with the document's line and the file's byte.
      {"bad-byte.gpx",
       WithBefore(gpx, 2000, "wpt", "<wpt lat=\"3\" lon=\"4\"><name>\xFF</name></wpt>\n"),
       PassOutcome::completed},
      // No record: what the document held instead, from every segment.
      {"no-points.gpx", no_points, PassOutcome::completed},
      // Malformed midway: the same line, the records before it handed on.
      {"broken.gpx", WithBefore(gpx, 1700, "wpt", "<wpt lat=\"1\"</gpx>\n"),
       PassOutcome::input_failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TFileKind kind = c.name.ends_with(".kml") ? TFileKind::fkKml : TFileKind::fkGpx;
    const Pass pass = ExpectSameInSegments(Settings(Write(c.name, c.text), kind, TFileKind::fkCsv));
    EXPECT_EQ(pass.outcome, c.outcome);
  }
}

// A segment parsed at once gives up where a long run passes without a part
// handed over (here a comment, and a start tag of many attributes): the rest
// is read alone, as by one reader.
TEST_F(XmlSegmentsTest, LongRunsWithoutAPartAreReadAlone) {
  if (!SecondThreadAvailable()) GTEST_SKIP() << "one core: a document is read on one thread";
  SetXmlSegmentBytes(96 * 1024);
  const std::string gpx = GpxInput();
  std::string attributes;
  for (int i = 0; attributes.size() < 100 * 1024; ++i) {
    attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i % 7) + "\"";
  }
  int points = 0;  // the waypoints of gpx with both coordinates
  for (int i = 0; i < kRecords; ++i) points += i % 97 != 5;
  const struct {
    std::string name;
    std::string text;
    int records;
  } cases[] = {
      {"comment.gpx", WithBefore(gpx, 1500, "wpt", "<!--" + std::string(80 * 1024, 'c') + "-->\n"),
       points},
      {"start-tag.gpx",
       WithBefore(gpx, 1500, "wpt", "<wpt lat=\"1\" lon=\"2\"" + attributes + "/>\n"), points + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = XmlSegmentsParsed();
    const Pass pass = ExpectSame(
        Settings(Write(c.name, c.text), TFileKind::fkGpx, TFileKind::fkCsv), {}, Progress::ignored);
    EXPECT_GT(XmlSegmentsParsed(), before);
    EXPECT_EQ(pass.outcome, PassOutcome::completed);
    EXPECT_EQ(pass.counters.RecordCount, c.records);
  }
}

TEST_F(XmlSegmentsTest, AStopEndsThePassAtTheSameRecord) {
  if (!SecondThreadAvailable()) GTEST_SKIP() << "one core: a document is read on one thread";
  const Pass stopped = ExpectSameInSegments(
      Settings(Input(TFileKind::fkGpx), TFileKind::fkGpx, TFileKind::fkDat), [](TPassCounters& c) {
        if (c.RecordCount == 700) c.StopRequested = true;
      });
  EXPECT_EQ(stopped.counters.RecordCount, 700);
}

}  // namespace
