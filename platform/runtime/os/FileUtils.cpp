#include "FileUtils.h"

#include "Paths.h"
#include "SysUtils.h"

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

bool isSep(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// Index of the last separator (or of the colon of a drive), -1 when there is none.
qsizetype lastDelimiter(const QString& s) {
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (isSep(s[i]) || s[i] == QLatin1Char(':')) return i;
    return -1;
}

int attributesOf(const QFileInfo& fi) {
    int a = 0;
    if (fi.isDir())
        a |= faDirectory;
    else
        a |= faArchive;
    if (fi.isHidden()) a |= faHidden;
    if (!fi.isWritable()) a |= faReadOnly;
    return a;
}

void fill(TSearchRec& sr, const QString& name) {
    const QFileInfo fi(QDir(sr.Folder).filePath(name));
    sr.Name = name;
    sr.Size = fi.isDir() ? 0 : fi.size();
    sr.Attr = attributesOf(fi);
    sr.TimeStamp = TDateTime::FromQDateTime(fi.lastModified());
}

} // namespace

QString LocalPath(const QString& path) {
    return MapSuitePath(path);
}

bool FileExists(const QString& fileName) {
    QString p;
    if (fileName.isEmpty() || !TryMapSuitePath(fileName, p)) return false;
    return QFileInfo(p).isFile();
}

bool DirectoryExists(const QString& directory) {
    QString p;
    if (directory.isEmpty() || !TryMapSuitePath(directory, p)) return false;
    return QFileInfo(p).isDir();
}

bool DeleteFile(const QString& fileName) {
    QString p;
    if (fileName.isEmpty() || !TryMapSuitePath(fileName, p) || !QFileInfo(p).isFile()) return false;
    return QFile::remove(p);
}

bool RenameFile(const QString& oldName, const QString& newName) {
    QString a, b;
    if (!TryMapSuitePath(oldName, a) || !TryMapSuitePath(newName, b)) return false;
    return QFile::rename(a, b);
}

bool CreateDir(const QString& directory) {
    QString p;
    if (directory.isEmpty() || !TryMapSuitePath(directory, p)) return false;
    return QDir().mkdir(p);
}

bool RemoveDir(const QString& directory) {
    QString p;
    if (directory.isEmpty() || !TryMapSuitePath(directory, p)) return false;
    return QDir().rmdir(p);
}

bool ForceDirectories(const QString& directory) {
    const QString d = ExcludeTrailingPathDelimiter(directory.trimmed());
    if (d.isEmpty()) throw EInOutError(QStringLiteral("No se pudo crear la carpeta"));
    return QDir().mkpath(MapSuitePath(d));
}

QString GetCurrentDir() {
    return QDir::currentPath();
}

QString ExtractFilePath(const QString& fileName) {
    return fileName.left(lastDelimiter(fileName) + 1);
}

QString ExtractFileDir(const QString& fileName) {
    qsizetype i = lastDelimiter(fileName);
    // The root keeps its separator ("c:\", "/").
    if (i > 0 && isSep(fileName[i]) && fileName[i - 1] != QLatin1Char(':') && !isSep(fileName[i - 1]))
        return fileName.left(i);
    return fileName.left(i + 1);
}

QString ExtractFileName(const QString& fileName) {
    return fileName.mid(lastDelimiter(fileName) + 1);
}

QString ExtractFileExt(const QString& fileName) {
    const QString name = ExtractFileName(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString ChangeFileExt(const QString& fileName, const QString& extension) {
    const qsizetype start = lastDelimiter(fileName) + 1;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot >= start ? fileName.left(dot) : fileName) + extension;
}

QString IncludeTrailingPathDelimiter(const QString& path) {
    if (!path.isEmpty() && isSep(path.back())) return path;
    const bool windows =
        path.contains(QLatin1Char('\\')) || (path.size() >= 2 && path[1] == QLatin1Char(':'));
    return path + (windows ? QLatin1Char('\\') : QLatin1Char('/'));
}

QString ExcludeTrailingPathDelimiter(const QString& path) {
    QString p = path;
    if (p.size() > 1 && isSep(p.back())) p.chop(1);
    return p;
}

int FindFirst(const QString& pathMask, int attr, TSearchRec& sr) {
    sr = TSearchRec();
    QString mapped;
    if (!TryMapSuitePath(pathMask, mapped)) return 5; // access denied
    const qsizetype slash = mapped.lastIndexOf(QLatin1Char('/'));
    sr.Folder = slash < 0 ? QDir::currentPath() : (slash == 0 ? QStringLiteral("/") : mapped.left(slash));
    QString mask = slash < 0 ? mapped : mapped.mid(slash + 1);
    if (mask.isEmpty() || mask == QLatin1String("*.*")) mask = QStringLiteral("*");
    sr.Wanted = attr;
    QDir dir(sr.Folder);
    if (!dir.exists()) return 3; // path not found
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    QDir::Filters filters = QDir::Files | QDir::System;
    if (attr & faDirectory) filters |= QDir::Dirs | QDir::NoDotAndDotDot;
    if (attr & faHidden) filters |= QDir::Hidden;
    QStringList names;
    for (const QString& n : dir.entryList(filters, QDir::NoSort))
        if (re.match(n).hasMatch()) names << n;
    QCollator order{QLocale(QLocale::Spanish)};
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return order.compare(a, b) < 0; });
    if (names.isEmpty()) return 2; // file not found
    sr.Pending = names;
    return FindNext(sr);
}

int FindNext(TSearchRec& sr) {
    if (sr.Pending.isEmpty()) return 18; // no more files
    fill(sr, sr.Pending.takeFirst());
    return 0;
}

void FindClose(TSearchRec& sr) {
    sr.Pending.clear();
}

QStringList FindFiles(const QString& pathMask) {
    QStringList out;
    TSearchRec sr;
    for (int r = FindFirst(pathMask, faAnyFile & ~faDirectory, sr); r == 0; r = FindNext(sr))
        out << sr.Name;
    FindClose(sr);
    return out;
}
