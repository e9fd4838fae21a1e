// Cairo and FreeType, opened when the first picture is drawn, so that a run
// that draws none does not pay at its start for them and the some fifteen
// libraries they load in turn (X's, fontconfig, libpng, ...). The map's code
// calls their functions as declared in their headers; this file defines
// those it uses, each forwarding to the function found in the library.
#pragma once

#include <string>

// Opens both libraries, once; false with error set when one of them or a
// function is missing. Every drawing asks first, so that none of the
// functions is called without its library.
bool CairoOpened(std::string& error);
