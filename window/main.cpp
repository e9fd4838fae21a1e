/*
 * Turns the choices on the form into run settings and serves as the host that a pass calls back
 * while it runs. Start, or two command line arguments, leads to RunPassInWindow, which hands the
 * pass this window with record_ and counters_. The pass reports through ShowRecord, ShowCounters
 * and SetProgress, which note what is unpainted; PaintPendingDisplay then draws it, at once in a
 * view pass and at paced moments in a convert pass. All this happens in one call chain, so buttons
 * work during a pass only where events are processed, and pass_running_ guards against a second
 * start or an early close.
 */
#include "window/main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "formats/file_kinds.h"
#include "io/vector_state.h"
#include "map/cairo_library.h"
#include "record/windows1252.h"
#include "window/about.h"
#include "window/file_naming.h"
#include "window/form_font.h"
#include "window/map_window.h"

namespace {

QString Decoded(const std::string& bytes) {
  return QString::fromStdString(Windows1252ToUtf8(bytes));
}

// Encodes a name as the file system expects it, unlike record text, which is Windows-1252;
// ShowMessage decodes file names the matching way.
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Chooses the button of kind among choices; false when there is none.
bool ChooseKind(TFileKind kind,
                std::initializer_list<std::pair<TFileKind, QRadioButton*>> choices) {
  for (const auto& [offered, button] : choices) {
    if (offered != kind) continue;
    button->setChecked(true);
    return true;
  }
  return false;
}

}  // namespace

TForm1::TForm1(Tabout_form* about_form, QWidget* parent)
    : QMainWindow(parent), about_form_(about_form) {
  setObjectName("Form1");
  setWindowTitle("Mivex POI Format Converter");
  setFont(FormFont(8));
  setCentralWidget(new QWidget(this));
  centralWidget()->setObjectName("ClientArea");

  BuildTopRow();
  BuildInputSide();
  BuildOutputSide();
  BuildLeftColumn();
  BuildRecordPanel();
  BuildBottomRow();
  BuildMenu();
  ConnectHandlers();

  resize(658, 506);
  // The centring needs the size set just above. With an available area of 1920 by 1040 at the
  // origin, the centre (959, 519) less the form's own (328, 252) puts the corner at (631, 267).
  // Without a screen the position is left alone.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  message_routine_ = [this](const QString& text) { ShowMessageBox(this, text); };
  // A cancelled dialog gives an empty optional, not an empty name, so callers can leave the
  // present name untouched.
  dialog_routine_ = [](QFileDialog& dialog) -> std::optional<QString> {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
  };
}

TForm1::~TForm1() = default;

// --- Choices -----------------------------------------------------------------

void TForm1::RadioButton1Click() { InputKindChosen(kDatKind); }

void TForm1::RadioButton2Click() { InputKindChosen(kCsvKind); }

void TForm1::RadioButton9Click() { InputKindChosen(kAscKind); }

void TForm1::RadioButton10Click() { OutputKindChosen(kDatKind); }

void TForm1::RadioButton4Click() { OutputKindChosen(kCsvKind); }

void TForm1::RadioButton3Click() {
  OutputKindChosen(kAscKind);
  UpdateStartEnabled();
}

void TForm1::RadioButton5Click() { UpdateStartEnabled(); }

void TForm1::RadioButton6Click() {
  UpdateStartEnabled();
  // Next and Stop serve view passes only; SetPassRunning enables them when one begins.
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

// The separator is kept in a field of its own, not read from the buttons: RefreshRecordChoices
// copies it, so a pass sees a change at its next refresh.
void TForm1::RadioButton11Click() { separator_ = ';'; }

void TForm1::RadioButton12Click() { separator_ = '/'; }

void TForm1::InputKindChosen(const DeviceKind& kind) {
  open_filter_ = kind.open_filter;
  GroupBox6->setVisible(kind.kind == TFileKind::fkAsc);
  ShowFieldsOf(kind.kind);
}

// Besides the dialog filter this changes the output name already entered, so that its ending
// follows the chosen kind; an empty name stays empty.
void TForm1::OutputKindChosen(const DeviceKind& kind) {
  save_filter_ = kind.save_filter;
  const std::string_view extension = ExtensionOf(kind.kind);
  ReplaceOutputExtension(QString::fromLatin1(extension.data(), extension.size()));
}

void TForm1::ShowRecordFields(bool visible) {
  for (std::size_t i = 0; i < kRecordPanel.size(); ++i) {
    const RecordPanelField& field = kRecordPanel[i];
    // The two position fields are recognised by the record member they show, not by their place in
    // kRecordPanel, so reordering the panel does not affect this test.
    const bool position =
        field.coordinate == &TPoiRecord::ShownX || field.coordinate == &TPoiRecord::ShownY;
    if (!position) panel_fields_[i]->setVisible(visible);
  }
}

void TForm1::ShowFieldsOf(TFileKind input_kind) {
  // Showing comes first so that fields hidden for the previous kind return before those the new
  // kind lacks are hidden.
  ShowRecordFields(true);
  for (std::size_t i = 0; i < kRecordPanel.size(); ++i) {
    if (!ShowsField(kRecordPanel[i], input_kind)) panel_fields_[i]->hide();
  }
}

void TForm1::UpdateStartEnabled() {
  // Start is disabled before any test, so the early return below leaves it disabled. Otherwise a
  // view pass needs just an input name, a convert pass an output name too.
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
  // The remembered index may come from a longer filter: after "alle Dateien" (index 1) was used
  // with the DAT save filter, the CSV save filter has one entry, so the index is out of range and
  // the dialog keeps its own selection.
  if (filter_index < filters.size()) dialog.selectNameFilter(filters[filter_index]);
  std::optional<QString> chosen = dialog_routine_(dialog);
  // The index is looked up in the same filter the dialog was given, and a cancelled dialog leaves
  // the remembered one as it was.
  if (chosen) filter_index = FilterIndex(filter, dialog.selectedNameFilter());
  return chosen;
}

void TForm1::BitBtn3Click() {
  if (const auto chosen =
          ChooseFile(FileDialog(OpenDialog1, false), open_filter_, open_filter_index_)) {
    input->setText(*chosen);
    // A name already in the output field is kept; only an empty one is filled from the input.
    if (output->text().isEmpty()) output->setText(OutputNameFromInput(*chosen));
  }
  UpdateStartEnabled();
}

void TForm1::BitBtn4Click() {
  if (const auto chosen =
          ChooseFile(FileDialog(SaveDialog1, true), save_filter_, save_filter_index_)) {
    output->setText(*chosen);
  }
  UpdateStartEnabled();
  // Completion also runs after a cancelled dialog, and so reaches a typed name. It never fills an
  // empty name, so the Start state set just before still holds.
  output->setText(CompletedOutputName(output->text(), Settings().OutputKind));
}

void TForm1::ReplaceOutputExtension(const QString& extension) {
  output->setText(WithOutputExtension(output->text(), extension));
}

// --- The pass ------------------------------------------------------------------

TRunSettings TForm1::Settings() {
  TRunSettings settings;
  // CSV is the fallback when neither other input button is checked; for the output below it is
  // DAT.
  settings.InputKind = RadioButton1->isChecked()   ? TFileKind::fkDat
                       : RadioButton9->isChecked() ? TFileKind::fkAsc
                                                   : TFileKind::fkCsv;
  settings.OutputKind = RadioButton4->isChecked()   ? TFileKind::fkCsv
                        : RadioButton3->isChecked() ? TFileKind::fkAsc
                                                    : TFileKind::fkDat;
  settings.Mode = RadioButton5->isChecked() ? TRunMode::rmView : TRunMode::rmConvert;
  // The choices a record uses are read through the same method the pass can call later, so the
  // settings at the start and a refresh follow one rule.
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
  // A close asked for during the pass was refused by closeEvent and only noted; it is carried out
  // here, once the pass has returned.
  if (close_requested_) close();
}

PassOutcome TForm1::RunPassInWindow() {
  // A request left from an earlier pass must not close the window after this one.
  close_requested_ = false;
  ClearUpperVectorState();
  // The pass works on the window's own counters_, because the Next and Stop handlers signal it by
  // setting flags there.
  return RunPass(*this, record_, counters_);
}

void TForm1::SetPassRunning(bool running, TRunMode mode) {
  // The last paced values are painted before the pass is marked as ended. This also drops the
  // pointer to the last record, so none is held past the pass.
  if (!running) PaintPendingDisplay();
  if (!running && map_window_) map_window_->PassEnded();
  pass_running_ = running;
  pass_mode_ = mode;
  // Pacing starts afresh at every change of state, so no pass inherits the timing of the one
  // before.
  pacing_.Start();
  StartBtn->setEnabled(!running);
  GroupBox3->setEnabled(!running);
  GroupBox5->setEnabled(!running);
  BitBtn5->setEnabled(running && mode == TRunMode::rmView);
  BitBtn6->setEnabled(running && mode == TRunMode::rmView);
}

bool TForm1::Paced() const { return pass_running_ && pass_mode_ == TRunMode::rmConvert; }

void TForm1::ShowRecord(const TPoiRecord& record) {
  // Only the address is kept, so the record must stay alive until it is painted; a later record
  // replaces one not yet painted.
  unpainted_record_ = &record;
  // The map follows a pass record by record only in view mode; a convert pass leaves it alone
  // until PassEnded.
  if (map_window_ && !Paced()) {
    map_window_->ShowRecord(
        record, RadioButton15->isChecked() ? TNumberForm::nfMercator : TNumberForm::nfLongLat);
  }
  // Outside a convert pass each record is painted and events are handled before returning, so the
  // user sees it at once.
  if (!Paced()) {
    PaintPendingDisplay();
    QCoreApplication::processEvents();
    ClearUpperVectorState();
    return;
  }
  // Painting and event handling are due separately, so a record can bring either, both or neither.
  // Skipped records are still converted; just their display is lost.
  const PassPacing::Due due = pacing_.Record();
  if (due.refresh) PaintPendingDisplay();
  if (due.events) {
    QCoreApplication::processEvents();
    ClearUpperVectorState();
  }
}

void TForm1::ShowCounters(const TPassCounters& counters) {
  // The two numbers are copied, so what is painted later is the state at this call, even if the
  // counters have moved on.
  unpainted_counters_ = ShownCounts{counters.RecordCount, counters.DeletedCount};
  if (!Paced()) PaintPendingDisplay();
}

void TForm1::SetProgress(int position, std::uint64_t, std::uint64_t) {
  // QProgressBar repaints at once on every change, so a convert pass sets it per frame.
  unpainted_progress_ = position;
  if (!Paced()) PaintPendingDisplay();
}

// Paints what has been noted since the last call and then forgets it, so a second call in a row
// does nothing. In a convert pass many records may come between two calls, and the latest values
// alone appear.
void TForm1::PaintPendingDisplay() {
  if (unpainted_record_) PaintRecord(*unpainted_record_);
  if (unpainted_counters_) PaintCounters(*unpainted_counters_);
  if (unpainted_progress_) ProgressBar1->setValue(*unpainted_progress_);
  unpainted_record_ = nullptr;
  unpainted_counters_.reset();
  unpainted_progress_.reset();
}

void TForm1::PaintRecord(const TPoiRecord& record) {
  for (std::size_t i = 0; i < kRecordPanel.size(); ++i) {
    panel_fields_[i]->setText(Decoded(PanelText(kRecordPanel[i], record)));
  }
}

void TForm1::PaintCounters(const ShownCounts& counts) {
  Edit14->setText(QString::number(counts.records));
  Edit15->setText(QString::number(counts.deleted));
}

void TForm1::WaitForNext(TPassCounters& counters) {
  // What is pending must be visible before the wait, since nothing in the loop paints it.
  PaintPendingDisplay();
  waiting_for_next_ = true;
  while (!counters.NextRequested) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // The loop ends only when a handler sets NextRequested in counters_, so the counters passed in
  // must be that same object. Waiting for more events lets the thread sleep between them, and the
  // handlers run inside this call.
  waiting_for_next_ = false;
}

void TForm1::HandleEvents() { QCoreApplication::processEvents(); }

void TForm1::BitBtn5Click() { counters_.NextRequested = true; }

void TForm1::BitBtn6Click() {
  counters_.StopRequested = true;
  // WaitForNext looks at NextRequested alone; without this a paused pass would keep waiting and
  // not get to see the stop.
  counters_.NextRequested = true;
}

// --- Messages ------------------------------------------------------------------

void TForm1::ShowMessage(const PassMessage& message) {
  // A coordinate message is about the record just read: let the panel show it.
  if (pass_running_) unpainted_record_ = &record_;
  // The box is modal, so the panel behind it has to be up to date before it opens.
  PaintPendingDisplay();
  // File names are the system's, the texts are 8-bit like the records.
  QString text = Decoded(message.text);
  if (message.show_file) text = QFile::decodeName(message.file.c_str()) + "\r\n" + text;
  Message(text);
}

void TForm1::Message(const QString& text) {
  QString shown = text;
  // Pass messages and those of FormShow both carry CR LF; they are converted here once, ahead of
  // whichever routine shows them.
  shown.replace("\r\n", "\n");
  message_routine_(shown);
}

QString TForm1::MessageTitle(const QString& program_path) {
  // "/opt/mapTOOL.v2.exe" gives "mapTOOL" here and "maptool" as the title. A file name that begins
  // with '.' gives an empty title.
  const QString name = QFileInfo(program_path).fileName().section('.', 0, 0);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

void TForm1::ShowMessageBox(QWidget* parent, const QString& text) {
  QMessageBox box(parent);
  box.setWindowTitle(MessageTitle(QCoreApplication::applicationFilePath()));
  box.setIcon(QMessageBox::NoIcon);
  // Messages can contain file names, whose characters must not be taken for markup.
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
  // Set before FormShow, which can open message boxes and process events, so another show event
  // meanwhile does not begin the batch start again.
  form_shown_ = true;
  FormShow();
}

// Choosing the kind already chosen runs no handler, as a click would. False
// for a kind the window does not offer.
bool TForm1::ChooseInputKind(TFileKind kind) {
  return ChooseKind(kind, {{TFileKind::fkDat, RadioButton1},
                           {TFileKind::fkCsv, RadioButton2},
                           {TFileKind::fkAsc, RadioButton9}});
}

bool TForm1::ChooseOutputKind(TFileKind kind) {
  return ChooseKind(kind, {{TFileKind::fkDat, RadioButton10},
                           {TFileKind::fkCsv, RadioButton4},
                           {TFileKind::fkAsc, RadioButton3}});
}

void TForm1::FormShow() {
  separator_ = ';';
  const QStringList arguments = arguments_ ? *arguments_ : QCoreApplication::arguments().mid(1);
  // The batch start takes exactly two arguments, input then output; with any other number the
  // window just stays open for use by hand.
  if (arguments.size() != 2) return;
  input->setText(arguments[0]);
  output->setText(arguments[1]);

  // The window offers the device kinds only, named by the last three characters.
  bool failed = false;
  // Both names are checked before giving up, so two bad names bring two messages. A kind that is
  // recognised but has no button here counts as wrong too.
  const std::optional<TFileKind> input_kind = KindFromPathEnd(PathBytes(arguments[0]));
  if (!input_kind || !ChooseInputKind(*input_kind)) {
    Message("falscher Inputfilename \r\n" + arguments[0]);
    failed = true;
  }
  const std::optional<TFileKind> output_kind = KindFromPathEnd(PathBytes(arguments[1]));
  if (!output_kind || !ChooseOutputKind(*output_kind)) {
    Message("falscher Outputfilename \r\n" + arguments[1]);
    failed = true;
  }
  // The window stays open with both names in their fields, and the exit status remains 0.
  if (failed) return;

  // A close request made during this pass needs no look, as the window closes afterwards in either
  // case.
  exit_status_ = RunPassInWindow() == PassOutcome::completed ? 0 : 1;
  // This runs inside the show event: the close must wait until showing is done.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (pass_running_) {
    // The pass ends first: a paused view pass as Stop would end it, a convert
    // pass at the end of its input. The window closes when it has returned.
    close_requested_ = true;
    // Stop also releases WaitForNext, whose loop is what this event may be running in.
    if (pass_mode_ == TRunMode::rmView) BitBtn6Click();
    event->ignore();
    return;
  }
  // The other windows are hidden along with this one, so neither stays on the screen alone.
  if (about_form_) about_form_->hide();
  if (map_window_) map_window_->hide();
  event->accept();
}

void TForm1::beenden1Click() { close(); }

void TForm1::about2Click() {
  if (!about_form_) return;
  about_form_->move(398, 194);
  about_form_->show();
  // A window that is already visible but covered is brought to the front by this.
  about_form_->raise();
}

void TForm1::Karte1Click() {
  if (!map_window_) {
    // The map's libraries are opened with the first map; without them there is none.
    std::string error;
    // On failure map_window_ stays null, so the next click tries again.
    if (!CairoOpened(error)) {
      Message(QString::fromStdString(error));
      return;
    }
    // The map gets a function, not a copy of the settings, so each call reads the form as it
    // stands then. This window is its parent and deletes it.
    map_window_ = new MapWindow([this] { return Settings(); }, this);
    // The map reads the input file as a pass would: it follows every choice that decides how.
    connect(input, &QLineEdit::textChanged, map_window_, &MapWindow::ChoicesChanged);
    for (QRadioButton* choice :
         {RadioButton1, RadioButton2, RadioButton9, RadioButton11, RadioButton12, RadioButton14,
          RadioButton15, RadioButton16, RadioButton17, RadioButton7, RadioButton8}) {
      // Connected only when the map is made; doing so at each click would multiply the
      // notifications.
      connect(choice, &QRadioButton::toggled, map_window_, &MapWindow::ChoicesChanged);
    }
    // A POI selected on the map shows in the record panel, unless a pass is showing its own.
    connect(map_window_, &MapWindow::RecordPicked, this, [this](const TPoiRecord& record) {
      // Painted directly, without noting the record as pending, so no pointer to it is kept.
      if (!pass_running_) PaintRecord(record);
    });
    // Placed once, so a map shown again is not put back to its first position.
    map_window_->Place(*this);
  }
  map_window_->show();
  map_window_->raise();
}
