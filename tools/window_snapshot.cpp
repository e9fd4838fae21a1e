// Takes pictures of the window: at rest as it starts, or in a view pass over
// a sample file with its second record on show (the README's picture), or
// the whole screen with the map open beside it, in a view pass at record
// RECORD. From the top folder, under a real X server:
//   snapshot=build/tools/window_snapshot
//   xvfb-run -s "-screen 0 800x600x24" $snapshot samples/cities.csv docs/window.png
//   xvfb-run -s "-screen 0 800x600x24" $snapshot start.png
//   xvfb-run -s "-screen 0 1570x660x24" $snapshot --map INPUT.csv RECORD docs/map-window.png
// or the map window alone over INPUT, its middle at LONGITUDE, LATITUDE and
// METRES a pixel of the screen (0: fitted), once all is drawn:
//   xvfb-run -s "-screen 0 1400x900x24" $snapshot --map-view INPUT.csv LON LAT METRES map.png
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include "window/about.h"
#include "window/form_font.h"
#include "window/main.h"
#include "window/map_window.h"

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

// The main window at the screen's top left, the map beside it, in a view pass
// over input until record is on show; then the whole screen.
int SnapshotWithMap(QApplication& application, TForm1& form, const QString& input, int record,
                    const QString& picture) {
  auto click = [&form](const char* name) { form.findChild<QAbstractButton*>(name)->click(); };
  form.move(0, 0);
  form.findChild<QWidget*>("input")->setProperty("text", input);
  for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton5"}) click(name);
  form.findChild<QAction*>("Karte1")->trigger();
  auto* map = form.findChild<MapWindow*>("map_form");
  bool saved = false;
  int shown = 0;
  bool started = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!started) {
      if (map->Reading()) return;
      started = true;
      QTimer::singleShot(0, [&] {
        click("StartBtn");
        form.close();
      });
      return;
    }
    if (!form.WaitingForNext()) return;
    if (++shown < record) {
      click("BitBtn5");
      return;
    }
    poll.stop();
    QTimer::singleShot(500, [&] {
      saved = QGuiApplication::primaryScreen()->grabWindow(0).save(picture);
      click("BitBtn6");
    });
  });
  poll.start(10);
  application.exec();
  return saved ? 0 : 1;
}

// The map window alone, at a view, once its POIs, names and basemap are there.
int SnapshotOfMap(QApplication& application, TForm1& form, const QStringList& arguments) {
  form.findChild<QWidget*>("input")->setProperty("text", arguments[2]);
  form.findChild<QAbstractButton*>("RadioButton1")->click();  // CSV in, degrees
  form.findChild<QAbstractButton*>("RadioButton2")->click();
  form.findChild<QAction*>("Karte1")->trigger();
  auto* map = form.findChild<MapWindow*>("map_form");
  map->resize(1280, 800);
  const double metres = arguments[5].toDouble();
  bool saved = false;
  bool placed = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (map->Reading() || !map->InDrawingOrder() || !map->HasNames()) return;
    MapCanvas* canvas = map->Canvas();
    if (!placed) {
      placed = true;
      if (metres > 0) {
        MapView view = canvas->View();
        view.centre = MetresOfDegrees(arguments[3].toDouble(), arguments[4].toDouble());
        view.metres_per_pixel = metres / canvas->devicePixelRatioF();
        canvas->SetView(view);
      }
      return;
    }
    canvas->grab();  // draws, and asks for the basemap and the clusters of this view
    if (!canvas->BasemapCurrent() || !canvas->ClustersCurrent()) return;
    poll.stop();
    saved = map->grab().save(arguments[6]);
    application.quit();
  });
  poll.start(50);
  application.exec();
  return saved ? 0 : 1;
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  const bool with_map = arguments.size() == 5 && arguments[1] == "--map";
  const bool map_alone = arguments.size() == 7 && arguments[1] == "--map-view";
  if (arguments.size() != 2 && arguments.size() != 3 && !with_map && !map_alone) {
    qWarning(
        "usage: window_snapshot [INPUT.csv] PICTURE.png\n"
        "       window_snapshot --map INPUT.csv RECORD PICTURE.png\n"
        "       window_snapshot --map-view INPUT.csv LONGITUDE LATITUDE METRES PICTURE.png");
    return 2;
  }
  LoadFormFonts();
  Tabout_form about_form;
  TForm1 form(&about_form);
  form.SetArguments({});
  form.show();
  bool saved = false;
  if (map_alone) return SnapshotOfMap(application, form, arguments);
  if (with_map) {
    return SnapshotWithMap(application, form, arguments[2], arguments[3].toInt(), arguments[4]);
  }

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
