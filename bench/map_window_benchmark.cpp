// The map window on a large file: how long from "Karte" until the file is read
// and its POIs drawn, and until the map has settled (the POIs in drawing
// order and named, the basemap drawn for the view on show), how long the window's event
// loop ever waits meanwhile, and how
// long one redraw of the map takes at many zooms and places, at 1280 x 800,
// how long the clusters of Germany's scale take to come from beside the
// window's thread and how long its event loop waits meanwhile, the frames of
// a drag at three scales, and computing one level of clusters of every POI.
// A redraw shows the basemap drawn last, moved and scaled, while the basemap
// for the new view is drawn beside the window's thread.
//
//   map_window_benchmark INPUT.csv
//
// prints one line of name=value pairs (seconds and milliseconds). Run it on
// the X server the window would use, or with QT_QPA_PLATFORM=offscreen.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "map/layers/cluster_levels.h"
#include "window/about.h"
#include "window/form_font.h"
#include "window/main.h"
#include "window/map_window.h"

namespace {

// The processor time the calling thread has used, in nanoseconds.
qint64 ThreadTime() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(share * values.size()))];
}

// The views a user visits: the whole file, then closing in on Europe, each
// zoom also moved a little to each side.
std::vector<MapView> Views(const MapView& fitted) {
  std::vector<MapView> views;
  MapView view = fitted;
  const MapPoint europe = MetresOfDegrees(10, 50);
  for (int zoom = 0; zoom < 16; ++zoom) {
    views.push_back(view);
    for (const auto& [right, down] : {std::pair{300, 0}, {0, 200}, {-300, -200}}) {
      views.push_back(Pan(view, right, down));
    }
    view.centre = europe;
    view = ZoomAbout(view, {view.width / 2.0, view.height / 2.0}, 2);
  }
  return views;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (application.arguments().size() != 2) {
    std::fprintf(stderr, "usage: map_window_benchmark INPUT.csv\n");
    return 2;
  }
  LoadFormFonts();
  Tabout_form about_form;
  TForm1 form(&about_form);
  form.SetArguments({});
  form.show();
  form.findChild<QLineEdit*>("input")->setText(application.arguments()[1]);
  QCoreApplication::processEvents();

  // The event loop's longest wait: a tick every 5 ms, and the longest gap
  // between two; and how much of a gap the window's thread itself was busy,
  // which on a loaded machine can be much less than the gap.
  QElapsedTimer ticking;
  qint64 last_tick = 0;
  qint64 longest_gap = 0;
  qint64 last_busy = ThreadTime();
  qint64 longest_busy = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = ticking.nsecsElapsed();
    const qint64 busy = ThreadTime();
    longest_gap = std::max(longest_gap, now - last_tick);
    longest_busy = std::max(longest_busy, busy - last_busy);
    last_tick = now;
    last_busy = busy;
  });

  QElapsedTimer clock;
  clock.start();
  ticking.start();
  last_busy = ThreadTime();
  ticker.start(5);
  form.findChild<QAction*>("Karte1")->trigger();
  auto* map = form.findChild<MapWindow*>("map_form");
  MapCanvas* canvas = map->Canvas();
  canvas->setFixedSize(1280, 800);
  map->adjustSize();
  // Read and drawn: the POIs on the map, over the basemap drawn last.
  while (map->Reading() || !map->Pois()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  canvas->repaint();
  const double read_and_drawn = clock.nsecsElapsed() / 1e9;
  // Settled: the POIs in drawing order and named, the basemap drawn for the view on show.
  while (!map->InDrawingOrder() || !map->HasNames() || !canvas->BasemapCurrent()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  canvas->repaint();
  const double settled = clock.nsecsElapsed() / 1e9;
  const MapView fitted = canvas->View();
  const qint64 reading_gap = longest_gap;
  const qint64 reading_busy = longest_busy;

  // Germany at 1 km a pixel: its level of clusters computed beside the
  // window's thread, the density layer shown meanwhile.
  const MapPoint germany = MetresOfDegrees(10.4, 51.2);
  auto wait_for_clusters = [&] {
    while (!canvas->ClustersCurrent()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    canvas->repaint();
  };
  longest_gap = longest_busy = 0;
  MapView country_view = canvas->View();
  country_view.centre = germany;
  country_view.metres_per_pixel = 1000;
  QElapsedTimer clustering_clock;
  clustering_clock.start();
  canvas->SetView(country_view);
  canvas->repaint();
  wait_for_clusters();
  const double clusters_ready = clustering_clock.nsecsElapsed() / 1e6;
  ticker.stop();

  std::vector<double> redraws;
  for (const MapView& view : Views(fitted)) {
    canvas->SetView(view);
    QElapsedTimer one;
    one.start();
    canvas->repaint();
    redraws.push_back(one.nsecsElapsed() / 1e6);
  }
  // A drag: 100 moves of 8 pixels, over the world, over Germany (clusters)
  // and over a city (dots and names), as the frames the drag shows.
  std::vector<double> drags;
  // The window thread's own time too: what a loaded machine does not inflate.
  std::vector<double> drag_cpu;
  std::vector<double> scale_medians;  // of the world, Germany, the city
  for (const double metres_per_pixel : {0.0, 1000.0, 20.0}) {
    MapView view = fitted;
    if (metres_per_pixel > 0) {
      view.centre = germany;
      view.metres_per_pixel = metres_per_pixel;
    }
    // The frames of a drag at a scale whose clusters are there.
    canvas->SetView(view);
    canvas->repaint();
    wait_for_clusters();
    for (int step = 0; step < 100; ++step) {
      canvas->SetView(Pan(view, 8.0 * step, 3.0 * step));
      QElapsedTimer one;
      const qint64 busy = ThreadTime();
      one.start();
      canvas->repaint();
      drags.push_back(one.nsecsElapsed() / 1e6);
      drag_cpu.push_back((ThreadTime() - busy) / 1e6);
    }
    scale_medians.push_back(Percentile({drags.end() - 100, drags.end()}, 0.5));
  }
  // The clusters of every POI at Germany's scale and at a city's (where
  // nearly every POI is alone in its sixteenth of a cell), alone: what the
  // window computes beside its thread once per zoom level.
  std::vector<double> gathers[2];
  for (const int scale : {0, 1}) {
    MapView at = canvas->View();
    at.centre = germany;
    at.metres_per_pixel = scale == 0 ? 1000 : 20;
    for (int i = 0; i < 10; ++i) {
      QElapsedTimer one;
      one.start();
      const std::optional<ClusterLevel> level =
          ComputeClusterLevel(PlacesOf(*map->Pois()), ClusterLevelOf(at, kClusterCellPixels));
      gathers[scale].push_back(one.nsecsElapsed() / 1e6);
    }
  }
  std::printf(
      "read_and_drawn_s=%.3f settled_s=%.3f longest_wait_ms=%.1f longest_busy_ms=%.1f "
      "clusters_ready_ms=%.1f clustering_wait_ms=%.1f clustering_busy_ms=%.1f "
      "redraw_median_ms=%.1f redraw_p90_ms=%.1f redraw_max_ms=%.1f views=%zu "
      "drag_median_ms=%.1f drag_p90_ms=%.1f drag_cpu_median_ms=%.1f "
      "drag_world_country_city_median_ms=%.1f/%.1f/%.1f "
      "cluster_country_city_median_ms=%.1f/%.1f "
      "pois=%lld size=%dx%d\n",
      read_and_drawn, settled, reading_gap / 1e6, reading_busy / 1e6, clusters_ready,
      longest_gap / 1e6, longest_busy / 1e6, Percentile(redraws, 0.5), Percentile(redraws, 0.9),
      Percentile(redraws, 1.0), redraws.size(), Percentile(drags, 0.5), Percentile(drags, 0.9),
      Percentile(drag_cpu, 0.5), scale_medians[0], scale_medians[1], scale_medians[2],
      Percentile(gathers[0], 0.5), Percentile(gathers[1], 0.5),
      static_cast<long long>(map->Pois()->Count()), canvas->View().width, canvas->View().height);
  return 0;
}
