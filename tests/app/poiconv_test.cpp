// poiconv end to end: the built program, its files, messages and exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "poiconv_run.h"

namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;
using Names = std::vector<std::string>;

using PoiconvTest = PoiconvRunTest;

const std::string kCity = "Berlin,Mitte,13.404954,52.520007,10117,Berlin,Unter den Linden,1\r\n";

// Without -q a good run writes just the summary to standard error, so the whole stream can be
// compared. ASC joins the first two texts with a semicolon and has no place for the address.
TEST_F(PoiconvTest, ConvertsWithKindsFromTheNamesAndSummarises) {
  Write("in.csv", kCity);
  const ProgramResult result = Run({"in.csv", "out.asc"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "records 1, deleted 0\n");
  EXPECT_EQ(Read(Path("out.asc")), "13.40495  , 52.52001  , \"Berlin;Mitte\"\r\n");
}

TEST_F(PoiconvTest, RoundTripsThroughDatAndMercator) {
  Write("in.csv", kCity);
  ASSERT_EQ(Run({"-q", "in.csv", "mid.DAT"}).exit_status, 0);  // any letter case names the kind
  ASSERT_EQ(Run({"-q", "mid.DAT", "back.csv"}).exit_status, 0);
  EXPECT_EQ(Read(Path("back.csv")),
            "Berlin,Mitte,13.40495,52.52001,10117,Berlin,Unter den Linden,1\r\n");

  // Mercator numbers are written as whole metres. Rounding to a metre moves a point by less than
  // one step of the fifth decimal, so the row returns as 13.40495,52.52001. An option's value may
  // follow an equals sign, as here, or stand as the next argument, as below.
  ASSERT_EQ(Run({"-q", "--out-numbers=mercator", "in.csv", "metres.csv"}).exit_status, 0);
  EXPECT_EQ(Read(Path("metres.csv")),
            "Berlin,Mitte,1490566,6887001,10117,Berlin,Unter den Linden,1\r\n");
  ASSERT_EQ(Run({"-q", "--in-numbers", "mercator", "metres.csv", "degrees.csv"}).exit_status, 0);
  EXPECT_EQ(Read(Path("degrees.csv")),
            "Berlin,Mitte,13.40495,52.52001,10117,Berlin,Unter den Linden,1\r\n");

  // A user's locale with a decimal comma changes no number.
  ProgramCall german = Call({"-q", "--out-numbers=mercator", "in.csv", "german.csv"});
  // The output holds whole metres, so it is the reading that is at stake: a parser that followed
  // this locale would stop at the 13 of 13.404954 and give other metres.
  german.environment = {{"LC_ALL", "de_DE.UTF-8"}};
  ASSERT_EQ(RunProgram(german).exit_status, 0);
  EXPECT_EQ(Read(Path("german.csv")), Read(Path("metres.csv")));
}

// Neither in.txt nor out names a kind, so both have to come from options, and the double dash ends
// the options before the files. Paris lies outside the region: it counts among the 2 records read
// and as the 1 deleted.
TEST_F(PoiconvTest, OptionsNameKindsSeparatorAndRegion) {
  Write("in.txt", kCity + "Paris,Eiffel,2.294481,48.858370,75007,Paris,Champ de Mars,5\r\n");
  const ProgramResult result = Run({"--from", "csv", "-t", "asc", "--separator", "/", "--region",
                                    "germany", "--", "in.txt", "out"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "records 2, deleted 1\n");
  EXPECT_EQ(Read(Path("out")), "13.40495  , 52.52001  , \"Berlin/Mitte\"\r\n");
}

TEST_F(PoiconvTest, CoordinateMessageNamesFileAndLineAndExitsZero) {
  Write("in.csv", kCity + "Bad,Row,east,52,,,,\r\n");
  // A coordinate that is no number does not fail the run: the record is told with its line,
  // counted, and neither deleted nor rejected.
  const ProgramResult result = Run({"in.csv", "out.csv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err,
            "poiconv: in.csv:2: Fehler in Kordinate im Datensatz : Bad,Row,east,52,,,,\n"
            "records 2, deleted 0\n");
}

// Status 2 stands for a call that is wrong in itself, status 1 for a well-formed call that fails
// at its files. Many of the files named do not exist, which shows that wrong usage is found before
// a file is opened.
TEST_F(PoiconvTest, FailuresExitNonZeroAndSayWhy) {
  Write("in.csv", kCity);
  struct Case {
    Arguments arguments;
    int status;
    const char* message;  // the start of standard error
  };
  // IN.CSV is refused as the same file as in.csv, so the comparison ignores letter case. Messages
  // that end in an open bracket are cut before the system's reason. The literals break after \xB6
  // because the f that follows is a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {{"in.csv", "IN.CSV"},
       1,
       "poiconv: IN.CSV: Eingabefile darf nicht gleich Ausgabefile sein\n"},
      {{"missing.csv", "out.dat"},
       1,
       "poiconv: missing.csv: Eingabefile kann nicht ge\xC3\xB6"
       "ffnet werden ("},
      {{"in.csv", "no/folder/out.dat"},
       1,
       "poiconv: no/folder/out.dat: Ausgabefile kann nicht angelegt werden ("},
      {{"in.txt", "out.dat"}, 2, "poiconv: falscher Inputfilename in.txt"},
      {{"in.csv", "out.txt"}, 2, "poiconv: falscher Outputfilename out.txt"},
      {{"--to", "xyz", "in.csv", "out.dat"}, 2, "poiconv: unknown kind 'xyz'"},
      {{"--region", "europe", "in.csv", "out.dat"}, 2, "poiconv: unknown region 'europe'"},
      {{"--separator", ",", "in.csv", "out.dat"}, 2, "poiconv: unknown separator ','"},
      {{"--bogus", "in.csv", "out.dat"}, 2, "poiconv: unknown option '--bogus'"},
      {{"-x", "in.csv", "out.dat"}, 2, "poiconv: unknown option '-x'"},
      {{"in.csv", "out.dat", "--from"}, 2, "poiconv: option '--from' needs a value"},
      {{"in.csv"}, 2, "poiconv: missing file"},
      {{"a.csv", "b.csv", "c.csv"}, 2, "poiconv: too many files"},
      {{"--view", "a.csv", "b.csv"}, 2, "poiconv: --view takes one file"},
      {{"--in-encoding", "latin9", "in.csv", "out.dat"}, 2, "poiconv: unknown encoding 'latin9'"},
      {{"--output-dir", "o", "in.csv"}, 2, "poiconv: --output-dir needs --to KIND"},
      {{"--view", "--to", "dat", "--output-dir", "o", "in.csv"},
       2,
       "poiconv: --view and --output-dir exclude"},
      {{"--to", "dat", "--output-dir", "o", "a/in.csv", "b/in.csv"},
       2,
       "poiconv: two inputs would both be"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_status, c.status) << testing::PrintToString(c.arguments);
    EXPECT_TRUE(result.err.starts_with(c.message))
        << testing::PrintToString(c.arguments) << ": " << result.err;
  }
  // Checked once after all the cases: none of them may have left an output behind or touched the
  // input.
  EXPECT_FALSE(fs::exists(Path("out.dat")));
  EXPECT_EQ(Read(Path("in.csv")), kCity);
}

// Both names are wrong and both must be reported, so the check of the input's name must not end
// the call before the output's is looked at.
TEST_F(PoiconvTest, EveryWrongNameIsToldBeforeTheCallEnds) {
  const ProgramResult result = Run({"in.txt", "out.foo"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("poiconv: falscher Inputfilename in.txt"), std::string::npos);
  EXPECT_NE(result.err.find("poiconv: falscher Outputfilename out.foo"), std::string::npos);
}

TEST_F(PoiconvTest, AListingThatCannotBeWrittenSaysWhy) {
  Write("in.csv", kCity);
  ProgramCall call = Call({"--view", "in.csv"});
  // The child's standard output becomes /dev/full, where Linux lets each write fail for lack of
  // space. Output is usually buffered, so such an error may show up only when the last bytes are
  // flushed; a program that does not check for it there would exit 0.
  call.prepare = [] { ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO); };
  const ProgramResult result = RunProgram(call);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("poiconv: standard output: No space left on device"), std::string::npos)
      << result.err;
}

// The two inputs hold the same text: 0xF6 and 0x80 in Windows-1252 are C3 B6 and E2 82 AC in
// UTF-8. The UTF-8 one also opens with a byte-order mark, which would end up in the first name if
// it were not taken off. Equal DAT files show that neither happens.
TEST_F(PoiconvTest, Utf8TextConvertsAsItsWindows1252Twin) {
  const std::string windows1252 = "K\xF6ln,Dom \x80 5,6.958,50.941,50667,K\xF6ln,Domkloster,4\r\n";
  const std::string utf8 =
      "\xEF\xBB\xBFK\xC3\xB6ln,Dom \xE2\x82\xAC 5,6.958,50.941,50667,K\xC3\xB6ln,Domkloster,4\r\n";
  Write("latin.csv", windows1252);
  Write("utf8.csv", utf8);
  ASSERT_EQ(Run({"-q", "latin.csv", "latin.dat"}).exit_status, 0);
  const ProgramResult result = Run({"--in-encoding", "utf-8", "utf8.csv", "utf8.dat"});
  EXPECT_EQ(result.err, "records 1, deleted 0\n");
  EXPECT_EQ(Read(Path("utf8.dat")), Read(Path("latin.dat")));

  // And back out as UTF-8, without the byte-order mark.
  ASSERT_EQ(Run({"-q", "--out-encoding", "utf-8", "latin.dat", "back.csv"}).exit_status, 0);
  EXPECT_EQ(Read(Path("back.csv")),
            "K\xC3\xB6ln,Dom \xE2\x82\xAC 5,6.95800,50.94100,50667,K\xC3\xB6ln,Domkloster,4\r\n");
}

TEST_F(PoiconvTest, TextEncodingProblemsAreToldWithLineAndCounted) {
  // Line 1: a character without a Windows-1252 byte; line 2: a byte that is no UTF-8.
  Write("in.csv", "\xE4\xB8\xAD,x,1,2,,,,\r\nA\xFF,x,1,2,,,,\r\n");
  // The three bytes of U+4E2D are one character and give one question mark, not three. Bytes are
  // counted from 1, so the FF after the A is byte 2.
  ProgramResult result = Run({"--in-encoding", "utf-8", "in.csv", "out.csv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err,
            "poiconv: in.csv:1: U+4E2D has no Windows-1252 character, written as '?'\n"
            "poiconv: in.csv:2: invalid UTF-8 at byte 2 of the line, written as '?'\n"
            "records 2, deleted 0, replaced characters 2\n");
  EXPECT_EQ(Read(Path("out.csv")), "?,x,1.00000,2.00000,,,,\r\nA?,x,1.00000,2.00000,,,,\r\n");

  // Read as Windows-1252, UTF-8 text gets a hint once, and converts unchanged.
  Write("sheet.csv", "Berlin,x,1,2,,,,\r\nK\xC3\xB6ln,x,1,2,,,,\r\nM\xC3\xBCnchen,x,1,2,,,,\r\n");
  result = Run({"sheet.csv", "out.csv"});
  EXPECT_EQ(result.err,
            "poiconv: sheet.csv:2: the text reads as UTF-8: --in-encoding utf-8 may be meant\n"
            "records 3, deleted 0\n");
}

TEST_F(PoiconvTest, OutputDirConvertsEachInputAsASingleRunWould) {
  Write("a.csv", kCity);
  Write("b.csv", kCity + kCity);
  // An empty DAT file is valid input with 0 records: it still gets an output and its own summary
  // line.
  Write("c.dat", "");
  const ProgramResult many = Run({"--to", "asc", "--output-dir", "out", "a.csv", "b.csv", "c.dat"});
  EXPECT_EQ(many.exit_status, 0) << many.err;
  EXPECT_EQ(many.err,
            "a.csv -> out/a.asc: records 1, deleted 0\n"
            "b.csv -> out/b.asc: records 2, deleted 0\n"
            "c.dat -> out/c.asc: records 0, deleted 0\n"
            "total: files 3, records 3, deleted 0\n");
  for (const char* name : {"a", "b", "c"}) {
    const std::string input = std::string(name) + (name[0] == 'c' ? ".dat" : ".csv");
    // The single run is the yardstick: each file of the folder must equal what a call for that
    // input alone writes. single.asc is overwritten in each round, so the comparison has to come
    // before the next one.
    ASSERT_EQ(Run({"-q", input, "single.asc"}).exit_status, 0);
    EXPECT_EQ(Read(Path("out/" + std::string(name) + ".asc")), Read(Path("single.asc"))) << name;
  }
}

TEST_F(PoiconvTest, OutputDirExitsWithTheWorstStatusAndAddsUpTheCounts) {
  Write("a.csv", "A\xFF,x,1,2,,,,\r\nB\xFE,y,3,4,,,,\r\n");
  Write("b.csv", "C\xFF,x,1,2,,,,\r\n");
  // The failing file comes first: the call's status is the worst file's, not the last one's.
  const ProgramResult result = Run({"--in-encoding", "utf-8", "--to", "csv", "--output-dir", "out",
                                    "missing.csv", "a.csv", "b.csv"});
  EXPECT_EQ(result.exit_status, 1);
  // The notes come as the passes run side by side; the summary keeps the order given.
  EXPECT_TRUE(result.err.ends_with(
      "missing.csv -> out/missing.csv: failed\n"
      "a.csv -> out/a.csv: records 2, deleted 0, replaced characters 2\n"
      "b.csv -> out/b.csv: records 1, deleted 0, replaced characters 1\n"
      "total: files 3, failed 1, records 3, deleted 0, replaced characters 3\n"))
      << result.err;
  EXPECT_EQ(Read(Path("out/b.csv")), "C?,x,1.00000,2.00000,,,,\r\n");
  // The list is exact, so the failed input must leave neither an empty out/missing.csv nor a
  // temporary file.
  EXPECT_EQ(folder_.Names("out"), (Names{"a.csv", "b.csv"}));
}

TEST_F(PoiconvTest, OutputDirNamesEachOutputAfterItsInput) {
  Write("x.pois", kCity);
  Write(".csv", kCity);
  // ".pois" names no kind, nor do its last three characters: nothing is made.
  const ProgramResult unnamed = Run({"--to", "dat", "--output-dir", "out", "x.pois"});
  EXPECT_EQ(unnamed.exit_status, 2);
  EXPECT_TRUE(unnamed.err.starts_with(
      "poiconv: falscher Inputfilename x.pois: the name names no kind; use --from "))
      << unnamed.err;
  EXPECT_FALSE(fs::exists(Path("out")));

  // Given its kind, its extension gives way to the output's; a leading dot starts no extension.
  const ProgramResult named =
      Run({"-q", "--from", "csv", "--to", "dat", "--output-dir", "out", "x.pois", ".csv"});
  EXPECT_EQ(named.exit_status, 0) << named.err;
  // x.pois loses its extension and becomes x.dat, while .csv is taken as a whole name and becomes
  // .csv.dat; otherwise its output would be called just .dat.
  EXPECT_EQ(folder_.Names("out"), (Names{".csv.dat", "x.dat"}));
  ASSERT_EQ(Run({"-q", "--from", "csv", "x.pois", "single.dat"}).exit_status, 0);
  EXPECT_EQ(Read(Path("out/x.dat")), Read(Path("single.dat")));
}

// The input is fed through a pipe in two halves so that the signal arrives at a known moment,
// between them. A program that installs its own hangup handler without asking whether the signal
// was ignored would end here and lose its output.
TEST_F(PoiconvTest, AHangupIgnoredAtTheStartStaysIgnoredDuringAPass) {
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += kCity;  // 6.6 MB, far beyond every buffer
  Write("in.csv", lines);
  // An undisturbed run over the same records gives the bytes the interrupted one must match.
  ASSERT_EQ(Run({"-q", "in.csv", "direct.dat"}).exit_status, 0);

  // As under nohup: SIGHUP is ignored when poiconv starts, and comes mid-pass.
  ProgramCall call = Call({"-q", "--from", "csv", "/dev/stdin", "out.dat"});
  call.input = "";
  call.prepare = [] { std::signal(SIGHUP, SIG_IGN); };
  ChildProgram poiconv(call);
  const std::size_t half = lines.size() / 2;
  // Half the input is about 3.3 MB, far more than a pipe holds, so once it has been fed poiconv
  // must have read most of it and be in the middle of its pass.
  ASSERT_TRUE(poiconv.Feed(std::string_view(lines).substr(0, half)));
  const Names during = folder_.Names();
  // Guards the test's own premise: the output is first written under a temporary name beginning
  // with .out.dat. and if no such file is there, the signal would come too early or too late to
  // prove anything.
  ASSERT_TRUE(during.front().starts_with(".out.dat.")) << "no temporary output: not mid-pass";
  ASSERT_EQ(::kill(poiconv.Id(), SIGHUP), 0);
  EXPECT_TRUE(poiconv.Feed(std::string_view(lines).substr(half)));
  const ProgramResult result = poiconv.Finish();
  // Zero means that no signal ended the child, which the exit status alone would not show.
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both files, megabytes of
  // binary data, on a mismatch.
  EXPECT_TRUE(Read(Path("out.dat")) == Read(Path("direct.dat"))) << "the output is not whole";
}

// Capitals in the name choose the kind but are not changed on disk. outASC has no dot: its last
// three characters are enough to name the kind.
TEST_F(PoiconvTest, OutputNameIsKeptExactly) {
  Write("in.csv", kCity);
  ASSERT_EQ(Run({"-q", "in.csv", "out.CSV"}).exit_status, 0);
  ASSERT_EQ(Run({"-q", "in.csv", "outASC"}).exit_status, 0);
  EXPECT_TRUE(fs::exists(Path("out.CSV")));
  EXPECT_EQ(Read(Path("outASC")), "13.40495  , 52.52001  , \"Berlin;Mitte\"\r\n");
}

TEST_F(PoiconvTest, ViewListsRecordsWithCaptions) {
  Write("in.csv", kCity + "K\xF6ln,Dom,6.958,50.941,50667,K\xF6ln,Domkloster,4\r\n");
  // The listing goes to standard output and the summary to standard error, so a listing can be
  // piped on without the counts. Text from the Windows-1252 input is shown as UTF-8, as the name
  // with C3 B6 below checks.
  const ProgramResult result = Run({"--view", "in.csv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(result.out.find("Datensatz 1\n  Zeile:         Berlin,Mitte,"), std::string::npos);
  EXPECT_NE(result.out.find("\nDatensatz 2\n"), std::string::npos);
  EXPECT_NE(result.out.find("  Name:          K\xC3\xB6ln\n"), std::string::npos);  // shown decoded
  EXPECT_NE(result.out.find("  Lat./E:        6.95800\n"), std::string::npos);
  EXPECT_EQ(result.err, "records 2, deleted 0\n");
}

TEST_F(PoiconvTest, QuietPrintsNothingButMessagesAndHelpAnswers) {
  Write("in.csv", "x\r\n");
  // The row has no coordinates at all. --quiet drops the summary but must not hide the message
  // about it.
  const ProgramResult quiet = Run({"--quiet", "in.csv", "out.csv"});
  EXPECT_EQ(quiet.err, "poiconv: in.csv:1: Fehler in Kordinate im Datensatz : x\n");
  const ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: poiconv [OPTIONS] INPUT OUTPUT\n"));
  EXPECT_EQ(Run({"--version"}).exit_status, 0);
}

// Three samples times three kinds give nine runs, conversions to the sample's own kind among them.
// Only success is checked here, not the bytes.
TEST_F(PoiconvTest, SamplesConvertBetweenAllKinds) {
  for (const char* sample : {"cities.csv", "cities.dat", "sights.asc"}) {
    for (const char* kind : {"dat", "csv", "asc"}) {
      const Arguments arguments = {"-q", std::string(POICONV_SAMPLES "/") + sample,
                                   std::string("out.") + kind};
      EXPECT_EQ(Run(arguments).exit_status, 0) << testing::PrintToString(arguments);
    }
  }
}

// The width and height a PNG's header gives.
std::pair<int, int> PngSize(const std::string& bytes) {
  // A PNG opens with an 8-byte signature, then the first chunk's length and type of 4 bytes each,
  // so the width stands at byte 16 and the height at 20, and 24 bytes are needed. Anything else
  // gives 0 by 0, which no expected size matches.
  if (bytes.size() < 24 || !bytes.starts_with("\x89PNG")) return {0, 0};
  auto big_endian = [&bytes](std::size_t at) {
    int value = 0;
    // The most significant byte comes first: 0, 0, 6, 64 gives 6 * 256 + 64 = 1600. Without the
    // cast, bytes from 0x80 up would count as negative where char is signed.
    for (std::size_t i = at; i < at + 4; ++i)
      value = value * 256 + static_cast<unsigned char>(bytes[i]);
    return value;
  };
  return {big_endian(16), big_endian(20)};
}

TEST_F(PoiconvTest, MapDrawsAPictureOfTheKindItsNameGives) {
  Write("in.csv", kCity + "Paris,Eiffel,2.294481,48.858370,75007,Paris,Champ de Mars,5\r\n");
  // Without --map-size the picture is 1600 by 1000, and the capitals in .PNG name the kind as well
  // as small letters do.
  ProgramResult result = Run({"--map", "world.PNG", "in.csv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "records 2, deleted 0\n");
  EXPECT_EQ(PngSize(Read(Path("world.PNG"))), std::make_pair(1600, 1000));

  // The size may be written with a capital X too, and the region filters a map as it does a
  // conversion: Paris is read, then deleted.
  result = Run({"--map=box.png", "--map-size", "320X200", "--region", "germany", "in.csv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "records 2, deleted 1\n");
  EXPECT_EQ(PngSize(Read(Path("box.png"))), std::make_pair(320, 200));

  // The largest side --map-size takes, beside the smallest.
  result = Run({"-q", "--map", "strip.png", "--map-size", "16384x1", "in.csv"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(PngSize(Read(Path("strip.png"))), std::make_pair(16384, 1));

  // The leading bytes tell whether the right kind was drawn, as a PNG written under either name
  // would start differently.
  ASSERT_EQ(Run({"-q", "--map", "map.svg", "in.csv"}).exit_status, 0);
  ASSERT_EQ(Run({"-q", "--map", "map.pdf", "--from", "csv", "in.csv"}).exit_status, 0);
  EXPECT_TRUE(Read(Path("map.svg")).starts_with("<?xml"));
  EXPECT_TRUE(Read(Path("map.pdf")).starts_with("%PDF-"));

  // The input is read as a conversion reads it: metres, and a bad coordinate told.
  Write("metres.txt", "Berlin,Mitte,1490566,6887001,,,,\r\nBad,Row,east,52,,,,\r\n");
  result = Run({"--map", "m.png", "--from", "csv", "--in-numbers", "mercator", "metres.txt"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err,
            "poiconv: metres.txt:2: Fehler in Kordinate im Datensatz : Bad,Row,east,52,,,,\n"
            "records 2, deleted 0\n");
}

// old.png holds plain text in place of a picture, so any write to it shows. It must survive wrong
// calls and also the run with status 1 whose input is missing.
TEST_F(PoiconvTest, MapFailuresSayWhyAndLeaveAnOldPictureAlone) {
  Write("in.csv", kCity);
  Write("old.png", "an old picture");
  // The sizes refused are one number alone, a zero width, a side above the limit of 16384 and a
  // negative height. Some cases pass an output or --to, which belong to a conversion and not to a
  // map.
  const struct {
    Arguments arguments;
    int status;
    const char* message;  // the start of standard error
  } cases[] = {
      {{"--map", "old.gif", "in.csv"}, 2, "poiconv: --map old.gif: the name names no picture kind"},
      {{"--map", "old.png", "--map-size", "1600", "in.csv"},
       2,
       "poiconv: --map-size 1600: give WIDTHxHEIGHT"},
      {{"--map", "old.png", "--map-size", "0x10", "in.csv"}, 2, "poiconv: --map-size 0x10: give"},
      {{"--map", "old.png", "--map-size", "99999x10", "in.csv"},
       2,
       "poiconv: --map-size 99999x10: give"},
      {{"--map", "old.png", "--map-size", "10x-5", "in.csv"}, 2, "poiconv: --map-size 10x-5: give"},
      {{"--map-size", "10x10", "in.csv", "out.dat"}, 2, "poiconv: --map-size needs --map PICTURE"},
      {{"--map", "old.png", "in.csv", "out.dat"}, 2, "poiconv: --map takes one file: INPUT"},
      {{"--map", "old.png", "--to", "dat", "in.csv"}, 2, "poiconv: --to does not apply to --map"},
      {{"--map", "old.png", "--view", "in.csv"}, 2, "poiconv: --view does not apply to --map"},
      {{"--map", "old.png", "in.txt"}, 2, "poiconv: falscher Inputfilename in.txt"},
      {{"--map", "old.png", "missing.csv"},
       1,
       "poiconv: missing.csv: Eingabefile kann nicht ge\xC3\xB6"
       "ffnet werden ("},
      {{"--map", "no/folder/new.png", "in.csv"},
       1,
       "poiconv: no/folder/new.png: the picture cannot be"},
  };
  for (const auto& c : cases) {
    const ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_status, c.status) << testing::PrintToString(c.arguments);
    EXPECT_TRUE(result.err.starts_with(c.message))
        << testing::PrintToString(c.arguments) << ": " << result.err;
  }
  EXPECT_EQ(Read(Path("old.png")), "an old picture");
}

}  // namespace

// A bad record is told whatever the choice; stop leaves the old output and exits 1.
TEST_F(PoiconvTest, BadRecordsAsTheCallChooses) {
  Write("in.csv", "A,B,1,2,,,,\r\nC,D,x,4,,,,\r\n");
  // With write the unreadable coordinate becomes 0 while the good one beside it, 4, is kept. With
  // skip the record is left out and counted as rejected, not as deleted. With stop it is the
  // second record read, hence the failure after 2 records.
  const struct {
    const char* choice;
    int exit_status;
    const char* output;
    const char* last_line;
  } cases[] = {
      {"write", 0, "A,B,1.00000,2.00000,,,,\r\nC,D,0.00000,4.00000,,,,\r\n",
       "records 2, deleted 0\n"},
      {"skip", 0, "A,B,1.00000,2.00000,,,,\r\n", "records 2, deleted 0, rejected 1\n"},
      {"stop", 1, "old", "run failed after 2 records\n"},
  };
  for (const auto& c : cases) {
    // Written anew in each round, so the bytes that stop must preserve are known and no earlier
    // round's output can pass for this one's.
    Write("out.csv", "old");
    const ProgramResult result = Run({"--bad-records", c.choice, "in.csv", "out.csv"});
    EXPECT_EQ(result.exit_status, c.exit_status) << c.choice;
    EXPECT_TRUE(result.err.starts_with(
        "poiconv: in.csv:2: Fehler in Kordinate im Datensatz : C,D,x,4,,,,\n"))
        << result.err;
    EXPECT_TRUE(result.err.ends_with(c.last_line)) << result.err;
    EXPECT_EQ(Read(Path("out.csv")), c.output) << c.choice;
  }
}

// The rejects are the bad records' bytes as they stood in the input, cut DAT records too.
TEST_F(PoiconvTest, RejectsKeepTheBadRecordsBytes) {
  // The two bad rows carry what a rewrite would change: a byte outside ASCII in one, and in the
  // other only four fields without the trailing commas.
  Write("in.csv", "A,B,1,2,,,,\r\nC\xE4,D,x,4,,,,\r\nE,F,5,y\r\n");
  ProgramResult result =
      Run({"--bad-records", "skip", "--rejects", "bad.csv", "in.csv", "out.csv"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(Read(Path("bad.csv")), "C\xE4,D,x,4,,,,\r\nE,F,5,y\r\n");
  EXPECT_EQ(Read(Path("out.csv")), "A,B,1.00000,2.00000,,,,\r\n");

  const std::string dat = Read(POICONV_SAMPLES "/cities.dat");
  // Taking 7 bytes off the end leaves the last record incomplete and those before it whole.
  Write("cut.dat", dat.substr(0, dat.size() - 7));
  result = Run({"--rejects", "bad.dat", "cut.dat", "out.dat"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string rejected = Read(Path("bad.dat"));
  ASSERT_FALSE(rejected.empty());
  // The test need not know where the last record starts: the rejects must be the tail of the input
  // and out.dat all that precedes it, so together they give back every byte exactly once.
  EXPECT_TRUE(dat.substr(0, dat.size() - 7).ends_with(rejected));
  EXPECT_EQ(Read(Path("out.dat")), dat.substr(0, dat.size() - 7 - rejected.size()));

  // Never onto the input or the output.
  result = Run({"--rejects", "in.csv", "in.csv", "out.csv"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(Read(Path("out.csv")), "A,B,1.00000,2.00000,,,,\r\n");
}

// The map reads through the same loop as a pass, so it refuses content of another kind too.
TEST_F(PoiconvTest, AMapRefusesContentOfAnotherKind) {
  // A GPX document under a CSV name, with no --from to settle the kind. The mismatch counts as
  // wrong usage, status 2, and no picture is begun under the final name.
  Write("a.csv", Read(POICONV_SAMPLES "/cities.gpx"));
  const ProgramResult result = Run({"--map", "a.png", "a.csv"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(result.err.starts_with("poiconv: a.csv: the content looks like GPX, not CSV"))
      << result.err;
  EXPECT_FALSE(std::filesystem::exists(Path("a.png")));
}

// Many replacements in one line are told once, then as a count; all are counted.
TEST_F(PoiconvTest, ReplacementsInOneLineAreToldOnce) {
  Write("in.csv", "\xFF\xFE\xFD,x,1,2,,,,\r\nA\xFF,x,1,2,,,,\r\n");
  const ProgramResult result = Run({"--in-encoding", "utf-8", "in.csv", "out.csv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err,
            "poiconv: in.csv:1: invalid UTF-8 at byte 1 of the line, written as '?'\n"
            "poiconv: in.csv:1: 2 more characters replaced in the line\n"
            "poiconv: in.csv:2: invalid UTF-8 at byte 2 of the line, written as '?'\n"
            "records 2, deleted 0, replaced characters 4\n");
}

// --kmz-limit sets how far a KMZ's document may unzip.
TEST_F(PoiconvTest, KmzLimitComesFromTheCommandLine) {
  // The same file fails under a limit of 100 bytes and converts under 100000000, so it is the
  // option's value that decides. The message names the option, which tells the user what to raise.
  ProgramResult result = Run({"--kmz-limit", "100", POICONV_SAMPLES "/cities.kmz", "out.csv"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("unzips to more than 100 bytes; --kmz-limit"), std::string::npos)
      << result.err;
  result = Run({"--kmz-limit", "100000000", POICONV_SAMPLES "/cities.kmz", "out.csv"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
}
