#pragma once
// Pictures by resource name. The module's bitmaps live in its Qt resource file under ":/glyphs/"; a name is
// looked up without regard to case and with any picture extension, as resource names are.
#include "Classes.h"

#include <QIcon>
#include <QPixmap>

RT_DECLARE_EXCEPTION(EResNotFound, Exception)

// The picture named so; EResNotFound "Resource NAME not found" when there is none.
RT_EXPORT QPixmap LoadResourceBitmap(const QString& name);
// The same, or a null picture when there is none.
RT_EXPORT QPixmap FindResourceBitmap(const QString& name);
// Folders searched, in order (":/glyphs" first); tests and other libraries may add their own.
RT_EXPORT void AddResourceFolder(const QString& folder);
