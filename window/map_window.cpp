/*
 * Shows the POIs of one file on a map and keeps that view in step with the main window's choices.
 * StartReading gives a ReadJob to a detached thread, which posts its results back in order: the
 * places, then the drawing order, then the names. The handlers run on the window's thread and drop
 * a result whose job or POIs are no longer the current ones. stale_ says that a reading is due; a
 * hidden window puts it off until it is shown. Picking a POI starts a thread of its own that reads
 * one record again for RecordPicked.
 */
#include "window/map_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <atomic>
#include <cmath>

#include "formats/file_kinds.h"
#include "io/vector_state.h"
#include "map/map_picture.h"
#include "map/map_text.h"
#include "record/number_text.h"
#include "record/windows1252.h"
#include "run/pass.h"
#include "window/basemap_choice.h"
#include "window/form_font.h"

namespace {

constexpr int kRereadDelay = 200;  // ms of quiet after a choice before the file is read again
// Milliseconds between two looks at the running job's byte counts.
constexpr int kProgressInterval = 50;
constexpr QSize kFirstSize(900, 620);

// Where the map window's place is remembered.
QSettings Remembered() { return QSettings("poiconv", "poiconv-gui"); }
constexpr const char* kGeometryKey = "map/geometry";

QString Decoded(std::string_view bytes) {
  return QString::fromStdString(Windows1252ToUtf8(std::string(bytes)));
}

// The message a pass would show for the failure, in the window's words.
QString FailureText(const MapReadResult& result, const std::string& path) {
  const PassMessage message = InputFailureMessage(result.failure, path);
  QString shown = Decoded(message.text);
  if (message.line > 0) shown += ", Zeile " + QString::number(message.line);
  return shown;
}

QString Count(std::int64_t count) {
  return QString::fromStdString(GroupedDigits(count, kWindowLanguage));
}

// "12 POIs", and what looks wrong in them: points at 0, 0, metres read as
// degrees, POIs beyond the map's limit; when the filter drops every one
// because it tests metres against its box in degrees, the status says so.
QString StatusText(const MapPois& pois, const MapPoiSource& source) {
  QString count = Count(pois.Count()) + " POIs";
  if (pois.at_origin_count > 0) count += ", " + Count(pois.at_origin_count) + " bei 0,0";
  if (pois.past_degrees_count > 0) {
    count += ", " + Count(pois.past_degrees_count) +
             " mit Grad \u00fcber 180/90 (Mercator-Meter als Grad gelesen?)";
  }
  if (pois.beyond_limit_count > 0) {
    count += ", " + Count(pois.beyond_limit_count) + " jenseits des Kartenrands";
  }
  // The hint needs a filter that got Mercator numbers under the Germany region. The test for a
  // count of 0 keeps an empty file from passing as one whose POIs were all dropped, since 0 < 0 is
  // false.
  const bool on_metres =
      source.region == TRegion::rgGermany && source.filtered_numbers == TNumberForm::nfMercator;
  if (!on_metres || pois.Count() == 0 || pois.dropped_count < pois.Count()) return count;
  return count +
         ", alle vom Filter gel\u00f6scht: er pr\u00fcft nur Long/Lat., die Ausgabe hat "
         "Mercator-Koordinaten";
}

// A record's X and Y as read, named for what they are.
QString CoordinatesText(MapPoint read_as, TNumberForm numbers) {
  if (numbers == TNumberForm::nfMercator) {
    return "X " + QString::fromStdString(DecimalText(read_as.x, 2, kWindowLanguage)) + " m  Y " +
           QString::fromStdString(DecimalText(read_as.y, 2, kWindowLanguage)) + " m";
  }
  return "L\u00e4nge " +
         QString::fromStdString(DegreeLabel(read_as.x, kDegreeDecimals, true, kWindowLanguage)) +
         "  Breite " +
         QString::fromStdString(DegreeLabel(read_as.y, kDegreeDecimals, false, kWindowLanguage));
}

}  // namespace

// QRect's right() is the last column inside, hence the + 1s. On an area 1920 wide from 0, a main
// frame at 100 and 800 wide has right() 899; a map 900 wide ends at 1800 and goes right, at x =
// 900. With the frame at 1000 it would end at 2700, so it goes left, at 100.
QRect MapWindowPlace(const QRect& main_frame, QSize size, const QRect& available) {
  // Shrinking comes first: the clamps below need a lower bound no greater than the upper one,
  // which holds only for a size that fits the area.
  size = size.boundedTo(available.size());
  QPoint at;
  if (main_frame.right() + 1 + size.width() <= available.right() + 1) {
    at = {main_frame.right() + 1, main_frame.top()};
  } else if (main_frame.left() - size.width() >= available.left()) {
    at = {main_frame.left() - size.width(), main_frame.top()};
  } else {
    // No room beside it: over it, a little down and right so that both show.
    at = main_frame.topLeft() + QPoint(40, 40);
  }
  at.setX(std::clamp(at.x(), available.left(), available.right() + 1 - size.width()));
  // A main window low on the screen pushes the map up: in an area 1040 high from 0, a map 620 high
  // beside a frame at 600 goes to 420.
  at.setY(std::clamp(at.y(), available.top(), available.bottom() + 1 - size.height()));
  return {at, size};
}

// A reading owns all it works on, so that it may outlive the window: one
// stalled on a pipe is left to itself, never waited for on the window's thread.
struct MapWindow::ReadJob {
  std::stop_source stop;
  MapPoiSource source;
  // Shared with the window as pois_ once ReadingDone has taken them.
  std::shared_ptr<MapPois> pois = std::make_shared<MapPois>();
  // Their places copied here, so that the window's thread need not, for the clusters.
  std::shared_ptr<const ClusterPlacesCopy> cluster_places;
  // Needs no lock: it is written before ReadingDone is posted and not changed after that.
  MapReadResult result;
  // Written by the reading thread and polled by ShowProgress on the window's thread, hence atomic.
  std::atomic<std::uint64_t> bytes_read{0};
  std::atomic<std::uint64_t> bytes_total{0};
};

MapWindow::MapWindow(SettingsSource settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(std::move(settings)) {
  setObjectName("map_form");
  setWindowTitle("Karte");
  // It must not keep the program alive once the main window has closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(FormFont(8));
  // Place starts from this size when no geometry is remembered.
  resize(kFirstSize);

  canvas_ = new MapCanvas(this);
  fit_button_ = new QToolButton(this);
  fit_button_->setObjectName("map_fit");
  fit_button_->setText("Einpassen");
  fit_button_->setToolTip("Alle POIs zeigen (Pos1)");
  open_button_ = new QToolButton(this);
  open_button_->setObjectName("map_open");
  open_button_->setText("\u00d6ffnen...");
  open_button_->setToolTip("Eine Datei auf der Karte zeigen (auch GPX, KML, GeoJSON)");
  setAcceptDrops(true);
  export_button_ = new QToolButton(this);
  export_button_->setObjectName("map_export");
  export_button_->setText("Exportieren...");
  export_button_->setToolTip("Den Ausschnitt als PNG oder PDF speichern");
  search_ = new QLineEdit(this);
  search_->setObjectName("map_search");
  search_->setPlaceholderText("Name suchen");
  search_->setClearButtonEnabled(true);
  search_->setMaximumWidth(160);
  info_ = new QLabel(this);
  info_->setObjectName("map_info");
  info_->setTextFormat(Qt::PlainText);
  // An explicit minimum replaces the label's own, which grows with its text; without it a long
  // name would force the window wider.
  info_->setMinimumWidth(100);
  status_ = new QLabel(this);
  status_->setObjectName("map_status");
  pointer_ = new QLabel(this);
  pointer_->setObjectName("map_pointer");
  pointer_->setTextFormat(Qt::PlainText);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("map_progress");
  progress_->setRange(0, 100);
  progress_->setFixedWidth(140);
  progress_->hide();
  basemap_ = new BasemapChoice(this);
  // LoaderChanged is connected further down, so the canvas is given the first loader directly.
  canvas_->SetTiles(basemap_->Loader());

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(fit_button_);
  bottom->addWidget(basemap_);
  bottom->addWidget(open_button_);
  bottom->addWidget(export_button_);
  bottom->addWidget(search_);
  bottom->addWidget(info_, 1);
  bottom->addWidget(pointer_);
  bottom->addWidget(status_);
  bottom->addWidget(progress_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(canvas_, 1);
  layout->addLayout(bottom);

  reread_timer_ = new QTimer(this);
  // Single shot, so that a run of quick choices ends in one reading; ChoicesChanged starts it anew
  // each time.
  reread_timer_->setSingleShot(true);
  reread_timer_->setInterval(kRereadDelay);
  progress_timer_ = new QTimer(this);
  progress_timer_->setInterval(kProgressInterval);

  connect(fit_button_, &QToolButton::clicked, canvas_, &MapCanvas::Fit);
  connect(open_button_, &QToolButton::clicked, this, &MapWindow::ChooseFile);
  connect(export_button_, &QToolButton::clicked, this, &MapWindow::ChooseExport);
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    if (!Find(search_->text()))
      status_->setText("Kein Name enth\u00e4lt \u201e" + search_->text() + "\u201c");
  });
  connect(reread_timer_, &QTimer::timeout, this, &MapWindow::StartReading);
  connect(progress_timer_, &QTimer::timeout, this, &MapWindow::ShowProgress);
  connect(canvas_, &MapCanvas::PoiPointedAt, this, &MapWindow::ShowPoi);
  connect(basemap_, &BasemapChoice::LoaderChanged, canvas_, &MapCanvas::SetTiles);
  connect(basemap_, &BasemapChoice::TilesArrived, canvas_, &MapCanvas::TilesArrived);
  connect(basemap_, &BasemapChoice::Problem, status_, &QLabel::setText);
  connect(canvas_, &MapCanvas::PointerMoved, this, &MapWindow::ShowPointer);
  connect(canvas_, &MapCanvas::ClusterPointedAt, this, &MapWindow::ShowCluster);
  connect(canvas_, &MapCanvas::PoiSelected, this, &MapWindow::PickRecord);
}

// Threads still running are asked to stop but not waited for. They share ownership of their job or
// stop source, and their QPointer is null by the time a late report runs, so the report does
// nothing.
MapWindow::~MapWindow() {
  if (job_) job_->stop.request_stop();
  if (picking_) picking_->request_stop();
}

void MapWindow::Place(const QWidget& main_window) {
  // With nothing remembered yet the byte array is empty, restoreGeometry returns false, and the
  // place is worked out below.
  if (restoreGeometry(Remembered().value(kGeometryKey).toByteArray())) return;
  const QScreen* screen = main_window.screen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // The map's frame is as wide as the main window's, which is shown.
  const QRect frame = main_window.frameGeometry();
  const QRect inner = main_window.geometry();
  // The frame's thickness on each side. With a frame from 100, 100 and its inner area from 108,
  // 131, the left margin is 8 and the top one 31.
  const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                         frame.right() - inner.right(), frame.bottom() - inner.bottom());
  // MapWindowPlace works on whole frames, while setGeometry takes the area inside one. So the
  // margins are added before and taken off after: with 8 at the sides and bottom and 31 on top,
  // 900 x 620 is placed as 916 x 659.
  const QRect place = MapWindowPlace(frame, size().grownBy(margins), available);
  setGeometry(place.marginsRemoved(margins));
}

void MapWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Catches up on what was asked for while hidden. stale_ starts out true, so the first showing
  // reads the file too.
  if (stale_) StartReading();
}

void MapWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  Remembered().setValue(kGeometryKey, saveGeometry());
}

// The main window's input is noted along with the path, because SourceToRead drops the map's own
// file as soon as that input differs. A hidden window stays hidden and reads the file when shown.
void MapWindow::OpenFile(const QString& path) {
  own_file_ = path;
  input_at_open_ = settings_().InputPath;
  stale_ = true;
  if (isVisible()) StartReading();
}

void MapWindow::ChooseFile() {
  const QString path = QFileDialog::getOpenFileName(
      this, "Datei \u00f6ffnen", QString(),
      "POI-Dateien (*.csv *.dat *.asc *.gpx *.kml *.kmz *.geojson *.geojsonl *.json);;Alle "
      "Dateien (*)");
  if (!path.isEmpty()) OpenFile(path);
}

void MapWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() == 1 && urls[0].isLocalFile()) event->acceptProposedAction();
}

void MapWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls[0].isLocalFile()) return;
  event->acceptProposedAction();
  OpenFile(urls[0].toLocalFile());
}

// Names are stored by record, in the file's order, but the canvas selects by place, which the
// drawing order changes. So the search runs over records and turns a hit back into its place.
// Until the names have been read it finds nothing.
bool MapWindow::Find(const QString& text) {
  if (!pois_ || !pois_->HasDetails() || text.isEmpty()) return false;
  const std::size_t count = pois_->places.size();
  // Where each record's place is, to go on from the selected one in the file's order.
  std::vector<std::uint32_t> place_of(count);
  for (std::size_t place = 0; place < count; ++place) {
    place_of[pois_->Record(place)] = static_cast<std::uint32_t>(place);
  }
  const std::optional<std::size_t> selected = canvas_->Selected();
  const std::size_t start = selected ? pois_->Record(*selected) + 1 : 0;
  for (std::size_t step = 0; step < count; ++step) {
    // Wraps round and comes to the selected record last. With 5 records and record 3 selected the
    // order is 4, 0, 1, 2, 3, so a lone match is found again; with record 4 selected, start is 5
    // and 5 % 5 gives 0.
    const std::size_t record = (start + step) % count;
    if (!Decoded(pois_->Name(record)).contains(text, Qt::CaseInsensitive)) continue;
    const std::size_t place = place_of[record];
    // A place that is not finite has no point on the map to go to, so the search passes on to the
    // next match.
    if (!std::isfinite(pois_->places[place].x)) continue;
    canvas_->SelectAndShow(place);
    // No pointer is involved in a search, so the tooltip goes to the middle of the canvas.
    ShowPoi(place, canvas_->mapToGlobal(canvas_->rect().center()));
    return true;
  }
  return false;
}

// place counts in the order the canvas draws. It is turned into a record number here, on the
// window's thread, because OrderDone may rearrange the places while the record is being read. The
// source is the one the POIs on show came from, not the present choices, which may already differ.
void MapWindow::PickRecord(std::size_t place) {
  if (!pois_ || place >= pois_->places.size()) return;
  if (picking_) picking_->request_stop();
  picking_ = std::make_shared<std::stop_source>();
  // Like the reading, never joined: a stalled file holds nothing but itself.
  std::thread([stop = picking_, source = shown_source_, record = pois_->Record(place),
               window = QPointer<MapWindow>(this)] {
    ClearUpperVectorState();
    const std::stop_token token = stop->get_token();
    std::optional<TPoiRecord> picked =
        ReadMapRecord(source, record, [&token] { return token.stop_requested(); });
    if (!picked || token.stop_requested()) return;
    // Posted to qApp, since the window may be gone by then. Both it and the stop request are
    // tested again on the window's thread: a newer pick can come between the posting and this
    // call.
    QMetaObject::invokeMethod(
        qApp,
        [window, stop, picked = std::move(*picked)] {
          if (window && !stop->stop_requested()) emit window->RecordPicked(picked);
        },
        Qt::QueuedConnection);
  }).detach();
}

void MapWindow::ChooseExport() {
  const QString path = QFileDialog::getSaveFileName(this, "Ausschnitt exportieren", QString(),
                                                    "PNG (*.png);;PDF (*.pdf)");
  if (!path.isEmpty()) ExportView(path);
}

bool MapWindow::ExportView(const QString& path) {
  const std::string name = QFile::encodeName(path).toStdString();
  const std::optional<PictureKind> kind = PictureKindOfName(name);
  // A copy: the changes below leave the canvas with its own basemap and highlight.
  MapScene scene = canvas_->Scene();
  scene.basemap = &BuiltInBasemap();
  scene.basemap_picture = nullptr;
  scene.highlighted.reset();
  // Stands when the name's extension gives no kind, as WriteMapPicture is then not called.
  std::string error = "nur .png, .svg oder .pdf";
  if (kind && WriteMapPicture(name, *kind, canvas_->View(), scene, error)) {
    status_->setText("Gespeichert: " + QFileInfo(path).fileName());
    return true;
  }
  status_->setText(path + " kann nicht geschrieben werden (" + QString::fromStdString(error) + ")");
  return false;
}

// Also ends the time of the map's own file: own_file_ is cleared here once the main window's input
// differs from the one noted by OpenFile.
MapPoiSource MapWindow::SourceToRead() {
  const TRunSettings settings = settings_();
  // Another input in the main window: the map follows it again.
  if (!own_file_.isEmpty() && settings.InputPath != input_at_open_) own_file_.clear();
  MapPoiSource source = MapSourceOf(settings);
  if (!own_file_.isEmpty()) source.path = QFile::encodeName(own_file_).toStdString();
  // An exchange kind is named by its extension, as on the command line; the
  // main window's kind choices know only the device kinds.
  const std::optional<TFileKind> named = KindFromName(source.path, false);
  // For an exchange kind the extension overrides the main window's kind and its number form. For a
  // device kind it counts only with the map's own file, and the number form stays as chosen; the
  // main window's input keeps the kind chosen there.
  if (named && !KindInfo(*named).device) {
    source.kind = *named;
    source.numbers = TNumberForm::nfLongLat;
  } else if (!own_file_.isEmpty() && named) {
    source.kind = *named;
  }
  return source;
}

void MapWindow::ChoicesChanged() {
  stale_ = true;
  // Starting a running timer begins its wait again: choices at 0, 150 and 300 ms lead to one
  // reading, at 500 ms.
  if (isVisible()) reread_timer_->start();
}

void MapWindow::PassEnded() {
  canvas_->SetMarked(std::nullopt);
  stale_ = true;
  // Read at once, without the delay that ChoicesChanged allows for.
  if (isVisible()) StartReading();
}

void MapWindow::ShowRecord(const TPoiRecord& record, TNumberForm numbers) {
  // A file of the map's own is not the one the pass steps through.
  if (isVisible() && own_file_.isEmpty())
    canvas_->SetMarked(MetresOfRecord(record.X, record.Y, numbers));
}

void MapWindow::StartReading() {
  // A wait still running would read the same choices a second time.
  reread_timer_->stop();
  stale_ = false;
  if (job_) job_->stop.request_stop();
  auto job = std::make_shared<ReadJob>();
  job->source = SourceToRead();
  job_ = job;
  // The POIs are on the map as soon as their places are read; their drawing
  // order and, from a second reading, their names follow while they are shown.
  // The reading is never joined: a newer one or the window's end stops it,
  // and what it reports after that goes nowhere.
  std::thread([job, window = QPointer<MapWindow>(this)] {
    ClearUpperVectorState();
    const std::stop_token stop = job->stop.get_token();
    // Runs on the window's thread, and only while the window is there.
    auto report = [&window](auto done) {
      QMetaObject::invokeMethod(
          qApp,
          [window, done] {
            if (window) done(*window);
          },
          Qt::QueuedConnection);
    };
    MapReadHooks hooks;
    hooks.progress = [&job](std::uint64_t read, std::uint64_t total) {
      job->bytes_read = read;
      job->bytes_total = total;
    };
    hooks.cancelled = [&stop] { return stop.stop_requested(); };
    // With no input chosen there is nothing to read; the failed outcome and empty path lead
    // ReadingDone to its own message.
    if (job->source.path.empty()) {
      job->result = {MapReadOutcome::failed, {InputFailure::Kind::cannot_open, ""}};
    } else {
      job->result = ReadMapPois(job->source, hooks, *job->pois);
    }
    if (stop.stop_requested()) return;
    if (job->result.outcome == MapReadOutcome::read) {
      // Copied before ReadingDone is posted, while this thread is still the only one using the
      // POIs.
      job->cluster_places = std::make_shared<const ClusterPlacesCopy>(
          ClusterPlacesCopy{job->pois->places, job->pois->dropped});
    }
    report([job](MapWindow& map) { map.ReadingDone(job); });
    if (job->result.outcome != MapReadOutcome::read) return;

    // The window may be drawing these POIs by now, so the order is built in an object of its own
    // and put into them by OrderDone, on the window's thread.
    auto order = std::make_shared<MapDrawingOrder>(DrawingOrderOf(*job->pois));
    auto ordered_places =
        std::make_shared<const ClusterPlacesCopy>(ClusterPlacesCopy{order->places, order->dropped});
    if (stop.stop_requested()) return;
    report([job, order, ordered_places](MapWindow& map) {
      map.OrderDone(job, order, ordered_places);
    });

    // The second reading fills a separate MapPois, from which DetailsDone takes the texts. Its
    // progress is not reported, as the bar is hidden once the places are shown.
    hooks.keep_details = true;
    hooks.progress = nullptr;
    auto details = std::make_shared<MapPois>();
    if (ReadMapPois(job->source, hooks, *details).outcome != MapReadOutcome::read) return;
    if (stop.stop_requested()) return;
    report([job, details](MapWindow& map) { map.DetailsDone(job, details); });
  }).detach();
  // However fast the thread is, its report waits for the event loop, so these lines cannot
  // overwrite what ReadingDone shows.
  progress_->setValue(0);
  progress_->show();
  status_->setText("Lese Datei...");
  progress_timer_->start();
}

void MapWindow::ShowProgress() {
  if (!job_) return;
  const std::uint64_t total = job_->bytes_total;
  // The total stays 0 until the first progress call, and dividing by it must wait. 3,000,000 of
  // 12,000,000 bytes give 25.
  if (total > 0) progress_->setValue(int(job_->bytes_read * 100 / total));
}

void MapWindow::ReadingDone(std::shared_ptr<ReadJob> job) {
  if (job != job_) return;  // a reading since overtaken by a newer one
  job_.reset();
  progress_timer_->stop();
  progress_->hide();
  const MapPoiSource& source = job->source;
  const QString name = QFileInfo(QFile::decodeName(source.path.c_str())).fileName();
  setWindowTitle(name.isEmpty() ? "Karte" : "Karte - " + name);
  if (job->result.outcome != MapReadOutcome::read) {
    status_->setText(source.path.empty() ? "Keine Eingabedatei gew\u00e4hlt"
                                         : FailureText(job->result, source.path));
    MapScene scene = canvas_->Scene();
    // The scene holds a plain pointer to the POIs, so it must let go of them before pois_ does.
    scene.pois = nullptr;
    scene.title = name.toStdString();
    canvas_->SetScene(scene);
    pois_.reset();
    return;
  }
  // A new file, or the same one read otherwise, is shown whole; a file read
  // again as before keeps a view the user has moved.
  const bool new_content = source.path != shown_source_.path || source.kind != shown_source_.kind ||
                           source.numbers != shown_source_.numbers || !pois_;
  std::shared_ptr<MapPois> pois = job->pois;
  MapScene scene = canvas_->Scene();
  scene.pois = pois.get();
  scene.title = name.toStdString();
  scene.region_box = source.region == TRegion::rgGermany;
  // Set before pois_ is replaced: until then the canvas points to the old POIs, which pois_ keeps
  // alive.
  canvas_->SetScene(scene);
  canvas_->SetClusterPlaces(job->cluster_places);
  pois_ = std::move(pois);
  shown_source_ = source;
  if (new_content || canvas_->Fitted()) canvas_->Fit();
  status_->setText(StatusText(*pois_, source));
  info_->clear();
}

void MapWindow::OrderDone(std::shared_ptr<ReadJob> job, std::shared_ptr<MapDrawingOrder> order,
                          std::shared_ptr<const ClusterPlacesCopy> ordered_places) {
  // ReadingDone has already reset job_, so the POIs themselves tell whether this result still
  // belongs to what is shown.
  if (pois_ != job->pois) return;  // those POIs have since gone
  UseDrawingOrder(*pois_, std::move(*order));
  canvas_->SetScene(canvas_->Scene());  // the places moved: nothing stays highlighted
  // The cluster places must be in the same order as the POIs, so they are replaced together with
  // it.
  canvas_->SetClusterPlaces(std::move(ordered_places));
  info_->clear();
}

void MapWindow::DetailsDone(std::shared_ptr<ReadJob> job, std::shared_ptr<MapPois> details) {
  // A file that changed since its places were read gets no names.
  if (pois_ != job->pois || details->Count() != pois_->Count()) return;
  // These three are looked up by record number, not by place, so they fit whether or not the
  // places have been sorted. The places themselves stay as they are.
  pois_->texts = std::move(details->texts);
  pois_->text_ends = std::move(details->text_ends);
  pois_->read_as = std::move(details->read_as);
}

void MapWindow::ShowPoi(std::optional<std::size_t> index, QPoint global_position) {
  if (!index || !pois_ || !pois_->HasDetails()) {
    info_->clear();
    QToolTip::hideText();
    return;
  }
  // Two ways of counting meet here: name, remark and coordinates go by record, while Dropped below
  // goes by place.
  const std::size_t record = pois_->Record(*index);
  const MapPoint read_as = pois_->read_as[record];
  QString text = Decoded(pois_->Name(record));
  if (!pois_->Remark(record).empty()) text += " \u2013 " + Decoded(pois_->Remark(record));
  text += "   " + CoordinatesText(read_as, shown_source_.numbers);
  if (pois_->Dropped(*index)) text += "   (vom Filter gel\u00f6scht)";
  info_->setText(text);
  QToolTip::showText(global_position, text, canvas_);
}

void MapWindow::ShowCluster(const PoiCluster& cluster, QPoint global_position) {
  QString text = QString::fromStdString(GroupedDigits(cluster.Count(), kWindowLanguage)) + " POIs";
  // The split is given only for a mixed cluster; otherwise one of its numbers would be 0.
  if (cluster.kept > 0 && cluster.dropped > 0) {
    text += QString::fromStdString(" (" + GroupedDigits(cluster.kept, kWindowLanguage) +
                                   " behalten, " + GroupedDigits(cluster.dropped, kWindowLanguage) +
                                   " vom Filter gel\u00f6scht)");
  }
  if (pois_ && pois_->HasDetails()) {
    QStringList names;
    for (int i = 0; i < std::min(cluster.known, 3); ++i) {
      names << Decoded(pois_->Name(pois_->Record(cluster.first[i])));
    }
    text += ": " + names.join(", ");
    if (cluster.Count() > names.size()) text += ", \u2026";
  }
  info_->setText(text);
  QToolTip::showText(global_position, text, canvas_);
}

void MapWindow::ShowPointer(std::optional<MapPoint> metres) {
  if (!metres) return pointer_->clear();
  // As many decimals as a pixel is small: a pixel's degrees change the last one.
  const MapPoint degrees = DegreesOfMetres(*metres);
  // kHalfWorld metres stand for 180 degrees.
  const double degrees_per_pixel = canvas_->View().metres_per_pixel * 180 / kHalfWorld;
  // At 0.0004 degrees a pixel, -log10 is about 3.4 and rounds up to 4 decimals. From 1 degree a
  // pixel upwards the result is 0 or less and is held at 0; close in, it stops at 6.
  const int decimals = std::clamp(int(std::ceil(-std::log10(degrees_per_pixel))), 0, 6);
  pointer_->setText(
      QString::fromStdString(DegreeLabel(degrees.y, decimals, false, kWindowLanguage) + "  " +
                             DegreeLabel(degrees.x, decimals, true, kWindowLanguage)));
}
