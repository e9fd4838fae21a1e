// Takes the picture of the window for the README: a view pass over a sample
// file with its second record on show. From the top folder, under a real X server:
//   snapshot=build/tests/window/window_snapshot
//   xvfb-run -s "-screen 0 800x600x24" $snapshot samples/cities.csv docs/window.png
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include "window/about.h"
#include "window/main.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.size() != 3) {
    qWarning("usage: window_snapshot INPUT.csv PICTURE.png");
    return 2;
  }
  Tabout_form about_form;
  TForm1 form(&about_form);
  form.SetArguments({});
  form.show();

  auto click = [&form](const char* name) { form.findChild<QAbstractButton*>(name)->click(); };
  form.findChild<QWidget*>("input")->setProperty("text", arguments[1]);
  // DAT, then CSV: the panel shows the fields of a CSV record.
  for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton5"}) click(name);

  int waits = 0;
  bool saved = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!form.WaitingForNext()) return;
    if (++waits < 2) {
      click("BitBtn5");
      return;
    }
    // Let the window settle and paint before it is taken.
    QTimer::singleShot(300, [&] {
      saved = form.grab().save(arguments[2]);
      click("BitBtn6");
    });
    poll.stop();
  });
  poll.start(10);
  // The pass runs inside the click; the window closes when it has ended.
  QTimer::singleShot(0, [&] {
    click("StartBtn");
    form.close();
  });
  application.exec();
  return saved ? 0 : 1;
}
