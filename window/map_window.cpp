#include "window/map_window.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <atomic>
#include <cmath>

#include "record/number_text.h"
#include "record/windows1252.h"
#include "run/pass.h"
#include "window/basemap_choice.h"
#include "window/form_font.h"

namespace {

constexpr int kFitMargin = 24;         // pixels around the POIs when fitted
constexpr int kSightMargin = 48;       // how far inside the edges a marked record is kept
constexpr double kPointingRadius = 8;  // how near the pointer a POI counts as pointed at
constexpr double kKeyZoom = 2;
constexpr double kKeyStep = 100;  // pixels an arrow key moves the map
constexpr int kDragThreshold = 3;
constexpr int kRereadDelay = 200;  // ms of quiet after a choice before the file is read again
constexpr int kProgressInterval = 50;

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

// "12 POIs"; when the filter drops every one because it tests metres against
// its box in degrees, the status says so.
QString StatusText(const MapPois& pois, const MapPoiSource& source) {
  const QString count = QString::number(pois.Count()) + " POIs";
  const bool on_metres =
      source.region == TRegion::rgGermany && source.filtered_numbers == TNumberForm::nfMercator;
  if (!on_metres || pois.Count() == 0 || pois.dropped_count < pois.Count()) return count;
  return count +
         ", alle vom Filter gel\u00f6scht: er pr\u00fcft nur Long/Lat., die Ausgabe hat "
         "Mercator-Koordinaten";
}

}  // namespace

// --- The canvas ------------------------------------------------------------------

MapCanvas::MapCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("map_canvas");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(200, 150);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void MapCanvas::SetScene(const MapScene& scene) {
  const std::optional<MapPoint> marked = scene_.marked;
  scene_ = scene;
  scene_.marked = marked;
  scene_.highlighted.reset();
  image_current_ = false;
  update();
}

void MapCanvas::SetMarked(std::optional<MapPoint> marked) {
  scene_.marked = marked;
  if (marked) {
    const MapView kept = KeepInSight(view_, *marked, kSightMargin);
    if (kept.centre.x != view_.centre.x || kept.centre.y != view_.centre.y) SetView(kept);
  }
  image_current_ = false;
  update();
}

void MapCanvas::SetTiles(TileLoader* tiles) {
  scene_.tiles = tiles;
  TilesArrived();
}

void MapCanvas::TilesArrived() {
  image_current_ = false;
  update();
}

void MapCanvas::SetView(const MapView& view) {
  view_ = view;
  fitted_ = false;
  image_current_ = false;
  update();
}

void MapCanvas::Fit() {
  const qreal ratio = devicePixelRatioF();
  const int width = std::max(1, qRound(this->width() * ratio));
  const int height = std::max(1, qRound(this->height() * ratio));
  SetView(::Fit(scene_.pois ? scene_.pois->box : MapBox{}, width, height, kFitMargin));
  fitted_ = true;
}

MapPoint MapCanvas::ViewPixel(QPointF position) const {
  const qreal ratio = devicePixelRatioF();
  return {position.x() * ratio, position.y() * ratio};
}

std::optional<std::size_t> MapCanvas::PoiAt(QPoint position) const {
  if (scene_.pois == nullptr) return std::nullopt;
  const MapPoint pointer = ViewPixel(position);
  double nearest = kPointingRadius * devicePixelRatioF();
  nearest *= nearest;
  std::optional<std::size_t> found;
  const auto& places = scene_.pois->places;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const MapPoint pixel = ToPixel(view_, {places[i].x, places[i].y});
    const double dx = pixel.x - pointer.x;
    const double dy = pixel.y - pointer.y;
    // Written so that a place that is not a number is never near.
    if (dx * dx + dy * dy < nearest) {
      nearest = dx * dx + dy * dy;
      found = i;
    }
  }
  return found;
}

void MapCanvas::Highlight(std::optional<std::size_t> index, QPoint global_position) {
  if (scene_.highlighted != index) {
    scene_.highlighted = index;
    image_current_ = false;
    update();
  }
  emit PoiPointedAt(index, global_position);
}

namespace {

bool SameView(const MapView& a, const MapView& b) {
  return a.centre.x == b.centre.x && a.centre.y == b.centre.y &&
         a.metres_per_pixel == b.metres_per_pixel && a.width == b.width && a.height == b.height;
}

}  // namespace

bool MapCanvas::BasemapCurrent() const {
  return basemap_image_ && SameView(basemap_picture_.view, view_);
}

void MapCanvas::RequestBasemap() {
  if (basemap_drawing_ || BasemapCurrent()) return;
  basemap_drawing_ = true;
  // Assigning joins the drawer before, which has finished: it reports last.
  basemap_drawer_ = std::jthread([this, view = view_] {
    std::shared_ptr<cairo_surface_t> image(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, view.width, view.height),
        cairo_surface_destroy);
    cairo_t* cairo = cairo_create(image.get());
    DrawBasemap(cairo, view, BuiltInBasemap());
    cairo_destroy(cairo);
    cairo_surface_flush(image.get());
    QMetaObject::invokeMethod(
        this, [this, image, view] { BasemapDrawn(image, view); }, Qt::QueuedConnection);
  });
}

void MapCanvas::BasemapDrawn(std::shared_ptr<cairo_surface_t> image, const MapView& view) {
  basemap_drawing_ = false;
  basemap_image_ = std::move(image);
  basemap_picture_ = {basemap_image_.get(), view};
  image_current_ = false;
  update();
}

void MapCanvas::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(std::max(1, qRound(width() * ratio)), std::max(1, qRound(height() * ratio)));
  if (image_.size() != pixels) {
    // Cairo's ARGB32 and this are the same bytes on every platform Qt and Cairo share.
    image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(ratio);
    image_current_ = false;
  }
  if (!image_current_) {
    view_ = Resized(view_, pixels.width(), pixels.height());
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(image_.bits(), CAIRO_FORMAT_ARGB32, pixels.width(),
                                            pixels.height(), int(image_.bytesPerLine()));
    cairo_t* cairo = cairo_create(surface);
    // Until the basemap for this view is drawn, the last one stands in for it.
    scene_.basemap = nullptr;
    scene_.basemap_picture = basemap_image_ ? &basemap_picture_ : nullptr;
    scene_.tile_scale = ratio;
    renderer_.Draw(cairo, view_, scene_);
    RequestBasemap();
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    image_current_ = true;
  }
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), image_);
}

void MapCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // After the paint that this size brings, so that neither waits for the other.
  QTimer::singleShot(0, this, [this] {
    const qreal ratio = devicePixelRatioF();
    renderer_.Reserve(qRound(width() * ratio), qRound(height() * ratio));
  });
  if (fitted_) return Fit();
  const qreal ratio = devicePixelRatioF();
  SetView(Resized(view_, qRound(width() * ratio), qRound(height() * ratio)));
}

void MapCanvas::wheelEvent(QWheelEvent* event) {
  // One notch (120) zooms by a fifth.
  const double factor = std::pow(1.2, event->angleDelta().y() / 120.0);
  SetView(ZoomAbout(view_, ViewPixel(event->position()), factor));
  event->accept();
}

void MapCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  drag_from_ = event->position();
  drag_view_ = view_;
  dragged_ = false;
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_from_ || !(event->buttons() & Qt::LeftButton)) {
    Highlight(PoiAt(event->position().toPoint()), event->globalPosition().toPoint());
    return;
  }
  const QPointF moved = event->position() - *drag_from_;
  if (!dragged_ && moved.manhattanLength() < kDragThreshold) return;
  dragged_ = true;
  const qreal ratio = devicePixelRatioF();
  SetView(Pan(drag_view_, moved.x() * ratio, moved.y() * ratio));
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !drag_from_) return QWidget::mouseReleaseEvent(event);
  drag_from_.reset();
  if (!dragged_) Highlight(PoiAt(event->position().toPoint()), event->globalPosition().toPoint());
}

void MapCanvas::keyPressEvent(QKeyEvent* event) {
  const MapPoint middle{view_.width / 2.0, view_.height / 2.0};
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return SetView(ZoomAbout(view_, middle, kKeyZoom));
    case Qt::Key_Minus:
      return SetView(ZoomAbout(view_, middle, 1 / kKeyZoom));
    case Qt::Key_Left:
      return SetView(Pan(view_, kKeyStep, 0));
    case Qt::Key_Right:
      return SetView(Pan(view_, -kKeyStep, 0));
    case Qt::Key_Up:
      return SetView(Pan(view_, 0, kKeyStep));
    case Qt::Key_Down:
      return SetView(Pan(view_, 0, -kKeyStep));
    case Qt::Key_Home:
      return Fit();
    default:
      QWidget::keyPressEvent(event);
  }
}

// --- The window ----------------------------------------------------------------

struct MapWindow::ReadJob {
  MapPoiSource source;
  std::shared_ptr<MapPois> pois = std::make_shared<MapPois>();
  MapReadResult result;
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
  resize(900, 620);

  canvas_ = new MapCanvas(this);
  fit_button_ = new QToolButton(this);
  fit_button_->setObjectName("map_fit");
  fit_button_->setText("Einpassen");
  fit_button_->setToolTip("Alle POIs zeigen (Pos1)");
  info_ = new QLabel(this);
  info_->setObjectName("map_info");
  info_->setTextFormat(Qt::PlainText);
  info_->setMinimumWidth(100);
  status_ = new QLabel(this);
  status_->setObjectName("map_status");
  progress_ = new QProgressBar(this);
  progress_->setObjectName("map_progress");
  progress_->setRange(0, 100);
  progress_->setFixedWidth(140);
  progress_->hide();
  basemap_ = new BasemapChoice(this);
  canvas_->SetTiles(basemap_->Loader());

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(fit_button_);
  bottom->addWidget(basemap_);
  bottom->addWidget(info_, 1);
  bottom->addWidget(status_);
  bottom->addWidget(progress_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(canvas_, 1);
  layout->addLayout(bottom);

  reread_timer_ = new QTimer(this);
  reread_timer_->setSingleShot(true);
  reread_timer_->setInterval(kRereadDelay);
  progress_timer_ = new QTimer(this);
  progress_timer_->setInterval(kProgressInterval);

  connect(fit_button_, &QToolButton::clicked, canvas_, &MapCanvas::Fit);
  connect(reread_timer_, &QTimer::timeout, this, &MapWindow::StartReading);
  connect(progress_timer_, &QTimer::timeout, this, &MapWindow::ShowProgress);
  connect(canvas_, &MapCanvas::PoiPointedAt, this, &MapWindow::ShowPoi);
  connect(basemap_, &BasemapChoice::LoaderChanged, canvas_, &MapCanvas::SetTiles);
  connect(basemap_, &BasemapChoice::TilesArrived, canvas_, &MapCanvas::TilesArrived);
  connect(basemap_, &BasemapChoice::Problem, status_, &QLabel::setText);
}

MapWindow::~MapWindow() = default;

void MapWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) StartReading();
}

void MapWindow::ChoicesChanged() {
  stale_ = true;
  if (isVisible()) reread_timer_->start();
}

void MapWindow::PassEnded() {
  canvas_->SetMarked(std::nullopt);
  stale_ = true;
  if (isVisible()) StartReading();
}

void MapWindow::ShowRecord(const TPoiRecord& record, TNumberForm numbers) {
  if (isVisible()) canvas_->SetMarked(MetresOfRecord(record.X, record.Y, numbers));
}

void MapWindow::StartReading() {
  reread_timer_->stop();
  stale_ = false;
  const TRunSettings settings = settings_();
  auto job = std::make_shared<ReadJob>();
  job->source = MapSourceOf(settings);
  job_ = job;
  // Assigning stops the reading before and waits for it: at most a few
  // thousand records, since it looks at its stop token that often.
  // The POIs are on the map as soon as their places are read; their drawing
  // order and, from a second reading, their names follow while they are shown.
  reader_ = std::jthread([this, job](std::stop_token stop) {
    MapReadHooks hooks;
    hooks.progress = [&job](std::uint64_t read, std::uint64_t total) {
      job->bytes_read = read;
      job->bytes_total = total;
    };
    hooks.cancelled = [&stop] { return stop.stop_requested(); };
    if (job->source.path.empty()) {
      job->result = {MapReadOutcome::failed, {InputFailure::Kind::cannot_open, ""}};
    } else {
      job->result = ReadMapPois(job->source, hooks, *job->pois);
    }
    if (stop.stop_requested()) return;
    QMetaObject::invokeMethod(
        this, [this, job] { ReadingDone(job); }, Qt::QueuedConnection);
    if (job->result.outcome != MapReadOutcome::read) return;

    auto order = std::make_shared<MapDrawingOrder>(DrawingOrderOf(*job->pois));
    if (stop.stop_requested()) return;
    QMetaObject::invokeMethod(
        this, [this, job, order] { OrderDone(job, order); }, Qt::QueuedConnection);

    hooks.keep_details = true;
    hooks.progress = nullptr;
    auto details = std::make_shared<MapPois>();
    if (ReadMapPois(job->source, hooks, *details).outcome != MapReadOutcome::read) return;
    if (stop.stop_requested()) return;
    QMetaObject::invokeMethod(
        this, [this, job, details] { DetailsDone(job, details); }, Qt::QueuedConnection);
  });
  progress_->setValue(0);
  progress_->show();
  status_->setText("Lese Datei...");
  progress_timer_->start();
}

void MapWindow::ShowProgress() {
  if (!job_) return;
  const std::uint64_t total = job_->bytes_total;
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
  canvas_->SetScene(scene);
  pois_ = std::move(pois);
  shown_source_ = source;
  if (new_content || canvas_->Fitted()) canvas_->Fit();
  status_->setText(StatusText(*pois_, source));
  info_->clear();
}

void MapWindow::OrderDone(std::shared_ptr<ReadJob> job, std::shared_ptr<MapDrawingOrder> order) {
  if (pois_ != job->pois) return;  // those POIs have since gone
  UseDrawingOrder(*pois_, std::move(*order));
  canvas_->SetScene(canvas_->Scene());  // the places moved: nothing stays highlighted
  info_->clear();
}

void MapWindow::DetailsDone(std::shared_ptr<ReadJob> job, std::shared_ptr<MapPois> details) {
  // A file that changed since its places were read gets no names.
  if (pois_ != job->pois || details->Count() != pois_->Count()) return;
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
  const std::size_t record = pois_->Record(*index);
  const MapPoint read_as = pois_->read_as[record];
  QString text = Decoded(pois_->Name(record));
  if (!pois_->Remark(record).empty()) text += " \u2013 " + Decoded(pois_->Remark(record));
  text += "   Lat./E " +
          QString::fromStdString(FormatFixed(read_as.x, kDegreePrecision, kDegreeDecimals)) +
          "  Long./N " +
          QString::fromStdString(FormatFixed(read_as.y, kDegreePrecision, kDegreeDecimals));
  if (pois_->Dropped(*index)) text += "   (vom Filter gel\u00f6scht)";
  info_->setText(text);
  QToolTip::showText(global_position, text, canvas_);
}
