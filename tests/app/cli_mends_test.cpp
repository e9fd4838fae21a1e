// poiconv run as a child process on the inputs people really have: files
// named for another kind, standard input and output, scripts reading the
// summary, failures, and what an adversary tries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// What one run of the program left behind. Both texts are the captured bytes unchanged, so a
// binary DAT output can be compared with a file byte for byte.
struct Result {
  int status;  // the exit status; 128 + the signal when one ended it
  std::string out;
  std::string err;
};

// Run stores the input as .stdin, Start forks the program onto it, and Wait reaps the child and
// collects what it wrote. The capture files have fixed names in the test's folder, so a test runs
// one child at a time: a second Start would empty the files of the first. Tests call Start and
// Wait themselves when standard input must be a particular file or the child must be signalled
// while it runs.
class CliMendsTest : public TempFolderTest {
 protected:
  // Starts poiconv in the test's folder with arguments as they are (no shell),
  // standard input from the named file, standard output and error to files.
  pid_t Start(const std::vector<std::string>& arguments, const std::string& input_name) const {
    const std::string folder = folder_.Path().string();
    // The entries point into the strings of arguments and are not copies. The vector is ready
    // before the fork, so the child finds it complete in its own copy of the memory.
    std::vector<char*> argv{const_cast<char*>(POICONV_BINARY)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child != 0) return child;
    // Only what a child may do between fork and exec.
    const int in = ::open((folder + "/" + input_name).c_str(), O_RDONLY);
    // O_TRUNC empties the captures, so a run that writes nothing is not credited with the text of
    // the run before it.
    const int out = ::open((folder + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((folder + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 stands for a folder or file that could not be set up, and 127 below for a program that
    // could not be started. The tests expect 0, 1 or 2, so neither passes for an answer of the
    // program itself.
    if (::chdir(folder.c_str()) != 0 || in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(POICONV_BINARY, argv.data());
    ::_exit(127);
  }

  // Call it once for each started child. The captures are read only after waitpid returns, when
  // the child can add nothing more to them.
  Result Wait(pid_t child) const {
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by SIGINT (2) gives 130, one ended by SIGTERM (15) gives 143, as a shell
    // reports them.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, Read(Path(".stdout")), Read(Path(".stderr"))};
  }

  // Runs poiconv on a terminal of the width given and returns all it showed there.
  std::string RunOnTerminal(const std::vector<std::string>& arguments, int columns) const {
    const std::string folder = folder_.Path().string();
    std::vector<char*> argv{const_cast<char*>(POICONV_BINARY)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The size is handed to forkpty, so the terminal has its width before the program can ask for
    // it.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
    // forkpty has already made the terminal the child's standard input, output and error, so no
    // dup2 is needed here and the text returned mixes both outputs.
    if (child == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      ::execv(POICONV_BINARY, argv.data());
      ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    // The terminal is drained before waitpid is called. The other way round, a child with more
    // output than the terminal buffers would block in its write and never end.
    for (;;) {
      const ssize_t count = ::read(terminal, buffer, sizeof buffer);
      if (count > 0) {
        shown.append(buffer, static_cast<std::size_t>(count));
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EIO once the child has closed the terminal
      }
    }
    ::close(terminal);
    ::waitpid(child, nullptr, 0);
    return shown;
  }

  // Runs poiconv with the bytes given on standard input.
  Result Run(const std::vector<std::string>& arguments, const std::string& input = "") const {
    // With the default empty input the program meets the end of standard input at once instead of
    // waiting for it.
    WriteWholeFile(Path(".stdin"), input);
    return Wait(Start(arguments, ".stdin"));
  }
};

// The macro has to be a string literal: it is joined with "/" at compile time, and only then is
// name appended.
std::string Sample(const std::string& name) { return ReadWholeFile(POICONV_SAMPLES "/" + name); }

// One record with six decimals in each coordinate. The text outputs expected below carry five, so
// 13.404954 comes back as 13.40495 and 52.520007 as 52.52001.
const std::string kCity = "Berlin,Mitte,13.404954,52.520007,10117,Berlin,Unter den Linden,1\r\n";

// --- The kind checked against the content -------------------------------------

TEST_F(CliMendsTest, AFileOfAnotherKindIsRefusedWithTheOptionThatReadsIt) {
  // Each message is compared as a beginning only, so the program may say more after it. Some
  // entries stop before the option that would be suggested.
  const struct {
    const char* sample;
    const char* name;  // what the file is called
    const char* message;
  } cases[] = {
      {"cities.gpx", "in.csv", "poiconv: in.csv: the content looks like GPX, not CSV: --from gpx"},
      {"cities.kml", "in.asc", "poiconv: in.asc: the content looks like KML, not ASC: --from kml"},
      {"cities.kmz", "in.csv", "poiconv: in.csv: the content looks like a KMZ archive, not CSV"},
      {"cities.dat", "in.csv", "poiconv: in.csv: the content looks like DAT, not CSV: --from dat"},
      {"cities.csv", "in.dat", "poiconv: in.dat: the content looks like CSV text, not DAT"},
      {"sights.asc", "in.dat", "poiconv: in.dat: the content looks like ASC text, not DAT"},
      {"cities.gpx", "in.kml", "poiconv: in.kml: the content looks like GPX, not KML"},
      {"cities.dat", "in.geojson", "poiconv: in.geojson: the content looks like DAT, not GeoJSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " as " + c.name);
    Write(c.name, Sample(c.sample));
    // Written anew for each case, so every refusal has to leave an existing output as it was.
    Write("out.gpx", "old");
    const Result result = Run({c.name, "out.gpx"});
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
    EXPECT_EQ(Read(Path("out.gpx")), "old");
    fs::remove(Path(c.name));
  }
  // The option the message names reads the file.
  Write("in.csv", Sample("cities.gpx"));
  // The name still says CSV, so this works only if --from outweighs the ending and the content
  // check accepts the kind it names.
  const Result read = Run({"-q", "--from", "gpx", "in.csv", "out.csv"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_TRUE(Read(Path("out.csv")).starts_with("Berlin,Mitte,13.40495,52.52001,"));
}

// --- "-": standard input and output ---------------------------------------------

TEST_F(CliMendsTest, DashReadsStandardInputAndWritesStandardOutput) {
  // The DAT file made here from one named file to another is the reference: the runs with a dash
  // or with ./- have to give the same bytes.
  Write("in.csv", kCity);
  ASSERT_EQ(Run({"-q", "in.csv", "file.dat"}).status, 0);
  const std::string dat = Read(Path("file.dat"));

  // The input has no name to tell its kind, so --from gives it, while out.dat still tells the kind
  // of the output.
  Result result = Run({"--from", "csv", "-", "out.dat"}, kCity);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "records 1, deleted 0\n");
  EXPECT_EQ(Read(Path("out.dat")), dat);

  // Not quiet on purpose: the summary has to go to standard error, since a single line of it on
  // standard output would spoil the DAT bytes compared below.
  result = Run({"--to", "dat", "in.csv", "-"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, dat);
  EXPECT_EQ(result.err, "records 1, deleted 0\n");

  result = Run({"-q", "-f", "dat", "-t", "csv", "-", "-"}, dat);
  EXPECT_EQ(result.out, "Berlin,Mitte,13.40495,52.52001,10117,Berlin,Unter den Linden,1\r\n");
  // A dash given as the output must not have created a file of that name.
  EXPECT_FALSE(fs::exists(Path("-")));

  // A file called - is ./-.
  Write("-", kCity);
  // The path opens an ordinary file, but its name has no ending, so the kind still has to be given
  // with -f, and with -t when it is the output below.
  ASSERT_EQ(Run({"-q", "-f", "csv", "./-", "dashed.dat"}).status, 0);
  EXPECT_EQ(Read(Path("dashed.dat")), dat);
  ASSERT_EQ(Run({"-q", "-t", "csv", "file.dat", "./-"}).status, 0);
  EXPECT_EQ(Read(Path("-")), "Berlin,Mitte,13.40495,52.52001,10117,Berlin,Unter den Linden,1\r\n");
}

TEST_F(CliMendsTest, DashWithoutItsKindOrWhereItCannotBeIsRefused) {
  Write("in.csv", kCity);
  // The input column matters for the fourth case: standard input is in.csv itself, opened under no
  // name the program is told, and the output in.csv must still be recognised as the same file.
  const struct {
    std::vector<std::string> arguments;
    const char* input;  // the file on standard input
    int status;
    const char* message;
  } cases[] = {
      {{"-", "out.dat"},
       "in.csv",
       2,
       "poiconv: - names standard input, which has no name to tell its kind"},
      {{"in.csv", "-"},
       "in.csv",
       2,
       "poiconv: - names standard output, which has no name to tell its kind"},
      {{"-f", "csv", "-t", "dat", "--output-dir", "o", "-"},
       "in.csv",
       2,
       "poiconv: --output-dir names each output after its INPUT, and - has no name"},
      // Standard input is the file the output would replace.
      {{"-f", "csv", "-", "in.csv"}, "in.csv", 1, "poiconv: in.csv: Eingabefile darf nicht gleich"},
      {{"-f", "kml", "-", "out.csv"},
       "in.kmz",
       2,
       "poiconv: -: a KMZ archive is read from a file, not from standard input"},
  };
  Write("in.kmz", Sample("cities.kmz"));
  for (const auto& c : cases) {
    // Run is not used here because it would put a copy in .stdin, and the output would then no
    // longer be the file being read.
    const Result result = Wait(Start(c.arguments, c.input));
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
  }
  EXPECT_EQ(Read(Path("in.csv")), kCity);
  EXPECT_FALSE(fs::exists(Path("-")));
  EXPECT_FALSE(fs::exists(Path("out.csv")));
}

// --- The summary for scripts --------------------------------------------------

// The last line of standard error.
std::string LastLine(const std::string& err) {
  // The search starts before the final line feed, which would otherwise be the one found. For
  // "a\nb\n" (4 characters) it starts at 2, finds the line feed at 1 and returns "b\n". A single
  // line has no earlier line feed and is returned whole. The result keeps its own line feed, so
  // callers compare with one.
  const auto start = err.rfind('\n', err.size() - 2);
  return err.substr(start == std::string::npos ? 0 : start + 1);
}

TEST_F(CliMendsTest, JsonSummaryIsTheLastLineWhateverHappened) {
  // The second row's coordinate "east" does not parse. Bad records are written unless another
  // choice is made, so the runs over this file expect 2 records and 0 rejected.
  Write("in.csv", kCity + "Bad,Row,east,52,,,,\r\n");
  Write("in.gpx", Sample("cities.gpx"));
  // The whole line is compared, so the order of the keys is fixed along with their values. A
  // picture is named under "picture" instead of "output", a view has neither, and a run with
  // --output-dir lists its files and then a total that adds them up.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string json;
  } cases[] = {
      {{"--summary", "json", "in.csv", "out.dat"},
       0,
       R"({"input":"in.csv","output":"out.dat","outcome":"completed","records":2,"deleted":0,)"
       R"("replaced_characters":0,"skipped":{},"rejected":0,"noted":{},"exit_status":0})"},
      // Quiet holds back the text line only.
      {{"-q", "--summary=json", "--region", "germany", "in.gpx", "out.csv"},
       0,
       R"({"input":"in.gpx","output":"out.csv","outcome":"completed","records":5,"deleted":2,)"
       R"("replaced_characters":0,"skipped":{},"rejected":0,"noted":{},"exit_status":0})"},
      {{"--summary", "json", "missing.csv", "out.dat"},
       1,
       R"({"input":"missing.csv","output":"out.dat","outcome":"input_failed","records":0,)"
       R"("deleted":0,"replaced_characters":0,"skipped":{},"rejected":0,"noted":{},"exit_status":1})"},
      {{"--summary", "json", "in.gpx", "out.kml", "--from", "csv"},
       2,
       R"({"input":"in.gpx","output":"out.kml","outcome":"wrong_kind","records":0,"deleted":0,)"
       R"("replaced_characters":0,"skipped":{},"rejected":0,"noted":{},"exit_status":2})"},
      {{"--summary", "json", "--view", "in.csv"},
       0,
       R"({"input":"in.csv","outcome":"completed","records":2,"deleted":0,)"
       R"("replaced_characters":0,"skipped":{},"rejected":0,"noted":{},"exit_status":0})"},
      {{"--summary", "json", "--map", "m.png", "in.csv"},
       0,
       R"({"input":"in.csv","picture":"m.png","outcome":"completed","records":2,"deleted":0,)"
       R"("replaced_characters":0,"skipped":{},"rejected":0,"noted":{},"exit_status":0})"},
      {{"--summary", "json", "-t", "asc", "--output-dir", "o", "in.csv", "missing.csv"},
       1,
       R"({"files":[{"input":"in.csv","output":"o/in.asc","outcome":"completed","records":2,)"
       R"("deleted":0,"replaced_characters":0,"skipped":{},"rejected":0,"noted":{}},{"input":"missing.csv",)"
       R"("output":"o/missing.asc","outcome":"input_failed","records":0,"deleted":0,)"
       R"("replaced_characters":0,"skipped":{},"rejected":0,"noted":{}}],"total":{"files":2,"failed":1,"records":2,)"
       R"("deleted":0,"replaced_characters":0,"skipped":{},"rejected":0,"noted":{}},"exit_status":1})"},
  };
  for (const auto& c : cases) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.json;
    EXPECT_EQ(LastLine(result.err), c.json + "\n") << result.err;
    // Nothing but messages before it: no text summary.
    EXPECT_EQ(result.err.find("\nrecords "), std::string::npos) << result.err;
  }
}

// --- Failures and progress ------------------------------------------------------

TEST_F(CliMendsTest, AfterAFailureTheLastLineSaysTheRunFailed) {
  Write("in.csv", kCity);
  // Two complete waypoints and a third cut off inside its tag: the pass fails only after it has
  // counted 2 records, which the last line must report.
  Write("bad.gpx", "<gpx><wpt lat=\"1\" lon=\"2\"/><wpt lat=\"3\" lon=\"4\"/><wpt");
  // The pass over bad.gpx fails after reading had begun, so this old content survives only if the
  // output is replaced at the end and not written in place.
  Write("out.csv", "old");
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* last_line;
  } cases[] = {
      {{"missing.csv", "out.dat"}, 1, "run failed\n"},
      {{"in.csv", "in.csv"}, 1, "run failed\n"},
      {{"bad.gpx", "out.csv"}, 1, "run failed after 2 records\n"},
      {{"in.csv", "no/folder/out.dat"}, 1, "run failed\n"},
      {{"--map", "no/folder/m.png", "in.csv"}, 1, "run failed after 1 record\n"},
  };
  for (const auto& c : cases) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.last_line;
    EXPECT_EQ(LastLine(result.err), c.last_line) << result.err;
  }
  EXPECT_EQ(Read(Path("out.csv")), "old");
}

// A failed file must not end the run: b.csv comes after both failures and is still converted. The
// total counts all 4 files but adds up only the records of the good ones, 1 + 2 = 3.
TEST_F(CliMendsTest, OutputDirMarksAFailedFileAndCountsItApart) {
  Write("a.csv", kCity);
  Write("b.csv", kCity + kCity);
  Write("c.csv", Sample("cities.gpx"));
  const Result result =
      Run({"-t", "asc", "--output-dir", "o", "a.csv", "missing.csv", "c.csv", "b.csv"});
  EXPECT_EQ(result.status, 2);  // the worst file's: c.csv is of another kind
  EXPECT_TRUE(
      result.err.ends_with("a.csv -> o/a.asc: records 1, deleted 0\n"
                           "missing.csv -> o/missing.asc: failed\n"
                           "c.csv -> o/c.asc: failed\n"
                           "b.csv -> o/b.asc: records 2, deleted 0\n"
                           "total: files 4, failed 2, records 3, deleted 0\n"))
      << result.err;
}

// Every stretch the terminal shows between carriage returns and line feeds
// fits its width, so nothing wraps.
void ExpectEveryLineFits(const std::string& shown, int columns) {
  std::size_t start = 0;
  int progress_lines = 0;
  while (start < shown.size()) {
    // With no further line end find_first_of gives npos, and the minimum turns that into the end
    // of the text, so the last stretch is checked too. A CR LF pair merely yields an empty stretch
    // between its two characters.
    const auto end = std::min(shown.find_first_of("\r\n", start), shown.size());
    const std::string line = shown.substr(start, end - start);
    // Progress is recognised by " of " or a percent sign. The count makes the check fail when no
    // progress was shown at all, where every line would fit trivially.
    if (line.find(" of ") != std::string::npos || line.find('%') != std::string::npos) {
      ++progress_lines;
    }
    if (line.find("records") == std::string::npos) {  // the summary's lines may wrap
      // Strictly less than the width: on 80 columns a line may have 79 characters, which leaves
      // the last column free.
      EXPECT_LT(static_cast<int>(line.size()), columns) << "[" << line << "]";
    }
    start = end + 1;
  }
  EXPECT_GT(progress_lines, 0) << shown;
}

TEST_F(CliMendsTest, ProgressFitsANarrowTerminal) {
  std::string lines;
  // Each line has 66 bytes, so a file has about 1.3 MB, enough work for progress to appear, which
  // ExpectEveryLineFits insists on.
  for (int i = 0; i < 20000; ++i) lines += kCity;
  for (const char* name : {"a.csv", "b.csv", "c.csv"}) Write(name, lines);
  for (const int columns : {80, 24, 12}) {
    SCOPED_TRACE(columns);
    ExpectEveryLineFits(RunOnTerminal({"a.csv", "a.dat"}, columns), columns);
    const std::string shown =
        RunOnTerminal({"-t", "dat", "--output-dir", "o", "a.csv", "b.csv", "c.csv"}, columns);
    ExpectEveryLineFits(shown, columns);
    // This text alone has 14 characters and could not fit on 12 columns, so the full form is asked
    // for only at the widest setting.
    if (columns == 80) {
      EXPECT_NE(shown.find("] files 3 of 3"), std::string::npos) << shown;
    }
  }
  // Quiet has to silence the progress as well; the terminal would show anything sent to either
  // output.
  EXPECT_TRUE(RunOnTerminal({"-q", "a.csv", "a.dat"}, 80).empty());
}

// --- The Germany filter on degrees only -------------------------------------------

TEST_F(CliMendsTest, GermanyFilterOnMercatorOutputIsRefused) {
  Write("in.csv", kCity);
  Result result = Run({"--region", "germany", "--out-numbers", "mercator", "in.csv", "out.csv"});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.err.starts_with(
      "poiconv: --region germany with --out-numbers mercator would drop every POI: the Germany "
      "box is in degrees"))
      << result.err;
  // The refusal must come before the output is created, not leave an empty file behind.
  EXPECT_FALSE(fs::exists(Path("out.csv")));
  // Filtered in degrees, then converted: Berlin stays (from the five decimals written between).
  ASSERT_EQ(Run({"-q", "--region", "germany", "in.csv", "germany.csv"}).status, 0);
  // A second run is needed because the filter and the Mercator output are refused together: the
  // first run filters and writes degrees, this one only converts.
  ASSERT_EQ(Run({"-q", "--out-numbers", "mercator", "germany.csv", "out.csv"}).status, 0);
  EXPECT_EQ(Read(Path("out.csv")),
            "Berlin,Mitte,1490566,6887002,10117,Berlin,Unter den Linden,1\r\n");
}

// --- Found by an adversary -----------------------------------------------------

// Hidden files left in a folder: the temporary outputs of an interrupted run.
std::vector<std::string> HiddenFiles(const fs::path& folder) {
  std::vector<std::string> hidden;
  // A run killed early may not have created the folder yet, which counts as nothing left over;
  // directory_iterator would throw on it.
  if (!fs::exists(folder)) return hidden;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) hidden.push_back(name);
  }
  return hidden;
}

// Many passes at once, each creating, renaming and removing temporary files,
// killed at random moments: the handler must find every temporary file that
// exists at that moment, whatever the other threads are doing.
TEST_F(CliMendsTest, AnInterruptedOutputDirLeavesNoTemporaryFile) {
  std::vector<std::string> arguments = {"-q", "-t", "dat", "--output-dir", "o"};
  for (int i = 0; i < 300; ++i) {
    const std::string name = "in" + std::to_string(i) + ".csv";
    Write(name, kCity);
    arguments.push_back(name);
  }
  Write(".stdin", "");
  const auto start = std::chrono::steady_clock::now();
  // This uninterrupted run shows that the arguments work and measures how long they take. The
  // moments of the signals are drawn from that time, so they spread over the whole run.
  ASSERT_EQ(Wait(Start(arguments, ".stdin")).status, 0);
  const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);

  // Seeded differently each time, so a failure may not come back on the next run. The message
  // below therefore gives the round, the signal and the delay.
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::int64_t> moment(0, whole_run.count());
  for (int round = 0; round < 24; ++round) {
    // Each round starts without the folder, so a hidden file found afterwards belongs to that
    // round.
    fs::remove_all(Path("o"));
    const int signal_number = round % 2 == 0 ? SIGINT : SIGTERM;
    const std::chrono::microseconds delay(moment(random));
    // The signal may come before the program has started or after it has ended. An ended child
    // keeps its process number until Wait reaps it, so the signal cannot reach another process.
    // The exit status differs between these cases and is only reported, not checked.
    const pid_t child = Start(arguments, ".stdin");
    std::this_thread::sleep_for(delay);
    ::kill(child, signal_number);
    // The child has to be gone before the folder is listed, because it may still be removing its
    // files after the signal arrives. Only o is searched, as the test's own folder holds the
    // hidden capture files.
    const Result result = Wait(child);
    EXPECT_EQ(HiddenFiles(Path("o")), std::vector<std::string>{})
        << "round " << round << ", signal " << signal_number << " after " << delay.count()
        << " us, exit " << result.status << "\n"
        << result.err;
  }
}

TEST_F(CliMendsTest, NoFileTheProgramWritesMayReplaceAnInput) {
  Write("in.csv", kCity);
  Write("in.png", kCity);
  Write("a.dat", Sample("cities.dat"));
  Write("a.csv", kCity);
  // The link gives in.csv a second name, so comparing the two paths as text would not show that
  // the picture would replace the input.
  fs::create_symlink("in.csv", Path("link.png"));
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{"--map", "in.png", "--from", "csv", "in.png"},
       1,
       "poiconv: in.png: Eingabefile darf nicht gleich Ausgabefile sein\n"},
      {{"--map", "link.png", "in.csv"},
       1,
       "poiconv: link.png: Eingabefile darf nicht gleich Ausgabefile sein\n"},
      // One pass would replace the file another one reads.
      {{"-t", "csv", "--output-dir", ".", "a.dat", "a.csv"},
       2,
       "poiconv: ./a.csv would replace the input a.csv\n"},
  };
  // The inputs are written once, before the loop, and compared after it, so damage done by any of
  // the cases shows.
  for (const auto& c : cases) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
  }
  EXPECT_EQ(Read(Path("in.csv")), kCity);
  EXPECT_EQ(Read(Path("in.png")), kCity);
  EXPECT_EQ(Read(Path("a.csv")), kCity);
}

TEST_F(CliMendsTest, AnOutputThatCannotBeAFileIsRefusedWithTheSystemsWords) {
  Write("in.csv", kCity);
  // The two links point at each other, so following either never reaches a file and the system
  // reports its own error for that.
  fs::create_symlink("loop2.csv", Path("loop1.csv"));
  fs::create_symlink("loop1.csv", Path("loop2.csv"));
  Write("kept.csv", "old");
  Write("kept.png", "old");
  // Write permission is taken from everyone, the owner included: mode 0440 here and 0400 for the
  // picture.
  fs::permissions(Path("kept.csv"), fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(Path("kept.png"), fs::perms::owner_read);
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"in.csv", "loop1.csv"},
       "poiconv: loop1.csv: Ausgabefile kann nicht angelegt werden (Too many levels of symbolic "
       "links)\n"},
      // No one may write it: refused even to root, as the README says.
      {{"in.csv", "kept.csv"},
       "poiconv: kept.csv: Ausgabefile kann nicht angelegt werden (Permission denied)\n"},
      {{"--map", "kept.png", "in.csv"},
       "poiconv: kept.png: the picture cannot be written (Permission denied)\n"},
  };
  for (const auto& c : cases) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
  }
  // A failed run must also leave the link itself in place and not put a regular file under its
  // name.
  EXPECT_TRUE(fs::is_symlink(Path("loop1.csv")));
  EXPECT_EQ(Read(Path("kept.csv")), "old");
  EXPECT_EQ(Read(Path("kept.png")), "old");
}

TEST_F(CliMendsTest, TheHintAtMercatorIsNotGivenWhenMercatorWasChosen) {
  // 400 degrees is out of range, so the numbers could be metres read as degrees and the hint makes
  // sense. In the other file 40000000 metres is about 360 degrees, just as far out of range, but
  // there the form was chosen and the hint would suggest what was already done.
  Write("degrees.csv", "Far,x,400,10,,,,\r\n");
  Write("metres.csv", "Far,x,40000000,1000,,,,\r\n");  // beyond 180 degrees east
  for (const char* output : {"out.gpx", "out.kml", "out.geojson"}) {
    SCOPED_TRACE(output);
    const Result guessed = Run({"degrees.csv", output});
    EXPECT_NE(guessed.err.find("--in-numbers mercator may be meant"), std::string::npos)
        << guessed.err;
    const Result chosen = Run({"--in-numbers", "mercator", "metres.csv", output});
    EXPECT_EQ(chosen.status, 0);
    // Only the hint is dropped: the user must still be told that the coordinate is out of range.
    // The next check looks for the bare option name, so no other wording of the hint gets through
    // either.
    EXPECT_NE(chosen.err.find("written as they are"), std::string::npos) << chosen.err;
    EXPECT_EQ(chosen.err.find("--in-numbers"), std::string::npos) << chosen.err;
  }
}

}  // namespace
