#include "window/form_font.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace {

const QString kFormFamily = "Liberation Sans";

}  // namespace

bool LoadFormFonts() {
  static const bool loaded = [] {
    // The fonts live in the window's static library, which the linker would
    // leave out unless something names them.
    Q_INIT_RESOURCE(form_fonts);
    bool all = true;
    for (const char* file :
         {":/fonts/LiberationSans-Regular.ttf", ":/fonts/LiberationSans-Bold.ttf"}) {
      const int id = QFontDatabase::addApplicationFont(file);
      if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(kFormFamily)) {
        qWarning("poiconv-gui: the font %s did not load", file);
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
