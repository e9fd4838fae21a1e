// The map window: the POIs of the main window's input file on a world map,
// beside the main window and without blocking it. It reads the file beside
// the window's thread, follows the choices that decide how the file reads,
// and marks the record a view pass shows.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "map/layers/poi_clusters.h"
#include "map/map_renderer.h"
#include "record/poi_record.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QToolButton;

// Where the map window goes, given the main window's frame, the map's size
// and the screen's available area: beside the main window, right or left,
// where there is room, else over it; always inside the area, shrunk to it.
QRect MapWindowPlace(const QRect& main_frame, QSize size, const QRect& available);

// Where the map is drawn, and where it is zoomed, dragged and pointed at.
class MapCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit MapCanvas(QWidget* parent = nullptr);

  // The POIs to draw (the canvas does not own them) and what else the map shows.
  void SetScene(const MapScene& scene);
  const MapScene& Scene() const { return scene_; }
  // The record on show in a view pass, kept in sight; nothing for none.
  void SetMarked(std::optional<MapPoint> marked);

  const MapView& View() const { return view_; }
  void SetView(const MapView& view);
  // Shows every POI, or the world when there are none.
  void Fit();
  // Whether the view is still the last fit, unmoved.
  bool Fitted() const { return fitted_; }
  // The POI drawn as a dot nearest a pixel of the widget within a few pixels, if any.
  std::optional<std::size_t> PoiAt(QPoint position);
  // The cluster drawn under a pixel of the widget, if any.
  std::optional<PoiCluster> ClusterAt(QPoint position);
  // The POI clicked last, shown with a ring; nothing for none.
  std::optional<std::size_t> Selected() const { return scene_.selected; }
  // Selects the POI at place and brings it to the middle, close enough to see its street.
  void SelectAndShow(std::size_t place);

  const MapRenderer& Renderer() const { return renderer_; }
  // Whether the basemap on show was drawn for the view on show, not moved or scaled from another.
  bool BasemapCurrent() const;

 signals:
  // The POI the pointer is on or was clicked, or none.
  void PoiPointedAt(std::optional<std::size_t> index, QPoint global_position);
  // Where the pointer is, in Mercator metres, or nothing once it has left.
  void PointerMoved(std::optional<MapPoint> metres);
  // The pointer is on a cluster: its count and first places.
  void ClusterPointedAt(PoiCluster cluster, QPoint global_position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // A widget position in the view's pixels, which are the device's.
  MapPoint ViewPixel(QPointF position) const;
  // Draws the picture for the view on show, unless it is drawn already.
  void Render();
  void Point(QPoint position, QPoint global_position);
  void Highlight(std::optional<std::size_t> index, QPoint global_position);
  // The basemap is drawn beside the window's thread, for the latest view asked for.
  void RequestBasemap();
  void BasemapDrawn(std::shared_ptr<cairo_surface_t> image, const MapView& view);

  MapScene scene_;
  MapView view_;
  bool fitted_ = true;  // the view is a fit no one has moved since: a new size fits again
  MapRenderer renderer_;
  QImage image_;
  bool image_current_ = false;
  std::optional<QPointF> drag_from_;
  MapView drag_view_;
  bool dragged_ = false;

  std::shared_ptr<cairo_surface_t> basemap_image_;  // the last basemap drawn
  BasemapPicture basemap_picture_;                  // it, and the view it is for
  bool basemap_drawing_ = false;
  std::jthread basemap_drawer_;  // last, so that it is joined before the rest goes
};

class MapWindow : public QWidget {
  Q_OBJECT

 public:
  using SettingsSource = std::function<TRunSettings()>;
  // settings gives the main window's choices whenever the map needs them.
  MapWindow(SettingsSource settings, QWidget* parent = nullptr);
  ~MapWindow() override;

  // Shows the map where it was last, or else where MapWindowPlace puts it beside main_window.
  void Place(const QWidget& main_window);

  // Shows a file of the map's own (any kind poiconv reads, the kind taken
  // from its name) until the main window's input changes.
  void OpenFile(const QString& path);
  // Selects the next POI after the one selected whose name holds text (any
  // letter case) and shows it; false when none has.
  bool Find(const QString& text);
  // Writes the view on show as a PNG or PDF (by the name's extension); false
  // and a message in the status line when it cannot.
  bool ExportView(const QString& path);

  // The main window's choices changed: the file is read again shortly.
  void ChoicesChanged();
  // A pass ended: the file is read again, and a view pass's mark goes.
  void PassEnded();
  // A view pass shows record: it is marked and kept in sight.
  void ShowRecord(const TPoiRecord& record, TNumberForm numbers);

  // True from the start of a reading until its POIs are on the map.
  bool Reading() const { return job_ != nullptr; }
  const MapPois* Pois() const { return pois_.get(); }
  // Whether the POIs on show are in drawing order yet (see SortForDrawing),
  // and have their names: both come after the POIs are on the map.
  bool InDrawingOrder() const { return pois_ && !pois_->records.empty(); }
  bool HasNames() const { return pois_ && pois_->HasDetails(); }
  MapCanvas* Canvas() const { return canvas_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct ReadJob;
  void StartReading();
  // What to read: the main window's input as its choices say, or the map's own file.
  MapPoiSource SourceToRead();
  void ChooseFile();
  void ChooseExport();
  void ReadingDone(std::shared_ptr<ReadJob> job);
  void OrderDone(std::shared_ptr<ReadJob> job, std::shared_ptr<MapDrawingOrder> order);
  void DetailsDone(std::shared_ptr<ReadJob> job, std::shared_ptr<MapPois> details);
  void ShowProgress();
  void ShowPoi(std::optional<std::size_t> index, QPoint global_position);
  void ShowPointer(std::optional<MapPoint> metres);
  void ShowCluster(const PoiCluster& cluster, QPoint global_position);

  SettingsSource settings_;
  MapCanvas* canvas_;
  QToolButton* fit_button_;
  QToolButton* open_button_;
  QToolButton* export_button_;
  QLineEdit* search_;
  QLabel* info_;
  QLabel* status_;
  QLabel* pointer_;
  QProgressBar* progress_;
  QTimer* reread_timer_;
  QTimer* progress_timer_;

  // Shared with the reading that made them, which puts them in drawing order
  // while the window already shows them.
  std::shared_ptr<MapPois> pois_;
  MapPoiSource shown_source_;     // what pois_ was read from
  std::shared_ptr<ReadJob> job_;  // the reading under way, if any
  bool stale_ = true;             // the choices changed since the last reading began
  QString own_file_;              // opened in the map; empty: the main window's input
  std::string input_at_open_;     // the main window's input when own_file_ was opened
};
