#include "window/about.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "window/form_font.h"

Tabout_form::Tabout_form(QWidget* parent) : QWidget(parent, Qt::Dialog) {
  setObjectName("about_form");
  setWindowTitle("About this program");
  setFixedSize(265, 211);
  move(398, 194);
  // It must not keep the program alive once the main window has closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(FormFont(8));

  Label1 = new QLabel("Mivex POI Format converter", this);
  Label1->setObjectName("Label1");
  Label1->setFont(FormFont(12, true));
  Label1->move(24, 32);
  Label1->adjustSize();

  Label2 = new QLabel("Rev. 1.73 (Batch Betrieb)", this);
  Label2->setObjectName("Label2");
  Label2->setFont(FormFont(12));
  Label2->move(24, 64);
  Label2->adjustSize();

  BitBtn1 = new QPushButton("S&chließen", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(88, 136, 75, 33);
  connect(BitBtn1, &QPushButton::clicked, this, &QWidget::hide);
}

void Tabout_form::showEvent(QShowEvent* event) {
  // Decoded when first shown: the window is made at every start, shown seldom.
  if (BitBtn1->icon().isNull()) {
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  }
  QWidget::showEvent(event);
}
