// The colours a terminal's pen names, for the palette the text is drawn on: the 16 of
// SGR 30-37 and 90-97 as two tables, one for a light background and one for a dark one,
// so that each reads on both; the 256-colour cube and greys and 24-bit colour as named.
#pragma once

#include "terminal_cells.h"

#include <QColor>

namespace terminal {

// The colour, or the fallback where the pen leaves it to the terminal.
QColor colour_of(Colour colour, bool dark_background, const QColor &fallback);

}  // namespace terminal
