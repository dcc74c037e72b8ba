#pragma once
// The operating-system services of the runtime in one include: suite folders, files, INI files, the registry
// stand-in, libraries, shell and program start, and facts about the process and the machine.
#include "FileUtils.h"
#include "IniFiles.h"
#include "Libraries.h"
#include "Paths.h"
#include "Registry.h"
#include "Shell.h"
#include "System.h"

inline QStringList LocalIPv4Addresses() {
    return GetLocalIPv4Addresses();
}
