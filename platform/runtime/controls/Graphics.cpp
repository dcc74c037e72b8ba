#include "Graphics.h"

#include <QDir>
#include <QMutex>
#include <QStringList>

namespace {

QStringList& folders() {
    static QStringList f{QStringLiteral(":/glyphs")};
    return f;
}

QMutex& foldersLock() {
    static QMutex m;
    return m;
}

} // namespace

void AddResourceFolder(const QString& folder) {
    QMutexLocker g(&foldersLock());
    if (!folders().contains(folder)) folders().append(folder);
}

QPixmap FindResourceBitmap(const QString& name) {
    if (name.trimmed().isEmpty()) return {};
    QStringList search;
    {
        QMutexLocker g(&foldersLock());
        search = folders();
    }
    for (const QString& folder : search) {
        const QDir dir(folder);
        for (const QString& entry : dir.entryList(QDir::Files)) {
            const QString base = entry.section(QLatin1Char('.'), 0, 0);
            if (base.compare(name, Qt::CaseInsensitive) == 0) {
                QPixmap p(dir.filePath(entry));
                if (!p.isNull()) return p;
            }
        }
    }
    return {};
}

QPixmap LoadResourceBitmap(const QString& name) {
    QPixmap p = FindResourceBitmap(name);
    if (p.isNull()) throw EResNotFound(QStringLiteral("Resource %1 not found").arg(name));
    return p;
}
