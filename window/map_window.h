// The map window: the POIs of the main window's input file on a world map,
// beside the main window and without blocking it. It reads the file beside
// the window's thread, follows the choices that decide how the file reads,
// and marks the record a view pass shows.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "record/poi_record.h"
#include "window/map_canvas.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QToolButton;
class BasemapChoice;

// Where the map window goes, given the main window's frame, the map's size
// and the screen's available area: beside the main window, right or left,
// where there is room, else over it; always inside the area, shrunk to it.
QRect MapWindowPlace(const QRect& main_frame, QSize size, const QRect& available);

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

 signals:
  // The whole record of a POI selected on the map, read again from its file,
  // for the main window's record panel.
  void RecordPicked(const TPoiRecord& record);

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
  // Reads the selected POI's record again beside the window's thread, for RecordPicked.
  void PickRecord(std::size_t place);
  void ReadingDone(std::shared_ptr<ReadJob> job);
  void OrderDone(std::shared_ptr<ReadJob> job, std::shared_ptr<MapDrawingOrder> order,
                 std::shared_ptr<const ClusterPlacesCopy> ordered_places);
  void DetailsDone(std::shared_ptr<ReadJob> job, std::shared_ptr<MapPois> details);
  void ShowProgress();
  void ShowPoi(std::optional<std::size_t> index, QPoint global_position);
  void ShowPointer(std::optional<MapPoint> metres);
  void ShowCluster(const PoiCluster& cluster, QPoint global_position);

  SettingsSource settings_;
  MapCanvas* canvas_;
  QToolButton* fit_button_;
  BasemapChoice* basemap_;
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
  MapPoiSource shown_source_;                  // what pois_ was read from
  std::shared_ptr<ReadJob> job_;               // the reading under way, if any
  std::shared_ptr<std::stop_source> picking_;  // the record being read again, if any
  bool stale_ = true;                          // the choices changed since the last reading began
  QString own_file_;                           // opened in the map; empty: the main window's input
  std::string input_at_open_;                  // the main window's input when own_file_ was opened
};
