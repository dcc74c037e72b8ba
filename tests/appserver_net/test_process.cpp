// The mirelo-appserver program itself: its announcement, a clean exit on SIGTERM, the refusal to listen in
// the clear outside loopback, and the user commands, whose passwords never appear in its output.
#include "CallSignal.h"
#include "NetAppServerClient.h"
#include "NetTestSupport.h"
#include "ServerIdentities.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <thread>

namespace {

// The build supplies the path as a string literal macro, so the tests run the program that belongs
// to this build.
const QString kExe = QStringLiteral(MIRELO_APPSERVER_EXE);

// The processor time a process has used so far, in clock ticks (user and system); -1 when it cannot be read.
qint64 CpuTicks(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    // The fields after the program's name, which is in parentheses and may hold blanks: utime and stime are
    // the 14th and 15th of the line, the 12th and 13th after the name.
    const QList<QByteArray> after = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (after.size() < 13) return -1;
    return after[11].toLongLong() + after[12].toLongLong();
}

// Runs the program as a child process. Destroying a QProcess kills a child that is still running,
// so a test that fails halfway leaves no server behind.
struct Server {
    QProcess proc;
    quint16 port = 0;
    QByteArray out;

    // Starts the program and waits for its "listening on" line; false when it exits or stays silent.
    bool start(const QStringList& args) {
        proc.start(kExe, args);
        if (!proc.waitForStarted(5000)) return false;
        QDeadlineTimer dl(20000);
        // The tests listen on port 0, which lets the system choose a free port, and this line is
        // how they learn the number. With the multiline option ^ and $ match at each line, so
        // other output around it does no harm.
        static const QRegularExpression re(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"),
                                           QRegularExpression::MultilineOption);
        // Checking the state ends the wait at once when the program exits early, instead of using
        // up the 20 seconds.
        while (!dl.hasExpired() && proc.state() == QProcess::Running) {
            // No event loop runs here, so this call is what lets QProcess take in output. Its
            // short wait also brings the loop back to the deadline and state checks.
            proc.waitForReadyRead(100);
            out += proc.readAllStandardOutput();
            auto m = re.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                port = quint16(m.captured(1).toUInt());
                return true;
            }
        }
        return false;
    }
    // SIGTERM, then the exit status (-1 when it did not exit in time).
    int terminate(int ms = 10000) {
        ::kill(pid_t(proc.processId()), SIGTERM);
        // A child that ignores the signal is killed and then waited for, so it is gone when -1 is
        // returned.
        if (!proc.waitForFinished(ms)) {
            proc.kill();
            proc.waitForFinished();
            return -1;
        }
        // -2 stands for an abnormal end. A program that did not handle SIGTERM would die of the
        // signal and give -2, so a 0 proves an orderly shutdown.
        return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -2;
    }
};

struct Outcome {
    int code;
    QString out, err;
};

// Runs the program once to its end with input on its standard input, and collects the exit code
// and both outputs.
Outcome run(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(kExe, args);
    p.waitForStarted(5000);
    p.write(input);
    // Closing the channel gives the program an end of input, so a command that reads a password
    // cannot wait for more.
    p.closeWriteChannel();
    // The limit keeps a program that starts serving when it should have refused from blocking the
    // test run.
    if (!p.waitForFinished(60000)) p.kill();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class Process : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so every test has its own directory and
    // database, while several runs within one test share them.
    QString db() const { return QStringLiteral("sqlite:") + m_dir.filePath("server.db"); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(Process, AnnouncesItsPortServesAndStopsCleanlyOnSigterm) {
    Server s;
    ASSERT_TRUE(s.start({"--db", db(), "--listen", "127.0.0.1:0", "--idle-timeout", "60"}))
        << s.out.toStdString() << s.proc.readAllStandardError().toStdString();
    TNetAppServerClient busy(QStringLiteral("127.0.0.1"), s.port);
    busy.Connect();
    TServerIdentity id = busy.Identify();
    // The program announces the network module's identity, which differs from the one used for the
    // local object.
    EXPECT_EQ(id.ServerName, QString::fromUtf16(ServerIdentities::RemoteServerName));
    EXPECT_EQ(id.ClassGuid, QString::fromUtf16(ServerIdentities::RemoteClassGuid));
    // A connected client that sends nothing must not hold the shutdown up.
    EXPECT_EQ(s.terminate(), 0);
    QString err = QString::fromUtf8(s.proc.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("stopped"))) << err.toStdString();
    TVariantArray none;
    // The connection ended with the server, so even this call, made without any sign-on, fails on
    // the client side.
    EXPECT_THROW(busy.Invoke(QStringLiteral("__Identify"), none), EDatabaseError);
}

TEST_F(Process, SigtermEndsAStatementThatWouldRunForEver) {
    Server s;
    ASSERT_TRUE(s.start({"--db", db(), "--demo", "--listen", "127.0.0.1:0", "--statement-timeout", "3600"}))
        << s.proc.readAllStandardError().toStdString();
    TNetAppServerClient c(QStringLiteral("127.0.0.1"), s.port);
    c.Connect();
    TVariantArray login{SignOnDataArray("", "ADMIN", "Admin.2025", "C", 1, "MNmTesal", "127.0.0.1", "DCOM"),
                        Variant(), Variant(QString())};
    ASSERT_EQ(c.Invoke("ProgramLogin", login).AsInteger(), 0)
        << VarToStr(login[SignOnArg::Error]).toStdString();
    std::thread caller([&] {
        TVariantArray a{
            VarArrayOf({Variant("WITH RECURSIVE NM_TESAL(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM "
                                "NM_TESAL) SELECT COUNT(*) FROM NM_TESAL")}),
            Variant(), Variant(QString())};
        try {
            c.Invoke("EjecutarSQL", a);
        } catch (const Exception&) {
        }
    });
    // The statement runs once the idle server starts using the processor: a tenth of a second of it.
    const qint64 idle = CpuTicks(s.proc.processId());
    ASSERT_GE(idle, 0);
    EXPECT_TRUE(WaitUntil([&] { return CpuTicks(s.proc.processId()) >= idle + 10; }, 10000));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(s.terminate(15000), 0);
    EXPECT_LT(t.elapsed(), 10000);
    caller.join();
}

TEST_F(Process, RefusesToListenInTheClearOutsideLoopback) {
    Outcome r = run({"--db", db(), "--listen", "0.0.0.0:0"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("TLS"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("listening")));
}

TEST_F(Process, ServesTlsWithACertificate) {
    QString cert = m_dir.filePath("cert.pem"), key = m_dir.filePath("key.pem"), why;
    if (!MakeSelfSignedCertificate(cert, key, why)) SKIP_WITHOUT_TOOL(why.toStdString());
    Server s;
    ASSERT_TRUE(s.start({"--db", db(), "--listen", "127.0.0.1:0", "--cert", cert, "--key", key}))
        << s.proc.readAllStandardError().toStdString();
    TNetClientOptions tls;
    tls.UseTls = true;
    tls.CaFile = cert;
    TNetAppServerClient c(QStringLiteral("127.0.0.1"), s.port, tls);
    c.Connect();
    EXPECT_NO_THROW(c.CheckIdentity(QString::fromUtf16(ServerIdentities::RemoteClassGuid),
                                    QString::fromUtf16(ServerIdentities::RemoteServerName)));
    EXPECT_EQ(s.terminate(), 0);
    Outcome bad =
        run({"--db", db(), "--listen", "127.0.0.1:0", "--cert", cert, "--key", m_dir.filePath("none")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_FALSE(bad.out.contains(QStringLiteral("listening")));
}

TEST_F(Process, UsageErrors) {
    // The rows are no arguments at all, an option without its value, an unknown option, a value
    // out of range, an unknown user command and an unknown user type.
    for (const QStringList& args :
         {QStringList{}, QStringList{"--db"}, QStringList{"--db", db(), "--bogus", "1"},
          QStringList{"--db", db(), "--max-connections", "0"},
          QStringList{"user", "frobnicate", "X", "--db", db()},
          QStringList{"user", "add", "X", "--db", db(), "--type", "Z"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // 2 is kept for a wrong command line. A well-formed command that cannot be carried out
        // gives 1, as the other tests here show.
        EXPECT_EQ(run(args).code, 2);
    }
}

TEST_F(Process, HelpPrintsTheUsageAndSucceeds) {
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"--db", db(), "--help"},
                                    QStringList{"user", "--help"}, QStringList{"user", "add", "--help"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Outcome r = run(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("uso: mirelo-appserver --db"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("--max-unsigned N"))) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST_F(Process, UserCommandsNeverShowThePassword) {
    const QByteArray secret = "Zq9-secreta-77";
    // The password goes in through standard input, because arguments can be read in the system's
    // process list.
    Outcome add =
        run({"user", "add", "ana", "--db", db(), "--type", "C", "--name", "Ana Ruiz"}, secret + "\n");
    // An ASSERT, since the commands that follow all need this user.
    ASSERT_EQ(add.code, 0) << add.err.toStdString();
    Outcome pw = run({"user", "passwd", "ana", "--db", db()}, "Otra-clave-88\n");
    EXPECT_EQ(pw.code, 0) << pw.err.toStdString();
    Outcome block = run({"user", "block", "ana", "--db", db(), "--message", "Vacaciones"});
    EXPECT_EQ(block.code, 0) << block.err.toStdString();
    Outcome list = run({"user", "list", "--db", db()});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    // The columns are separated by tabs. The name given as "ana" is listed as ANA, "bloqueado"
    // comes from the block command, and the fourth column is empty.
    EXPECT_TRUE(list.out.contains(QRegularExpression(QStringLiteral("^ANA\\tC\\tbloqueado\\t\\tAna Ruiz$"),
                                                     QRegularExpression::MultilineOption)))
        << list.out.toStdString();
    for (const Outcome& r : {add, pw, block, list}) {
        EXPECT_FALSE(r.out.contains(QString::fromUtf8(secret)) || r.err.contains(QString::fromUtf8(secret)));
        // Searching for the beginning of the second password also catches output that shows only
        // part of it.
        EXPECT_FALSE(r.out.contains(QStringLiteral("Otra-clave")) ||
                     r.err.contains(QStringLiteral("Otra-clave")));
    }
    // An empty line is no password. The command line itself is correct, so the code is 1 and not
    // 2, and the same goes for the unknown user below.
    Outcome empty = run({"user", "passwd", "ana", "--db", db()}, "\n");
    EXPECT_EQ(empty.code, 1);
    Outcome unknown = run({"user", "passwd", "nadie", "--db", db()}, "x\n");
    EXPECT_EQ(unknown.code, 1);
}
