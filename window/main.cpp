#include "window/main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <limits>

#include "record/windows1252.h"
#include "formats/file_kinds.h"
#include "window/about.h"
#include "window/form_font.h"
#include "window/pictures.h"

namespace {

const QString kOpenFilterAtStart = "csv-Dateien|*.csv|alle Dateien|*.*";
const QString kSaveFilterAtStart = "DAT-Dateien (.dat)|*.dat|alle Dateien|*.*";
const QString kOpenFilterDat = ".DAT-Dateien (*.dat)|*.dat|alle Dateien|*.*";
const QString kOpenFilterCsv = ".CSV-Dateien (*.csv)|*.csv|alle Dateien|*.*";
const QString kOpenFilterAsc = ".ASC-Dateien (*.asc)|*.asc|alle Dateien|*.*";
const QString kSaveFilterDat = ".DAT-Dateien (*.dat)|*.dat|alle Dateien|*.*";
const QString kSaveFilterCsv = ".CSV-Dateien (*.CSV)|*.csv";
const QString kSaveFilterAsc = ".ASC-Dateien (*.ASC)|*.asc";

// A convert pass repaints the panel once a frame of a 60 Hz screen and handles
// events several times a frame: handling them costs a system call, which at
// every record would take longer than the record itself.
constexpr qint64 kRefreshIntervalMs = 16;
constexpr qint64 kEventIntervalMs = 4;
constexpr int kRecordsPerClockRead = 32;

QRadioButton* AddChoice(QGroupBox* group, const char* name, const QString& caption, int left,
                        int top, int width) {
  auto* button = new QRadioButton(caption, group);
  button->setObjectName(name);
  button->setGeometry(left, top, width, 17);
  return button;
}

QLineEdit* AddEdit(QWidget* parent, const char* name, const QRect& geometry) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(geometry);
  // The fields hold whatever a file holds, however long.
  edit->setMaxLength(std::numeric_limits<int>::max());
  return edit;
}

// "csv-Dateien|*.csv|alle Dateien|*.*" as Qt's name filters, which take the
// pattern from the parentheses at their end. A "*.*" means every file, which
// on this platform is "*".
QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString pattern = "(" + (parts[i + 1] == "*.*" ? QString("*") : parts[i + 1]) + ")";
    filters << (description.endsWith(pattern) ? description : description + " " + pattern);
  }
  return filters;
}

QString WithoutLast(const QString& text, qsizetype count) {
  return text.left(std::max<qsizetype>(0, text.size() - count));
}

QString Decoded(const std::string& bytes) {
  return QString::fromStdString(Windows1252ToUtf8(bytes));
}

std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

TForm1::TForm1(Tabout_form* about_form, QWidget* parent)
    : QMainWindow(parent), about_form_(about_form) {
  setObjectName("Form1");
  setWindowTitle("Mivex POI Format Converter");
  setFont(FormFont(8));
  setCentralWidget(new QWidget(this));
  centralWidget()->setObjectName("ClientArea");

  BuildTopRow();
  BuildFileDialogs();
  BuildInputSide();
  BuildOutputSide();
  BuildLeftColumn();
  BuildRecordPanel();
  BuildBottomRow();
  BuildMenu();
  ConnectHandlers();

  resize(658, 506);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  message_routine_ = &TForm1::ShowMessageBox;
  dialog_routine_ = [](QFileDialog& dialog) -> std::optional<QString> {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
  };
}

TForm1::~TForm1() = default;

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

  BitBtn1 =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), "S&chließen", client);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(8, 0, 81, 33);
  BitBtn1->setToolTip("Programm beenden");

  Label1 = new QLabel("Input file", client);
  Label1->setObjectName("Label1");
  Label1->setGeometry(136, 8, 61, 20);
  Label1->setFont(FormFont(12));

  BitBtn3 = new QPushButton(QuellePicture(), "Quelle", client);
  BitBtn3->setObjectName("BitBtn3");
  BitBtn3->setGeometry(212, 0, 73, 33);
  BitBtn3->setToolTip("Quellpfad");

  Label2 = new QLabel("Output file", client);
  Label2->setObjectName("Label2");
  Label2->setGeometry(448, 8, 73, 20);
  Label2->setFont(FormFont(12));

  BitBtn4 = new QPushButton(ZielPicture(), "Ziel", client);
  BitBtn4->setObjectName("BitBtn4");
  BitBtn4->setGeometry(536, 0, 75, 33);
  BitBtn4->setToolTip("Zielpfad");

  input = AddEdit(client, "input", {8, 40, 297, 21});
  output = AddEdit(client, "output", {320, 40, 313, 21});
}

void TForm1::BuildFileDialogs() {
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName("OpenDialog1");
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setObjectName("SaveDialog1");
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
  for (QFileDialog* dialog : {OpenDialog1, SaveDialog1}) {
    dialog->setOption(QFileDialog::DontUseNativeDialog);
  }
  open_filter_ = kOpenFilterAtStart;
  save_filter_ = kSaveFilterAtStart;
}

void TForm1::BuildInputSide() {
  QWidget* client = centralWidget();
  GroupBox1 = new QGroupBox("Dateityp", client);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(8, 64, 65, 73);
  RadioButton1 = AddChoice(GroupBox1, "RadioButton1", ".DAT", 8, 16, 49);
  RadioButton2 = AddChoice(GroupBox1, "RadioButton2", ".CSV", 8, 32, 49);
  RadioButton9 = AddChoice(GroupBox1, "RadioButton9", ".ASC", 8, 48, 49);
  RadioButton2->setChecked(true);

  GroupBox6 = new QGroupBox("Trennzeich.", client);
  GroupBox6->setObjectName("GroupBox6");
  GroupBox6->setGeometry(72, 80, 81, 57);
  RadioButton11 = AddChoice(GroupBox6, "RadioButton11", "';'", 16, 16, 33);
  RadioButton12 = AddChoice(GroupBox6, "RadioButton12", "'/'", 16, 32, 41);
  RadioButton11->setChecked(true);
  GroupBox6->hide();

  GroupBox7 = new QGroupBox("Zahlenformat", client);
  GroupBox7->setObjectName("GroupBox7");
  GroupBox7->setGeometry(224, 80, 81, 57);
  RadioButton14 = AddChoice(GroupBox7, "RadioButton14", "Long/Lat", 8, 16, 65);
  RadioButton15 = AddChoice(GroupBox7, "RadioButton15", "Mercator", 8, 32, 65);
  RadioButton14->setChecked(true);
}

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
  for (QPushButton* button : {StartBtn, BitBtn5, BitBtn6}) button->setEnabled(false);

  Label15 = new QLabel("Zähler", client);
  Label15->setObjectName("Label15");
  Label15->setGeometry(16, 376, 38, 16);
  Label15->setFont(FormFont(10));
  Edit14 = AddEdit(client, "Edit14", {64, 376, 89, 21});
  Label11 = new QLabel("gelöscht", client);
  Label11->setObjectName("Label11");
  Label11->setGeometry(8, 400, 51, 16);
  Label11->setFont(FormFont(10));
  Edit15 = AddEdit(client, "Edit15", {64, 400, 89, 21});
  Label11->hide();
  Edit15->hide();
}

void TForm1::BuildRecordPanel() {
  GroupBox4 = new QGroupBox("Datensatzinhalt", centralWidget());
  GroupBox4->setObjectName("GroupBox4");
  GroupBox4->setGeometry(165, 146, 473, 265);

  Edit16 = AddPanelField("Edit16", 96, 16, 369, false);
  AddPanelLabel("Zeile", 8, 16, Edit16);
  Edit1 = AddPanelField("Edit1", 96, 40, 169, false);
  AddPanelLabel("Varno Header", 8, 40, Edit1);
  Edit2 = AddPanelField("Edit2", 96, 64, 257, false);
  AddPanelLabel("Name", 8, 64, Edit2);
  Edit3 = AddPanelField("Edit3", 96, 88, 369, false);
  AddPanelLabel("Bemerkung", 8, 88, Edit3);
  edit4 = AddPanelField("edit4", 96, 112, 169, false);
  AddPanelLabel("Hausnummer", 8, 112, edit4);
  Edit5 = AddPanelField("Edit5", 96, 136, 169, false);
  AddPanelLabel("Strasse", 8, 136, Edit5);
  Edit6 = AddPanelField("Edit6", 96, 160, 169, false);
  AddPanelLabel("Stadt", 8, 160, Edit6);
  Edit7 = AddPanelField("Edit7", 96, 184, 169, true);
  Edit8 = AddPanelField("Edit8", 96, 208, 169, false);
  AddPanelLabel("Postleitzahl", 8, 208, Edit8);
  Edit9 = AddPanelField("Edit9", 96, 232, 169, true);
  Edit10 = AddPanelField("Edit10", 368, 128, 97, false);
  AddPanelLabel("Lat./E", 321, 133, Edit10);
  Edit11 = AddPanelField("Edit11", 368, 152, 97, false);
  AddPanelLabel("Long./N", 313, 155, Edit11);
  Edit12 = AddPanelField("Edit12", 368, 200, 97, true);
  Edit13 = AddPanelField("Edit13", 368, 224, 97, true);
  Edit16->hide();
}

QLineEdit* TForm1::AddPanelField(const char* name, int left, int top, int width, bool shaded) {
  QLineEdit* field = AddEdit(GroupBox4, name, {left, top, width, 21});
  if (shaded) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, QApplication::palette("QMenu").color(QPalette::Window));
    field->setPalette(palette);
  }
  return field;
}

void TForm1::AddPanelLabel(const QString& caption, int left, int top, QLineEdit* field) {
  auto* label = new QLabel(caption, GroupBox4);
  label->setFont(FormFont(10));
  label->move(left, top);
  label->adjustSize();
  label->setBuddy(field);
}

void TForm1::BuildBottomRow() {
  ProgressBar1 = new QProgressBar(centralWidget());
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(292, 413, 345, 20);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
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
  about2 = menu_bar->addAction("About");
  about2->setObjectName("about2");
}

// The presets above are made before this, so they run no handler; from here on
// choosing a button, by a click or in code, runs its handler once it turns on.
void TForm1::ConnectHandlers() {
  const std::pair<QRadioButton*, void (TForm1::*)()> choices[] = {
      {RadioButton1, &TForm1::RadioButton1Click},   {RadioButton2, &TForm1::RadioButton2Click},
      {RadioButton9, &TForm1::RadioButton9Click},   {RadioButton10, &TForm1::RadioButton10Click},
      {RadioButton4, &TForm1::RadioButton4Click},   {RadioButton3, &TForm1::RadioButton3Click},
      {RadioButton5, &TForm1::RadioButton5Click},   {RadioButton6, &TForm1::RadioButton6Click},
      {RadioButton7, &TForm1::RadioButton7Click},   {RadioButton8, &TForm1::RadioButton8Click},
      {RadioButton11, &TForm1::RadioButton11Click}, {RadioButton12, &TForm1::RadioButton12Click},
  };
  for (const auto& [button, handler] : choices) {
    connect(button, &QRadioButton::toggled, this, [this, handler = handler](bool checked) {
      if (checked) (this->*handler)();
    });
  }
  connect(StartBtn, &QPushButton::clicked, this, &TForm1::StartBtnClick);
  connect(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
  connect(BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::beenden1Click);
  connect(beenden1, &QAction::triggered, this, &TForm1::beenden1Click);
  connect(Inputfile1, &QAction::triggered, this, &TForm1::BitBtn3Click);
  connect(outputfile1, &QAction::triggered, this, &TForm1::BitBtn4Click);
  connect(about2, &QAction::triggered, this, &TForm1::about2Click);
}

// --- Choices -----------------------------------------------------------------

void TForm1::RadioButton1Click() {
  open_filter_ = kOpenFilterDat;
  GroupBox6->hide();
  ShowRecordFields(true);
  Edit16->hide();
}

void TForm1::RadioButton2Click() {
  open_filter_ = kOpenFilterCsv;
  GroupBox6->hide();
  ShowRecordFields(true);
  for (QLineEdit* field : {Edit1, Edit7, Edit9, Edit12, Edit13}) field->hide();
}

void TForm1::RadioButton9Click() {
  open_filter_ = kOpenFilterAsc;
  GroupBox6->show();
  ShowRecordFields(true);
  for (QLineEdit* field : {Edit1, edit4, Edit7, Edit8, Edit9, Edit12, Edit13}) field->hide();
}

void TForm1::RadioButton10Click() {
  save_filter_ = kSaveFilterDat;
  ReplaceOutputExtension("dat");
}

void TForm1::RadioButton4Click() {
  save_filter_ = kSaveFilterCsv;
  ReplaceOutputExtension("csv");
}

void TForm1::RadioButton3Click() {
  save_filter_ = kSaveFilterAsc;
  ReplaceOutputExtension("asc");
  UpdateStartEnabled();
}

void TForm1::RadioButton5Click() { UpdateStartEnabled(); }

void TForm1::RadioButton6Click() {
  UpdateStartEnabled();
  BitBtn5->setEnabled(false);
  BitBtn6->setEnabled(false);
}

void TForm1::RadioButton7Click() {
  Edit15->hide();
  Label11->hide();
}

void TForm1::RadioButton8Click() {
  Edit15->show();
  Label11->show();
  // The filter compares degrees, so the input must be read as degrees.
  RadioButton14->setChecked(true);
}

void TForm1::RadioButton11Click() { separator_ = ';'; }

void TForm1::RadioButton12Click() { separator_ = '/'; }

void TForm1::ShowRecordFields(bool visible) {
  for (QLineEdit* field :
       {Edit1, Edit2, Edit3, edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit12, Edit13, Edit16}) {
    field->setVisible(visible);
  }
}

void TForm1::UpdateStartEnabled() {
  StartBtn->setEnabled(false);
  // A handler that runs inside a pass must not allow a second one.
  if (pass_running_) return;
  const TRunSettings settings = Settings();
  const bool ready = settings.Mode == TRunMode::rmView
                         ? !settings.InputPath.empty()
                         : !settings.InputPath.empty() && !settings.OutputPath.empty();
  StartBtn->setEnabled(ready);
}

// --- File choice and output naming ---------------------------------------------

std::optional<QString> TForm1::ChooseFile(QFileDialog& dialog, const QString& filter,
                                          int& filter_index) {
  const QStringList filters = NameFilters(filter);
  dialog.setNameFilters(filters);
  if (filter_index < filters.size()) dialog.selectNameFilter(filters[filter_index]);
  std::optional<QString> chosen = dialog_routine_(dialog);
  if (chosen) filter_index = std::max<int>(0, filters.indexOf(dialog.selectedNameFilter()));
  return chosen;
}

void TForm1::BitBtn3Click() {
  if (const auto chosen = ChooseFile(*OpenDialog1, open_filter_, open_filter_index_)) {
    input->setText(*chosen);
    if (output->text().isEmpty()) {
      output->setText(chosen->contains('.') ? WithoutLast(*chosen, 4) : *chosen);
    }
  }
  UpdateStartEnabled();
}

void TForm1::BitBtn4Click() {
  if (const auto chosen = ChooseFile(*SaveDialog1, save_filter_, save_filter_index_)) {
    output->setText(*chosen);
  }
  UpdateStartEnabled();
  const QString name = output->text();
  if (!name.isEmpty() && !name.contains('.')) {
    const std::string_view extension = ExtensionOf(Settings().OutputKind);
    output->setText(name + '.' + QString::fromLatin1(extension.data(), extension.size()));
  }
}

void TForm1::ReplaceOutputExtension(const QString& extension) {
  const QString name = output->text();
  if (name.isEmpty()) return;
  output->setText(name.contains('.') ? WithoutLast(name, 3) + extension : name + '.' + extension);
}

// --- The pass ------------------------------------------------------------------

TRunSettings TForm1::Settings() {
  TRunSettings settings;
  settings.InputKind = RadioButton1->isChecked()   ? TFileKind::fkDat
                       : RadioButton9->isChecked() ? TFileKind::fkAsc
                                                   : TFileKind::fkCsv;
  settings.OutputKind = RadioButton4->isChecked()   ? TFileKind::fkCsv
                        : RadioButton3->isChecked() ? TFileKind::fkAsc
                                                    : TFileKind::fkDat;
  settings.Mode = RadioButton5->isChecked() ? TRunMode::rmView : TRunMode::rmConvert;
  RefreshRecordChoices(settings);
  settings.InputPath = PathBytes(input->text());
  settings.OutputPath = PathBytes(output->text());
  return settings;
}

// Runs once a record: reads only the choices a record uses, and builds no strings.
void TForm1::RefreshRecordChoices(TRunSettings& settings) {
  settings.InputNumbers =
      RadioButton15->isChecked() ? TNumberForm::nfMercator : TNumberForm::nfLongLat;
  settings.OutputNumbers =
      RadioButton17->isChecked() ? TNumberForm::nfMercator : TNumberForm::nfLongLat;
  settings.Region = RadioButton8->isChecked() ? TRegion::rgGermany : TRegion::rgAll;
  settings.Separator = separator_;
}

void TForm1::StartBtnClick() {
  RunPassInWindow();
  if (close_requested_) close();
}

PassOutcome TForm1::RunPassInWindow() {
  close_requested_ = false;
  return RunPass(*this, record_, counters_);
}

void TForm1::SetPassRunning(bool running, TRunMode mode) {
  if (!running) PaintPendingDisplay();
  pass_running_ = running;
  pass_mode_ = mode;
  pass_clock_.start();
  last_refresh_ms_ = last_events_ms_ = -kRefreshIntervalMs;
  records_since_clock_ = kRecordsPerClockRead;
  StartBtn->setEnabled(!running);
  GroupBox3->setEnabled(!running);
  GroupBox5->setEnabled(!running);
  BitBtn5->setEnabled(running && mode == TRunMode::rmView);
  BitBtn6->setEnabled(running && mode == TRunMode::rmView);
}

bool TForm1::Paced() const { return pass_running_ && pass_mode_ == TRunMode::rmConvert; }

void TForm1::ShowRecord(const TPoiRecord& record) {
  unpainted_record_ = &record;
  if (!Paced()) {
    PaintPendingDisplay();
    QCoreApplication::processEvents();
    return;
  }
  // The clock is read every few records only: a record takes about a microsecond.
  if (++records_since_clock_ < kRecordsPerClockRead) return;
  records_since_clock_ = 0;
  const qint64 now = pass_clock_.elapsed();
  if (now - last_refresh_ms_ >= kRefreshIntervalMs) {
    PaintPendingDisplay();
    last_refresh_ms_ = now;
  }
  if (now - last_events_ms_ >= kEventIntervalMs) {
    QCoreApplication::processEvents();
    last_events_ms_ = now;
  }
}

void TForm1::ShowCounters(const TPassCounters& counters) {
  unpainted_counters_ = counters;
  if (!Paced()) PaintPendingDisplay();
}

void TForm1::SetProgress(int position, std::uint64_t, std::uint64_t) {
  // QProgressBar repaints at once on every change, so a convert pass sets it per frame.
  unpainted_progress_ = position;
  if (!Paced()) PaintPendingDisplay();
}

void TForm1::PaintPendingDisplay() {
  if (unpainted_record_) PaintRecord(*unpainted_record_);
  if (unpainted_counters_) PaintCounters(*unpainted_counters_);
  if (unpainted_progress_) ProgressBar1->setValue(*unpainted_progress_);
  unpainted_record_ = nullptr;
  unpainted_counters_.reset();
  unpainted_progress_.reset();
}

void TForm1::PaintRecord(const TPoiRecord& record) {
  const std::pair<QLineEdit*, const std::string*> texts[] = {
      {Edit1, &record.Header},      {Edit2, &record.Name},     {Edit3, &record.Remark},
      {edit4, &record.HouseNumber}, {Edit5, &record.Street},   {Edit6, &record.City},
      {Edit7, &record.Text7},       {Edit8, &record.PostCode}, {Edit9, &record.Text9},
      {Edit16, &record.SourceLine},
  };
  for (const auto& [field, text] : texts) field->setText(Decoded(*text));
  const std::pair<QLineEdit*, const ShownCoordinate*> coordinates[] = {
      {Edit10, &record.ShownX},
      {Edit11, &record.ShownY},
      {Edit12, &record.ShownX2},
      {Edit13, &record.ShownY2},
  };
  for (const auto& [field, coordinate] : coordinates) {
    field->setText(QString::fromStdString(ShownText(*coordinate)));
  }
}

void TForm1::PaintCounters(const TPassCounters& counters) {
  Edit14->setText(QString::number(counters.RecordCount));
  Edit15->setText(QString::number(counters.DeletedCount));
}

void TForm1::WaitForNext(TPassCounters& counters) {
  PaintPendingDisplay();
  waiting_for_next_ = true;
  while (!counters.NextRequested) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  waiting_for_next_ = false;
}

void TForm1::HandleEvents() { QCoreApplication::processEvents(); }

void TForm1::BitBtn5Click() { counters_.NextRequested = true; }

void TForm1::BitBtn6Click() {
  counters_.StopRequested = true;
  counters_.NextRequested = true;
}

// --- Messages ------------------------------------------------------------------

void TForm1::ShowMessage(const PassMessage& message) {
  // A coordinate message is about the record just read: let the panel show it.
  if (pass_running_) unpainted_record_ = &record_;
  PaintPendingDisplay();
  // File names are the system's, the texts are 8-bit like the records.
  QString text = Decoded(message.text);
  if (message.show_file) text = QFile::decodeName(message.file.c_str()) + "\r\n" + text;
  Message(text);
}

void TForm1::Message(const QString& text) {
  QString shown = text;
  shown.replace("\r\n", "\n");
  message_routine_(shown);
}

QString TForm1::MessageTitle(const QString& program_path) {
  const QString name = QFileInfo(program_path).fileName().section('.', 0, 0);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

void TForm1::ShowMessageBox(const QString& text) {
  QMessageBox box;
  box.setWindowTitle(MessageTitle(QCoreApplication::applicationFilePath()));
  box.setIcon(QMessageBox::NoIcon);
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  QPushButton* ok = box.addButton("OK", QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
}

// --- Start, close, about ---------------------------------------------------------

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (form_shown_) return;
  form_shown_ = true;
  FormShow();
}

void TForm1::ChooseInputKind(TFileKind kind) {
  switch (kind) {
    case TFileKind::fkDat:
      RadioButton1->setChecked(true);
      break;
    case TFileKind::fkCsv:
      RadioButton2->setChecked(true);
      break;
    case TFileKind::fkAsc:
      RadioButton9->setChecked(true);
      break;
    default:  // the window offers the device kinds only
      break;
  }
}

void TForm1::ChooseOutputKind(TFileKind kind) {
  switch (kind) {
    case TFileKind::fkDat:
      RadioButton10->setChecked(true);
      break;
    case TFileKind::fkCsv:
      RadioButton4->setChecked(true);
      break;
    case TFileKind::fkAsc:
      RadioButton3->setChecked(true);
      break;
    default:  // the window offers the device kinds only
      break;
  }
}

void TForm1::FormShow() {
  separator_ = ';';
  const QStringList arguments = arguments_ ? *arguments_ : QCoreApplication::arguments().mid(1);
  if (arguments.size() != 2) return;
  input->setText(arguments[0]);
  output->setText(arguments[1]);

  bool failed = false;
  // Choosing the kind already chosen runs no handler, as a click would.
  if (const auto kind = KindFromPathEnd(PathBytes(arguments[0]))) {
    ChooseInputKind(*kind);
  } else {
    Message("falscher Inputfilename \r\n" + arguments[0]);
    failed = true;
  }
  if (const auto kind = KindFromPathEnd(PathBytes(arguments[1]))) {
    ChooseOutputKind(*kind);
  } else {
    Message("falscher Outputfilename \r\n" + arguments[1]);
    failed = true;
  }
  if (failed) return;

  exit_status_ = RunPassInWindow() == PassOutcome::completed ? 0 : 1;
  // This runs inside the show event: the close must wait until showing is done.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (pass_running_) {
    // The pass ends first: a paused view pass as Stop would end it, a convert
    // pass at the end of its input. The window closes when it has returned.
    close_requested_ = true;
    if (pass_mode_ == TRunMode::rmView) BitBtn6Click();
    event->ignore();
    return;
  }
  if (about_form_) about_form_->hide();
  event->accept();
}

void TForm1::beenden1Click() { close(); }

void TForm1::about2Click() {
  if (!about_form_) return;
  about_form_->move(398, 194);
  about_form_->show();
  about_form_->raise();
}
