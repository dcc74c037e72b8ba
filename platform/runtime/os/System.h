#pragma once
// Facts about the process and the machine that the system's code asks the operating system for.
#include "RtExport.h"

#include <QString>
#include <QStringList>

// The user the process runs as; "" when it cannot be told.
RT_EXPORT QString GetUserName();
// The machine's host name.
RT_EXPORT QString GetComputerName();
// The IPv4 addresses of the machine in dotted form: those of the interfaces that are up, in interface order,
// other addresses before the loopback ones; empty when none can be read.
RT_EXPORT QStringList GetLocalIPv4Addresses();
// An environment variable; USERPROFILE, which the system's code uses for the user's folder, falls back to the
// home folder when it is not set.
RT_EXPORT QString GetEnvironmentVariable(const QString& name);
// The user's desktop folder (the system's "%USERPROFILE%\Desktop"): the XDG desktop folder when it exists,
// else the home folder.
RT_EXPORT QString UserDesktopFolder();
RT_EXPORT void Sleep(unsigned milliseconds);
// Milliseconds since the machine started, wrapping at 2^32 as the Windows counter does.
RT_EXPORT quint32 GetTickCount();
