// The about window about_form: title and revision, shown beside the main window.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

class Tabout_form : public QWidget {
  Q_OBJECT

 public:
  explicit Tabout_form(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* Label1;
  QLabel* Label2;
  QPushButton* BitBtn1;
};
