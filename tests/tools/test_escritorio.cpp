// Documents opened with the desktop's opener: each one starts it, and none leaves a finished child process
// behind (a zombie per opened file, for as long as the screen runs).
#include "Shell.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <unistd.h>

namespace {

class Escritorio : public UiTest {};

// Children of this process that have finished and were not reaped.
int HijosTerminados() {
    int n = 0;
    for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(e));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray s = f.readAll();
        // pid (name) state ppid ...: the name may hold blanks, so read after its closing parenthesis.
        const QList<QByteArray> campos = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (campos.size() > 1 && campos[1].toLongLong() == ::getpid() && campos[0] == "Z") ++n;
    }
    return n;
}

TEST_F(Escritorio, OpenedDocumentsLeaveNoFinishedChildBehind) {
    TestTempDir tmp;
    // A desktop opener of our own that notes what it was asked to open and ends at once.
    const QString bin = tmp.file(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString marcas = tmp.file(QStringLiteral("abiertos.txt"));
    {
        QFile opener(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(marcas).toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ':' + path);
    SetProgramLauncher({});
    const int antes = HijosTerminados();
    for (int i = 0; i < 4; ++i) {
        const QString doc = tmp.file(QStringLiteral("doc%1.txt").arg(i));
        QFile d(doc);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.close();
        EXPECT_EQ(ShellExecute(0, QString(), doc, QString(), QString(), SW_SHOW), SHELL_OK);
    }
    // Each document reached the opener.
    QElapsedTimer reloj;
    reloj.start();
    int lineas = 0;
    while (reloj.elapsed() < 10000) {
        QFile f(marcas);
        lineas = f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
        if (lineas == 4) break;
        QThread::msleep(20);
    }
    qputenv("PATH", path);
    EXPECT_EQ(lineas, 4);
    QThread::msleep(200);
    EXPECT_EQ(HijosTerminados(), antes);
}

} // namespace
