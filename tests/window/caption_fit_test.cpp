// Every caption of the two windows, drawn with the font in use, fits the box
// the window gives it: no cut letters on a machine that lacks the form's font.
#include <QAbstractButton>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QtTest>

#include "tests/window/window_fixture.h"
#include "window/form_font.h"

namespace {

QString Caption(const QWidget* widget) {
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  return {};
}

// Every part of the window top with a caption, the file dialogs' parts left out.
QList<QWidget*> CaptionedParts(QWidget& top) {
  QList<QWidget*> parts;
  for (QWidget* widget : top.findChildren<QWidget*>()) {
    if (widget->window() == &top && !Caption(widget).isEmpty()) parts << widget;
  }
  return parts;
}

QString RowName(const QWidget* widget) {
  return widget->objectName().isEmpty() ? Caption(widget) : widget->objectName();
}

// Where the style draws the caption, and how much room the caption needs there.
struct Fit {
  QRect room;
  QSize needed;
};

Fit FitOf(const QWidget* widget) {
  const QFontMetrics metrics = widget->fontMetrics();
  const QSize text = metrics.size(Qt::TextShowMnemonic, Caption(widget));
  QStyle* style = widget->style();
  if (auto* radio = qobject_cast<const QRadioButton*>(widget)) {
    // The room left beside the indicator and the spacing after it.
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    return {style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio), text};
  }
  if (auto* button = qobject_cast<const QPushButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QSize needed = text;
    // The style puts 4 pixels between the picture and the text.
    if (!button->icon().isNull()) needed.rwidth() += button->iconSize().width() + 4;
    return {style->subElementRect(QStyle::SE_PushButtonContents, &option, button), needed};
  }
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // The title's room ends where the box does.
    return {label.intersected(group->rect()), QSize(text.width(), 0)};
  }
  return {widget->contentsRect(), text};
}

}  // namespace

class CaptionFitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { LoadFormFonts(); }
  void captionFits_data();
  void captionFits();
};

void CaptionFitTest::captionFits_data() {
  QTest::addColumn<QString>("window_name");
  QTest::addColumn<QString>("part_name");
  Window window;
  for (QWidget* top : {static_cast<QWidget*>(&window.form), static_cast<QWidget*>(&window.about)}) {
    for (QWidget* part : CaptionedParts(*top)) {
      const QString name = top->objectName() + "/" + RowName(part);
      QTest::newRow(qPrintable(name)) << top->objectName() << RowName(part);
    }
  }
}

void CaptionFitTest::captionFits() {
  QFETCH(QString, window_name);
  QFETCH(QString, part_name);
  Window window;
  // Shown, so that the main window's layout has placed the client area.
  window.form.show();
  QWidget* top = window_name == window.about.objectName() ? static_cast<QWidget*>(&window.about)
                                                          : &window.form;
  QWidget* part = nullptr;
  for (QWidget* widget : CaptionedParts(*top)) {
    if (RowName(widget) == part_name) part = widget;
  }
  QVERIFY(part);

  const Fit fit = FitOf(part);
  QVERIFY2(fit.needed.width() <= fit.room.width() && fit.needed.height() <= fit.room.height(),
           qPrintable(QString("\"%1\" needs %2 x %3 px, its room is %4 x %5 px")
                          .arg(Caption(part))
                          .arg(fit.needed.width())
                          .arg(fit.needed.height())
                          .arg(fit.room.width())
                          .arg(fit.room.height())));
  QWidget* parent = part->parentWidget();
  QVERIFY2(parent->rect().contains(part->geometry()),
           qPrintable(QString("ends at %1, its parent at %2")
                          .arg(part->geometry().right())
                          .arg(parent->rect().right())));
  // A label sized to its text must not run into the part beside it; the
  // bevels are drawn behind the parts they frame.
  if (!qobject_cast<QLabel*>(part)) return;
  for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (sibling == part || sibling->metaObject() == &QFrame::staticMetaObject) continue;
    QVERIFY2(!sibling->geometry().intersects(part->geometry()),
             qPrintable("runs into " + RowName(sibling)));
  }
}

QTEST_MAIN(CaptionFitTest)
#include "caption_fit_test.moc"
