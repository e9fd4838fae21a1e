/*
 * Turns a word for a basemap, remembered or picked in the box, into a tile loader, and keeps box,
 * word and stored setting in step. Start and picks both go through Choose, which replaces the
 * loader only if the new source reports no error; a refused or cancelled choice puts the box back
 * to the word in effect. Loader threads announce tiles through an atomic flag and a queued call,
 * so TilesArrived is emitted on the window's thread.
 */
#include "window/basemap_choice.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QSettings>

#include "map/tiles/tile_source.h"

namespace {

// The values serve as indexes into the box, so they must follow the order of the addItem calls.
enum Item { kBuiltIn, kOpenStreetMap, kUrl, kMbtiles };

constexpr const char* kSettingKey = "map/basemap";

QSettings Settings() { return QSettings("poiconv", "poiconv-gui"); }

}  // namespace

BasemapChoice::BasemapChoice(QWidget* parent) : QComboBox(parent) {
  setObjectName("map_basemap");
  setToolTip("Die Karte unter den POIs");
  addItem("Eingebaute Karte");
  addItem("OpenStreetMap");
  addItem("Kachel-URL...");
  addItem("MBTiles-Datei...");
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  const QString remembered = Settings().value(kSettingKey, "builtin").toString();
  if (!Choose(remembered)) Choose("builtin");
  // activated comes from the user's picks only, so setCurrentIndex in ShowWord does not lead back
  // into Picked.
  connect(this, &QComboBox::activated, this, &BasemapChoice::Picked);
}

BasemapChoice::~BasemapChoice() {
  // Its threads end here, before anything they report to goes.
  loader_.reset();
}

bool BasemapChoice::Choose(const QString& word) {
  std::string error;
  std::optional<TileSource> source = TileSourceOfWord(word.toStdString(), "", error);
  if (!error.empty()) {
    emit Problem(QString::fromStdString(error));
    ShowWord(word_);
    return false;
  }
  std::unique_ptr<TileLoader> loader;
  // No source and no error means the built-in map, which needs no loader.
  if (source) {
    loader = std::make_unique<TileLoader>(std::move(*source));
    if (!loader->SourceError().empty()) {
      emit Problem(QString::fromStdString(loader->SourceError()));
      ShowWord(word_);
      return false;
    }
    // Many arrivals make one redraw: the next is sent once the window has taken this one.
    loader->SetArrivalCallback([this] {
      if (arrival_sent_.exchange(true)) return;
      QMetaObject::invokeMethod(
          this,
          [this] {
            // Cleared before the signal, so tiles that arrive during the redraw send another
            // notice.
            arrival_sent_ = false;
            emit TilesArrived();
          },
          Qt::QueuedConnection);
    });
  }
  // Keeps the old loader alive until the function returns, so receivers of LoaderChanged can let
  // go of it first.
  std::unique_ptr<TileLoader> previous = std::move(loader_);
  loader_ = std::move(loader);
  word_ = word;
  ShowWord(word);
  Settings().setValue(kSettingKey, word);
  emit LoaderChanged(loader_.get());
  return true;
}

void BasemapChoice::ShowWord(const QString& word) {
  const int item = word == "builtin"      ? kBuiltIn
                   : word == "osm"        ? kOpenStreetMap
                   : word.contains("://") ? kUrl
                                          : kMbtiles;
  setCurrentIndex(item);
  setItemData(item, item == kUrl || item == kMbtiles ? word : QString(), Qt::ToolTipRole);
}

void BasemapChoice::Picked(int index) {
  if (index == kBuiltIn) {
    Choose("builtin");
  } else if (index == kOpenStreetMap) {
    Choose("osm");
  } else if (index == kUrl) {
    bool given = false;
    const QString last = word_.contains("://") ? word_ : "https://";
    const QString url = QInputDialog::getText(
        this, "Kachel-URL", "Adresse der Kacheln mit {z}, {x} und {y}:", QLineEdit::Normal, last,
        &given);
    if (given)
      Choose(url.trimmed());
    else
      ShowWord(word_);
  } else {
    const QString path =
        QFileDialog::getOpenFileName(this, "MBTiles-Datei", QString(), "MBTiles (*.mbtiles)");
    if (!path.isEmpty())
      Choose(path);
    else
      ShowWord(word_);
  }
}
