// The map's lettering: Liberation Sans, compiled in (the window's form font),
// so that a picture's text looks the same on every machine, fonts installed or not.
#pragma once

#include <cairo.h>

// The regular or bold face, made on first use and kept for the program's life.
cairo_font_face_t* MapFontFace(bool bold);
