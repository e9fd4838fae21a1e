// A window as the program creates it, with messages recorded and no command line.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include "window/about.h"
#include "window/main.h"

// Records each message in place of the form's own handling.
struct Window {
  Window() {
    form.SetArguments({});
    form.SetMessageRoutine([this](const QString& text) { messages << text; });
  }
  template <class Part = QWidget>
  Part* part(const QString& name) {
    // Both the object name and the type must match; qFatal ends the program, so callers never get
    // null.
    auto* found = form.findChild<Part*>(name);
    if (!found) qFatal("no part %s", qPrintable(name));
    return found;
  }
  void click(const QStringList& names) {
    for (const QString& name : names) part<QAbstractButton>(name)->click();
  }
  // Judged relative to the form, so it works while the form itself is not shown.
  bool shown(const QString& name) { return part(name)->isVisibleTo(&form); }
  QString text(const QString& name) { return part<QLineEdit>(name)->text(); }
  void setText(const QString& name, const QString& text) { part<QLineEdit>(name)->setText(text); }

  // Declared before form, which takes its address, and so destroyed after it.
  Tabout_form about;
  TForm1 form{&about};
  QStringList messages;
};
