// The pictures of the buttons Quelle and Ziel, each with its disabled form.
#pragma once

#include <QIcon>

QIcon QuellePicture();
QIcon ZielPicture();
