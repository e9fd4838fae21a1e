// The main window Form1: the run settings as choices, the record panel, the
// counters, and the host of the conversion pass.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

#include "record/poi_record.h"
#include "run/pass.h"
#include "run/pass_host.h"
#include "run/record_panel.h"
#include "window/file_naming.h"
#include "window/pass_pacing.h"

class QAction;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPoint;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class MapWindow;
class Tabout_form;
struct DeviceKind;

class TForm1 : public QMainWindow, public PassHost {
  Q_OBJECT

 public:
  explicit TForm1(Tabout_form* about_form = nullptr, QWidget* parent = nullptr);
  ~TForm1() override;

  // Shows a message to the user; tests replace it with a recorder.
  using MessageRoutine = std::function<void(const QString& text)>;
  void SetMessageRoutine(MessageRoutine routine) { message_routine_ = std::move(routine); }
  // Runs a file dialog and returns the chosen name, or nothing when cancelled.
  using DialogRoutine = std::function<std::optional<QString>(QFileDialog& dialog)>;
  void SetDialogRoutine(DialogRoutine routine) { dialog_routine_ = std::move(routine); }
  // The command line without the program; by default the application's.
  void SetArguments(const QStringList& arguments) { arguments_ = arguments; }

  // The title of every message box: the program's file name without folder,
  // cut at its first '.', its first character as it is and the rest in lower case.
  static QString MessageTitle(const QString& program_path);
  // The modal box behind the default message routine, centred on parent and owned by it.
  static void ShowMessageBox(QWidget* parent, const QString& text);

  // The dialog filters, in the form "description|pattern|...".
  const QString& OpenFilter() const { return open_filter_; }
  const QString& SaveFilter() const { return save_filter_; }

  bool PassRunning() const { return pass_running_; }
  bool WaitingForNext() const { return waiting_for_next_; }
  // 1 when the batch start ran a pass that did not complete, else 0.
  int ExitStatus() const { return exit_status_; }

  // Handlers, named after the part and the event they serve.
  void RadioButton1Click();   // input kind .DAT
  void RadioButton2Click();   // input kind .CSV
  void RadioButton9Click();   // input kind .ASC
  void RadioButton10Click();  // output kind .DAT
  void RadioButton4Click();   // output kind .CSV
  void RadioButton3Click();   // output kind .ASC
  void RadioButton5Click();   // view mode
  void RadioButton6Click();   // convert mode
  void RadioButton7Click();   // region: all
  void RadioButton8Click();   // region: Germany
  void RadioButton11Click();  // separator ';'
  void RadioButton12Click();  // separator '/'
  void StartBtnClick();       // Start: runs a pass
  void BitBtn5Click();        // Weiter: the next record of a view pass
  void BitBtn6Click();        // Stop: ends a view pass
  void BitBtn3Click();        // Quelle and menu "Input file": choose the input file
  void BitBtn4Click();        // Ziel and menu "output file": choose the output file
  void beenden1Click();       // menu "beenden" and Schließen: close the window
  void about2Click();         // menu "About": show the about window
  void Karte1Click();         // menu "Karte": show the map of the input file
  void FormShow();            // the first show: the batch start

  // Shows or hides every panel field but the position, which is always shown.
  void ShowRecordFields(bool visible);
  // Enables Start when the names a pass of the chosen mode needs are there.
  void UpdateStartEnabled();
  // Puts extension on the output name.
  void ReplaceOutputExtension(const QString& extension);

  // PassHost
  TRunSettings Settings() override;
  void RefreshRecordChoices(TRunSettings& settings) override;
  void SetPassRunning(bool running, TRunMode mode) override;
  void ShowRecord(const TPoiRecord& record) override;
  void ShowCounters(const TPassCounters& counters) override;
  void SetProgress(int position, std::uint64_t bytes_read, std::uint64_t bytes_total) override;
  void WaitForNext(TPassCounters& counters) override;
  void HandleEvents() override;
  void ShowMessage(const PassMessage& message) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The layout (main_layout.cpp).
  void BuildTopRow();
  QFileDialog& FileDialog(QFileDialog*& dialog, bool saving);
  void BuildInputSide();
  void BuildOutputSide();
  void BuildLeftColumn();
  void BuildRecordPanel();
  void BuildBottomRow();
  void BuildMenu();
  void ConnectHandlers();
  void AddPanelLabel(const RecordPanelField& field, QPoint position, QLineEdit* buddy);

  void InputKindChosen(const DeviceKind& kind);
  void OutputKindChosen(const DeviceKind& kind);
  void ShowFieldsOf(TFileKind input_kind);
  std::optional<QString> ChooseFile(QFileDialog& dialog, const QString& filter, int& filter_index);
  bool ChooseInputKind(TFileKind kind);
  bool ChooseOutputKind(TFileKind kind);
  PassOutcome RunPassInWindow();
  void Message(const QString& text);

  // Convert passes refresh the panel at most once a frame; view passes every record.
  bool Paced() const;
  void PaintRecord(const TPoiRecord& record);
  // The two counters the panel shows.
  struct ShownCounts {
    std::int64_t records = 0;
    std::int64_t deleted = 0;
  };
  void PaintCounters(const ShownCounts& counts);
  void PaintPendingDisplay();

  Tabout_form* about_form_;

  // Top row and file names.
  QPushButton* BitBtn1;  // Schließen: closes the window
  QLabel* Label1;        // "Input file"
  QPushButton* BitBtn3;  // Quelle: chooses the input file
  QLabel* Label2;        // "Output file"
  QPushButton* BitBtn4;  // Ziel: chooses the output file
  QFrame* Bevel1;        // frame of the input side
  QFrame* Bevel2;        // frame of the output side
  QLineEdit* input;      // the input file's name
  QLineEdit* output;     // the output file's name

  // Input side.
  QGroupBox* GroupBox1;         // input kind
  QRadioButton* RadioButton1;   // input kind .DAT
  QRadioButton* RadioButton2;   // input kind .CSV
  QRadioButton* RadioButton9;   // input kind .ASC
  QGroupBox* GroupBox6;         // separator of ASC name and remark, shown for ASC input
  QRadioButton* RadioButton11;  // separator ';'
  QRadioButton* RadioButton12;  // separator '/'
  QGroupBox* GroupBox7;         // input numbers
  QRadioButton* RadioButton14;  // input in degrees (Long/Lat)
  QRadioButton* RadioButton15;  // input in Mercator metres

  // Output side.
  QGroupBox* GroupBox2;         // output kind
  QRadioButton* RadioButton10;  // output kind .DAT
  QRadioButton* RadioButton4;   // output kind .CSV
  QRadioButton* RadioButton3;   // output kind .ASC
  QGroupBox* GroupBox8;         // output numbers
  QRadioButton* RadioButton16;  // output in degrees (Long/Lat)
  QRadioButton* RadioButton17;  // output in Mercator metres

  // Left column.
  QGroupBox* GroupBox3;         // mode ("Funktion"); disabled during a pass
  QRadioButton* RadioButton5;   // view mode ("Ansehen/Blättern")
  QRadioButton* RadioButton6;   // convert mode ("Konvertieren")
  QRadioButton* RadioButton13;  // "Einfügen", always disabled
  QRadioButton* RadioButton18;  // "Sortieren", always disabled
  QGroupBox* GroupBox5;         // region filter; disabled during a pass
  QRadioButton* RadioButton7;   // region: all ("Alle")
  QRadioButton* RadioButton8;   // region: Germany ("Deutschland")
  QPushButton* StartBtn;        // Start: runs a pass
  QPushButton* BitBtn5;         // Weiter: the next record of a view pass
  QPushButton* BitBtn6;         // Stop: ends a view pass
  QLabel* Label15;              // "Zähler"
  QLineEdit* Edit14;            // records counted
  QLabel* Label11;              // "gelöscht", shown with the Germany filter
  QLineEdit* Edit15;            // records the filter dropped, shown with the Germany filter

  // The record panel, built from kRecordPanel.
  QGroupBox* GroupBox4;  // the record panel ("Datensatzinhalt")
  QLineEdit* Edit16;     // source line (CSV and ASC)
  QLineEdit* Edit1;      // header (DAT)
  QLineEdit* Edit2;      // name
  QLineEdit* Edit3;      // remark
  QLineEdit* edit4;      // house number
  QLineEdit* Edit5;      // street
  QLineEdit* Edit6;      // city
  QLineEdit* Edit7;      // seventh text (DAT)
  QLineEdit* Edit8;      // postal code
  QLineEdit* Edit9;      // ninth text (DAT)
  QLineEdit* Edit10;     // X as read ("Lat./E")
  QLineEdit* Edit11;     // Y as read ("Long./N")
  QLineEdit* Edit12;     // second X (DAT)
  QLineEdit* Edit13;     // second Y (DAT)
  // The same fields in the order of kRecordPanel.
  std::array<QLineEdit*, kRecordPanel.size()> panel_fields_{};

  // Bottom row and menu.
  QProgressBar* ProgressBar1;  // progress of a pass, 0 to 100
  QStatusBar* StatusBar1;      // status bar, never written
  QAction* beenden1;           // menu Datei, "beenden": closes the window
  QAction* Inputfile1;         // menu Bearbeiten, "Input file"
  QAction* outputfile1;        // menu Bearbeiten, "output file"
  QAction* about2;             // menu "About"
  QAction* Karte1;             // menu "Karte"

  MapWindow* map_window_ = nullptr;  // made when first shown

  // Made when first asked for: a dialog lists its folder as it is made and
  // saves its state as it goes, which a window that only converts need not wait for.
  QFileDialog* OpenDialog1 = nullptr;  // chooses the input file
  QFileDialog* SaveDialog1 = nullptr;  // chooses the output file
  QString open_filter_ = kOpenFilterAtStart;
  QString save_filter_ = kSaveFilterAtStart;
  int open_filter_index_ = 0;
  int save_filter_index_ = 0;

  char separator_ = ';';
  TPoiRecord record_;
  TPassCounters counters_;

  bool form_shown_ = false;
  bool pass_running_ = false;
  TRunMode pass_mode_ = TRunMode::rmConvert;
  bool waiting_for_next_ = false;
  bool close_requested_ = false;
  int exit_status_ = 0;

  // What a paced convert pass has not painted yet.
  PassPacing pacing_;
  const TPoiRecord* unpainted_record_ = nullptr;
  // Not the whole counters: copying their lists of counts at every record cost more than the
  // record.
  std::optional<ShownCounts> unpainted_counters_;
  std::optional<int> unpainted_progress_;

  MessageRoutine message_routine_;
  DialogRoutine dialog_routine_;
  std::optional<QStringList> arguments_;
};
