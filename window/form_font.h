// The font of the forms.
#pragma once

#include <QFont>

// Makes the sans serif that ships with the program known to Qt: called at
// start, before a form is built. True when both faces loaded; calling it again
// loads nothing more and gives the same answer.
bool LoadFormFonts();

// The forms' sans serif at the given size. The forms were laid out for a
// sans serif of Arial's widths; the shipped one has exactly those, so every
// caption fits its box whatever fonts the machine has.
QFont FormFont(int points, bool bold = false);
