/*
 * Works out the suite's root folder afresh on each call, caching nothing; a relative MIRELO_HOME
 * resolves against the process's current folder.
 */
#include "SuiteFolder.h"

#include <QDir>

bool MireloHomeIsSet() {
    return !qEnvironmentVariable("MIRELO_HOME").trimmed().isEmpty();
}

QString MireloHome() {
    const QString home = MireloHomeIsSet() ? qEnvironmentVariable("MIRELO_HOME")
                                           : QDir::homePath() + QStringLiteral("/Mirelo");
    const QString clean = QDir::cleanPath(QDir(home).absolutePath());
    return clean == QLatin1String("/") ? QString() : clean;
}
