// The main window Form1: the run settings as choices, the record panel, the
// counters, and the host of the conversion pass.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "record/poi_record.h"
#include "run/pass.h"
#include "run/pass_host.h"

class QAction;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class Tabout_form;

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
  // The modal box behind the default message routine.
  static void ShowMessageBox(const QString& text);

  // The dialog filters, in the form "description|pattern|...".
  const QString& OpenFilter() const { return open_filter_; }
  const QString& SaveFilter() const { return save_filter_; }

  bool PassRunning() const { return pass_running_; }
  bool WaitingForNext() const { return waiting_for_next_; }
  // 1 when the batch start ran a pass that did not complete, else 0.
  int ExitStatus() const { return exit_status_; }

  // Handlers, named after the part and the event they serve.
  void RadioButton1Click();
  void RadioButton2Click();
  void RadioButton9Click();
  void RadioButton10Click();
  void RadioButton4Click();
  void RadioButton3Click();
  void RadioButton5Click();
  void RadioButton6Click();
  void RadioButton7Click();
  void RadioButton8Click();
  void RadioButton11Click();
  void RadioButton12Click();
  void StartBtnClick();
  void BitBtn5Click();
  void BitBtn6Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void beenden1Click();
  void about2Click();
  void FormShow();

  void ShowRecordFields(bool visible);
  void UpdateStartEnabled();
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
  void BuildTopRow();
  void BuildFileDialogs();
  void BuildInputSide();
  void BuildOutputSide();
  void BuildLeftColumn();
  void BuildRecordPanel();
  void BuildBottomRow();
  void BuildMenu();
  void ConnectHandlers();

  QLineEdit* AddPanelField(const char* name, int left, int top, int width, bool shaded);
  void AddPanelLabel(const QString& caption, int left, int top, QLineEdit* field);

  PassOutcome RunPassInWindow();
  std::optional<QString> ChooseFile(QFileDialog& dialog, const QString& filter, int& filter_index);
  void ChooseInputKind(TFileKind kind);
  void ChooseOutputKind(TFileKind kind);
  void Message(const QString& text);

  // Convert passes refresh the panel at most once a frame; view passes every record.
  bool Paced() const;
  void PaintRecord(const TPoiRecord& record);
  void PaintCounters(const TPassCounters& counters);
  void PaintPendingDisplay();

  Tabout_form* about_form_;

  QPushButton* BitBtn1;
  QLabel* Label1;
  QPushButton* BitBtn3;
  QLabel* Label2;
  QPushButton* BitBtn4;
  QFrame* Bevel1;
  QFrame* Bevel2;
  QLineEdit* input;
  QLineEdit* output;

  QGroupBox* GroupBox1;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QRadioButton* RadioButton9;
  QGroupBox* GroupBox6;
  QRadioButton* RadioButton11;
  QRadioButton* RadioButton12;
  QGroupBox* GroupBox7;
  QRadioButton* RadioButton14;
  QRadioButton* RadioButton15;

  QGroupBox* GroupBox2;
  QRadioButton* RadioButton10;
  QRadioButton* RadioButton4;
  QRadioButton* RadioButton3;
  QGroupBox* GroupBox8;
  QRadioButton* RadioButton16;
  QRadioButton* RadioButton17;

  QGroupBox* GroupBox3;
  QRadioButton* RadioButton5;
  QRadioButton* RadioButton6;
  QRadioButton* RadioButton13;
  QRadioButton* RadioButton18;
  QGroupBox* GroupBox5;
  QRadioButton* RadioButton7;
  QRadioButton* RadioButton8;
  QPushButton* StartBtn;
  QPushButton* BitBtn5;
  QPushButton* BitBtn6;
  QLabel* Label15;
  QLineEdit* Edit14;
  QLabel* Label11;
  QLineEdit* Edit15;

  QGroupBox* GroupBox4;
  QLineEdit* Edit16;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLineEdit* edit4;
  QLineEdit* Edit5;
  QLineEdit* Edit6;
  QLineEdit* Edit7;
  QLineEdit* Edit8;
  QLineEdit* Edit9;
  QLineEdit* Edit10;
  QLineEdit* Edit11;
  QLineEdit* Edit12;
  QLineEdit* Edit13;

  QProgressBar* ProgressBar1;
  QStatusBar* StatusBar1;

  QAction* beenden1;
  QAction* Inputfile1;
  QAction* outputfile1;
  QAction* about2;

  QFileDialog* OpenDialog1;
  QFileDialog* SaveDialog1;
  QString open_filter_;
  QString save_filter_;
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
  QElapsedTimer pass_clock_;
  qint64 last_refresh_ms_ = 0;
  qint64 last_events_ms_ = 0;
  int records_since_clock_ = 0;
  const TPoiRecord* unpainted_record_ = nullptr;
  std::optional<TPassCounters> unpainted_counters_;
  std::optional<int> unpainted_progress_;

  MessageRoutine message_routine_;
  DialogRoutine dialog_routine_;
  std::optional<QStringList> arguments_;
};
