#include "window/map_canvas.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "io/vector_state.h"
#include "map/basemap.h"

namespace {

constexpr int kFitMargin = 32;         // pixels around the POIs when fitted: clear of the labels
constexpr int kSightMargin = 48;       // how far inside the edges a marked record is kept
constexpr double kPointingRadius = 8;  // how near the pointer a POI counts as pointed at
constexpr double kKeyZoom = 2;
constexpr double kKeyStep = 100;  // pixels an arrow key moves the map
constexpr int kDragThreshold = 3;
// How far clear of the title, the scale bar and the legend a marked record is kept.
constexpr double kOverlayClearance = 24;

// The view moved as little as needed for point to lie clear of the boxes
// (pixels), each widened by clearance; the same view when it does already.
MapView KeepClearOf(const MapView& view, MapPoint point, const std::vector<PixelRect>& boxes,
                    double clearance) {
  const MapPoint pixel = ToPixel(view, NearestCopy(view, point));
  for (const PixelRect& box : boxes) {
    const PixelRect wide{box.left - clearance, box.top - clearance, box.right + clearance,
                         box.bottom + clearance};
    if (!(pixel.x > wide.left && pixel.x < wide.right && pixel.y > wide.top &&
          pixel.y < wide.bottom)) {
      continue;
    }
    // Out by the nearest side that leads into the view.
    const double moves[4][2] = {{wide.right - pixel.x, 0},
                                {wide.left - pixel.x, 0},
                                {0, wide.bottom - pixel.y},
                                {0, wide.top - pixel.y}};
    const double* best = nullptr;
    for (const auto& move : moves) {
      const double x = pixel.x + move[0];
      const double y = pixel.y + move[1];
      if (x < 0 || x > view.width || y < 0 || y > view.height) continue;
      if (!best || std::abs(move[0]) + std::abs(move[1]) < std::abs(best[0]) + std::abs(best[1])) {
        best = move;
      }
    }
    if (best) return Pan(view, best[0], best[1]);
  }
  return view;
}

}  // namespace

MapCanvas::MapCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("map_canvas");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(200, 150);
  setAttribute(Qt::WA_OpaquePaintEvent);
  scene_.language = kWindowLanguage;
}

void MapCanvas::SetScene(const MapScene& scene) {
  const std::optional<MapPoint> marked = scene_.marked;
  scene_ = scene;
  scene_.marked = marked;
  scene_.highlighted.reset();
  scene_.selected.reset();
  clusters_.Clear();
  cluster_places_.reset();
  ++pois_generation_;
  image_current_ = false;
  update();
}

void MapCanvas::SetClusterPlaces(std::shared_ptr<const ClusterPlacesCopy> places) {
  cluster_places_ = std::move(places);
}

void MapCanvas::SetTiles(TileLoader* tiles) {
  scene_.tiles = tiles;
  TilesArrived();
}

void MapCanvas::TilesArrived() {
  image_current_ = false;
  update();
}

void MapCanvas::SetMarked(std::optional<MapPoint> marked) {
  scene_.marked = marked;
  if (marked) {
    MapView kept = KeepInSight(view_, *marked, qRound(kSightMargin * devicePixelRatioF()));
    // Not under the title or the scale bar either: the boxes of the last picture drawn.
    if (image_current_ || !renderer_.OverlayBoxes().empty()) {
      kept = KeepClearOf(kept, *marked, renderer_.OverlayBoxes(),
                         kOverlayClearance * devicePixelRatioF());
    }
    if (kept.centre.x != view_.centre.x || kept.centre.y != view_.centre.y) SetView(kept);
  }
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
  SetView(
      ::Fit(scene_.pois ? scene_.pois->box : MapBox{}, width, height, qRound(kFitMargin * ratio)));
  fitted_ = true;
}

MapPoint MapCanvas::ViewPixel(QPointF position) const {
  const qreal ratio = devicePixelRatioF();
  return {position.x() * ratio, position.y() * ratio};
}

std::optional<std::size_t> MapCanvas::PoiAt(QPoint position) {
  if (scene_.pois == nullptr) return std::nullopt;
  Render();  // what is under the pointer is what was drawn
  const MapPoint pointer = ViewPixel(position);
  double nearest = kPointingRadius * devicePixelRatioF();
  nearest *= nearest;
  std::optional<std::size_t> found;
  const auto& places = scene_.pois->places;
  for (const std::uint32_t i : renderer_.Pois().Dots()) {
    const MapPoint pixel = ToPixel(view_, NearestCopy(view_, {places[i].x, places[i].y}));
    const double dx = pixel.x - pointer.x;
    const double dy = pixel.y - pointer.y;
    if (dx * dx + dy * dy < nearest) {
      nearest = dx * dx + dy * dy;
      found = i;
    }
  }
  return found;
}

std::optional<PoiCluster> MapCanvas::ClusterAt(QPoint position) {
  if (scene_.pois == nullptr) return std::nullopt;
  Render();
  const MapPoint pointer = ViewPixel(position);
  for (const DrawnCluster& drawn : renderer_.Pois().DrawnClusters()) {
    const double dx = drawn.cluster.x - pointer.x;
    const double dy = drawn.cluster.y - pointer.y;
    if (dx * dx + dy * dy <= drawn.radius * drawn.radius) return drawn.cluster;
  }
  return std::nullopt;
}

void MapCanvas::Point(QPoint position, QPoint global_position) {
  const std::optional<std::size_t> poi = PoiAt(position);
  if (!poi) {
    if (const std::optional<PoiCluster> cluster = ClusterAt(position)) {
      Highlight(std::nullopt, global_position);
      emit ClusterPointedAt(*cluster, global_position);
      return;
    }
  }
  Highlight(poi, global_position);
}

void MapCanvas::SelectAndShow(std::size_t place) {
  if (scene_.pois == nullptr || place >= scene_.pois->places.size()) return;
  const MapPlace at = scene_.pois->places[place];
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return;
  constexpr double kStreetScale = 10;  // metres a pixel
  MapView view = view_;
  view.centre = {at.x, at.y};
  view.metres_per_pixel = std::min(view.metres_per_pixel, kStreetScale * devicePixelRatioF());
  scene_.selected = place;
  SetView(Clamped(view));
  emit PoiSelected(place);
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
  basemap_drawer_ = std::jthread([this, view = view_, ratio = devicePixelRatioF()] {
    ClearUpperVectorState();
    std::shared_ptr<cairo_surface_t> image(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, view.width, view.height),
        cairo_surface_destroy);
    cairo_t* cairo = cairo_create(image.get());
    DrawBasemap(cairo, view, BuiltInBasemap(), ratio);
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

void MapCanvas::RequestClusters() {
  if (clustering_ || !clusters_.wanted || scene_.pois == nullptr) return;
  const int level = *clusters_.wanted;
  clusters_.wanted.reset();
  if (clusters_.Current(level, scene_.pois->places.size())) return;
  if (!cluster_places_) {
    auto copy = std::make_shared<ClusterPlacesCopy>();
    copy->places = scene_.pois->places;
    copy->dropped = scene_.pois->dropped;
    cluster_places_ = std::move(copy);
  }
  clustering_ = true;
  // Assigning joins the last worker, which has reported and so finished.
  cluster_worker_ = std::jthread(
      [this, level, copy = cluster_places_, generation = pois_generation_](std::stop_token stop) {
        ClearUpperVectorState();
        std::optional<ClusterLevel> computed = ComputeClusterLevel(copy->Places(), level, stop);
        if (!computed) return;  // the canvas is going
        auto result = std::make_shared<ClusterLevel>(std::move(*computed));
        QMetaObject::invokeMethod(
            this, [this, result, generation] { ClustersComputed(result, generation); },
            Qt::QueuedConnection);
      });
}

void MapCanvas::ClustersComputed(std::shared_ptr<ClusterLevel> level, std::uint64_t generation) {
  clustering_ = false;
  // Of POIs since replaced or moved: the level the picture on show wants is next.
  if (generation == pois_generation_) clusters_.Put(std::move(*level));
  image_current_ = false;
  update();
  RequestClusters();
}

void MapCanvas::Render() {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(std::max(1, qRound(width() * ratio)), std::max(1, qRound(height() * ratio)));
  if (image_.size() != pixels) {
    // Cairo's ARGB32 and this are the same bytes on every platform Qt and Cairo share.
    image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(ratio);
    image_current_ = false;
  }
  if (image_current_) return;
  view_ = Resized(view_, pixels.width(), pixels.height());
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(image_.bits(), CAIRO_FORMAT_ARGB32, pixels.width(),
                                          pixels.height(), int(image_.bytesPerLine()));
  cairo_t* cairo = cairo_create(surface);
  // Until the basemap for this view is drawn, the last one stands in for it.
  scene_.basemap = nullptr;
  scene_.basemap_picture = basemap_image_ ? &basemap_picture_ : nullptr;
  scene_.scale = ratio;
  scene_.tile_scale = ratio;
  scene_.clusters = &clusters_;
  renderer_.Draw(cairo, view_, scene_);
  RequestBasemap();
  RequestClusters();
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  image_current_ = true;
}

void MapCanvas::paintEvent(QPaintEvent*) {
  Render();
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
  const MapPoint under = ToMetres(view_, ViewPixel(event->position()));
  emit PointerMoved(MapPoint{WrappedX(under.x), under.y});
  if (!drag_from_ || !(event->buttons() & Qt::LeftButton)) {
    return Point(event->position().toPoint(), event->globalPosition().toPoint());
  }
  const QPointF moved = event->position() - *drag_from_;
  if (!dragged_ && moved.manhattanLength() < kDragThreshold) return;
  if (!dragged_) setCursor(Qt::ClosedHandCursor);
  dragged_ = true;
  const qreal ratio = devicePixelRatioF();
  SetView(Pan(drag_view_, moved.x() * ratio, moved.y() * ratio));
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !drag_from_) return QWidget::mouseReleaseEvent(event);
  drag_from_.reset();
  unsetCursor();
  if (dragged_) return;
  // A click selects the POI under it, or clears the selection.
  const std::optional<std::size_t> poi = PoiAt(event->position().toPoint());
  if (scene_.selected != poi) {
    scene_.selected = poi;
    image_current_ = false;
    update();
  }
  if (poi) emit PoiSelected(*poi);
  Point(event->position().toPoint(), event->globalPosition().toPoint());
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

void MapCanvas::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (drag_from_) return;  // a drag goes on outside the canvas
  // A tooltip shown under the pointer takes it from the canvas, but it has not left.
  if (rect().contains(mapFromGlobal(QCursor::pos()))) return;
  Highlight(std::nullopt, {});
  emit PointerMoved(std::nullopt);
}
