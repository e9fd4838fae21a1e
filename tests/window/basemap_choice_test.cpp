// The map window's basemap: the choice of source, remembered between runs,
// and tiles from a server on 127.0.0.1 drawn as they arrive.
#include "window/basemap_choice.h"

#include <QFile>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "support/http_server.h"
#include "window/form_font.h"
#include "window/map_window.h"

namespace {

// A tile of one colour.
std::string SolidPng(QRgb colour) {
  QImage tile(256, 256, QImage::Format_RGB32);
  tile.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  tile.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace

class BasemapChoiceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(LoadFormFonts());
    // Settings of their own, so that no other test's map window finds this test's choice.
    QVERIFY(settings_folder_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_folder_.path());
  }
  void init() { QSettings("poiconv", "poiconv-gui").clear(); }
  void theChoiceIsRememberedAndAWrongOneRefused();
  void tilesAreDrawnAsTheyArrive();

 private:
  QTemporaryDir settings_folder_;
  TestHttpServer server_;
};

void BasemapChoiceTest::theChoiceIsRememberedAndAWrongOneRefused() {
  const QString url = QString::fromStdString(server_.Url("/{z}/{x}/{y}.png"));
  {
    BasemapChoice choice;
    QCOMPARE(choice.currentIndex(), 0);  // the built-in map, until another is chosen
    QVERIFY(choice.Loader() == nullptr);
    QSignalSpy changed(&choice, &BasemapChoice::LoaderChanged);
    QVERIFY(choice.Choose(url));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(choice.currentIndex(), 2);
    QVERIFY(choice.Loader() != nullptr);

    QSignalSpy problem(&choice, &BasemapChoice::Problem);
    QVERIFY(!choice.Choose("ftp://tiles.example.org/{z}/{x}/{y}.png"));
    QCOMPARE(problem.count(), 1);
    QCOMPARE(choice.currentIndex(), 2);
    QVERIFY(!choice.Choose("/nowhere/none.mbtiles"));
    QCOMPARE(choice.currentIndex(), 2);
  }
  BasemapChoice again;
  QCOMPARE(again.currentIndex(), 2);
  QVERIFY(again.Loader() != nullptr);
  QCOMPARE(QString::fromStdString(again.Loader()->Source().location), url);
  QVERIFY(again.Choose("builtin"));
  QVERIFY(again.Loader() == nullptr);
  QCOMPARE(BasemapChoice().currentIndex(), 0);
}

void BasemapChoiceTest::tilesAreDrawnAsTheyArrive() {
  // Every tile of zoom 0 to 3 in one colour; the map of no file shows the world.
  const QRgb colour = qRgb(0x22, 0x88, 0x44);
  const std::string tile = SolidPng(colour);
  for (int z = 0; z <= 3; ++z) {
    for (int x = 0; x < (1 << z); ++x) {
      for (int y = 0; y < (1 << z); ++y) {
        server_.Set(
            "/" + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png",
            {200, "", tile});
      }
    }
  }
  MapWindow map([] { return TRunSettings{}; });
  map.resize(600, 400);
  map.show();
  QVERIFY(QTest::qWaitForWindowExposed(&map));
  auto* choice = map.findChild<BasemapChoice*>("map_basemap");
  QVERIFY(choice->Choose(QString::fromStdString(server_.Url("/{z}/{x}/{y}.png"))));
  MapCanvas* canvas = map.Canvas();
  const QPoint middle(canvas->width() / 2 + 37, canvas->height() / 2 + 23);
  QTRY_COMPARE_WITH_TIMEOUT(canvas->grab().toImage().pixel(middle), colour, 10000);
}

QTEST_MAIN(BasemapChoiceTest)
#include "basemap_choice_test.moc"
