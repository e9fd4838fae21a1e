#include "window/pictures.h"

#include <QPixmap>

#include "window/quelle.xpm"
#include "window/ziel.xpm"

namespace {

// A strip of 32 x 16: the picture, then the form a disabled button shows.
QIcon IconFromStrip(const char* const strip_xpm[]) {
  const QPixmap strip(strip_xpm);
  QIcon icon;
  icon.addPixmap(strip.copy(0, 0, 16, 16), QIcon::Normal);
  icon.addPixmap(strip.copy(16, 0, 16, 16), QIcon::Disabled);
  return icon;
}

}  // namespace

QIcon QuellePicture() { return IconFromStrip(quelle_xpm); }

QIcon ZielPicture() { return IconFromStrip(ziel_xpm); }
