// The font of the forms.
#pragma once

#include <QFont>

// "MS Sans Serif" at the given size; where it is missing, a sans serif of
// similar width takes its place rather than the platform's wider default.
QFont FormFont(int points, bool bold = false);
