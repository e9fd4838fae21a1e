// The parts of the main window, where they sit, and which handler each runs.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>
#include <limits>

#include "record/windows1252.h"
#include "window/file_naming.h"
#include "window/form_font.h"
#include "window/main.h"
#include "window/pictures.h"

namespace {

// Radio buttons with the same parent exclude one another, so each group box is one set of choices
// and the parent passed here decides which set a button joins. Position is relative to the box.
// Rows in this window start 16 pixels apart (16, 32, 48, 64) while a button is 17 high, so
// neighbours overlap by one pixel.
QRadioButton* AddChoice(QGroupBox* group, const char* name, const QString& caption, int left,
                        int top, int width) {
  auto* button = new QRadioButton(caption, group);
  button->setObjectName(name);
  button->setGeometry(left, top, width, 17);
  return button;
}

// The geometry is relative to the parent, which also owns the field. A QLineEdit left at its
// default limit would cut text off after 32767 characters.
QLineEdit* AddEdit(QWidget* parent, const QString& name, const QRect& geometry) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(geometry);
  // The fields hold whatever a file holds, however long.
  edit->setMaxLength(std::numeric_limits<int>::max());
  return edit;
}

// A label that keeps its left and top and takes the size of its text.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& caption, QPoint position,
                 int points) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  // The font goes in before adjustSize, which measures the caption in the font set at that moment;
  // the other way round the label could clip its text.
  label->setFont(FormFont(points));
  label->move(position);
  label->adjustSize();
  return label;
}

// Record panel captions are Windows-1252 bytes, while QString::fromStdString reads UTF-8. An "ä"
// is the single byte E4 in the first and the pair C3 A4 in the second, so without the conversion
// umlauts would be lost.
QString Decoded(std::string_view bytes) {
  return QString::fromStdString(Windows1252ToUtf8(std::string(bytes)));
}

}  // namespace

// The central widget must be set before this runs: the parts become its children, and with a null
// parent they would be separate windows. Positions are fixed pixels, so nothing moves when a
// neighbour changes size or is hidden.
void TForm1::BuildTopRow() {
  QWidget* client = centralWidget();
  // The frames come first so that the fields lie above them.
  Bevel1 = new QFrame(client);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setGeometry(0, 32, 313, 113);
  Bevel2 = new QFrame(client);
  Bevel2->setObjectName("Bevel2");
  Bevel2->setGeometry(316, 32, 321, 113);
  for (QFrame* bevel : {Bevel1, Bevel2}) bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);

  // The "&" makes Alt+C press the button.
  BitBtn1 =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), "S&chließen", client);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(8, 0, 81, 33);
  BitBtn1->setToolTip("Programm beenden");

  Label1 = AddLabel(client, "Label1", "Input file", {136, 8}, 12);

  BitBtn3 = new QPushButton(QuellePicture(), "Quelle", client);
  BitBtn3->setObjectName("BitBtn3");
  BitBtn3->setGeometry(212, 0, 73, 33);
  BitBtn3->setToolTip("Quellpfad");

  Label2 = AddLabel(client, "Label2", "Output file", {448, 8}, 12);

  BitBtn4 = new QPushButton(ZielPicture(), "Ziel", client);
  BitBtn4->setObjectName("BitBtn4");
  BitBtn4->setGeometry(536, 0, 75, 33);
  BitBtn4->setToolTip("Zielpfad");

  // Each field lies inside its frame: input runs from 8 to 305 in Bevel1's 0 to 313, output from
  // 320 to 633 in Bevel2's 316 to 637.
  input = AddEdit(client, "input", {8, 40, 297, 21});
  output = AddEdit(client, "output", {320, 40, 313, 21});
}

// Makes the dialog on first use and stores it through the reference in the caller's own pointer,
// so later calls return the same dialog with the state it was left in. The saving flag counts only
// on that first call, so a given pointer must go with one value of it.
QFileDialog& TForm1::FileDialog(QFileDialog*& dialog, bool saving) {
  if (dialog != nullptr) return *dialog;
  dialog = new QFileDialog(this);
  dialog->setObjectName(saving ? "SaveDialog1" : "OpenDialog1");
  dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // AnyFile also accepts a name that no file has, even when opening, so a returned name does not
  // prove that the file exists.
  dialog->setFileMode(QFileDialog::AnyFile);
  // The save dialog hands back the name of an existing file without asking; a question about
  // overwriting has to come from the code that uses the name.
  if (saving) dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // The filter texts are shown as written, without Qt's copy of the pattern.
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  return *dialog;
}

void TForm1::BuildInputSide() {
  QWidget* client = centralWidget();
  GroupBox1 = new QGroupBox("Dateityp", client);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(8, 64, 65, 73);
  RadioButton1 = AddChoice(GroupBox1, "RadioButton1", ".DAT", 8, 16, 49);
  RadioButton2 = AddChoice(GroupBox1, "RadioButton2", ".CSV", 8, 32, 49);
  RadioButton9 = AddChoice(GroupBox1, "RadioButton9", ".ASC", 8, 48, 49);
  // Once one button of a set is on, a click can only move the choice, not clear it, so the preset
  // leaves exactly one file type chosen from the start.
  RadioButton2->setChecked(true);

  GroupBox6 = new QGroupBox("Trennzeich.", client);
  GroupBox6->setObjectName("GroupBox6");
  GroupBox6->setGeometry(72, 80, 81, 57);
  RadioButton11 = AddChoice(GroupBox6, "RadioButton11", "';'", 16, 16, 33);
  RadioButton12 = AddChoice(GroupBox6, "RadioButton12", "'/'", 16, 32, 41);
  RadioButton11->setChecked(true);
  // The presets run no handler, so the starting look has to be set by hand here. An explicit hide
  // also keeps the box hidden when the window is shown, and RadioButton11 stays checked inside it.
  GroupBox6->hide();

  GroupBox7 = new QGroupBox("Zahlenformat", client);
  GroupBox7->setObjectName("GroupBox7");
  GroupBox7->setGeometry(224, 80, 81, 57);
  RadioButton14 = AddChoice(GroupBox7, "RadioButton14", "Long/Lat", 8, 16, 65);
  RadioButton15 = AddChoice(GroupBox7, "RadioButton15", "Mercator", 8, 32, 65);
  RadioButton14->setChecked(true);
}

// Mirrors the input side, without a separator box. The button numbers do not follow the rows:
// .DAT, .CSV and .ASC are 10, 4 and 3 here but 1, 2 and 9 on the input side, so match them by
// caption, not by number.
void TForm1::BuildOutputSide() {
  QWidget* client = centralWidget();
  GroupBox2 = new QGroupBox("Dateityp", client);
  GroupBox2->setObjectName("GroupBox2");
  GroupBox2->setGeometry(320, 64, 65, 73);
  RadioButton10 = AddChoice(GroupBox2, "RadioButton10", ".DAT", 8, 16, 49);
  RadioButton4 = AddChoice(GroupBox2, "RadioButton4", ".CSV", 8, 32, 49);
  RadioButton3 = AddChoice(GroupBox2, "RadioButton3", ".ASC", 8, 48, 49);
  RadioButton10->setChecked(true);

  GroupBox8 = new QGroupBox("Zahlenformat", client);
  GroupBox8->setObjectName("GroupBox8");
  GroupBox8->setGeometry(552, 80, 81, 57);
  RadioButton16 = AddChoice(GroupBox8, "RadioButton16", "Long/Lat", 8, 16, 65);
  RadioButton17 = AddChoice(GroupBox8, "RadioButton17", "Mercator", 8, 32, 65);
  RadioButton16->setChecked(true);
}

void TForm1::BuildLeftColumn() {
  QWidget* client = centralWidget();
  GroupBox3 = new QGroupBox("Funktion", client);
  GroupBox3->setObjectName("GroupBox3");
  GroupBox3->setGeometry(8, 152, 145, 89);
  RadioButton5 = AddChoice(GroupBox3, "RadioButton5", "Ansehen/Blättern", 16, 16, 113);
  RadioButton6 = AddChoice(GroupBox3, "RadioButton6", "Konvertieren", 16, 32, 113);
  RadioButton13 = AddChoice(GroupBox3, "RadioButton13", "Einfügen", 16, 48, 113);
  RadioButton18 = AddChoice(GroupBox3, "RadioButton18", "Sortieren", 16, 64, 113);
  RadioButton6->setChecked(true);
  RadioButton13->setEnabled(false);
  RadioButton18->setEnabled(false);

  GroupBox5 = new QGroupBox("Filter (nur Long/Lat.)", client);
  GroupBox5->setObjectName("GroupBox5");
  GroupBox5->setGeometry(8, 248, 145, 57);
  RadioButton7 = AddChoice(GroupBox5, "RadioButton7", "Alle", 16, 16, 89);
  RadioButton8 = AddChoice(GroupBox5, "RadioButton8", "Deutschland", 16, 32, 89);
  RadioButton7->setChecked(true);

  StartBtn = new QPushButton("Start", client);
  StartBtn->setObjectName("StartBtn");
  StartBtn->setGeometry(8, 312, 49, 25);
  StartBtn->setFont(FormFont(10, true));
  BitBtn5 = new QPushButton("Weiter", client);
  BitBtn5->setObjectName("BitBtn5");
  BitBtn5->setGeometry(64, 312, 41, 25);
  BitBtn5->setFont(FormFont(8, true));
  BitBtn6 = new QPushButton("Stop", client);
  BitBtn6->setObjectName("BitBtn6");
  BitBtn6->setGeometry(112, 312, 41, 25);
  BitBtn6->setFont(FormFont(8, true));
  // A disabled button ignores clicks, so none of the three handlers can be started from here until
  // other code enables its button.
  for (QPushButton* button : {StartBtn, BitBtn5, BitBtn6}) button->setEnabled(false);

  Label15 = AddLabel(client, "Label15", "Zähler", {16, 376}, 10);
  Edit14 = AddEdit(client, "Edit14", {64, 376, 89, 21});
  Label11 = AddLabel(client, "Label11", "gelöscht", {8, 400}, 10);
  Edit15 = AddEdit(client, "Edit15", {64, 400, 89, 21});
  // The label and its field are separate widgets, so both must be hidden, and later shown,
  // together.
  Label11->hide();
  Edit15->hide();
}

// The fields and captions come from kRecordPanel; the window adds where they sit.
void TForm1::BuildRecordPanel() {
  struct Place {
    std::string_view field;
    // A pointer to member, not to a widget: the table is static and shared by any windows made,
    // and the fields do not exist yet when it is built.
    QLineEdit* TForm1::*edit;
    QRect box;
    // An empty entry is the point (0, 0). It is used only if kRecordPanel gives the field a
    // caption, so giving Edit7 one, for example, also needs a position here.
    QPoint label;  // where its caption sits, if it has one
  };
  // Rows are found by name, so their order is free, but the spelling must match kRecordPanel
  // exactly, including the small "e" of edit4.
  static const Place places[] = {
      {"Edit16", &TForm1::Edit16, {96, 16, 369, 21}, {8, 16}},
      {"Edit1", &TForm1::Edit1, {96, 40, 169, 21}, {8, 40}},
      {"Edit2", &TForm1::Edit2, {96, 64, 257, 21}, {8, 64}},
      {"Edit3", &TForm1::Edit3, {96, 88, 369, 21}, {8, 88}},
      {"edit4", &TForm1::edit4, {96, 112, 169, 21}, {8, 112}},
      {"Edit5", &TForm1::Edit5, {96, 136, 169, 21}, {8, 136}},
      {"Edit6", &TForm1::Edit6, {96, 160, 169, 21}, {8, 160}},
      {"Edit7", &TForm1::Edit7, {96, 184, 169, 21}, {}},
      {"Edit8", &TForm1::Edit8, {96, 208, 169, 21}, {8, 208}},
      {"Edit9", &TForm1::Edit9, {96, 232, 169, 21}, {}},
      {"Edit10", &TForm1::Edit10, {368, 128, 97, 21}, {321, 133}},
      {"Edit11", &TForm1::Edit11, {368, 152, 97, 21}, {313, 155}},
      {"Edit12", &TForm1::Edit12, {368, 200, 97, 21}, {}},
      {"Edit13", &TForm1::Edit13, {368, 224, 97, 21}, {}},
  };
  // Compares only the counts, so a field added to one table alone fails to compile. A misspelt or
  // doubled name passes here and is caught in the loop at run time.
  static_assert(std::size(places) == kRecordPanel.size());

  GroupBox4 = new QGroupBox("Datensatzinhalt", centralWidget());
  GroupBox4->setObjectName("GroupBox4");
  GroupBox4->setGeometry(165, 146, 473, 265);
  // Read once, so shaded fields keep this colour even if the application's palette changes later.
  const QColor shade = QApplication::palette("QMenu").color(QPalette::Window);
  // Runs in the order of kRecordPanel, so that panel_fields_[i] is the field described by
  // kRecordPanel[i]. The Tab key follows this order too, since Qt takes it from the order of
  // creation.
  for (std::size_t i = 0; i < kRecordPanel.size(); ++i) {
    const RecordPanelField& field = kRecordPanel[i];
    const Place* place =
        std::find_if(std::begin(places), std::end(places),
                     [&](const Place& entry) { return entry.field == field.field; });
    // qFatal ends the program, so place is never the end pointer below.
    if (place == std::end(places)) qFatal("record panel: no place for %s", field.field.data());
    QLineEdit* edit =
        AddEdit(GroupBox4, QString::fromLatin1(field.field.data(), field.field.size()), place->box);
    if (field.shaded) {
      // Works on a copy, so that only the background of this one field changes and its other
      // colours stay.
      QPalette palette = edit->palette();
      palette.setColor(QPalette::Base, shade);
      edit->setPalette(palette);
    }
    if (!field.caption.empty()) AddPanelLabel(field, place->label, edit);
    // The same widget is reachable by name and by index; neither pointer owns it, the group box
    // does.
    this->*place->edit = edit;
    panel_fields_[i] = edit;
  }
  Edit16->hide();
}

// GroupBox4 must exist already, as it owns the label; no pointer to the label is kept. With a
// buddy set, an "&" in a caption is shown as a shortcut that moves the focus to the field.
void TForm1::AddPanelLabel(const RecordPanelField& field, QPoint position, QLineEdit* buddy) {
  auto* label = new QLabel(Decoded(field.caption), GroupBox4);
  label->setFont(FormFont(10));
  label->move(position);
  label->adjustSize();
  label->setBuddy(buddy);
}

void TForm1::BuildBottomRow() {
  ProgressBar1 = new QProgressBar(centralWidget());
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(292, 413, 345, 20);
  // QProgressBar ignores a value outside its range, so progress must be given as a percentage:
  // with 250 of 1000 records done, setValue(25) moves the bar while setValue(250) does nothing.
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  // The main window now owns the status bar and places it below the central widget, so unlike the
  // other parts it needs no geometry.
  setStatusBar(StatusBar1);
}

void TForm1::BuildMenu() {
  auto* menu_bar = new QMenuBar(this);
  menu_bar->setObjectName("MainMenu1");
  setMenuBar(menu_bar);
  QMenu* file_menu = menu_bar->addMenu("Datei");
  file_menu->setObjectName("Datei1");
  beenden1 = file_menu->addAction("beenden");
  beenden1->setObjectName("beenden1");
  QMenu* edit_menu = menu_bar->addMenu("Bearbeiten");
  edit_menu->setObjectName("Bearbeiten1");
  Inputfile1 = edit_menu->addAction("Input file");
  Inputfile1->setObjectName("Inputfile1");
  outputfile1 = edit_menu->addAction("output file");
  outputfile1->setObjectName("outputfile1");
  // Added straight to the bar rather than to a menu, so a click triggers the action at once. The
  // actions are kept in members because ConnectHandlers needs them.
  Karte1 = menu_bar->addAction("Karte");
  Karte1->setObjectName("Karte1");
  about2 = menu_bar->addAction("About");
  about2->setObjectName("about2");
}

// The presets above are made before this, so they run no handler; from here on
// choosing a button, by a click or in code, runs its handler once it turns on.
void TForm1::ConnectHandlers() {
  // Reads the widget pointers, so the parts must all be built first. It should run once, as a
  // second run would connect each handler twice. RadioButton13 to RadioButton18 are not listed:
  // turning one of them on runs nothing.
  const std::pair<QRadioButton*, void (TForm1::*)()> choices[] = {
      {RadioButton1, &TForm1::RadioButton1Click},   {RadioButton2, &TForm1::RadioButton2Click},
      {RadioButton9, &TForm1::RadioButton9Click},   {RadioButton10, &TForm1::RadioButton10Click},
      {RadioButton4, &TForm1::RadioButton4Click},   {RadioButton3, &TForm1::RadioButton3Click},
      {RadioButton5, &TForm1::RadioButton5Click},   {RadioButton6, &TForm1::RadioButton6Click},
      {RadioButton7, &TForm1::RadioButton7Click},   {RadioButton8, &TForm1::RadioButton8Click},
      {RadioButton11, &TForm1::RadioButton11Click}, {RadioButton12, &TForm1::RadioButton12Click},
  };
  for (const auto& [button, handler] : choices) {
    // A switch from RadioButton1 to RadioButton2 emits toggled twice, with false for the first and
    // true for the second; the test on checked lets only RadioButton2Click run. Clicking a button
    // that is already on emits nothing. The handler is copied into the lambda because choices is
    // gone by the time a signal arrives.
    connect(button, &QRadioButton::toggled, this, [this, handler = handler](bool checked) {
      if (checked) (this->*handler)();
    });
  }
  connect(StartBtn, &QPushButton::clicked, this, &TForm1::StartBtnClick);
  connect(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
  connect(BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
  // The close button and the menu entry share one handler, as do the two file buttons and their
  // entries below, so a change to a handler affects both ways in.
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::beenden1Click);
  connect(beenden1, &QAction::triggered, this, &TForm1::beenden1Click);
  connect(Inputfile1, &QAction::triggered, this, &TForm1::BitBtn3Click);
  connect(outputfile1, &QAction::triggered, this, &TForm1::BitBtn4Click);
  connect(about2, &QAction::triggered, this, &TForm1::about2Click);
  connect(Karte1, &QAction::triggered, this, &TForm1::Karte1Click);
}
