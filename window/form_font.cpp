#include "window/form_font.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <span>

#include "map/map_fonts.h"

namespace {

const QString kFormFamily = "Liberation Sans";

}  // namespace

bool LoadFormFonts() {
  static const bool loaded = [] {
    // The map's lettering is the same font: its compiled-in files serve both.
    bool all = true;
    for (const bool bold : {false, true}) {
      const std::span<const unsigned char> file = MapFontFile(bold);
      const int id = QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
          reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size())));
      if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(kFormFamily)) {
        qWarning("poiconv-gui: the %s font did not load", bold ? "bold" : "regular");
        all = false;
      }
    }
    return all;
  }();
  return loaded;
}

QFont FormFont(int points, bool bold) {
  QFont font(kFormFamily);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}
