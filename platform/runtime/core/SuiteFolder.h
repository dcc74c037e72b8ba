#pragma once
// The suite's root folder, which the system's code knows as "c:\Mirelo". Computed here only, in the core, so
// the OS layer, the application server and the plug-ins agree on it.
#include "RtExport.h"

#include <QString>

// $MIRELO_HOME, or ~/Mirelo when it is not set; absolute, no trailing '/'. A root of "/" is kept as "" so
// that joining it with "/Version" gives no double slash.
RT_EXPORT QString MireloHome();

// True when MIRELO_HOME names the root explicitly (set and not blank).
RT_EXPORT bool MireloHomeIsSet();
