#include "Shell.h"

#include "Paths.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

namespace {

struct ShellState {
    QMutex mutex;
    TProgramLauncher launcher = DefaultProgramLauncher();
    QMap<QString, QList<QStringList>> aliases{
        {QStringLiteral("winword.exe"),
         {{QStringLiteral("lowriter")},
          {QStringLiteral("libreoffice"), QStringLiteral("--writer")},
          {QStringLiteral("soffice"), QStringLiteral("--writer")},
          {QStringLiteral("abiword")}}},
        {QStringLiteral("excel.exe"),
         {{QStringLiteral("localc")},
          {QStringLiteral("libreoffice"), QStringLiteral("--calc")},
          {QStringLiteral("soffice"), QStringLiteral("--calc")},
          {QStringLiteral("gnumeric")}}},
        {QStringLiteral("calc.exe"),
         {{QStringLiteral("gnome-calculator")},
          {QStringLiteral("kcalc")},
          {QStringLiteral("galculator")},
          {QStringLiteral("mate-calc")},
          {QStringLiteral("qalculate-gtk")},
          {QStringLiteral("xcalc")}}},
        {QStringLiteral("notepad.exe"),
         {{QStringLiteral("gedit")},
          {QStringLiteral("kate")},
          {QStringLiteral("mousepad")},
          {QStringLiteral("xed")},
          {QStringLiteral("pluma")}}},
    };
};

ShellState& shell() {
    static ShellState s;
    return s;
}

TProgramLauncher launcher() {
    QMutexLocker lock(&shell().mutex);
    return shell().launcher;
}

QString aliasKey(const QString& name) {
    QString base = name;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1).toLower();
    if (!base.contains(QLatin1Char('.'))) base += QStringLiteral(".exe");
    return base;
}

bool isWindowsProgram(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("exe") || suffix == QLatin1String("com") ||
           suffix == QLatin1String("bat") || suffix == QLatin1String("cmd");
}

// The first installed candidate of an alias: program path followed by its leading arguments.
QStringList resolveAlias(const QString& name, const TProgramLauncher& l) {
    for (const QStringList& candidate : ProgramAlias(name)) {
        if (candidate.isEmpty()) continue;
        const QString path = l.FindProgram(candidate[0]);
        if (!path.isEmpty()) return QStringList{path} + candidate.mid(1);
    }
    return {};
}

// Program names from the system's own code (WinExec, StartProgram): an alias, then PATH, then a path to an
// executable file.
QStringList resolveProgram(const QString& name, const TProgramLauncher& l) {
    QStringList cmd = resolveAlias(name, l);
    if (!cmd.isEmpty()) return cmd;
    QString mapped;
    if (!TryMapSuitePath(name, mapped)) return {};
    if (mapped.contains(QLatin1Char('/'))) {
        QFileInfo fi(mapped);
        if (fi.isFile() && fi.isExecutable()) return {fi.absoluteFilePath()};
        return {};
    }
    QString path = l.FindProgram(mapped);
    if (path.isEmpty() && isWindowsProgram(mapped))
        path = l.FindProgram(QFileInfo(mapped).completeBaseName());
    return path.isEmpty() ? QStringList() : QStringList{path};
}

// Arguments that name files of the suite, or Windows-style paths under a Linux folder, are given to the
// program as paths of this machine; false for a path that would leave MIRELO_HOME.
bool mapArguments(QStringList& args) {
    for (QString& a : args) {
        if (IsSuitePath(a)) {
            QString mapped;
            if (!TryMapSuitePath(a, mapped)) return false;
            a = mapped;
        } else if (a.startsWith(QLatin1Char('/')) && a.contains(QLatin1Char('\\'))) {
            a.replace(QLatin1Char('\\'), QLatin1Char('/'));
        }
    }
    return true;
}

bool looksLikeUrl(const QString& s) {
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    if (colon < 2) return false; // "c:\..." is a drive, not a scheme
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = s[i];
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('+') && c != QLatin1Char('-') &&
            c != QLatin1Char('.'))
            return false;
    }
    return true;
}

} // namespace

TProgramLauncher DefaultProgramLauncher() {
    TProgramLauncher l;
    l.OpenUrl = [](const QUrl& url) {
        // The desktop's opener, started detached: it belongs to init once started, so no opened document
        // leaves a finished child of ours behind. Without it, the toolkit's own way.
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!opener.isEmpty())
            return QProcess::startDetached(opener, {url.isLocalFile() ? url.toLocalFile() : url.toString()});
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return QDesktopServices::openUrl(url);
        return false;
    };
    l.Start = [](const QString& program, const QStringList& args, const QString& workingDir) {
        return QProcess::startDetached(program, args, workingDir);
    };
    l.FindProgram = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    return l;
}

void SetProgramLauncher(const TProgramLauncher& l) {
    const TProgramLauncher def = DefaultProgramLauncher();
    QMutexLocker lock(&shell().mutex);
    shell().launcher.OpenUrl = l.OpenUrl ? l.OpenUrl : def.OpenUrl;
    shell().launcher.Start = l.Start ? l.Start : def.Start;
    shell().launcher.FindProgram = l.FindProgram ? l.FindProgram : def.FindProgram;
}

void SetProgramAlias(const QString& windowsName, const QList<QStringList>& candidates) {
    QMutexLocker lock(&shell().mutex);
    if (candidates.isEmpty())
        shell().aliases.remove(aliasKey(windowsName));
    else
        shell().aliases[aliasKey(windowsName)] = candidates;
}

QList<QStringList> ProgramAlias(const QString& windowsName) {
    QMutexLocker lock(&shell().mutex);
    return shell().aliases.value(aliasKey(windowsName));
}

QStringList SplitCommandLine(const QString& commandLine) {
    QStringList out;
    QString cur;
    bool inQuotes = false, any = false;
    const qsizetype n = commandLine.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = commandLine[i];
        if (c == QLatin1Char('\\')) {
            // Backslashes are literal unless a quote follows them.
            qsizetype k = i;
            while (k < n && commandLine[k] == QLatin1Char('\\'))
                ++k;
            const qsizetype count = k - i;
            if (k < n && commandLine[k] == QLatin1Char('"')) {
                cur += QString(count / 2, QLatin1Char('\\'));
                if (count % 2) {
                    cur += QLatin1Char('"');
                    i = k;
                } else {
                    i = k - 1;
                }
            } else {
                cur += QString(count, QLatin1Char('\\'));
                i = k - 1;
            }
            any = true;
            continue;
        }
        if (c == QLatin1Char('"')) {
            if (inQuotes && i + 1 < n && commandLine[i + 1] == QLatin1Char('"')) {
                cur += QLatin1Char('"');
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            any = true;
            continue;
        }
        if (!inQuotes && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (any) out << cur;
            cur.clear();
            any = false;
            continue;
        }
        cur += c;
        any = true;
    }
    if (any) out << cur;
    return out;
}

HINSTANCE ShellExecute(HWND, const QString& operation, const QString& file, const QString& params,
                       const QString& directory, int) {
    const QString op = operation.trimmed().toLower();
    if (!op.isEmpty() && op != QLatin1String("open") && op != QLatin1String("explore")) return SE_ERR_NOASSOC;
    const QString f = file.trimmed();
    if (f.isEmpty()) return ERROR_FILE_NOT_FOUND;
    const TProgramLauncher l = launcher();
    QString dir;
    if (!directory.trimmed().isEmpty() && !TryMapSuitePath(directory.trimmed(), dir))
        return SE_ERR_ACCESSDENIED;

    if (!IsSuitePath(f) && looksLikeUrl(f)) return l.OpenUrl(QUrl(f)) ? SHELL_OK : SE_ERR_NOASSOC;

    if (isWindowsProgram(f)) {
        // Only the programs known by name start: a file name that comes from data never runs as a program.
        QStringList cmd = resolveAlias(f, l);
        QStringList args = SplitCommandLine(params);
        if (!mapArguments(args)) return SE_ERR_ACCESSDENIED;
        if (cmd.isEmpty()) {
            // None of the program's stand-ins is installed: a single document opens with the desktop's
            // application for it, as the program would have opened it.
            if (args.size() == 1 && !ProgramAlias(f).isEmpty() && QFileInfo(args[0]).isFile())
                return l.OpenUrl(QUrl::fromLocalFile(QFileInfo(args[0]).absoluteFilePath())) ? SHELL_OK
                                                                                             : SE_ERR_NOASSOC;
            return ERROR_FILE_NOT_FOUND;
        }
        return l.Start(cmd[0], cmd.mid(1) + args, dir) ? SHELL_OK : ERROR_BAD_FORMAT;
    }

    QString path;
    if (!TryMapSuitePath(f, path)) return SE_ERR_ACCESSDENIED;
    if (QDir::isRelativePath(path)) path = QDir(dir.isEmpty() ? QDir::currentPath() : dir).filePath(path);
    const QFileInfo fi(path);
    if (!fi.exists())
        return QFileInfo(fi.absolutePath()).isDir() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    return l.OpenUrl(QUrl::fromLocalFile(fi.absoluteFilePath())) ? SHELL_OK : SE_ERR_NOASSOC;
}

unsigned WinExec(const QString& commandLine, int) {
    QStringList parts = SplitCommandLine(commandLine);
    if (parts.isEmpty()) return static_cast<unsigned>(ERROR_FILE_NOT_FOUND);
    const TProgramLauncher l = launcher();
    const QStringList cmd = resolveProgram(parts.takeFirst(), l);
    if (cmd.isEmpty()) return static_cast<unsigned>(ERROR_FILE_NOT_FOUND);
    if (!mapArguments(parts)) return static_cast<unsigned>(ERROR_FILE_NOT_FOUND);
    return l.Start(cmd[0], cmd.mid(1) + parts, QString()) ? 33u : static_cast<unsigned>(ERROR_BAD_FORMAT);
}

bool StartProgram(const QString& program, const QStringList& args, const QString& workingDir) {
    const TProgramLauncher l = launcher();
    const QStringList cmd = resolveProgram(program, l);
    if (cmd.isEmpty()) return false;
    QString dir;
    if (!workingDir.isEmpty() && !TryMapSuitePath(workingDir, dir)) return false;
    return l.Start(cmd[0], cmd.mid(1) + args, dir);
}

QString FindProgram(const QString& name) {
    return launcher().FindProgram(name);
}
