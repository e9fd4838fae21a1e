// The map window's choice of basemap: the built-in map, OpenStreetMap's
// tiles, tiles from a URL template or from an MBTiles file. The choice is
// remembered between runs; the tiles of a source come through one loader
// that tells of arrivals on its own threads, handed on here to the window's.
#pragma once

#include <QComboBox>
#include <QString>
#include <atomic>
#include <memory>

#include "map/tiles/tile_loader.h"

class BasemapChoice : public QComboBox {
  Q_OBJECT

 public:
  explicit BasemapChoice(QWidget* parent = nullptr);
  ~BasemapChoice() override;

  // The chosen source's loader; null for the built-in map.
  TileLoader* Loader() const { return loader_.get(); }
  // Chooses what --basemap would name ("builtin", "osm", a URL template, an
  // .mbtiles file), without asking; false, and the choice as it was, for a
  // wrong word, which Problem then tells.
  bool Choose(const QString& word);

 signals:
  // Another source, or the built-in map, is chosen.
  void LoaderChanged(TileLoader* loader);
  // Tiles came since the last time this was sent; on the window's thread.
  void TilesArrived();
  // Something about the choice the user must be told.
  void Problem(const QString& text);

 private:
  void Picked(int index);
  void ShowWord(const QString& word);

  std::unique_ptr<TileLoader> loader_;
  QString word_ = "builtin";  // the choice in effect
  std::atomic<bool> arrival_sent_{false};
};
