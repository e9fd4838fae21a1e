// Takes pictures of the window: at rest as it starts, or in a view pass over
// a sample file with its second record on show (the README's picture). From
// the top folder, under a real X server:
//   snapshot=build/tools/window_snapshot
//   xvfb-run -s "-screen 0 800x600x24" $snapshot samples/cities.csv docs/window.png
//   xvfb-run -s "-screen 0 800x600x24" $snapshot start.png
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include "window/about.h"
#include "window/form_font.h"
#include "window/main.h"

namespace {

// Lets the window settle and paint, then takes it.
void TakeLater(TForm1& form, const QString& picture, bool& saved,
               const std::function<void()>& then) {
  QTimer::singleShot(300, [&form, picture, &saved, then] {
    saved = form.grab().save(picture);
    then();
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.size() != 2 && arguments.size() != 3) {
    qWarning("usage: window_snapshot [INPUT.csv] PICTURE.png");
    return 2;
  }
  LoadFormFonts();
  Tabout_form about_form;
  TForm1 form(&about_form);
  form.SetArguments({});
  form.show();
  bool saved = false;

  if (arguments.size() == 2) {
    TakeLater(form, arguments[1], saved, [&form] { form.close(); });
    application.exec();
    return saved ? 0 : 1;
  }

  auto click = [&form](const char* name) { form.findChild<QAbstractButton*>(name)->click(); };
  form.findChild<QWidget*>("input")->setProperty("text", arguments[1]);
  // DAT, then CSV: the panel shows the fields of a CSV record.
  for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton5"}) click(name);

  int waits = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!form.WaitingForNext()) return;
    if (++waits < 2) {
      click("BitBtn5");
      return;
    }
    TakeLater(form, arguments[2], saved, [&click] { click("BitBtn6"); });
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
