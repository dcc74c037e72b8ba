#pragma once
// Pictures by resource name. The module's bitmaps live in its Qt resource file under ":/glyphs/"; a name is
// looked up without regard to case and with any picture extension, as resource names are.
#include "Classes.h"
#include "Controls.h"

#include <QIcon>
#include <QPixmap>

RT_DECLARE_EXCEPTION(EResNotFound, Exception)

// The picture named so; EResNotFound "No se encontró el recurso NAME" when there is none.
RT_EXPORT QPixmap LoadResourceBitmap(const QString& name);
// The same, or a null picture when there is none.
RT_EXPORT QPixmap FindResourceBitmap(const QString& name);
// Folders searched, in order (":/glyphs" first); tests and other libraries may add their own.
RT_EXPORT void AddResourceFolder(const QString& folder);

// Colours as text, as the component library's streaming writes them: the name of a standard or system colour
// ("clRed", "clInfoBk") when the value has one, otherwise "$" and the value as 8 hexadecimal digits
// ("$00FF8000").
RT_EXPORT QString ColorToString(TColor color);
// The reverse: a colour name (case ignored), "$" hexadecimal, "0x" hexadecimal or a decimal number.
// EConvertError "'x' no es un número entero válido" for anything else.
RT_EXPORT TColor StringToColor(const QString& text);
// False, with color untouched, where StringToColor would raise.
RT_EXPORT bool TryStringToColor(const QString& text, TColor& color);

// The desktop's own pictures for the common roles of a dialog's buttons and pictures.
enum TStockGlyph { sgYes, sgNo, sgQuestion, sgInformation, sgWarning };
RT_EXPORT QPixmap StockGlyph(TStockGlyph glyph, int size = 16);
