#include "window/form_font.h"

#include <QStringList>

QFont FormFont(int points, bool bold) {
  QFont font;
  font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Liberation Sans",
                    "Nimbus Sans", "Helvetica"});
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}
