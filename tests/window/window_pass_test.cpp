// Passes in the window: view passes stepped with Weiter and Stop, convert
// passes, failed passes, the batch start and closing during a pass.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>

#include "run/pass.h"
#include "tests/window/window_fixture.h"
#include "window/form_font.h"

namespace {

// Coordinates with six decimals make the rounding to five visible: 13.404954 becomes 13.40495. The
// second record has a comma inside a quoted name and whole-number coordinates. Tests count on
// there being three records.
const QByteArray kThreeLines =
    "Berlin,Mitte,13.404954,52.520007,10117,Berlin,Unter den Linden,1\r\n"
    "\"Cafe, Bar\",x,1,2,,,,\r\n"
    "Zugspitze,Gipfel,10.985278,47.421111,82475,Garmisch,,\r\n";

// Replaces a file that exists already. A failed QVERIFY returns from this helper only: the failure
// is recorded, but the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A file that cannot be opened and an empty file both give an empty array.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the steps one by one, each while the window waits for Weiter or Stop.
// A wait with no step left is ended by Stop and reported by the returned flag.
std::shared_ptr<bool> WhileWaiting(TForm1& form, std::deque<std::function<void()>> steps) {
  // Shared by the timer's handler and the caller, because the handler goes on running after this
  // function has returned.
  auto stray_wait = std::make_shared<bool>(false);
  // The form owns the timer, which is not stopped when the steps run out. One call therefore
  // serves several passes in a row, and the steps are spread over their waits in order.
  auto* timer = new QTimer(&form);
  timer->setInterval(1);
  QObject::connect(timer, &QTimer::timeout, &form,
                   [&form, stray_wait, steps = std::move(steps)]() mutable {
                     if (!form.WaitingForNext()) return;
                     // Without this way out, a pass that waits once more than expected would hang
                     // the test, since the click on Start returns only when the pass has ended.
                     if (steps.empty()) {
                       *stray_wait = true;
                       form.BitBtn6Click();
                       return;
                     }
                     // Taken off the queue before it runs, so a step cannot come up a second time,
                     // whatever its clicks set off.
                     const std::function<void()> step = std::move(steps.front());
                     steps.pop_front();
                     // A failed check inside a step returns from the step alone, so its closing
                     // click is skipped and the pass still waits. The next tick then runs the next
                     // step or, with none left, ends the pass by Stop.
                     step();
                   });
  timer->start();
  return stray_wait;
}

}  // namespace

class WindowPassTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once before the tests and skips them all if it fails, so no window is built
  // without its fonts.
  void initTestCase() { QVERIFY(LoadFormFonts()); }
  void init();
  void viewPassStepsWithWeiterAndStop();
  void kindsAreTakenWhenThePassStarts();
  void separatorChosenMidPassAppliesToTheNextRecord();
  void convertPass();
  void convertPassRefreshesOncePerFrame();
  void sameFileInConvertMode();
  void failedPassLeavesTheWindowIdle_data();
  void failedPassLeavesTheWindowIdle();
  void batchStart_data();
  void batchStart();
  void closingDuringPausedViewPass();
  void closingDuringConvertPass();

 private:
  void StartPass(Window& window);
  // Owns the files of the running test; the directory is deleted along with the object.
  std::unique_ptr<QTemporaryDir> folder_;
};

// Qt Test calls this before each test function and each data row, so every one starts with a new
// folder holding just in.csv. The file count in batchStart rests on that.
void WindowPassTest::init() {
  folder_ = std::make_unique<QTemporaryDir>();
  QVERIFY(folder_->isValid());
  WriteFile(folder_->filePath("in.csv"), kThreeLines);
}

// A click on a disabled button does nothing, so Start is re-evaluated and checked first; otherwise
// a pass that never began would show up only as odd results later. The click returns after the
// pass, and callers can check its outcome at once.
void WindowPassTest::StartPass(Window& window) {
  window.form.UpdateStartEnabled();
  QVERIFY(window.part("StartBtn")->isEnabled());
  window.click({"StartBtn"});
}

void WindowPassTest::viewPassStepsWithWeiterAndStop() {
  Window window;
  window.setText("input", folder_->filePath("in.csv"));
  window.click({"RadioButton5"});
  // Answers in place of the file dialog, so a button pressed during a step cannot open a modal
  // dialog that waits for a user.
  window.form.SetDialogRoutine([](QFileDialog&) { return QString("/elsewhere/x.csv"); });

  const auto stray_wait =
      WhileWaiting(window.form, {[&] {
                                   // The first record is on show; the counters still show what the
                                   // last pass left.
                                   QCOMPARE(window.text("Edit2"), QString("Berlin"));
                                   QCOMPARE(window.text("Edit10"), QString("13.40495"));
                                   QCOMPARE(window.text("Edit14"), QString());
                                   QVERIFY(window.part("BitBtn5")->isEnabled());
                                   QVERIFY(window.part("BitBtn6")->isEnabled());
                                   // The choices in these groups are locked while the pass runs
                                   // and released at its end, which is checked after the pass.
                                   QVERIFY(!window.part("GroupBox3")->isEnabled());
                                   QVERIFY(!window.part("GroupBox5")->isEnabled());
                                   // Handlers that re-evaluate Start must not enable it inside a
                                   // pass.
                                   window.click({"RadioButton3", "BitBtn3", "BitBtn4"});
                                   QVERIFY(!window.part("StartBtn")->isEnabled());
                                   // Weiter comes last in a step: it lets the pass go on to the
                                   // next record, and the fields then change.
                                   window.click({"BitBtn5"});
                                 },
                                 [&] {
                                   QCOMPARE(window.text("Edit2"), QString("Cafe, Bar"));
                                   // The counter runs one behind the record on show: the second
                                   // record is displayed while one is counted.
                                   QCOMPARE(window.text("Edit14"), QString("1"));
                                   // Emptied here so that the check after the pass can tell that
                                   // Start is enabled without regard to the names.
                                   window.setText("input", "");
                                   window.click({"BitBtn6"});
                                 }});
  window.click({"StartBtn"});

  // False means that no wait came after the last step, so Stop really ended the pass.
  QVERIFY(!*stray_wait);
  // Stop counts the record on show and ends the pass.
  QCOMPARE(window.text("Edit14"), QString("2"));
  QCOMPARE(window.text("Edit2"), QString("Cafe, Bar"));
  // The end of a pass enables Start, whatever the names hold.
  QVERIFY(window.part("StartBtn")->isEnabled());
  QVERIFY(!window.part("BitBtn5")->isEnabled());
  QVERIFY(!window.part("BitBtn6")->isEnabled());
  QVERIFY(window.part("GroupBox3")->isEnabled());
  QVERIFY(window.part("GroupBox5")->isEnabled());
  // The bar is full although the third record was never shown: a stopped pass ends at 100 as well.
  QCOMPARE(window.part<QProgressBar>("ProgressBar1")->value(), 100);
  QVERIFY(window.messages.isEmpty());
}

void WindowPassTest::kindsAreTakenWhenThePassStarts() {
  Window window;
  window.setText("input", folder_->filePath("in.csv"));
  window.click({"RadioButton5"});

  // Three steps cover two passes: the first two belong to the first Start, the third to the second
  // one.
  const auto stray_wait =
      WhileWaiting(window.form, {[&] {
                                   // ASC input is chosen while the CSV pass waits; the running
                                   // pass must not take it up.
                                   window.click({"RadioButton9", "BitBtn5"});
                                 },
                                 [&] {
                                   // Still read as CSV: an ASC reader finds no quoted name here.
                                   QCOMPARE(window.text("Edit2"), QString("Cafe, Bar"));
                                   window.click({"BitBtn6"});
                                 },
                                 [&] {
                                   // The next pass reads ASC: "Berlin" is no coordinate.
                                   QCOMPARE(window.text("Edit14"), QString("2"));
                                   // The counter still shows 2 from the first pass, which was
                                   // stopped at its second record. A coordinate that cannot be
                                   // read is shown as zero.
                                   QCOMPARE(window.text("Edit10"), QString("0.00000"));
                                   window.click({"BitBtn6"});
                                 }});
  window.click({"StartBtn"});
  window.click({"StartBtn"});

  QVERIFY(!*stray_wait);
  // Splitting at the carriage return gives the first input line without its line end, which is how
  // the message quotes it. The single entry also shows that the CSV pass raised no message.
  QCOMPARE(window.messages, QStringList{"Fehler in Kordinate im Datensatz :\n" +
                                        QString(kThreeLines.split('\r')[0])});
  // Counting starts afresh with each pass: the second one was stopped at its first record.
  QCOMPARE(window.text("Edit14"), QString("1"));
}

void WindowPassTest::separatorChosenMidPassAppliesToTheNextRecord() {
  // Two identical records, so a difference between the names on show can come only from the
  // separator.
  WriteFile(folder_->filePath("in.asc"),
            "1.0  , 2.0  , \"A;B/C\"\r\n"
            "1.0  , 2.0  , \"A;B/C\"\r\n");
  Window window;
  window.setText("input", folder_->filePath("in.asc"));
  window.click({"RadioButton9", "RadioButton5"});

  const auto stray_wait =
      WhileWaiting(window.form, {[&] {
                                   QCOMPARE(window.text("Edit2"), QString("A"));
                                   // The new separator is picked while the first record is on
                                   // show, and Weiter then fetches the second.
                                   window.click({"RadioButton12", "BitBtn5"});
                                 },
                                 [&] {
                                   // The same text "A;B/C" was cut at the semicolon before and is
                                   // now cut at the slash, which leaves "A;B".
                                   QCOMPARE(window.text("Edit2"), QString("A;B"));
                                   window.click({"BitBtn5"});
                                 }});
  window.click({"StartBtn"});
  QVERIFY(!*stray_wait);
}

void WindowPassTest::convertPass() {
  Window window;
  // Overwrites the file from init with a fourth record whose first coordinate is no number.
  WriteFile(folder_->filePath("in.csv"), kThreeLines + "Bad,line,x,2,,,,\r\n");
  window.setText("input", folder_->filePath("in.csv"));
  window.setText("output", folder_->filePath("out.csv"));
  window.click({"RadioButton4"});  // the name has its extension already
  QStringList names_on_show;
  // Replaces the fixture's routine, so it has to record the message itself; it also notes which
  // name the panel shows at that moment.
  window.form.SetMessageRoutine([&](const QString& text) {
    window.messages << text;
    names_on_show << window.text("Edit2");
  });
  StartPass(window);

  // Coordinates come out with five decimals, rounded: 52.520007 becomes 52.52001 and 1 becomes
  // 1.00000. The record with the bad coordinate is still written, with 0.00000 in its place, and
  // the name with a comma keeps its quotes.
  QCOMPARE(ReadFile(folder_->filePath("out.csv")),
           QByteArray("Berlin,Mitte,13.40495,52.52001,10117,Berlin,Unter den Linden,1\r\n"
                      "\"Cafe, Bar\",x,1.00000,2.00000,,,,\r\n"
                      "Zugspitze,Gipfel,10.98528,47.42111,82475,Garmisch,,\r\n"
                      "Bad,line,0.00000,2.00000,,,,\r\n"));
  QCOMPARE(window.messages, QStringList{"Fehler in Kordinate im Datensatz :\nBad,line,x,2,,,,"});
  QCOMPARE(names_on_show, QStringList{"Bad"});  // the panel shows the record it is about
  // The last record and the final counters are on show at the end.
  QCOMPARE(window.text("Edit2"), QString("Bad"));
  QCOMPARE(window.text("Edit14"), QString("4"));
  QCOMPARE(window.text("Edit15"), QString("0"));
  QCOMPARE(window.part<QProgressBar>("ProgressBar1")->value(), 100);
  QVERIFY(window.part("StartBtn")->isEnabled());
  QVERIFY(!window.part("BitBtn5")->isEnabled());
}

void WindowPassTest::convertPassRefreshesOncePerFrame() {
  constexpr int kRecords = 20000;
  QByteArray lines;
  // Every record has its own name, P1 to P20000, so each refresh that shows another record changes
  // the text and is counted.
  for (int i = 1; i <= kRecords; ++i) lines += "P" + QByteArray::number(i) + ",r,1,2,,,,\r\n";
  WriteFile(folder_->filePath("many.csv"), lines);
  Window window;
  window.setText("input", folder_->filePath("many.csv"));
  window.setText("output", folder_->filePath("many.dat"));
  int name_changes = 0;
  QObject::connect(window.part<QLineEdit>("Edit2"), &QLineEdit::textChanged,
                   [&name_changes] { ++name_changes; });
  StartPass(window);

  // How many refreshes happen depends on the speed of the machine, so only bounds are checked: at
  // least one, and fewer than 2000 for 20000 records.
  QVERIFY2(name_changes >= 1 && name_changes < kRecords / 10,
           qPrintable(QString::number(name_changes)));
  // The last record must be on show even if it falls between two refreshes.
  QCOMPARE(window.text("Edit2"), QString("P%1").arg(kRecords));
  QCOMPARE(window.text("Edit14"), QString::number(kRecords));
  QCOMPARE(window.part<QProgressBar>("ProgressBar1")->value(), 100);
}

void WindowPassTest::sameFileInConvertMode() {
  Window window;
  window.setText("input", folder_->filePath("in.csv"));
  // Differs from the input in case only, and still counts as the same file.
  window.setText("output", folder_->filePath("IN.CSV"));
  StartPass(window);
  QCOMPARE(window.messages, QStringList{"Eingabefile darf nicht gleich Ausgabefile sein"});
  // Still empty: the pass was refused before anything was counted.
  QCOMPARE(window.text("Edit14"), QString());
  QVERIFY(window.part("StartBtn")->isEnabled());

  // View mode opens no output, so the same name is allowed.
  window.messages.clear();
  window.click({"RadioButton5"});
  // Stop at the first record is enough here; the counter below then shows 1.
  WhileWaiting(window.form, {[&] { window.click({"BitBtn6"}); }});
  window.click({"StartBtn"});
  QVERIFY(window.messages.isEmpty());
  QCOMPARE(window.text("Edit14"), QString("1"));
}

// Names are relative to the test's folder. The last column is the start of the message's second
// line, so wording after it is left open.
void WindowPassTest::failedPassLeavesTheWindowIdle_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output");
  QTest::addColumn<QString>("message_start");
  QTest::newRow("input missing") << "missing.csv"
                                 << "out.dat"
                                 << "Eingabefile kann nicht geöffnet werden";
  QTest::newRow("output folder missing") << "in.csv"
                                         << "no/such/folder/out.dat"
                                         << "Ausgabefile kann nicht angelegt werden";
  QTest::newRow("input of another kind")
      << "track.csv"
      << "out.dat"
      << "the content looks like GPX, not CSV: --from gpx reads it";
}

void WindowPassTest::failedPassLeavesTheWindowIdle() {
  QFETCH(QString, input);
  QFETCH(QString, output);
  QFETCH(QString, message_start);
  // Written for every row, though only the last one reads it: its name says CSV while its content
  // is GPX.
  WriteFile(folder_->filePath("track.csv"), "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"/>\n");
  Window window;
  window.setText("input", folder_->filePath(input));
  window.setText("output", folder_->filePath(output));
  StartPass(window);

  // A failed pass must not leave an output file behind, not even an empty one.
  QVERIFY(!QFile::exists(folder_->filePath("out.dat")));
  QCOMPARE(window.messages.size(), 1);
  const QStringList lines = window.messages[0].split('\n');
  // The size is tested first, because lines[1] exists only in a message of two lines.
  QVERIFY2(lines.size() == 2 && lines[1].startsWith(message_start), qPrintable(window.messages[0]));
  for (const char* name : {"StartBtn", "GroupBox3", "GroupBox5"}) {
    QVERIFY2(window.part(name)->isEnabled(), name);
  }
  QVERIFY(!window.part("BitBtn5")->isEnabled());
}

// Each row is a command line with its expected outcome. A lone "*" among the messages stands for
// exactly one message of any wording.
void WindowPassTest::batchStart_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QString>("written");  // empty: nothing is written, the window stays
  QTest::addColumn<int>("exit_status");

  QTest::newRow("csv to dat") << QStringList{"in.csv", "b.dat"} << QStringList{} << "b.dat" << 0;
  QTest::newRow("extension rewritten in lower case")
      << QStringList{"in.csv", "out.CSV"} << QStringList{} << "out.csv" << 0;
  // Without a dot, the last three characters still choose the kind, and the extension is added to
  // the whole name: outASC becomes outASC.asc.
  QTest::newRow("kind from the last three characters")
      << QStringList{"in.csv", "outASC"} << QStringList{} << "outASC.asc" << 0;
  QTest::newRow("failed pass still closes")
      << QStringList{"missing.csv", "b.dat"} << QStringList{"*"} << "" << 1;
  QTest::newRow("wrong input") << QStringList{"in.txt", "b.dat"}
                               << QStringList{"falscher Inputfilename \nin.txt"} << "" << 0;
  // The window offers the device kinds only, whatever other kinds the core reads.
  QTest::newRow("no device kind") << QStringList{"in.gpx", "b.dat"}
                                  << QStringList{"falscher Inputfilename \nin.gpx"} << "" << 0;
  // "sv" is shorter than the three characters a kind is read from. Both names are reported, the
  // input first.
  QTest::newRow("both wrong, short name")
      << QStringList{"in.txt", "sv"}
      << QStringList{"falscher Inputfilename \nin.txt", "falscher Outputfilename \nsv"} << "" << 0;
  // Only two arguments make a batch start; with one or three the window opens empty and without a
  // message.
  QTest::newRow("one argument") << QStringList{"in.csv"} << QStringList{} << "" << 0;
  QTest::newRow("three arguments")
      << QStringList{"in.csv", "b.dat", "c.dat"} << QStringList{} << "" << 0;
}

void WindowPassTest::batchStart() {
  QFETCH(QStringList, arguments);
  QFETCH(QStringList, messages);
  QFETCH(QString, written);
  QFETCH(int, exit_status);
  QStringList paths;
  for (const QString& name : arguments) paths << folder_->filePath(name);
  // Messages quote full paths, so the folder is put in front of the name after the line break:
  // "\nin.txt" becomes "\n", the folder and "/in.txt". The "*" has no line break and stays as it
  // is.
  for (QString& message : messages)
    message.replace(QRegularExpression("\n(.*)"), "\n" + folder_->path() + "/\\1");
  Window window;
  // Must come before show(), which acts on the arguments: the messages are checked right after it.
  window.form.SetArguments(paths);
  window.form.show();

  // A row starts a pass if it writes a file or ends with a nonzero status; the others stop at the
  // names.
  const bool runs = !written.isEmpty() || exit_status != 0;
  if (messages == QStringList{"*"}) {
    QCOMPARE(window.messages.size(), 1);
  } else {
    QCOMPARE(window.messages, messages);
  }
  if (runs) {
    QTRY_VERIFY(!window.form.isVisible());
  } else {
    // Gives a close that is still queued time to happen before the window is found open.
    QTest::qWait(20);
    QVERIFY(window.form.isVisible());
    // A wrong name leaves both names filled in; otherwise the window starts empty.
    QCOMPARE(window.text("input"), arguments.size() == 2 ? paths[0] : QString());
    QCOMPARE(window.text("output"), arguments.size() == 2 ? paths[1] : QString());
  }
  if (!written.isEmpty()) {
    QVERIFY(!ReadFile(folder_->filePath(written)).isEmpty());
    QCOMPARE(window.text("output"), folder_->filePath(written));
    QCOMPARE(window.text("Edit14"), QString("3"));
  }
  // in.csv alone, or in.csv and one output: this catches a second file under the unrewritten name
  // and leftovers of a failed pass.
  QCOMPARE(QDir(folder_->path()).entryList(QDir::Files).size(), written.isEmpty() ? 1 : 2);
  QCOMPARE(window.form.ExitStatus(), exit_status);
}

void WindowPassTest::closingDuringPausedViewPass() {
  Window window;
  window.form.show();
  window.setText("input", folder_->filePath("in.csv"));
  window.click({"RadioButton5"});

  // The step presses neither Weiter nor Stop, so closing alone has to end the wait; otherwise the
  // flag would be set.
  const auto stray_wait = WhileWaiting(window.form, {[&] {
                                         window.click({"BitBtn1"});
                                         // The pass still runs; the window waits for it.
                                         QVERIFY(window.form.PassRunning());
                                       }});
  window.click({"StartBtn"});

  QVERIFY(!*stray_wait);
  QCOMPARE(window.text("Edit14"), QString("1"));  // ended as Stop ends it
  QVERIFY(!window.form.PassRunning());
  QVERIFY(!window.form.isVisible());
}

void WindowPassTest::closingDuringConvertPass() {
  Window window;
  window.form.show();
  // The extra first record raises a message at once, which gives the test a moment inside the pass
  // to act in.
  WriteFile(folder_->filePath("in.csv"), "no coordinates\r\n" + kThreeLines);
  window.setText("input", folder_->filePath("in.csv"));
  window.setText("output", folder_->filePath("out.csv"));
  window.click({"RadioButton4"});
  // The message of the first record comes mid-pass: close the window there.
  window.form.SetMessageRoutine(
      [&window](const QString&) { window.form.findChild<QAction*>("beenden1")->trigger(); });
  StartPass(window);

  // The pass ran to the end of its input before the window closed.
  QCOMPARE(window.text("Edit14"), QString("4"));
  // One line for each of the four records, the faulty one included. Closing cuts a paused view
  // pass short but lets a convert pass finish its output.
  QCOMPARE(ReadFile(folder_->filePath("out.csv")).count('\n'), 4);
  QVERIFY(!window.form.isVisible());
}

// The Q_OBJECT class is defined in this source file, so its generated code has to be included
// here, after the class.
QTEST_MAIN(WindowPassTest)
#include "window_pass_test.moc"
