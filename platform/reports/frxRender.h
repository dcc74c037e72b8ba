#pragma once
// Fonts and text measurement shared by the engine (which measures at report resolution) and the renderers
// (which draw at a device's). Both use the same unhinted font, so that a text wraps alike everywhere.
#include "frxClass.h"

#include <QFont>
#include <QPainter>

// The font for a device of the given logical resolution whose painter is scaled from report units.
QFont frxQFont(const TfrxFont& font, double deviceDpi);
// Height in report units of a text laid out in the given width (wrapping when asked).
double frxTextHeight(const TfrxFont& font, const QString& text, double width, bool wordWrap);
// Draws a text as QPainter::drawText does with the same flags, except that a justified text spreads only the
// lines that have a space to widen: a line holding a single word (or part of one) stays left-aligned instead
// of having its letters pulled apart.
void frxDrawText(QPainter& painter, const QRectF& rect, int flags, const QString& text);
