// The window at rest: its start state, the choices and their handlers, the
// file choice and output naming, the record panel, messages and the about window.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "tests/window/window_fixture.h"
#include "window/form_font.h"

// Lets whole settings be the expected column of settingsFromChoices, carried through Qt's metatype
// system.
Q_DECLARE_METATYPE(TRunSettings)

namespace {

// The fields whose visibility inputKinds checks. "edit4" is spelled with a small e because object
// names are compared case-sensitively. The counters Edit14 and Edit15 are not among them; their
// visibility follows the region filter instead.
const QStringList kPanelFields = {"Edit16", "Edit1",  "Edit2",  "Edit3", "edit4",
                                  "Edit5",  "Edit6",  "Edit7",  "Edit8", "Edit9",
                                  "Edit10", "Edit11", "Edit12", "Edit13"};

// The cast that fits decides which text is read. Widgets of other types, such as the progress bar,
// give an empty string, which is what their rows in startState expect. Mnemonic marks stay in the
// text, hence "S&chließen" there.
QString Caption(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  return {};
}

}  // namespace

// Each test builds its own window, so no choice or text carries over from one test or table row to
// the next. A slot ending in _data fills the table for the slot of the same name, which then runs
// once per row.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once, before any window is built. If it fails, Qt Test runs none of the other tests,
  // which spares a string of failures about font family and label sizes that have one cause.
  void initTestCase() { QVERIFY(LoadFormFonts()); }
  void startState();
  void inputKinds_data();
  void inputKinds();
  void outputKinds_data();
  void outputKinds();
  void startEnabled_data();
  void startEnabled();
  void settingsFromChoices_data();
  void settingsFromChoices();
  void fileChoice_data();
  void fileChoice();
  void dialogFilters();
  void recordPanel();
  void messageTitle_data();
  void messageTitle();
  void messageBox();
  void aboutWindow();
};

// Compares the untouched window with tables of expected values. The checks use QVERIFY2 with the
// object name inside the loops, since a plain comparison would not tell which widget failed.
void MainWindowTest::startState() {
  Window window;
  QCOMPARE(window.form.windowTitle(), QString("Mivex POI Format Converter"));
  QCOMPARE(window.form.size(), QSize(658, 506));
  // The sans serif that ships with the program, whatever fonts the machine has.
  QCOMPARE(QFontInfo(window.form.font()).family(), QString("Liberation Sans"));
  QCOMPARE(window.form.font().pointSize(), 8);

  // The geometry is relative to the parent widget, so the parts inside a group box count from the
  // corner of that box: RadioButton1 at 8, 16 lies in GroupBox1, which itself is at 8, 64.
  struct Row {
    const char* name;
    QRect geometry;
    QString caption;
    bool shown;
    bool enabled;
  };
  // A part counts as shown only if the boxes around it are too: GroupBox6 is hidden at start, so
  // RadioButton11 and RadioButton12 are expected hidden with it. Enabled is a separate matter, and
  // all three are still enabled.
  const Row rows[] = {
      {"BitBtn1", {8, 0, 81, 33}, "S&chließen", true, true},
      {"Label1", {136, 8, 61, 20}, "Input file", true, true},
      {"BitBtn3", {212, 0, 73, 33}, "Quelle", true, true},
      {"Label2", {448, 8, 73, 20}, "Output file", true, true},
      {"BitBtn4", {536, 0, 75, 33}, "Ziel", true, true},
      {"Bevel1", {0, 32, 313, 113}, "", true, true},
      {"Bevel2", {316, 32, 321, 113}, "", true, true},
      {"input", {8, 40, 297, 21}, "", true, true},
      {"output", {320, 40, 313, 21}, "", true, true},
      {"GroupBox1", {8, 64, 65, 73}, "Dateityp", true, true},
      {"RadioButton1", {8, 16, 49, 17}, ".DAT", true, true},
      {"RadioButton2", {8, 32, 49, 17}, ".CSV", true, true},
      {"RadioButton9", {8, 48, 49, 17}, ".ASC", true, true},
      {"GroupBox6", {72, 80, 81, 57}, "Trennzeich.", false, true},
      {"RadioButton11", {16, 16, 33, 17}, "';'", false, true},
      {"RadioButton12", {16, 32, 41, 17}, "'/'", false, true},
      {"GroupBox7", {224, 80, 81, 57}, "Zahlenformat", true, true},
      {"RadioButton14", {8, 16, 65, 17}, "Long/Lat", true, true},
      {"RadioButton15", {8, 32, 65, 17}, "Mercator", true, true},
      {"GroupBox2", {320, 64, 65, 73}, "Dateityp", true, true},
      {"RadioButton10", {8, 16, 49, 17}, ".DAT", true, true},
      {"RadioButton4", {8, 32, 49, 17}, ".CSV", true, true},
      {"RadioButton3", {8, 48, 49, 17}, ".ASC", true, true},
      {"GroupBox8", {552, 80, 81, 57}, "Zahlenformat", true, true},
      {"RadioButton16", {8, 16, 65, 17}, "Long/Lat", true, true},
      {"RadioButton17", {8, 32, 65, 17}, "Mercator", true, true},
      {"GroupBox3", {8, 152, 145, 89}, "Funktion", true, true},
      {"RadioButton5", {16, 16, 113, 17}, "Ansehen/Blättern", true, true},
      {"RadioButton6", {16, 32, 113, 17}, "Konvertieren", true, true},
      {"RadioButton13", {16, 48, 113, 17}, "Einfügen", true, false},
      {"RadioButton18", {16, 64, 113, 17}, "Sortieren", true, false},
      {"GroupBox5", {8, 248, 145, 57}, "Filter (nur Long/Lat.)", true, true},
      {"RadioButton7", {16, 16, 89, 17}, "Alle", true, true},
      {"RadioButton8", {16, 32, 89, 17}, "Deutschland", true, true},
      {"StartBtn", {8, 312, 49, 25}, "Start", true, false},
      {"BitBtn5", {64, 312, 41, 25}, "Weiter", true, false},
      {"BitBtn6", {112, 312, 41, 25}, "Stop", true, false},
      {"Label15", {16, 376, 38, 16}, "Zähler", true, true},
      {"Edit14", {64, 376, 89, 21}, "", true, true},
      {"Label11", {8, 400, 51, 16}, "gelöscht", false, true},
      {"Edit15", {64, 400, 89, 21}, "", false, true},
      {"GroupBox4", {165, 146, 473, 265}, "Datensatzinhalt", true, true},
      {"Edit16", {96, 16, 369, 21}, "", false, true},
      {"Edit1", {96, 40, 169, 21}, "", true, true},
      {"Edit2", {96, 64, 257, 21}, "", true, true},
      {"Edit3", {96, 88, 369, 21}, "", true, true},
      {"edit4", {96, 112, 169, 21}, "", true, true},
      {"Edit5", {96, 136, 169, 21}, "", true, true},
      {"Edit6", {96, 160, 169, 21}, "", true, true},
      {"Edit7", {96, 184, 169, 21}, "", true, true},
      {"Edit8", {96, 208, 169, 21}, "", true, true},
      {"Edit9", {96, 232, 169, 21}, "", true, true},
      {"Edit10", {368, 128, 97, 21}, "", true, true},
      {"Edit11", {368, 152, 97, 21}, "", true, true},
      {"Edit12", {368, 200, 97, 21}, "", true, true},
      {"Edit13", {368, 224, 97, 21}, "", true, true},
      {"ProgressBar1", {292, 413, 345, 20}, "", true, true},
  };
  // These labels keep their left and top and take the size of their text.
  const QStringList sized_to_text = {"Label1", "Label2", "Label15", "Label11"};
  for (const Row& row : rows) {
    QWidget* widget = window.part(row.name);
    // For these four only the left and top of the row count. Label1 is checked at 136, 8, while
    // its 61 x 20 is not used, because the size depends on the metrics of the font.
    if (sized_to_text.contains(row.name)) {
      QVERIFY2(widget->pos() == row.geometry.topLeft(), row.name);
      QVERIFY2(widget->size() == widget->sizeHint(), row.name);
    } else {
      QVERIFY2(widget->geometry() == row.geometry, row.name);
    }
    QVERIFY2(Caption(widget) == row.caption, row.name);
    QVERIFY2(window.shown(row.name) == row.shown, row.name);
    QVERIFY2(widget->isEnabled() == row.enabled, row.name);
  }

  // One button for each of the seven groups. Every group has its own box as parent, which is what
  // keeps the choices independent of each other.
  const QStringList chosen = {"RadioButton2",  "RadioButton11", "RadioButton14", "RadioButton10",
                              "RadioButton16", "RadioButton6",  "RadioButton7"};
  // Walks all radio buttons of the form, not just the listed ones, so a second checked button in a
  // group or a new button checked by default fails here.
  for (QRadioButton* button : window.form.findChildren<QRadioButton*>()) {
    QVERIFY2(button->isChecked() == chosen.contains(button->objectName()),
             qPrintable(button->objectName()));
  }

  struct FontRow {
    const char* name;
    int points;
    bool bold;
  };
  const FontRow fonts[] = {{"Label1", 12, false},  {"Label2", 12, false}, {"StartBtn", 10, true},
                           {"BitBtn5", 8, true},   {"BitBtn6", 8, true},  {"Label15", 10, false},
                           {"Label11", 10, false}, {"input", 8, false}};
  for (const FontRow& row : fonts) {
    const QFont font = window.part(row.name)->font();
    QVERIFY2(font.pointSize() == row.points && font.bold() == row.bold, row.name);
  }
  // The labels beside the panel fields are 10 point.
  for (QLabel* label : window.part("GroupBox4")->findChildren<QLabel*>()) {
    QCOMPARE(label->font().pointSize(), 10);
  }

  QCOMPARE(window.part("BitBtn1")->toolTip(), QString("Programm beenden"));
  QCOMPARE(window.part("BitBtn3")->toolTip(), QString("Quellpfad"));
  QCOMPARE(window.part("BitBtn4")->toolTip(), QString("Zielpfad"));
  // Both buttons need a picture with a disabled look of its own. The size check comes first and
  // also catches a missing picture, whose image would be empty; two empty images would tell
  // nothing about the disabled look.
  for (const char* name : {"BitBtn3", "BitBtn4"}) {
    const QIcon picture = window.part<QPushButton>(name)->icon();
    const QImage normal = picture.pixmap(16, 16, QIcon::Normal).toImage();
    QCOMPARE(normal.size(), QSize(16, 16));
    QVERIFY2(normal != picture.pixmap(16, 16, QIcon::Disabled).toImage(), name);
  }

  // Edit2 supplies the usual background to compare with. Only the difference is checked, so the
  // tint of the four fields may change without breaking the test.
  const QColor window_colour = window.part("Edit2")->palette().color(QPalette::Base);
  for (const char* name : {"Edit7", "Edit9", "Edit12", "Edit13"}) {
    QVERIFY2(window.part(name)->palette().color(QPalette::Base) != window_colour, name);
  }

  // The form hands out its filters in the raw "|" notation; the conversion to Qt's notation is the
  // matter of nameFilters and dialogFilters.
  QCOMPARE(window.form.OpenFilter(), QString("csv-Dateien|*.csv|alle Dateien|*.*"));
  QCOMPARE(window.form.SaveFilter(), QString("DAT-Dateien (.dat)|*.dat|alle Dateien|*.*"));
  QCOMPARE(window.part<QProgressBar>("ProgressBar1")->maximum(), 100);

  // Flattens the menu bar into one list: a top entry as it is, the entries below it indented by
  // two spaces. The one comparison thus covers texts, order and nesting. "About" has no menu below
  // it and acts directly.
  QStringList menu;
  for (QAction* entry : window.form.menuBar()->actions()) {
    menu << entry->text();
    if (entry->menu()) {
      for (QAction* item : entry->menu()->actions()) menu << "  " + item->text();
    }
  }
  QCOMPARE(menu, QStringList({"Datei", "  beenden", "Bearbeiten", "  Input file", "  output file",
                              "About"}));
  // Other code looks these parts up by object name. aboutWindow, for one, triggers "about2"
  // without checking the pointer, so a renamed action would crash that test rather than fail it.
  QVERIFY(window.form.findChild<QAction*>("beenden1"));
  QVERIFY(window.form.findChild<QAction*>("about2"));
  QVERIFY(window.form.findChild<QWidget*>("StatusBar1"));
  QVERIFY(window.messages.isEmpty());
}

// The hidden column lists the panel fields that must be gone after the clicks, and every field not
// listed must be shown. The filter column is the raw open filter the form then reports.
void MainWindowTest::inputKinds_data() {
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<QStringList>("hidden");
  QTest::addColumn<bool>("separators_shown");
  QTest::addColumn<QString>("filter");

  // CSV is chosen at start, so choosing it runs no handler.
  QTest::newRow("csv at start") << QStringList{"RadioButton2"} << QStringList{"Edit16"} << false
                                << "csv-Dateien|*.csv|alle Dateien|*.*";
  QTest::newRow("dat") << QStringList{"RadioButton1"} << QStringList{"Edit16"} << false
                       << ".DAT-Dateien (*.dat)|*.dat|alle Dateien|*.*";
  // ASC input is the one kind that shows the separator box. It also hides the most fields, seven
  // of the fourteen, and brings up Edit16.
  QTest::newRow("asc") << QStringList{"RadioButton9"}
                       << QStringList{"Edit1", "edit4",  "Edit7", "Edit8",
                                      "Edit9", "Edit12", "Edit13"}
                       << true << ".ASC-Dateien (*.asc)|*.asc|alle Dateien|*.*";
  // The way to a kind matters. CSV reached by a click shows Edit16 and hides five other fields,
  // while the CSV of the start state hides only Edit16. Coming from ASC, edit4 and Edit8 have to
  // appear again.
  QTest::newRow("csv after asc") << QStringList{"RadioButton9", "RadioButton2"}
                                 << QStringList{"Edit1", "Edit7", "Edit9", "Edit12", "Edit13"}
                                 << false << ".CSV-Dateien (*.csv)|*.csv|alle Dateien|*.*";
  QTest::newRow("dat after asc") << QStringList{"RadioButton9", "RadioButton1"}
                                 << QStringList{"Edit16"} << false
                                 << ".DAT-Dateien (*.dat)|*.dat|alle Dateien|*.*";
}

void MainWindowTest::inputKinds() {
  QFETCH(QStringList, clicks);
  QFETCH(QStringList, hidden);
  QFETCH(bool, separators_shown);
  QFETCH(QString, filter);
  Window window;
  window.click(clicks);

  for (const QString& field : kPanelFields) {
    QVERIFY2(window.shown(field) == !hidden.contains(field), qPrintable(field));
  }
  // The labels beside the fields stay visible even where their field is hidden; only the fields
  // come and go with the input kind.
  for (QLabel* label : window.part("GroupBox4")->findChildren<QLabel*>()) {
    QVERIFY2(label->isVisibleTo(&window.form), qPrintable(label->text()));
  }
  QCOMPARE(window.shown("GroupBox6"), separators_shown);
  QCOMPARE(window.form.OpenFilter(), filter);
  // Only the last button clicked may be checked. A row with no clicks can't be used here, as
  // last() requires a list that is not empty.
  for (const char* button : {"RadioButton1", "RadioButton2", "RadioButton9"}) {
    QVERIFY2(window.part<QRadioButton>(button)->isChecked() == (button == clicks.last()), button);
  }
}

// The same naming rules as in the file naming test, but reached through the buttons, so the
// handler must both rewrite the output field and switch the save filter. The CSV and ASC filters
// hold a single pair, without an entry for all files.
void MainWindowTest::outputKinds_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<QString>("renamed");
  QTest::addColumn<QString>("filter");

  const QString dat = ".DAT-Dateien (*.dat)|*.dat|alle Dateien|*.*";
  const QString csv = ".CSV-Dateien (*.CSV)|*.csv";
  const QString asc = ".ASC-Dateien (*.ASC)|*.asc";
  QTest::newRow("asc replaces") << "out.DAT" << QStringList{"RadioButton3"} << "out.asc" << asc;
  QTest::newRow("asc appends") << "out" << QStringList{"RadioButton3"} << "out.asc" << asc;
  QTest::newRow("dot in a folder")
      << "C:\\a.b\\out" << QStringList{"RadioButton4"} << "C:\\a.b\\csv" << csv;
  QTest::newRow("short name with dot") << "x." << QStringList{"RadioButton4"} << "csv" << csv;
  QTest::newRow("empty stays empty") << "" << QStringList{"RadioButton4"} << "" << csv;
  // DAT is chosen at start: choosing it again runs no handler.
  QTest::newRow("dat at start") << "berlin" << QStringList{"RadioButton10"} << "berlin"
                                << "DAT-Dateien (.dat)|*.dat|alle Dateien|*.*";
  // Two handlers run in turn: the first makes "berlin" into "berlin.csv", the second finds the dot
  // and swaps the last three characters, giving "berlin.dat". Passing through CSV is needed
  // because DAT is already chosen at start.
  QTest::newRow("dat after csv") << "berlin" << QStringList{"RadioButton4", "RadioButton10"}
                                 << "berlin.dat" << dat;
}

void MainWindowTest::outputKinds() {
  QFETCH(QString, name);
  QFETCH(QStringList, clicks);
  QFETCH(QString, renamed);
  QFETCH(QString, filter);
  Window window;
  // The name has to be in the field before the clicks, since the handlers rewrite the text they
  // find there.
  window.setText("output", name);
  window.click(clicks);

  QCOMPARE(window.text("output"), renamed);
  QCOMPARE(window.form.SaveFilter(), filter);
  for (const char* button : {"RadioButton10", "RadioButton4", "RadioButton3"}) {
    QVERIFY2(window.part<QRadioButton>(button)->isChecked() == (button == clicks.last()), button);
  }
}

// Start does not follow the fields as they change; it is worked out anew only by certain handlers.
// The rows show which do so: the mode buttons and ASC output do, typing and CSV output don't.
void MainWindowTest::startEnabled_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output");
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<bool>("enabled");

  QTest::newRow("typing enables nothing") << "a.csv"
                                          << "b.dat" << QStringList{} << false;
  QTest::newRow("view needs the input only") << "a.csv"
                                             << "" << QStringList{"RadioButton5"} << true;
  // RadioButton6 is chosen at start, so the row goes through RadioButton5 to make its handler run.
  // View mode enables Start with "a.csv" alone, then convert mode has to take it back because the
  // output is empty.
  QTest::newRow("convert needs both") << "a.csv"
                                      << "" << QStringList{"RadioButton5", "RadioButton6"} << false;
  QTest::newRow("convert with both")
      << "a.csv"
      << "b.dat" << QStringList{"RadioButton5", "RadioButton6"} << true;
  QTest::newRow("view without input") << ""
                                      << "b.dat" << QStringList{"RadioButton5"} << false;
  QTest::newRow("asc output re-evaluates") << "a.csv"
                                           << "b.dat" << QStringList{"RadioButton3"} << true;
  // Both names are filled, yet Start stays disabled: this choice changes the output name and the
  // filter but leaves the button as it was.
  QTest::newRow("csv output does not") << "a.csv"
                                       << "b.dat" << QStringList{"RadioButton4"} << false;
}

void MainWindowTest::startEnabled() {
  QFETCH(QString, input);
  QFETCH(QString, output);
  QFETCH(QStringList, clicks);
  QFETCH(bool, enabled);
  Window window;
  window.setText("input", input);
  window.setText("output", output);
  window.click(clicks);

  QCOMPARE(window.part("StartBtn")->isEnabled(), enabled);
  // The buttons for going on and stopping stay disabled whatever is chosen, because no run has
  // been started.
  QVERIFY(!window.part("BitBtn5")->isEnabled());
  QVERIFY(!window.part("BitBtn6")->isEnabled());
}

// The expected settings begin as a default TRunSettings, and each row changes only what differs.
// The first row, without clicks, ties the two together: the defaults of the struct must be the
// choices the window shows at start.
void MainWindowTest::settingsFromChoices_data() {
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<TRunSettings>("expected");

  QTest::newRow("at start") << QStringList{} << TRunSettings{};
  // Region is left at its default, because choosing Germany would set the input numbers back to
  // Long/Lat and so undo another choice of this row.
  TRunSettings all_other;
  all_other.InputKind = TFileKind::fkAsc;
  all_other.OutputKind = TFileKind::fkCsv;
  all_other.Mode = TRunMode::rmView;
  all_other.InputNumbers = TNumberForm::nfMercator;
  all_other.OutputNumbers = TNumberForm::nfMercator;
  all_other.Separator = '/';
  QTest::newRow("every other choice")
      << QStringList{"RadioButton9",  "RadioButton4",  "RadioButton5",
                     "RadioButton15", "RadioButton17", "RadioButton12"}
      << all_other;
  TRunSettings germany;
  germany.InputKind = TFileKind::fkDat;
  germany.OutputKind = TFileKind::fkAsc;
  germany.Region = TRegion::rgGermany;
  // The filter compares degrees, so "Deutschland" sets the input form back to Long/Lat.
  QTest::newRow("germany reads degrees")
      << QStringList{"RadioButton1", "RadioButton3", "RadioButton15", "RadioButton8"} << germany;
  // Each choice is made and then undone, so the result must equal the defaults again, with nothing
  // left behind by the first click of a pair.
  TRunSettings back;
  QTest::newRow("back to the start")
      << QStringList{"RadioButton12", "RadioButton11", "RadioButton8", "RadioButton7"} << back;
}

void MainWindowTest::settingsFromChoices() {
  QFETCH(QStringList, clicks);
  QFETCH(TRunSettings, expected);
  Window window;
  window.click(clicks);

  const TRunSettings settings = window.form.Settings();
  // Compared member by member, so a member added to TRunSettings goes unchecked until it gets a
  // line here.
  QVERIFY(settings.InputKind == expected.InputKind);
  QVERIFY(settings.OutputKind == expected.OutputKind);
  QVERIFY(settings.Mode == expected.Mode);
  QVERIFY(settings.InputNumbers == expected.InputNumbers);
  QVERIFY(settings.OutputNumbers == expected.OutputNumbers);
  QVERIFY(settings.Region == expected.Region);
  QCOMPARE(settings.Separator, expected.Separator);
  const bool germany = expected.Region == TRegion::rgGermany;
  // The counter of deleted records and its label are there only while the region filter can delete
  // something.
  QCOMPARE(window.shown("Edit15"), germany);
  QCOMPARE(window.shown("Label11"), germany);
  // Checks the button as well as the setting: after "Deutschland" the window itself must show
  // Long/Lat, not just report it.
  QCOMPARE(window.part<QRadioButton>("RadioButton15")->isChecked(),
           expected.InputNumbers == TNumberForm::nfMercator);
}

// The steps of a row are: fill both fields, click, then open the dialog through the action and
// give the answer. The chosen columns are the fields afterwards, which may differ from the answer
// because the window completes or derives names.
void MainWindowTest::fileChoice_data() {
  QTest::addColumn<QString>("action");  // a button or its menu entry
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output");
  QTest::addColumn<QStringList>("clicks");  // before the dialog
  QTest::addColumn<QString>("answer");      // null: cancelled
  QTest::addColumn<QString>("chosen_input");
  QTest::addColumn<QString>("chosen_output");
  QTest::addColumn<bool>("start_enabled");

  // A default QString is null, which is how fileChoice tells cancelling from an answer. An empty
  // literal would not do, since isNull() is false for it.
  const QString cancel;
  QTest::newRow("input names the output") << "BitBtn3"
                                          << ""
                                          << "" << QStringList{} << "C:\\poi\\berlin.csv"
                                          << "C:\\poi\\berlin.csv"
                                          << "C:\\poi\\berlin" << true;
  QTest::newRow("input without a dot") << "Inputfile1"
                                       << ""
                                       << "" << QStringList{} << "/poi/berlin"
                                       << "/poi/berlin"
                                       << "/poi/berlin" << true;
  // The output is derived from the input only when it is empty; here "keep.dat" must survive the
  // new input.
  QTest::newRow("input keeps an output") << "BitBtn3"
                                         << ""
                                         << "keep.dat" << QStringList{} << "/poi/berlin.csv"
                                         << "/poi/berlin.csv"
                                         << "keep.dat" << true;
  QTest::newRow("input cancelled") << "BitBtn3"
                                   << "a.csv"
                                   << "" << QStringList{} << cancel << "a.csv"
                                   << "" << false;
  // The click on view mode has already enabled Start, as the input is enough there. Cancelling
  // must leave it so, and must not fill the empty output from "a.csv".
  QTest::newRow("input cancelled in view mode")
      << "BitBtn3"
      << "a.csv"
      << "" << QStringList{"RadioButton5"} << cancel << "a.csv"
      << "" << true;
  QTest::newRow("output gets the kind's extension") << "BitBtn4"
                                                    << "a.csv"
                                                    << "" << QStringList{"RadioButton4"} << "berlin"
                                                    << "a.csv"
                                                    << "berlin.csv" << true;
  QTest::newRow("output keeps its extension") << "outputfile1"
                                              << "a.csv"
                                              << "" << QStringList{} << "berlin.txt"
                                              << "a.csv"
                                              << "berlin.txt" << true;
  QTest::newRow("output cancelled, empty") << "BitBtn4"
                                           << "a.csv"
                                           << "" << QStringList{} << cancel << "a.csv"
                                           << "" << false;
  // Cancelling does not skip the completion: "out" has no dot, gets the extension of the chosen
  // DAT kind, and Start is enabled because both fields are filled. In the row before, the empty
  // name stays empty and Start stays disabled.
  QTest::newRow("output cancelled, no dot") << "BitBtn4"
                                            << "a.csv"
                                            << "out" << QStringList{} << cancel << "a.csv"
                                            << "out.dat" << true;
}

void MainWindowTest::fileChoice() {
  QFETCH(QString, action);
  QFETCH(QString, input);
  QFETCH(QString, output);
  QFETCH(QStringList, clicks);
  QFETCH(QString, answer);
  QFETCH(QString, chosen_input);
  QFETCH(QString, chosen_output);
  QFETCH(bool, start_enabled);
  Window window;
  window.setText("input", input);
  window.setText("output", output);
  window.click(clicks);
  int dialogs = 0;
  // Takes the place of the user at the dialog: a path means confirmed, nullopt means cancelled.
  // The count kept here shows later that one action opens exactly one dialog.
  window.form.SetDialogRoutine([&](QFileDialog&) -> std::optional<QString> {
    ++dialogs;
    if (answer.isNull()) return std::nullopt;
    return answer;
  });

  // The action column may name a menu entry or a button. Only menu entries are QActions, so a name
  // not found among them is clicked as a button.
  if (auto* entry = window.form.findChild<QAction*>(action)) {
    entry->trigger();
  } else {
    window.click({action});
  }
  QCOMPARE(dialogs, 1);
  QCOMPARE(window.text("input"), chosen_input);
  QCOMPARE(window.text("output"), chosen_output);
  QCOMPARE(window.part("StartBtn")->isEnabled(), start_enabled);
}

// Opens five dialogs from one window and records each as it comes up, because the filter chosen in
// one has to be remembered for the next. The order of the clicks therefore matters, and shown[0]
// to shown[4] follow it.
void MainWindowTest::dialogFilters() {
  Window window;
  struct Shown {
    QFileDialog::AcceptMode mode;
    QStringList filters;  // as the dialog lists them
    QString selected;
    QStringList name_filters;  // what it filters the folder by
    bool confirms_overwrite;
    QString suffix;
  };
  QList<Shown> shown;
  QString pick_filter;
  window.form.SetDialogRoutine([&](QFileDialog& dialog) -> std::optional<QString> {
    // This is the object name of the type list inside Qt's own file dialog. A native dialog has no
    // such child, so the test depends on the window using Qt's.
    auto* list = dialog.findChild<QComboBox*>("fileTypeCombo");
    QStringList filters;
    for (int i = 0; i < list->count(); ++i) filters << list->itemText(i);
    shown << Shown{dialog.acceptMode(),
                   filters,
                   list->currentText(),
                   dialog.nameFilters(),
                   !dialog.testOption(QFileDialog::DontConfirmOverwrite),
                   dialog.defaultSuffix()};
    // Picks only after the state has been recorded, so that "selected" is what the window had
    // preset and not what the test chose.
    if (!pick_filter.isEmpty()) list->setCurrentIndex(list->findText(pick_filter));
    return "/poi/x.csv";
  });

  window.click({"BitBtn3"});
  window.click({"RadioButton9"});
  pick_filter = "alle Dateien";
  window.click({"BitBtn3"});
  // From here on the test picks nothing. "alle Dateien" selected in shown[2] can thus only come
  // from the window's memory of the dialog before it.
  pick_filter.clear();
  // Gives the last three dialogs: open with DAT input, save with the DAT output of the start, and
  // save after the change to CSV output.
  window.click({"RadioButton1", "BitBtn3", "BitBtn4", "RadioButton4", "BitBtn4"});

  // The descriptions as the filters give them, each once.
  QCOMPARE(shown.size(), 5);
  QCOMPARE(shown[0].mode, QFileDialog::AcceptOpen);
  QCOMPARE(shown[0].filters, QStringList({"csv-Dateien", "alle Dateien"}));
  QCOMPARE(shown[0].selected, QString("csv-Dateien"));
  QCOMPARE(shown[1].filters, QStringList({".ASC-Dateien (*.asc)", "alle Dateien"}));
  // The entry confirmed last time is chosen again, whatever the kind's filter is now.
  QCOMPARE(shown[2].filters, QStringList({".DAT-Dateien (*.dat)", "alle Dateien"}));
  QCOMPARE(shown[2].selected, QString("alle Dateien"));
  // "*.*" is every file, also those without a dot.
  QCOMPARE(shown[2].name_filters,
           QStringList({".DAT-Dateien (*.dat) (*.dat)", "alle Dateien (*)"}));
  QCOMPARE(shown[3].mode, QFileDialog::AcceptSave);
  QCOMPARE(shown[3].filters, QStringList({"DAT-Dateien (.dat)", "alle Dateien"}));
  // The save dialog neither asks before overwriting nor adds an extension. The extension comes
  // from the window's own completion, which fileChoice covers.
  QVERIFY(!shown[3].confirms_overwrite);
  QVERIFY(shown[3].suffix.isEmpty());
  QCOMPARE(shown[4].filters, QStringList({".CSV-Dateien (*.CSV)"}));
}

// Fills the panel straight through the form's methods, without a run or a file, using values at
// the edges of what the fields must show.
void MainWindowTest::recordPanel() {
  Window window;
  TPoiRecord record;
  StoreText(record.Name, "K\xF6ln \x80\x9F");  // Windows-1252: ö, the euro sign, Ÿ
  record.Header = "Dynamic POI";
  record.SourceLine = std::string(40000, 'x');  // longer than a line edit holds by default
  // The first value tells whether the coordinate was read, the second is the number. Five decimals
  // are shown: 13.404954 becomes 13.40495, and -0.000004 rounds to zero and must appear without
  // the minus sign.
  record.ShownX = {true, 13.404954};
  record.ShownY = {true, -0.000004};
  // A zero that was read must show as "0.00000", unlike Edit13, whose coordinate is left unset and
  // stays empty.
  record.ShownX2 = {true, 0};
  record.X = 99;  // the fields show the values as read, not as converted
  window.form.ShowRecord(record);
  TPassCounters counters;
  // More than the 2147483647 a signed 32-bit number can hold, so a narrowing on the way to the
  // field would show.
  counters.RecordCount = 3'000'000'000;
  counters.DeletedCount = -1;
  window.form.ShowCounters(counters);
  window.form.SetProgress(42, 0, 0);

  QCOMPARE(window.text("Edit2"), QString("Köln €Ÿ"));
  QCOMPARE(window.text("Edit1"), QString("Dynamic POI"));
  QCOMPARE(window.text("Edit16").size(), 40000);
  QCOMPARE(window.text("Edit10"), QString("13.40495"));
  QCOMPARE(window.text("Edit11"), QString("0.00000"));
  QCOMPARE(window.text("Edit12"), QString("0.00000"));
  QCOMPARE(window.text("Edit13"), QString());  // a coordinate no reader set stays empty
  QCOMPARE(window.text("Edit3"), QString());
  QCOMPARE(window.text("Edit14"), QString("3000000000"));
  QCOMPARE(window.text("Edit15"), QString("-1"));
  QCOMPARE(window.part<QProgressBar>("ProgressBar1")->value(), 42);
}

// The title is the file name without its folders, cut at the first dot, with everything after the
// first character in lower case. "POICONV.EXE" gives "Poiconv", while a small first letter stays
// small, as in "poiconv-gui".
void MainWindowTest::messageTitle_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("installed") << "/usr/bin/poiconv-gui"
                             << "poiconv-gui";
  QTest::newRow("first character kept") << "C:/Programme/POICONV.EXE"
                                        << "Poiconv";
  QTest::newRow("cut at the first dot") << "/opt/Poi.Conv.bin"
                                        << "Poi";
  QTest::newRow("rest lower case") << "./PoiConv"
                                   << "Poiconv";
}

void MainWindowTest::messageTitle() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(TForm1::MessageTitle(path), title);
}

// Runs the real modal box twice and closes it by key. ShowMessage returns only when the box is
// gone, so the box is inspected from a timer that fires inside the box's own event loop.
void MainWindowTest::messageBox() {
  // The window's own message routine, not the fixture's recorder.
  TForm1 form;
  form.SetArguments({});
  form.move(20, 30);  // away from the middle of the screen
  form.show();
  struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QStringList buttons;
    QWidget* parent;
    QPoint centre;
  };
  QList<Seen> seen;
  // Answers the box once it is up: Escape the first time, Enter the second.
  auto answer = [&seen](int key) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A failure here leaves only the lambda, not the test. The missing entry then shows up in the
    // count of seen boxes below.
    QVERIFY(box);
    QStringList buttons;
    for (QAbstractButton* button : box->buttons()) buttons << button->text();
    seen << Seen{box->windowTitle(),  box->text(),
                 box->icon(),         buttons,
                 box->parentWidget(), box->frameGeometry().center()};
    QTest::keyClick(box, static_cast<Qt::Key>(key));
  };

  for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return)}) {
    // Has to be queued before ShowMessage, which blocks. The zero delay lets it fire as soon as
    // the event loop of the box runs. The key is captured by value, as it is the variable of the
    // loop.
    QTimer::singleShot(0, [&answer, key] { answer(key); });
    // Should a key not close the box, the test ends rather than hangs.
    QTimer::singleShot(5000, [] {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    // The text goes in as Windows-1252 bytes with a CR LF break and must come out as Unicode with
    // a plain line feed. The last member is false, so "in.csv" must not appear in the text.
    form.ShowMessage(
        {std::string("Fehler in Kordinate im Datensatz :\r\nK\xF6ln,x"), "in.csv", 1, false});
  }
  QCOMPARE(seen.size(), 2);
  for (const Seen& box : seen) {
    QCOMPARE(box.title, TForm1::MessageTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(box.text, QString("Fehler in Kordinate im Datensatz :\nKöln,x"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QStringList{"OK"});
    // Owned by the main window and centred on it.
    QCOMPARE(box.parent, &form);
    // Two pixels of slack, because the centre of a frame with an even width or height falls
    // between pixels and is rounded.
    QVERIFY2((box.centre - form.frameGeometry().center()).manhattanLength() <= 2,
             qPrintable(QString("%1,%2").arg(box.centre.x()).arg(box.centre.y())));
  }

  Window window;
  // Messages about a file name it above the text.
  window.form.SetMessageRoutine([&window](const QString& text) { window.messages << text; });
  // The literal is split after \xF6 because a hex escape takes in every hex digit that follows,
  // and the two letters f would become part of the number. The last member is true, which puts the
  // path on a line above the text.
  window.form.ShowMessage({std::string("Eingabefile kann nicht ge\xF6"
                                       "ffnet werden (gone)"),
                           "/poi/a.csv", 0, true});
  QCOMPARE(window.messages,
           QStringList{"/poi/a.csv\nEingabefile kann nicht geöffnet werden (gone)"});
}

// Follows the about window through opening, closing by its own button, and closing along with the
// main window. The main window is shown first, since its visibility is checked at both ends.
void MainWindowTest::aboutWindow() {
  Window window;
  window.form.show();
  window.form.findChild<QAction*>("about2")->trigger();

  QVERIFY(window.about.isVisible());
  // Not modal, so the main window stays usable while the about window is open, which the check of
  // isEnabled() further down confirms as well.
  QVERIFY(!window.about.isModal());
  QCOMPARE(window.about.windowTitle(), QString("About this program"));
  QCOMPARE(window.about.size(), QSize(265, 211));
  QCOMPARE(window.about.pos(), QPoint(398, 194));
  QStringList captions;
  // Children are found in the order they were added to their parent, so this comparison also fixes
  // the order of the two lines of text.
  for (QLabel* label : window.about.findChildren<QLabel*>()) captions << label->text();
  QCOMPARE(captions, QStringList({"Mivex POI Format converter", "Rev. 1.73 (Batch Betrieb)"}));
  auto* close_button = window.about.findChild<QPushButton*>();
  QCOMPARE(close_button->geometry(), QRect(88, 136, 75, 33));
  QVERIFY(window.form.isEnabled());

  // The about window closes alone; the main window must stay open.
  close_button->click();
  QVERIFY(!window.about.isVisible());
  QVERIFY(window.form.isVisible());

  // Closing the main window takes the about window with it, so the program ends.
  window.form.findChild<QAction*>("about2")->trigger();
  // The about window was opened again just before, so that there is something to take along. An
  // about window left open would keep the program running, as Qt quits when the last window is
  // closed.
  window.click({"BitBtn1"});
  QVERIFY(!window.form.isVisible());
  QVERIFY(!window.about.isVisible());
}

// Creates the QApplication that widgets, fonts and timers need before any test runs.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
