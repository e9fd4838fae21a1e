// The map window's canvas: where the map is drawn, zoomed, dragged, pointed
// at and clicked. It draws with the map's renderer into an image of the
// device's pixels, and the basemap beside the window's thread.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <optional>
#include <thread>

#include "map/layers/cluster_levels.h"
#include "map/layers/poi_clusters.h"
#include "map/map_renderer.h"

// The window's lettering: German, with a decimal comma.
inline constexpr MapLanguage kWindowLanguage = MapLanguage::german;

// Where the map is drawn, and where it is zoomed, dragged and pointed at.
class MapCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit MapCanvas(QWidget* parent = nullptr);

  // The POIs to draw (the canvas does not own them) and what else the map shows.
  void SetScene(const MapScene& scene);
  // The scene's places, copied beside the window's thread, for its clusters;
  // without them the canvas copies the places when it first needs them.
  void SetClusterPlaces(std::shared_ptr<const ClusterPlacesCopy> places);
  const MapScene& Scene() const { return scene_; }
  // The record on show in a view pass, kept in sight; nothing for none.
  void SetMarked(std::optional<MapPoint> marked);
  // Raster tiles over the built-in map, or none; the canvas does not own them.
  void SetTiles(TileLoader* tiles);
  // Tiles came: the map is drawn again with them.
  void TilesArrived();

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
  // Whether the clusters the picture on show wants are there, none being computed.
  bool ClustersCurrent() const { return !clustering_ && !clusters_.wanted; }

 signals:
  // The POI the pointer is on or was clicked, or none.
  void PoiPointedAt(std::optional<std::size_t> index, QPoint global_position);
  // Where the pointer is, in Mercator metres, or nothing once it has left.
  void PointerMoved(std::optional<MapPoint> metres);
  // A POI was selected, by a click or a search.
  void PoiSelected(std::size_t place);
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
  // The level of clusters the last picture lacked is computed beside the
  // window's thread, one level at a time; until it comes, the nearest level
  // there (or the density layer) stands in.
  void RequestClusters();
  void ClustersComputed(std::shared_ptr<ClusterLevel> level, std::uint64_t generation);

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

  // The places the clusters are computed from, copied once per set of POIs:
  // the window puts the POIs in drawing order while a level may be computed.
  ClusterCache clusters_;
  std::shared_ptr<const ClusterPlacesCopy> cluster_places_;
  std::uint64_t pois_generation_ = 0;  // counts the scenes set: a level of older POIs goes
  bool clustering_ = false;

  // Last, so that they are joined before the rest goes.
  std::jthread cluster_worker_;
  std::jthread basemap_drawer_;
};
