#pragma once
// Fonts and text measurement shared by the engine (which measures at report resolution) and the renderers
// (which draw at a device's). Both use the same unhinted font, so that a text wraps alike everywhere.
#include "frxClass.h"

#include <QFont>

// The font for a device of the given logical resolution whose painter is scaled from report units.
QFont frxQFont(const TfrxFont& font, double deviceDpi);
// Height in report units of a text laid out in the given width (wrapping when asked).
double frxTextHeight(const TfrxFont& font, const QString& text, double width, bool wordWrap);
