// The map window: opened from the menu beside the main window, showing the
// chosen input as the choices say to read it, answering zoom, drag, keys and
// pointing, and marking the record a view pass shows.
#include "window/map_window.h"

#include <sys/stat.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>

#include "tests/window/window_fixture.h"
#include "window/form_font.h"

namespace {

const QByteArray kThreeCities =
    "Berlin,Mitte,13.404954,52.520007,10117,Berlin,Unter den Linden,1\r\n"
    "M\xFCnchen,Marienplatz,11.575448,48.137393,80331,M\xFCnchen,,8\r\n"
    "Paris,Tour Eiffel,2.294481,48.858370,75007,Paris,Champ de Mars,5\r\n";

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The window keeps the places in drawing order: where a record's place went.
std::size_t PlaceOf(const MapPois& pois, std::size_t record) {
  for (std::size_t place = 0; place < pois.places.size(); ++place) {
    if (pois.Record(place) == record) return place;
  }
  return pois.places.size();
}

// Where record's place is in the map's view.
MapPoint PixelOfRecord(MapWindow& map, std::size_t record) {
  const MapPlace place = map.Pois()->places[PlaceOf(*map.Pois(), record)];
  return ToPixel(map.Canvas()->View(), {place.x, place.y});
}

bool Near(const MapPoint& a, const MapPoint& b) {
  return std::abs(a.x - b.x) < 1e-3 && std::abs(a.y - b.y) < 1e-3;
}

}  // namespace

class MapWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(LoadFormFonts());
    QStandardPaths::setTestModeEnabled(true);  // the remembered place goes to a test folder
  }
  void init();
  void theMapIsPlacedInsideTheScreen_data();
  void theMapIsPlacedInsideTheScreen();
  void karteOpensTheMapBesideTheMainWindow();
  void theMapRemembersItsPlace();
  void leavingClearsThePointedPoiAndADragShowsAHand();
  void theMapFollowsTheChoices();
  void zoomDragKeysAndFit();
  void pointingAtAPoiShowsItsTexts();
  void theMarkFollowsAViewPass();
  void theMarkIsKeptClearOfTheTitle();
  void aStalledReaderNeverHoldsTheWindow();
  void theMapReadsExchangeKindsAndFilesOfItsOwn();
  void searchShowsTheNextPoiByNameAndTheViewExports();

 private:
  // Opens the map of input from the main window's menu, once it has settled.
  MapWindow* OpenMap(Window& window, const QString& input);
  std::unique_ptr<QTemporaryDir> folder_;
};

void MapWindowTest::init() {
  QSettings("poiconv", "poiconv-gui").clear();
  folder_ = std::make_unique<QTemporaryDir>();
  QVERIFY(folder_->isValid());
  WriteFile(folder_->filePath("cities.csv"), kThreeCities);
}

MapWindow* MapWindowTest::OpenMap(Window& window, const QString& input) {
  window.setText("input", input);
  window.form.show();
  window.form.findChild<QAction*>("Karte1")->trigger();
  auto* map = window.form.findChild<MapWindow*>("map_form");
  auto settled = [map] {
    return !map->Reading() && (!map->Pois() || (map->InDrawingOrder() && map->HasNames()));
  };
  if (map && !QTest::qWaitFor(settled, 10000)) return nullptr;
  return map;
}

void MapWindowTest::theMapIsPlacedInsideTheScreen_data() {
  QTest::addColumn<QRect>("screen");
  QTest::addColumn<QRect>("main");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QRect>("placed");
  const QRect wide(0, 0, 1920, 1040);
  // Room on the right of a window at the left.
  QTest::newRow("right") << wide << QRect(10, 50, 700, 500) << QSize(900, 620)
                         << QRect(710, 50, 900, 620);
  // A window at the right edge (the map once went 270 px off the screen): to its left.
  QTest::newRow("left") << wide << QRect(1300, 50, 600, 500) << QSize(900, 620)
                        << QRect(400, 50, 900, 620);
  // No room either side: over it, inside the screen.
  QTest::newRow("over") << QRect(0, 0, 1280, 1040) << QRect(300, 400, 800, 600) << QSize(900, 620)
                        << QRect(340, 420, 900, 620);
  // A map larger than the screen shrinks to it.
  QTest::newRow("shrunk") << wide << QRect(0, 0, 800, 600) << QSize(2500, 1500) << wide;
}

void MapWindowTest::theMapIsPlacedInsideTheScreen() {
  QFETCH(QRect, screen);
  QFETCH(QRect, main);
  QFETCH(QSize, size);
  QFETCH(QRect, placed);
  QCOMPARE(MapWindowPlace(main, size, screen), placed);
}

void MapWindowTest::karteOpensTheMapBesideTheMainWindow() {
  Window window;
  window.form.move(0, 0);
  MapWindow* map = OpenMap(window, folder_->filePath("cities.csv"));
  QVERIFY(map);
  QVERIFY(map->isVisible());
  QVERIFY(!map->isModal());
  QVERIFY(window.form.isEnabled());
  const QRect available = window.form.screen()->availableGeometry();
  QVERIFY2(available.contains(map->frameGeometry()),
           qPrintable(QString("%1,%2 %3x%4 in %5x%6")
                          .arg(map->x())
                          .arg(map->y())
                          .arg(map->width())
                          .arg(map->height())
                          .arg(available.width())
                          .arg(available.height()) +
                      QString(" at %1,%2").arg(available.x()).arg(available.y())));
  if (available.width() >= window.form.frameGeometry().width() + map->frameGeometry().width()) {
    QVERIFY(map->geometry().left() > window.form.geometry().right());
  }
  QCOMPARE(map->windowTitle(), QString("Karte - cities.csv"));

  QVERIFY(map->Pois());
  QCOMPARE(map->Pois()->Count(), 3);
  QCOMPARE(map->findChild<QLabel*>("map_status")->text(), QString("3 POIs"));
  // Fitted: every POI in view, and drawn as dots.
  MapCanvas* canvas = map->Canvas();
  const MapView view = canvas->View();
  for (const MapPlace& place : map->Pois()->places) {
    QVERIFY(VisibleBox(view).Contains({place.x, place.y}));
  }
  QTRY_COMPARE(canvas->Renderer().VisibleCount(), 3);
  QVERIFY(!canvas->Renderer().DrewDensity());

  // Closing the main window takes the map with it; nothing else of the main window changed.
  window.click({"BitBtn1"});
  QVERIFY(!map->isVisible());
}

void MapWindowTest::theMapRemembersItsPlace() {
  QRect left_at;
  {
    Window window;
    MapWindow* map = OpenMap(window, folder_->filePath("cities.csv"));
    QVERIFY(map);
    // Wider than the window's least width even while it reads (with its
    // progress bar), so that what is asked for is what is kept whenever the
    // layout takes its new size.
    map->setGeometry(30, 40, 760, 420);
    left_at = map->geometry();
    window.click({"BitBtn1"});  // closing the main window hides the map
  }
  Window window;
  MapWindow* map = OpenMap(window, folder_->filePath("cities.csv"));
  QVERIFY(map);
  QCOMPARE(map->geometry(), left_at);
}

void MapWindowTest::leavingClearsThePointedPoiAndADragShowsAHand() {
  Window window;
  MapWindow* map = OpenMap(window, folder_->filePath("cities.csv"));
  QVERIFY(map);
  MapCanvas* canvas = map->Canvas();
  const std::size_t munich = PlaceOf(*map->Pois(), 1);
  const MapPoint pixel = PixelOfRecord(*map, 1);
  QTest::mouseMove(canvas, QPoint(qRound(pixel.x), qRound(pixel.y)));
  QTRY_COMPARE(canvas->Scene().highlighted, std::optional<std::size_t>(munich));
  // The pointer's place in the status line, with a decimal comma.
  const QString pointer = map->findChild<QLabel*>("map_pointer")->text();
  QVERIFY2(pointer.startsWith("48,1") && pointer.contains("\u00b0N  11,5") &&
               pointer.endsWith("\u00b0O"),
           qPrintable(pointer));

  QTest::mouseMove(map->findChild<QToolButton*>("map_fit"));
  QVERIFY(!canvas->Scene().highlighted);
  QCOMPARE(map->findChild<QLabel*>("map_info")->text(), QString());
  QCOMPARE(map->findChild<QLabel*>("map_pointer")->text(), QString());

  // A drag shows a closed hand, and lets go of it at the end.
  const QPoint from(200, 200);
  QTest::mousePress(canvas, Qt::LeftButton, {}, from);
  QCOMPARE(canvas->cursor().shape(), Qt::ArrowCursor);
  QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(40, 30)),
                   canvas->mapToGlobal(QPointF(from + QPoint(40, 30))), Qt::NoButton,
                   Qt::LeftButton, {});
  QCoreApplication::sendEvent(canvas, &move);
  QCOMPARE(canvas->cursor().shape(), Qt::ClosedHandCursor);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(40, 30));
  QCOMPARE(canvas->cursor().shape(), Qt::ArrowCursor);
}

void MapWindowTest::theMapFollowsTheChoices() {
  Window window;
  MapWindow* map = OpenMap(window, folder_->filePath("cities.csv"));
  QVERIFY(map);
  auto berlin = [map] { return map->Pois()->places[PlaceOf(*map->Pois(), 0)]; };
  QCOMPARE(berlin().x, float(MetresOfDegrees(13.404954, 52.520007).x));

  // Mercator: the same numbers read as metres, a few metres from the origin.
  window.click({"RadioButton15"});
  QTRY_VERIFY(!map->Reading() && berlin().x == 13.404954f);

  // The Germany filter (which chooses Long/Lat again): Paris dropped, the box drawn.
  window.click({"RadioButton8"});
  QTRY_VERIFY(!map->Reading() && map->Pois()->dropped_count == 1);
  QVERIFY(map->Pois()->Dropped(PlaceOf(*map->Pois(), 2)));
  QVERIFY(map->Canvas()->Scene().region_box);
  QCOMPARE(map->findChild<QLabel*>("map_status")->text(), QString("3 POIs"));

  // Mercator written: the filter tests metres against its degrees and drops every POI, and says
  // why.
  window.click({"RadioButton17"});
  QTRY_VERIFY(!map->Reading() && map->Pois()->dropped_count == 3);
  QCOMPARE(map->findChild<QLabel*>("map_status")->text(),
           QString("3 POIs, alle vom Filter gel\u00f6scht: er pr\u00fcft nur Long/Lat., die "
                   "Ausgabe hat Mercator-Koordinaten"));
  window.click({"RadioButton16"});
  QTRY_VERIFY(!map->Reading() && map->Pois()->dropped_count == 1);

  // Another file, and another kind.
  WriteFile(folder_->filePath("one.asc"), "13.4  , 52.5  , \"Berlin;Mitte\"\r\n");
  window.setText("input", folder_->filePath("one.asc"));
  window.click({"RadioButton9"});
  QTRY_VERIFY(!map->Reading() && map->Pois()->Count() == 1 && map->HasNames());
  QCOMPARE(map->Pois()->Name(0), std::string_view("Berlin"));
  QCOMPARE(map->windowTitle(), QString("Karte - one.asc"));

  // A file that is not there: said in the window, nothing drawn.
  window.setText("input", folder_->filePath("gone.asc"));
  QTRY_VERIFY(!map->Reading() && !map->Pois());
  QVERIFY(map->findChild<QLabel*>("map_status")
              ->text()
              .startsWith("Eingabefile kann nicht ge\u00f6ffnet werden ("));
}

void MapWindowTest::zoomDragKeysAndFit() {
  Window window;
  MapWindow* map = OpenMap(window, folder_->filePath("cities.csv"));
  QVERIFY(map);
  MapCanvas* canvas = map->Canvas();
  const MapView fitted = canvas->View();
  canvas->setFocus();

  QTest::keyClick(canvas, Qt::Key_Plus);
  QCOMPARE(canvas->View().metres_per_pixel, fitted.metres_per_pixel / 2);
  QTest::keyClick(canvas, Qt::Key_Minus);
  QTest::keyClick(canvas, Qt::Key_Minus);
  QCOMPARE(canvas->View().metres_per_pixel, fitted.metres_per_pixel * 2);
  QTest::keyClick(canvas, Qt::Key_Right);  // the map moves left: the east comes into view
  QVERIFY(canvas->View().centre.x > fitted.centre.x);

  // A drag moves the map with the pointer.
  const MapView before = canvas->View();
  const QPoint from(200, 200);
  QTest::mousePress(canvas, Qt::LeftButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(40, 30)),
                   canvas->mapToGlobal(QPointF(from + QPoint(40, 30))), Qt::NoButton,
                   Qt::LeftButton, {});
  QCoreApplication::sendEvent(canvas, &move);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(40, 30));
  const MapPoint under = ToMetres(before, {200, 200});
  const MapPoint now = ToPixel(canvas->View(), under);
  QCOMPARE(now.x, 240.0);
  QCOMPARE(now.y, 230.0);

  // The wheel zooms about the pointer.
  const MapPoint pointed = ToMetres(canvas->View(), {300, 100});
  QWheelEvent wheel(QPointF(300, 100), canvas->mapToGlobal(QPointF(300, 100)), {}, {0, 120},
                    Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(canvas, &wheel);
  QVERIFY(canvas->View().metres_per_pixel < before.metres_per_pixel);
  QVERIFY(Near(ToMetres(canvas->View(), {300, 100}), pointed));

  // Home, and the button, fit again.
  QTest::keyClick(canvas, Qt::Key_Home);
  QCOMPARE(canvas->View().metres_per_pixel, fitted.metres_per_pixel);
  QTest::keyClick(canvas, Qt::Key_Plus);
  map->findChild<QToolButton*>("map_fit")->click();
  QCOMPARE(canvas->View().metres_per_pixel, fitted.metres_per_pixel);
  QCOMPARE(canvas->View().centre.x, fitted.centre.x);
}

void MapWindowTest::pointingAtAPoiShowsItsTexts() {
  Window window;
  MapWindow* map = OpenMap(window, folder_->filePath("cities.csv"));
  QVERIFY(map);
  MapCanvas* canvas = map->Canvas();
  const std::size_t munich = PlaceOf(*map->Pois(), 1);
  const MapPoint pixel = PixelOfRecord(*map, 1);
  const QPoint near(qRound(pixel.x) + 3, qRound(pixel.y) - 2);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, near);
  QCOMPARE(canvas->Scene().highlighted, std::optional<std::size_t>(munich));
  QCOMPARE(canvas->Selected(), std::optional<std::size_t>(munich));  // a click selects
  // and shows the whole record in the main window's panel, read again from the file.
  QTRY_COMPARE(window.part<QLineEdit>("Edit2")->text(), QString("M\u00fcnchen"));
  // The 8-bit text decoded as the window decodes it.
  QCOMPARE(map->findChild<QLabel*>("map_info")->text(),
           QString("M\u00fcnchen \u2013 Marienplatz   L\u00e4nge 11,57545\u00b0O  Breite "
                   "48,13739\u00b0N"));

  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(2, canvas->height() - 2));
  QVERIFY(!canvas->Scene().highlighted);
  QVERIFY(!canvas->Selected());
  QCOMPARE(map->findChild<QLabel*>("map_info")->text(), QString());

  // 50 POIs at one point are one cluster: pointing at it gives the count and the first names.
  QByteArray many;
  for (int i = 0; i < 50; ++i) many += "Ort " + QByteArray::number(i) + ",,13.4,52.5,,,,\r\n";
  WriteFile(folder_->filePath("many.csv"), many);
  window.setText("input", folder_->filePath("many.csv"));
  QTRY_VERIFY(!map->Reading() && map->Pois()->Count() == 50 && map->HasNames());
  const MapPoint spot = ToPixel(canvas->View(), MetresOfDegrees(13.4, 52.5));
  const QPointF on(qRound(spot.x), qRound(spot.y));
  QMouseEvent pointing(QEvent::MouseMove, on, canvas->mapToGlobal(on), Qt::NoButton, Qt::NoButton,
                       {});
  QCoreApplication::sendEvent(canvas, &pointing);
  QCOMPARE(map->findChild<QLabel*>("map_info")->text(),
           QString("50 POIs: Ort 0, Ort 1, Ort 2, \u2026"));
}

void MapWindowTest::theMarkFollowsAViewPass() {
  Window window;
  MapWindow* map = OpenMap(window, folder_->filePath("cities.csv"));
  QVERIFY(map);
  MapCanvas* canvas = map->Canvas();
  // Close in on Paris, so that Berlin and Munich are far out of sight.
  MapView close = canvas->View();
  close.centre = MetresOfDegrees(2.294481, 48.858370);
  close.metres_per_pixel = 50;
  canvas->SetView(close);
  window.click({"RadioButton5"});

  auto in_sight = [canvas](double longitude, double latitude) {
    const MapPoint pixel = ToPixel(canvas->View(), MetresOfDegrees(longitude, latitude));
    return pixel.x >= 0 && pixel.x < canvas->View().width && pixel.y >= 0 &&
           pixel.y < canvas->View().height;
  };
  std::deque<std::function<void()>> steps = {
      [&] {
        QVERIFY(canvas->Scene().marked);
        QVERIFY(Near(*canvas->Scene().marked, MetresOfDegrees(13.404954, 52.520007)));
        QVERIFY(in_sight(13.404954, 52.520007));
        QCOMPARE(canvas->View().metres_per_pixel, 50.0);  // moved, not zoomed
        window.click({"BitBtn5"});
      },
      [&] {
        QVERIFY(Near(*canvas->Scene().marked, MetresOfDegrees(11.575448, 48.137393)));
        QVERIFY(in_sight(11.575448, 48.137393));
        window.click({"BitBtn6"});
      }};
  int steps_run = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!window.form.WaitingForNext() || steps.empty()) return;
    const auto step = std::move(steps.front());
    steps.pop_front();
    ++steps_run;
    step();
  });
  timer.start(1);
  window.click({"StartBtn"});
  QCOMPARE(steps_run, 2);
  // The pass has ended: no mark, and the file read again.
  QVERIFY(!canvas->Scene().marked);
  QTRY_VERIFY(!map->Reading());
  QCOMPARE(map->Pois()->Count(), 3);
}

void MapWindowTest::theMarkIsKeptClearOfTheTitle() {
  Window window;
  MapWindow* map = OpenMap(window, folder_->filePath("cities.csv"));
  QVERIFY(map);
  MapCanvas* canvas = map->Canvas();
  canvas->grab();  // drawn once, so that the title's box is known
  QVERIFY(!canvas->Renderer().OverlayBoxes().empty());
  const PixelRect title = canvas->Renderer().OverlayBoxes().front();
  // A record right under the title's box, well inside the edges.
  const MapPoint under =
      ToMetres(canvas->View(), {(title.left + title.right) / 2, (title.top + title.bottom) / 2});
  canvas->SetMarked(under);
  const MapPoint pixel = ToPixel(canvas->View(), under);
  QVERIFY2(pixel.x > title.right || pixel.y > title.bottom,
           qPrintable(QString("%1, %2").arg(pixel.x).arg(pixel.y)));
}

// A FIFO with no writer stalls its reader in open(): choosing another input
// and closing the map must not wait for it.
void MapWindowTest::aStalledReaderNeverHoldsTheWindow() {
  const QByteArray fifo = QFile::encodeName(folder_->filePath("stalled.csv"));
  QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
  auto window = std::make_unique<Window>();
  window->setText("input", QFile::decodeName(fifo));
  window->form.show();
  window->form.findChild<QAction*>("Karte1")->trigger();
  auto* map = window->form.findChild<MapWindow*>("map_form");
  QVERIFY(map);
  QTest::qWait(100);
  QVERIFY(map->Reading());

  QElapsedTimer clock;
  clock.start();
  window->setText("input", folder_->filePath("cities.csv"));
  QTRY_VERIFY_WITH_TIMEOUT(!map->Reading() && map->Pois() && map->Pois()->Count() == 3, 5000);
  QVERIFY(clock.elapsed() < 2000);

  // Again stalled, then the whole window goes: at once.
  window->setText("input", QFile::decodeName(fifo));
  QTRY_VERIFY(map->Reading());
  clock.restart();
  window.reset();
  QVERIFY(clock.elapsed() < 1000);
}

void MapWindowTest::theMapReadsExchangeKindsAndFilesOfItsOwn() {
  // The main window knows only the device kinds; the map takes a GPX by its name.
  const QString gpx = QStringLiteral(POICONV_SAMPLES) + "/cities.gpx";
  Window window;
  MapWindow* map = OpenMap(window, gpx);
  QVERIFY(map);
  QVERIFY(map->Pois());
  QCOMPARE(map->Pois()->Count(), 5);
  QCOMPARE(map->windowTitle(), QString("Karte - cities.gpx"));

  // A file of its own, dropped or opened: a GeoJSON, with a point at 0, 0 and one in metres.
  WriteFile(folder_->filePath("own.geojson"),
            R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"A"},"geometry":{"type":"Point","coordinates":[13.4,52.5]}},
{"type":"Feature","properties":{"name":"B"},"geometry":{"type":"Point","coordinates":[0,0]}}]})");
  map->OpenFile(folder_->filePath("own.geojson"));
  QTRY_VERIFY(!map->Reading() && map->Pois() && map->Pois()->Count() == 2);
  QCOMPARE(map->findChild<QLabel*>("map_status")->text(), QString("2 POIs, 1 bei 0,0"));
  // Until the main window's input changes: then the map follows it again.
  window.setText("input", folder_->filePath("cities.csv"));
  QTRY_VERIFY(!map->Reading() && map->Pois() && map->Pois()->Count() == 3);
  QCOMPARE(map->windowTitle(), QString("Karte - cities.csv"));
}

void MapWindowTest::searchShowsTheNextPoiByNameAndTheViewExports() {
  Window window;
  MapWindow* map = OpenMap(window, folder_->filePath("cities.csv"));
  QVERIFY(map);
  MapCanvas* canvas = map->Canvas();
  auto* search = map->findChild<QLineEdit*>("map_search");
  search->setText("m\u00fcn");  // any letter case, the 8-bit name decoded
  QTest::keyClick(search, Qt::Key_Return);
  const std::size_t munich = PlaceOf(*map->Pois(), 1);
  QCOMPARE(canvas->Selected(), std::optional<std::size_t>(munich));
  QVERIFY(
      Near(canvas->View().centre, {map->Pois()->places[munich].x, map->Pois()->places[munich].y}));
  QVERIFY(canvas->View().metres_per_pixel <= 10 * canvas->devicePixelRatioF());
  QVERIFY(map->findChild<QLabel*>("map_info")->text().startsWith("M\u00fcnchen"));
  // "i" is in Berlin and Paris: the next after Munich in the file, then round again.
  QVERIFY(map->Find("I"));
  QCOMPARE(canvas->Selected(), std::optional<std::size_t>(PlaceOf(*map->Pois(), 2)));
  QVERIFY(map->Find("I"));
  QCOMPARE(canvas->Selected(), std::optional<std::size_t>(PlaceOf(*map->Pois(), 0)));
  QVERIFY(!map->Find("Hamburg"));

  // The view on show as a PNG and a PDF; another name is refused and said.
  QVERIFY(map->ExportView(folder_->filePath("view.png")));
  QVERIFY(map->ExportView(folder_->filePath("view.pdf")));
  QFile png(folder_->filePath("view.png"));
  QVERIFY(png.open(QIODevice::ReadOnly));
  QCOMPARE(png.read(4), QByteArray("\x89PNG"));
  QFile pdf(folder_->filePath("view.pdf"));
  QVERIFY(pdf.open(QIODevice::ReadOnly));
  QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
  QVERIFY(!map->ExportView(folder_->filePath("view.gif")));
  QVERIFY(map->findChild<QLabel*>("map_status")->text().contains("view.gif"));
}

QTEST_MAIN(MapWindowTest)
#include "map_window_test.moc"
