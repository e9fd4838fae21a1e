// The window's naming rules: the output name made from the input, the output
// kind's extension, the completion of a saved name, and the dialog filters as
// Qt takes them.
#include "window/file_naming.h"

#include <QtTest>

// Makes the kind usable as a table column: addColumn, the row stream and QFETCH all carry values
// through Qt's metatype system. The macro has to stand at global scope.
Q_DECLARE_METATYPE(TFileKind)

class FileNamingTest : public QObject {
  Q_OBJECT

 private slots:
  void outputNameFromInput_data();
  void outputNameFromInput();
  void withOutputExtension_data();
  void withOutputExtension();
  void completedOutputName_data();
  void completedOutputName();
  void nameFilters_data();
  void nameFilters();
  void filterIndex_data();
  void filterIndex();
};

// The rows agree with one rule: a dot anywhere in the input makes the last four characters go, and
// without a dot the name is taken whole. "C:\poi\berlin.csv" has 17 characters and keeps 13.
// "/a.b/berlin" has 11 and keeps 7, so the folder's dot costs it the end of the file name.
void FileNamingTest::outputNameFromInput_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output");
  QTest::newRow("extension dropped") << "C:\\poi\\berlin.csv"
                                     << "C:\\poi\\berlin";
  QTest::newRow("no dot: the name itself") << "/poi/berlin"
                                           << "/poi/berlin";
  // The dot may be anywhere; four characters go whatever they are.
  QTest::newRow("dot in a folder") << "/a.b/berlin"
                                   << "/a.b/be";
  // Three characters with a dot: the cut of four takes all there is, and the result is empty.
  QTest::newRow("shorter than four") << "a.c"
                                     << "";
}

void FileNamingTest::outputNameFromInput() {
  QFETCH(QString, input);
  QFETCH(QString, output);
  QCOMPARE(OutputNameFromInput(input), output);
}

// With a dot anywhere the last three characters give way to the extension: "out.DAT" becomes
// "out." and then "out.asc". Without a dot, a dot and the extension are added at the end.
void FileNamingTest::withOutputExtension_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("extension");
  QTest::addColumn<QString>("renamed");
  QTest::newRow("replaced") << "out.DAT"
                            << "asc"
                            << "out.asc";
  QTest::newRow("appended") << "out"
                            << "asc"
                            << "out.asc";
  QTest::newRow("from the folder without extension") << "C:\\poi\\berlin"
                                                     << "csv"
                                                     << "C:\\poi\\berlin.csv";
  // The only dot is in the folder, so the cut takes "out", the whole file name, and "csv" lands
  // directly behind the backslash.
  QTest::newRow("dot in a folder") << "C:\\a.b\\out"
                                   << "csv"
                                   << "C:\\a.b\\csv";
  // Only two characters are there to cut, the dot among them, so just the bare extension is left.
  QTest::newRow("short name with a dot") << "x."
                                         << "csv"
                                         << "csv";
  QTest::newRow("empty stays empty") << ""
                                     << "csv"
                                     << "";
}

void FileNamingTest::withOutputExtension() {
  QFETCH(QString, name);
  QFETCH(QString, extension);
  QFETCH(QString, renamed);
  QCOMPARE(WithOutputExtension(name, extension), renamed);
}

// Here a name is only ever added to: a name with a dot anywhere stays as it is, unlike in
// withOutputExtension, where the dot leads to a replacement. The kind matters just for names
// without a dot.
void FileNamingTest::completedOutputName_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<TFileKind>("kind");
  QTest::addColumn<QString>("completed");
  QTest::newRow("csv appended") << "berlin" << TFileKind::fkCsv << "berlin.csv";
  QTest::newRow("dat appended") << "out" << TFileKind::fkDat << "out.dat";
  QTest::newRow("asc appended") << "/poi/out" << TFileKind::fkAsc << "/poi/out.asc";
  QTest::newRow("an extension is kept") << "berlin.txt" << TFileKind::fkCsv << "berlin.txt";
  QTest::newRow("a dot in a folder counts") << "/a.b/out" << TFileKind::fkCsv << "/a.b/out";
  QTest::newRow("empty stays empty") << "" << TFileKind::fkCsv << "";
}

void FileNamingTest::completedOutputName() {
  QFETCH(QString, name);
  QFETCH(TFileKind, kind);
  QFETCH(QString, completed);
  QCOMPARE(CompletedOutputName(name, kind), completed);
}

// A filter string is a row of description and pattern pairs split by "|", and each pair becomes
// one entry "description (pattern)". The pattern "*.*" turns into "*", since Qt would otherwise
// match only names that hold a dot.
void FileNamingTest::nameFilters_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("name_filters");
  QTest::newRow("at start") << kOpenFilterAtStart
                            << QStringList{"csv-Dateien (*.csv)", "alle Dateien (*)"};
  // The description keeps its own parentheses; the appended pattern is the one Qt uses.
  QTest::newRow("description with its pattern")
      << kDatKind.open_filter << QStringList{".DAT-Dateien (*.dat) (*.dat)", "alle Dateien (*)"};
  QTest::newRow("description naming another pattern")
      << kCsvKind.save_filter << QStringList{".CSV-Dateien (*.CSV) (*.csv)"};
  QTest::newRow("save at start") << kSaveFilterAtStart
                                 << QStringList{"DAT-Dateien (.dat) (*.dat)", "alle Dateien (*)"};
  QTest::newRow("a description without pattern is left out") << "a|*.a|b" << QStringList{"a (*.a)"};
  QTest::newRow("empty") << "" << QStringList{};
}

void FileNamingTest::nameFilters() {
  QFETCH(QString, filter);
  QFETCH(QStringList, name_filters);
  QCOMPARE(NameFilters(filter), name_filters);
}

// The selected text may be the bare description or the full name filter. An unknown text gives 0,
// the same value as the first entry, so a caller can't tell the two apart by the index.
void FileNamingTest::filterIndex_data() {
  QTest::addColumn<QString>("selected");
  QTest::addColumn<int>("index");
  QTest::newRow("by its description") << "alle Dateien" << 1;
  QTest::newRow("by its name filter") << "alle Dateien (*)" << 1;
  QTest::newRow("a description holding a pattern") << ".DAT-Dateien (*.dat)" << 0;
  QTest::newRow("none") << "csv-Dateien" << 0;
}

void FileNamingTest::filterIndex() {
  QFETCH(QString, selected);
  QFETCH(int, index);
  QCOMPARE(FilterIndex(kDatKind.open_filter, selected), index);
}

// No application object is made, as the functions under test work on strings alone. A test added
// here that needs widgets or an event loop would need QTEST_MAIN.
QTEST_APPLESS_MAIN(FileNamingTest)
#include "file_naming_test.moc"
