#include "Paths.h"

#include "StringList.h"
#include "SysUtils.h"

namespace {

const QLatin1String kSuiteRoot("c:/mirelo");

// Core code (TStringList's files) maps suite paths through this hook; installing it here keeps the core free
// of the OS layer.
const bool g_mapperInstalled = [] {
    SetSuitePathMapper(&MapSuitePath);
    return true;
}();

} // namespace

bool IsSuitePath(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!p.startsWith(kSuiteRoot, Qt::CaseInsensitive)) return false;
    return p.size() == kSuiteRoot.size() || p[kSuiteRoot.size()] == QLatin1Char('/');
}

bool TryMapSuitePath(const QString& path, QString& mapped, QString* error) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!IsSuitePath(p)) {
        mapped = p;
        return true;
    }
    const bool trailing = p.endsWith(QLatin1Char('/')) && p.size() > kSuiteRoot.size();
    QStringList kept;
    for (const QString& seg : p.mid(kSuiteRoot.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (seg == QLatin1String(".")) continue;
        if (seg == QLatin1String("..")) {
            if (kept.isEmpty()) {
                if (error) *error = QStringLiteral("La ruta \"%1\" sale de la carpeta de Mirelo.").arg(path);
                return false;
            }
            kept.removeLast();
            continue;
        }
        kept << seg;
    }
    mapped = MireloHome();
    if (!kept.isEmpty()) mapped += QLatin1Char('/') + kept.join(QLatin1Char('/'));
    if (trailing) mapped += QLatin1Char('/');
    if (mapped.isEmpty()) mapped = QStringLiteral("/");
    return true;
}

QString MapSuitePath(const QString& path) {
    QString mapped, error;
    if (!TryMapSuitePath(path, mapped, &error)) throw EInOutError(error);
    return mapped;
}
