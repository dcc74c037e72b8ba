#pragma once
// The suite's fixed folders. The system's code names its files under "c:\Mirelo\..." (textos.ini, help.ini,
// the saved queries, mdblocal); on this platform that root is the folder MIRELO_HOME (default ~/Mirelo).
#include "RtExport.h"
#include "SuiteFolder.h"

#include <QString>

// The root the suite's folders map to is MireloHome() (SuiteFolder.h).

// True for "c:\Mirelo" and anything below it, in any letter case and with either slash.
RT_EXPORT bool IsSuitePath(const QString& path);

// Maps a suite path into MireloHome() ("c:\Mirelo\Version\textos.ini" -> "$MIRELO_HOME/Version/textos.ini");
// any other path comes back as given with '\' turned into '/'. Nothing is created. A ".." that would climb
// out of the root raises EInOutError: a mapped path never leaves MIRELO_HOME.
RT_EXPORT QString MapSuitePath(const QString& path);
// The same without raising: false, with the reason in error, for a path that would leave the root.
RT_EXPORT bool TryMapSuitePath(const QString& path, QString& mapped, QString* error = nullptr);
