// appserver_bench: NM_TESAL with many rows in a temporary SQLite file, opened whole through the local server
// object and through a mirelo-appserver on loopback, beside the sqlite3 command-line client running the same
// SELECT into /dev/null in the same run; then concurrent TCP clients doing open + edit + post cycles. Then
// the same open at each size of the scale (a database of its own each, by default 10,000, 100,000 and
// 1,000,000 rows), one "RESULT appserver_scale" line per size: a ratio that grows with the size is a cost
// that grows faster than the rows.
//
//   appserver_bench [--rows N] [--seconds S] [--clients N] [--repeat N] [--scale N,N,...|0] [--pg CONNINFO]
//                   [--servers N]
//
// With --pg (a libpq connection string of an empty database whose user may create roles, and psql on the
// path) the whole-table open through a mirelo-appserver on that database is timed beside psql writing the
// same SELECT to /dev/null. With --servers N (2 and more) as well, N mirelo-appserver processes serve that
// database: the others are started while the first serves a load, then the concurrent clients' cycles run
// on one of them beside the same clients spread over all N (each the best of two turns, taken alternately),
// and clients at every server edit the same rows at once ("RESULT appserver_scaleout": the throughput ratio,
// the failed cycles, and the lost updates, a change kept that another's kept change overwrote). On one
// machine the servers share its cores with the database and the clients, so a second server gains only what
// the first one could not use; --server-cpus K gives each server K CPUs of its own (server n the CPUs n*K to
// n*K+K-1), as servers on machines of their own would have, the clients keeping off them, and each turn
// prints the servers' CPU time a cycle and how idle the whole machine was.
//
// The opens take their rows as they arrive (InvokeInto), as a client dataset fills its store. Against the
// real mirelo-appserver with its default limits it also measures, each from a fresh peak of the server's
// memory: one open of the whole table beside the packet's size on the wire (server_open_ratio), a 2 MB
// request of empty arrays after sign-on beside its size (request_memory_ratio, refused by the decoder's
// budget) and four clients opening the whole table at once (four_opens_mb).
#include "AppServerService.h"
#include "BenchSupport.h"
#include "DataPacket.h"
#include "DbBackend.h"
#include "DemoData.h"
#include "LocalServerRegistry.h"
#include "NetAppServerClient.h"
#include "ServerCore.h"
#include "ServerIdentities.h"
#include "WireCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* kUser = "BENCH";
const char* kPassword = "Bench#2024-rend";
const char* kProgram = "MNmTesal";
const char* kSelect = "SELECT * FROM NM_TESAL";

struct Config {
    qint64 rows = 100000;
    int seconds = 10;
    int clients = 32;
    int repeat = 3;
    QList<qint64> scale = {10000, 100000, 1000000};
    QString pg;
    int servers = 1;
    int serverCpus =
        0; // the scale-out's servers each on CPUs of their own (0: wherever the system puts them)
};

Config parseArgs(const QStringList& a) {
    Config c;
    for (int i = 1; i + 1 < a.size(); i += 2) {
        qint64 v = a[i + 1].toLongLong();
        if (a[i] == "--rows")
            c.rows = v;
        else if (a[i] == "--seconds")
            c.seconds = int(v);
        else if (a[i] == "--clients")
            c.clients = int(v);
        else if (a[i] == "--repeat")
            c.repeat = int(v);
        else if (a[i] == "--pg")
            c.pg = a[i + 1];
        else if (a[i] == "--server-cpus")
            c.serverCpus = int(qBound(qint64(0), v, qint64(64)));
        else if (a[i] == "--servers")
            c.servers = int(qBound(qint64(1), v, qint64(8)));
        else if (a[i] == "--scale") {
            c.scale.clear();
            for (const QString& n : a[i + 1].split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (n.toLongLong() > 0) c.scale << n.toLongLong();
        }
    }
    return c;
}

Variant call(IAppServer& s, const char* method, TVariantArray args) {
    return s.Invoke(method, args);
}

void signOn(IAppServer& s, int company) {
    TVariantArray args{
        VarArrayOf({"", kUser, kPassword, "C", Variant(company), kProgram, "127.0.0.1", "SQLITE"}), Variant(),
        Variant(QString())};
    int r = s.Invoke("ProgramLogin", args).AsInteger();
    if (r == 1) throw Exception(QStringLiteral("ProgramLogin: ") + args[2].AsString());
    TVariantArray e{VarArrayOf({Variant(company)})};
    s.Invoke("AsignaEmpresa", e);
}

// The generated rows and the benchmark's user, who holds every company they were spread over (more than
// asked when the rows would not fit the work-group codes of four). Returns those companies; written gets the
// rows.
QList<int> fillBenchData(TServerCore& core, qint64 rows, qint64& written) {
    QList<int> companies;
    written = GenerateLargeData(core, rows, 4, &companies);
    if (companies.isEmpty()) throw Exception(QStringLiteral("no rows generated"));
    core.UserAdd(kUser, kPassword, 'C', QStringLiteral("Rendimiento"), companies, companies.first());
    core.UserSetPermissions(kUser, kProgram, QStringLiteral("SSSSSSSSS"));
    return companies;
}

// A new SQLite file with the demo and the generated rows; returns the companies holding them.
QList<int> prepareSqlite(const QString& db, qint64 rows) {
    QElapsedTimer t;
    t.start();
    TServerOptions o;
    o.DbSpec = QStringLiteral("sqlite:") + db;
    auto core = TServerCore::Create(o);
    FillDemo(*core);
    qint64 written = 0;
    QList<int> companies = fillBenchData(*core, rows, written);
    std::printf("data: %lld NM_TESAL rows over %lld companies generated in %.0f ms\n", written,
                qint64(companies.size()), double(t.elapsed()));
    return companies;
}

Variant noParams() {
    return ParamsToVariant({});
}

// Counts the rows of a streamed open and lets them go, as a receiver that stores them elsewhere would.
class RowCounter : public IPacketSink {
public:
    void BeginRows(const std::vector<TPacketField>& fields) override { Fields = fields.size(); }
    void Row(TVariantArray& values) override {
        if (values.size() != Fields) throw Exception(QStringLiteral("row of the wrong width"));
        ++Rows;
    }
    void EndRows(const std::vector<TPacketField>&) override {}
    size_t Fields = 0;
    qint64 Rows = 0;
};

// Opens the whole table through the provider with its rows handed on as they arrive (what the local object
// and the network client do for a client dataset), and returns the row count; callMs gets the call's
// share (here the whole open: the rows arrive within the call).
qint64 openAll(IAppServer& s, double& callMs) {
    QElapsedTimer t;
    t.start();
    RowCounter rows;
    TVariantArray args{Variant("DtsPNmTesal"), Variant(kSelect), noParams()};
    Variant closing = s.InvokeInto(QStringLiteral("AS_GetRecords"), args, rows);
    callMs = t.nsecsElapsed() / 1e6;
    // A back end that does not stream gives the whole packet back instead.
    return rows.Fields ? rows.Rows : qint64(PacketFromVariant(closing).Rows.size());
}

// The whole packet's size on the wire: the rows counted as they are encoded, none kept.
class WireSize : public IPacketSink {
public:
    void BeginRows(const std::vector<TPacketField>&) override {}
    void Row(TVariantArray& values) override {
        Bytes += EncodeVariant(Variant::Array(std::move(values))).size();
    }
    void EndRows(const std::vector<TPacketField>& fields) override {
        Bytes += EncodeVariant(FieldsToVariant(fields)).size() + 10;
    }
    qint64 Bytes = 0;
};

// A core of the benchmark's own on the SQLite file, the bounds of one response lifted.
std::unique_ptr<TServerCore> unboundedCore(const QString& db) {
    TServerOptions o;
    o.DbSpec = QStringLiteral("sqlite:") + db;
    o.MaxResultRows = 0;
    o.MaxResultBytes = 0;
    return TServerCore::Create(o);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, size_t(p * double(v.size())));
    return v[i];
}

double sqliteCliMs(const QString& cli, const QString& db, int repeat) {
    return BestOfMs(repeat, [&] {
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/null"));
        p.start(cli, {db, QString::fromLatin1(kSelect)});
        p.waitForFinished(-1);
        if (p.exitCode() != 0) throw Exception(QStringLiteral("sqlite3 failed"));
    });
}

// A memory figure of /proc/PID/status in MB ("VmHWM": the peak, "VmRSS": now).
double statusMb(qint64 pid, const char* field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QRegularExpression re(QStringLiteral("%1:\\s+(\\d+) kB").arg(QLatin1String(field)));
    auto m = re.match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : 0;
}

double peakMb(qint64 pid) {
    return statusMb(pid, "VmHWM");
}

// Starts the peak (VmHWM) of a process of ours again from its present memory.
void resetPeak(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

struct CycleStats {
    std::vector<double> latencies;
    qint64 cycles = 0;
    qint64 failed = 0;
    QString firstFailure;
};

// One row of NM_TESAL by company and work group, through the provider.
TDataPacket openRow(IAppServer& c, int company, int group) {
    TPacketParams ps{{"COD_EMPR", ftInteger, ptInput, Variant(company)},
                     {"COD_GRUT", ftInteger, ptInput, Variant(group)}};
    return PacketFromVariant(
        call(c, "AS_GetRecords",
             {Variant("DtsPNmTesal"),
              Variant("SELECT * FROM NM_TESAL WHERE COD_EMPR = :COD_EMPR AND COD_GRUT = :COD_GRUT"),
              ParamsToVariant(ps)}));
}

int fieldOf(const TDataPacket& p, const char* name) {
    for (size_t i = 0; i < p.Fields.size(); ++i)
        if (p.Fields[i].Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return int(i);
    throw Exception(QStringLiteral("%1 missing").arg(QLatin1String(name)));
}

double valueOf(const TDataPacket& p, int col) {
    return p.Rows.at(0)[size_t(col)].IsNull() ? 0 : p.Rows.at(0)[size_t(col)].AsDouble();
}

// Posts the packet's one row with one column changed; the refusals come back.
std::vector<TReconcileErrorInfo> postValue(IAppServer& c, const TDataPacket& p, const char* column,
                                           double value) {
    TDelta delta;
    delta.Fields = p.Fields;
    TDeltaRecord rec;
    rec.Kind = ukModify;
    rec.OldValues = p.Rows.at(0);
    rec.NewValues.assign(p.Fields.size(), Variant());
    rec.NewValues[size_t(fieldOf(p, column))] = Variant(value);
    delta.Records.push_back(rec);
    return ErrorsFromVariant(
        call(c, "AS_ApplyUpdates",
             {Variant("DtsPNmTesal"), Variant(QString()), DeltaToVariant(delta), Variant(0)}));
}

// One client: signs on, then for the given time opens one row of its own, changes NUM_HOME and posts it. The
// clients of one company take turns over disjoint work groups (slot, slot + groupSlots, ...), so no cycle
// ever meets another client's change.
void cycleClient(quint16 port, int index, const QList<int>& companies, int groupSlots,
                 const std::vector<int>& groups, int seconds, CycleStats& out) {
    try {
        TNetAppServerClient c(QStringLiteral("127.0.0.1"), port);
        c.Connect();
        int company = companies[index % int(companies.size())];
        int slot = index / int(companies.size());
        signOn(c, company);
        QElapsedTimer run;
        run.start();
        size_t turn = 0;
        const size_t perSlot = groups.size() / size_t(groupSlots);
        while (run.elapsed() < qint64(seconds) * 1000) {
            int group = groups[size_t(slot) + size_t(groupSlots) * (turn++ % perSlot)];
            QElapsedTimer t;
            t.start();
            try {
                const TDataPacket packet = openRow(c, company, group);
                if (packet.Rows.size() != 1) throw Exception(QStringLiteral("row not found"));
                const double old = valueOf(packet, fieldOf(packet, "NUM_HOME"));
                auto refused = postValue(c, packet, "NUM_HOME", old >= 400 ? 100.0 : old + 1);
                if (!refused.empty()) throw Exception(QStringLiteral("refused: ") + refused[0].Message);
                out.latencies.push_back(t.nsecsElapsed() / 1e6);
                ++out.cycles;
            } catch (const Exception& e) {
                ++out.failed;
                if (out.firstFailure.isEmpty()) out.firstFailure = e.Message;
                if (!c.IsConnected()) c.Connect(), signOn(c, company);
            }
        }
    } catch (const Exception& e) {
        ++out.failed;
        if (out.firstFailure.isEmpty()) out.firstFailure = e.Message;
    }
}

// A mirelo-appserver on the given database; returns its port (0 when it did not start).
quint16 startServer(QProcess& server, const QString& exe, const QString& db, const QString& log,
                    int clients) {
    // The server's log would mix with the figures, and an unread pipe would stall it once full.
    server.setStandardErrorFile(log);
    // All clients sign on at once: room for them in the pool of connections not signed on too.
    server.start(exe, {"--db", db, "--listen", "127.0.0.1:0", "--max-connections",
                       QString::number(clients + 8), "--max-per-peer", QString::number(clients + 8),
                       "--max-unsigned", QString::number(clients + 8)});
    QByteArray out;
    static const QRegularExpression re(QStringLiteral("listening on [^:]+:(\\d+)"));
    while (server.waitForReadyRead(20000)) {
        out += server.readAllStandardOutput();
        auto m = re.match(QString::fromLatin1(out));
        if (m.hasMatch()) return quint16(m.captured(1).toUInt());
    }
    return 0;
}

// Ends a server started by startServer and waits for it.
void stopServer(QProcess& server) {
    ::kill(pid_t(server.processId()), SIGTERM);
    if (!server.waitForFinished(30000)) server.kill();
}

// The PostgreSQL leg: the same rows on the given database, the TCP open beside psql. Returns the ratio, 0
// when it could not run.
double pgRatio(const Config& cfg, const QString& serverExe, const QString& logFile) {
    QString psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (psql.isEmpty()) {
        std::fprintf(stderr, "appserver_bench: --pg needs psql\n");
        return 0;
    }
    try {
        TServerOptions o;
        o.DbSpec = cfg.pg;
        auto core = TServerCore::Create(o);
        FillDemo(*core);
        if (core->UserList().contains(QLatin1String(kUser))) {
            std::fprintf(stderr, "appserver_bench: --pg wants an empty database\n");
            return 0;
        }
        qint64 written = 0;
        fillBenchData(*core, cfg.rows, written);
    } catch (const Exception& e) {
        std::fprintf(stderr, "appserver_bench: preparing PostgreSQL: %s\n", qPrintable(e.Message));
        return 0;
    }
    double psqlMs = BestOfMs(cfg.repeat, [&] {
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/null"));
        p.start(psql, {"-X", "-q", "-A", "-t", "-d", cfg.pg, "-c", QString::fromLatin1(kSelect)});
        p.waitForFinished(-1);
    });
    QProcess server;
    quint16 port = startServer(server, serverExe, cfg.pg, logFile, cfg.clients);
    if (port == 0) std::fprintf(stderr, "appserver_bench: the server did not start on PostgreSQL\n");
    double tcpMs = 0, callMs = 0;
    qint64 rows = 0;
    if (port) try {
            TNetAppServerClient c(QStringLiteral("127.0.0.1"), port);
            c.Connect();
            signOn(c, 101);
            tcpMs = BestOfMs(cfg.repeat, [&] { rows = openAll(c, callMs); });
        } catch (const Exception& e) {
            std::fprintf(stderr, "appserver_bench: PostgreSQL TCP client: %s\n", qPrintable(e.Message));
        }
    stopServer(server);
    std::printf("PostgreSQL: psql %s > /dev/null: %.1f ms; TCP client, open all: %.1f ms (%lld rows)\n",
                kSelect, psqlMs, tcpMs, rows);
    return psqlMs > 0 && tcpMs > 0 ? tcpMs / psqlMs : 0;
}

// The scale-out leg (--pg with --servers N): N mirelo-appserver processes on the one PostgreSQL database.

bool changedByAnother(const std::vector<TReconcileErrorInfo>& refused) {
    return refused.size() == 1 && refused[0].ErrorCode == 5 &&
           refused[0].Message.startsWith(
               QStringLiteral("El registro fue modificado o borrado por otro usuario"));
}

// The cycles of cfg.clients clients for seconds, client i at ports[i % ports.size()]; adds to all.
void cycleRun(const std::vector<quint16>& ports, const QList<int>& companies, const std::vector<int>& groups,
              int clients, int seconds, CycleStats& all) {
    const int groupSlots = (clients + int(companies.size()) - 1) / int(companies.size());
    std::vector<CycleStats> stats(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            cycleClient(ports[size_t(i) % ports.size()], i, companies, groupSlots, groups, seconds,
                        stats[size_t(i)]);
        });
    for (auto& t : threads)
        t.join();
    for (auto& s : stats) {
        all.cycles += s.cycles;
        all.failed += s.failed;
        all.latencies.insert(all.latencies.end(), s.latencies.begin(), s.latencies.end());
        if (all.firstFailure.isEmpty()) all.firstFailure = s.firstFailure;
    }
}

// CPU time in seconds: of one process (user and system), or the machine's busy and idle time.
double processCpuS(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = f.readAll();
    // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK))
                              : 0;
}

void machineCpuS(double& busy, double& idle) {
    QFile f(QStringLiteral("/proc/stat"));
    busy = idle = 0;
    if (!f.open(QIODevice::ReadOnly)) return;
    const QList<QByteArray> v = f.readLine().simplified().split(' ');
    for (int i = 1; i < v.size(); ++i)
        (i == 4 || i == 5 ? idle : busy) += v[i].toDouble() / double(sysconf(_SC_CLK_TCK));
}

struct ScaleOutStats {
    double onePerS = 0, manyPerS = 0;
    qint64 failed = 0, lost = 0, accepted = 0, refused = 0;
    double secondStartMs = 0;
    QString firstFailure;
};

// Clients at every server editing the same few rows at once: each reads a row, adds 1 to VAL_SEHO and posts
// it; a post that meets another's change must be refused with the changed-by-another message (the client
// reads again). A row's growth must then be the posts accepted for it: what falls short is a lost update.
// First the plain case: the same row read at two servers, changed through the first, posted stale through
// the second.
void sameRows(const std::vector<quint16>& ports, int company, const std::vector<int>& groups, int seconds,
              ScaleOutStats& out) {
    auto fail = [&](const QString& why) {
        ++out.failed;
        if (out.firstFailure.isEmpty()) out.firstFailure = why;
    };
    try {
        TNetAppServerClient a(QStringLiteral("127.0.0.1"), ports[0]),
            b(QStringLiteral("127.0.0.1"), ports[1]);
        a.Connect();
        b.Connect();
        signOn(a, company);
        signOn(b, company);
        const TDataPacket atA = openRow(a, company, groups[0]), atB = openRow(b, company, groups[0]);
        const int col = fieldOf(atA, "VAL_SEHO");
        if (!postValue(a, atA, "VAL_SEHO", valueOf(atA, col) + 1).empty())
            fail(QStringLiteral("first post refused"));
        const auto stale = postValue(b, atB, "VAL_SEHO", valueOf(atB, col) + 1);
        if (stale.empty())
            ++out.lost;
        else if (!changedByAnother(stale))
            fail(QStringLiteral("stale post: ") + stale[0].Message);
    } catch (const Exception& e) {
        fail(e.Message);
    }

    const size_t rows = std::min<size_t>(4, groups.size());
    const int clients = 4 * int(ports.size());
    std::vector<double> before(rows), after(rows);
    std::vector<std::atomic<qint64>> accepted(rows);
    std::atomic<qint64> refused{0};
    std::mutex failLock;
    auto readAll = [&](std::vector<double>& into) {
        TNetAppServerClient c(QStringLiteral("127.0.0.1"), ports[0]);
        c.Connect();
        signOn(c, company);
        for (size_t r = 0; r < rows; ++r) {
            const TDataPacket p = openRow(c, company, groups[r]);
            into[r] = valueOf(p, fieldOf(p, "VAL_SEHO"));
        }
    };
    try {
        readAll(before);
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i] {
                try {
                    TNetAppServerClient c(QStringLiteral("127.0.0.1"), ports[size_t(i) % ports.size()]);
                    c.Connect();
                    signOn(c, company);
                    QElapsedTimer run;
                    run.start();
                    for (size_t turn = size_t(i); run.elapsed() < qint64(seconds) * 1000; ++turn) {
                        const size_t r = turn % rows;
                        const TDataPacket p = openRow(c, company, groups[r]);
                        const auto refusals =
                            postValue(c, p, "VAL_SEHO", valueOf(p, fieldOf(p, "VAL_SEHO")) + 1);
                        if (refusals.empty())
                            ++accepted[r];
                        else if (changedByAnother(refusals))
                            ++refused;
                        else
                            throw Exception(QStringLiteral("post refused: ") + refusals[0].Message);
                    }
                } catch (const Exception& e) {
                    std::lock_guard<std::mutex> g(failLock);
                    fail(e.Message);
                }
            });
        for (auto& t : threads)
            t.join();
        readAll(after);
    } catch (const Exception& e) {
        fail(e.Message);
        return;
    }
    for (size_t r = 0; r < rows; ++r) {
        out.accepted += accepted[r];
        out.lost += qMax<qint64>(0, accepted[r] - qint64(after[r] - before[r] + 0.5));
    }
    out.refused = refused;
}

// The cycles at one server beside the same load spread over `servers`, each the best of two turns taken
// alternately; before them the second server is started while the first one serves a load; then the edits
// of the same rows through all of them.
bool pgScaleOut(const Config& cfg, const QString& serverExe, const QTemporaryDir& dir, ScaleOutStats& out) {
    QList<int> companies;
    std::vector<int> groups;
    try {
        TServerOptions o;
        o.DbSpec = cfg.pg;
        auto core = TServerCore::Create(o);
        companies = core->UserGet(QLatin1String(kUser)).Companies;
        if (companies.isEmpty()) throw Exception(QStringLiteral("the benchmark's user has no companies"));
        auto r = RunSql(core->AdminDb(),
                        QStringLiteral("SELECT COD_GRUT FROM NM_TESAL WHERE COD_EMPR > 100 GROUP BY COD_GRUT "
                                       "HAVING COUNT(*) = %1 ORDER BY COD_GRUT LIMIT 2000")
                            .arg(companies.size()),
                        {}, nullptr);
        for (const auto& row : r.Rows)
            groups.push_back(row[0].AsInteger());
    } catch (const Exception& e) {
        std::fprintf(stderr, "appserver_bench: scale-out: %s\n", qPrintable(e.Message));
        return false;
    }
    const int groupSlots = (cfg.clients + int(companies.size()) - 1) / int(companies.size());
    if (groups.size() < size_t(groupSlots) + 4) {
        std::fprintf(stderr, "appserver_bench: scale-out: too few work groups for %d clients\n", cfg.clients);
        return false;
    }
    // The contention rows are the last work groups, which no cycle client uses.
    const std::vector<int> contended(groups.end() - 4, groups.end());
    groups.resize(groups.size() - 4);

    // With CPUs of their own for the servers, the clients (this process's threads, made from here on) keep
    // off them, as clients on other machines would.
    cpu_set_t mine;
    CPU_ZERO(&mine);
    sched_getaffinity(0, sizeof mine, &mine);
    if (cfg.serverCpus > 0) {
        cpu_set_t rest;
        CPU_ZERO(&rest);
        for (int c = cfg.servers * cfg.serverCpus; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &mine)) CPU_SET(c, &rest);
        if (CPU_COUNT(&rest) > 0) sched_setaffinity(0, sizeof rest, &rest);
    }
    struct TRestore {
        cpu_set_t& Set;
        ~TRestore() { sched_setaffinity(0, sizeof Set, &Set); }
    } restore{mine};

    std::vector<std::unique_ptr<QProcess>> servers;
    std::vector<quint16> ports;
    auto start = [&](int n) {
        servers.push_back(std::make_unique<QProcess>());
        if (cfg.serverCpus > 0) {
            // Server n on CPUs n * k to n * k + k - 1, as if each had a machine of k cores.
            const int first = n * cfg.serverCpus, count = cfg.serverCpus;
            servers.back()->setChildProcessModifier([first, count] {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int c = first; c < first + count; ++c)
                    CPU_SET(c, &set);
                sched_setaffinity(0, sizeof set, &set);
            });
        }
        const quint16 port =
            startServer(*servers.back(), serverExe, cfg.pg,
                        dir.filePath(QStringLiteral("server-pg-%1.log").arg(n)), cfg.clients);
        if (port) ports.push_back(port);
        return port != 0;
    };
    auto stopAll = [&] {
        for (auto& s : servers)
            stopServer(*s);
    };
    bool ok = start(0);
    if (ok) {
        // The others start while the first serves a load of half the clients.
        CycleStats warm;
        std::thread load([&] { cycleRun({ports[0]}, companies, groups, cfg.clients / 2, 3, warm); });
        QThread::msleep(1000);
        QElapsedTimer t;
        t.start();
        for (int n = 1; ok && n < cfg.servers; ++n)
            ok = start(n);
        out.secondStartMs = t.nsecsElapsed() / 1e6 / qMax(1, cfg.servers - 1);
        load.join();
        out.failed += warm.failed;
        if (out.firstFailure.isEmpty()) out.firstFailure = warm.firstFailure;
    }
    if (!ok) {
        std::fprintf(stderr, "appserver_bench: scale-out: a server did not start\n");
        stopAll();
        return false;
    }
    for (int turn = 0; turn < 2; ++turn) {
        for (bool spread : {false, true}) {
            CycleStats s;
            // What the servers and the whole machine (the database, the clients, anything else) spend.
            auto serversCpu = [&] {
                double sum = 0;
                for (auto& p : servers)
                    sum += processCpuS(p->processId());
                return sum;
            };
            double busy0 = 0, idle0 = 0, busy1 = 0, idle1 = 0;
            const double cpu0 = serversCpu();
            machineCpuS(busy0, idle0);
            cycleRun(spread ? ports : std::vector<quint16>{ports[0]}, companies, groups, cfg.clients,
                     cfg.seconds, s);
            const double cpu1 = serversCpu();
            machineCpuS(busy1, idle1);
            const double perS = double(s.cycles) / cfg.seconds;
            const double idleShare = (idle1 - idle0) / qMax(1e-9, busy1 - busy0 + idle1 - idle0);
            std::printf(
                "PostgreSQL, %d TCP clients on %d server(s), open + edit + post for %d s: %lld cycles "
                "(%.0f/s), %lld failed, p50 %.2f ms, p99 %.2f ms; servers' CPU %.2f ms a cycle, "
                "machine %.0f%% idle\n",
                cfg.clients, spread ? cfg.servers : 1, cfg.seconds, s.cycles, perS, s.failed,
                median(s.latencies), percentile(s.latencies, 0.99),
                s.cycles ? (cpu1 - cpu0) * 1000 / double(s.cycles) : 0, idleShare * 100);
            std::fflush(stdout);
            double& best = spread ? out.manyPerS : out.onePerS;
            best = std::max(best, perS);
            out.failed += s.failed;
            if (out.firstFailure.isEmpty()) out.firstFailure = s.firstFailure;
        }
    }
    sameRows(ports, companies.first(), contended, qMax(2, cfg.seconds / 2), out);
    stopAll();
    return true;
}

// The scale: at each size a database of its own, read whole by the sqlite3 client, by a session called in
// process (what the local object forwards to) and by a TCP client of a service on loopback (what
// mirelo-appserver runs). Both serve one core of the benchmark's own with the bounds of one response lifted,
// so every size of the scale is served whatever the defaults (the first figures above use them). Per-row
// figures are printed beside the ratios, so what grows is seen directly.
bool scaleRun(const Config& cfg, const QString& cli, const QTemporaryDir& dir) {
    for (qint64 size : cfg.scale) {
        const QString db = dir.filePath(QStringLiteral("scale-%1.db").arg(size));
        double cliMs = 0, localMs = 0, tcpMs = 0, localCallMs = 0, tcpCallMs = 0;
        qint64 localRows = 0, tcpRows = 0;
        try {
            prepareSqlite(db, size);
            cliMs = sqliteCliMs(cli, db, cfg.repeat);
            auto core = unboundedCore(db);
            {
                auto local = core->NewSession(QStringLiteral("local"));
                signOn(*local, 101);
                localMs = BestOfMs(cfg.repeat, [&] { localRows = openAll(*local, localCallMs); });
            }
            TServiceOptions so;
            so.ClassGuid = QString::fromUtf16(ServerIdentities::RemoteClassGuid);
            so.ServerName = QString::fromUtf16(ServerIdentities::RemoteServerName);
            TAppServerService service(so, [&core](const QString& peer) -> std::unique_ptr<IAppServer> {
                return core->NewSession(peer);
            });
            service.Start();
            TNetAppServerClient c(QStringLiteral("127.0.0.1"), service.Port());
            c.Connect();
            signOn(c, 101);
            tcpMs = BestOfMs(cfg.repeat, [&] { tcpRows = openAll(c, tcpCallMs); });
        } catch (const Exception& e) {
            std::fprintf(stderr, "appserver_bench: scale at %lld rows: %s\n", size, qPrintable(e.Message));
            return false;
        }
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(db + QLatin1String(suffix));
        const double perRow = 1e6 / double(qMax<qint64>(size, 1)); // ms to ns per row
        std::printf("scale %lld rows: sqlite3 %.1f ms (%.0f ns/row); local %.1f ms (%lld rows, %.0f ns/row, "
                    "last call %.1f ms); TCP %.1f ms (%lld rows, %.0f ns/row, last call %.1f ms)\n",
                    size, cliMs, cliMs * perRow, localMs, localRows, localMs * perRow, localCallMs, tcpMs,
                    tcpRows, tcpMs * perRow, tcpCallMs);
        std::printf("RESULT appserver_scale rows=%lld local_ratio=%.2f tcp_ratio=%.2f\n", size,
                    cliMs > 0 ? localMs / cliMs : 0, cliMs > 0 ? tcpMs / cliMs : 0);
        std::fflush(stdout);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    Config cfg = parseArgs(app.arguments());
    QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    QString serverExe = QCoreApplication::applicationDirPath() + QStringLiteral("/mirelo-appserver");
    if (cli.isEmpty() || !QFile::exists(serverExe)) {
        std::fprintf(stderr, "appserver_bench: needs the sqlite3 client and %s\n", qPrintable(serverExe));
        return 1;
    }
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    QList<int> companies;
    try {
        companies = prepareSqlite(db, cfg.rows);
    } catch (const Exception& e) {
        std::fprintf(stderr, "appserver_bench: preparing the data: %s\n", qPrintable(e.Message));
        return 1;
    }
    std::vector<int> groups;
    {
        // The work groups that have a row in every generated company, for the cycles.
        QProcess p;
        p.start(cli, {db, QStringLiteral("SELECT COD_GRUT FROM NM_TESAL WHERE COD_EMPR > 100 GROUP BY "
                                         "COD_GRUT HAVING COUNT(*) = %1 ORDER BY COD_GRUT LIMIT 2000")
                              .arg(companies.size())});
        p.waitForFinished(-1);
        for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty()) groups.push_back(line.trimmed().toInt());
        if (groups.empty()) {
            std::fprintf(stderr, "appserver_bench: no work group found in every company\n");
            return 1;
        }
    }

    double cliMs = sqliteCliMs(cli, db, cfg.repeat);
    std::printf("sqlite3 client, %s > /dev/null: %.1f ms\n", kSelect, cliMs);

    double localMs = 0, localCallMs = 0;
    qint64 localRows = 0;
    try {
        auto local = CreateLocalServer(QString::fromUtf16(ServerIdentities::LocalClassGuid),
                                       QString::fromUtf16(ServerIdentities::LocalServerName),
                                       QString::fromUtf16(ServerIdentities::LocalPublicKeyToken));
        call(*local, "Set_Appserver", {Variant("SQLITE"), Variant(db)});
        signOn(*local, 101);
        localMs = BestOfMs(cfg.repeat, [&] { localRows = openAll(*local, localCallMs); });
    } catch (const Exception& e) {
        std::fprintf(stderr, "appserver_bench: local object: %s\n", qPrintable(e.Message));
        return 1;
    }
    std::printf("local object, open all: %.1f ms (%lld rows; last call %.1f ms)\n", localMs, localRows,
                localCallMs);

    QProcess server;
    const quint16 port = startServer(server, serverExe, "sqlite:" + db,
                                     dir.filePath(QStringLiteral("server.log")), cfg.clients);
    if (port == 0) {
        std::fprintf(stderr, "appserver_bench: the server did not start\n");
        return 1;
    }
    double tcpMs = 0, tcpCallMs = 0, openGrowthMb = 0, packetMb = 0, requestGrowthMb = 0, requestMb = 0,
           concurrentMb = 0;
    qint64 tcpRows = 0;
    try {
        // The server's memory for one request after sign-on, beside the request's size: a frame of two
        // megabytes of empty arrays, refused by the decoder's budget.
        {
            TNetAppServerClient c(QStringLiteral("127.0.0.1"), port);
            c.Connect();
            signOn(c, 101);
            TVariantArray many(2 * 1024 * 1024 - 64, Variant::Array({}));
            TWireRequest probe;
            probe.Method = QStringLiteral("BuscarFechaServidor");
            probe.Args = many;
            requestMb = double(EncodeRequest(probe).size()) / (1024.0 * 1024.0);
            const double before = statusMb(server.processId(), "VmRSS");
            resetPeak(server.processId());
            try {
                call(c, "BuscarFechaServidor", std::move(many));
            } catch (const Exception&) {
                // refused, as it should be
            }
            QThread::msleep(200);
            requestGrowthMb = peakMb(server.processId()) - before;
        }
        TNetAppServerClient c(QStringLiteral("127.0.0.1"), port);
        c.Connect();
        signOn(c, 101);
        // The server's memory for one open of the whole table, beside the size of the packet it sends.
        const double before = statusMb(server.processId(), "VmRSS");
        resetPeak(server.processId());
        double ignored = 0;
        tcpRows = openAll(c, ignored);
        openGrowthMb = peakMb(server.processId()) - before;
        {
            // The packet's size, read once more in process (no server memory is measured here).
            auto core = unboundedCore(db);
            auto local = core->NewSession(QStringLiteral("local"));
            signOn(*local, 101);
            WireSize size;
            TVariantArray args{Variant("DtsPNmTesal"), Variant(kSelect), noParams()};
            local->InvokeInto(QStringLiteral("AS_GetRecords"), args, size);
            packetMb = double(size.Bytes) / (1024.0 * 1024.0);
        }
        tcpMs = BestOfMs(cfg.repeat, [&] { tcpRows = openAll(c, tcpCallMs); });
        // Four clients opening the whole table at once: what the server holds for them together.
        const double idle = statusMb(server.processId(), "VmRSS");
        resetPeak(server.processId());
        std::vector<std::thread> four;
        std::atomic<qint64> fourRows{0};
        for (int i = 0; i < 4; ++i)
            four.emplace_back([&] {
                try {
                    TNetAppServerClient other(QStringLiteral("127.0.0.1"), port);
                    other.Connect();
                    signOn(other, 101);
                    double unused = 0;
                    fourRows += openAll(other, unused);
                } catch (const Exception& e) {
                    std::fprintf(stderr, "appserver_bench: concurrent open: %s\n", qPrintable(e.Message));
                }
            });
        for (auto& t : four)
            t.join();
        concurrentMb = peakMb(server.processId()) - idle;
        std::printf("four TCP clients opening all at once: %lld rows, server memory %.1f MB\n",
                    qint64(fourRows.load()), concurrentMb);
    } catch (const Exception& e) {
        std::fprintf(stderr, "appserver_bench: TCP client: %s\n", qPrintable(e.Message));
    }
    std::printf("TCP client, open all: %.1f ms (%lld rows; last call %.1f ms)\n", tcpMs, tcpRows, tcpCallMs);
    const double openRatio = packetMb > 0 ? openGrowthMb / packetMb : 0;
    std::printf(
        "server memory for one open: %.1f MB beside a packet of %.1f MB (ratio %.2f, target <= 2: %s)\n",
        openGrowthMb, packetMb, openRatio, openRatio > 0 && openRatio <= 2 ? "met" : "missed");
    const double requestRatio = requestMb > 0 ? requestGrowthMb / requestMb : 0;
    std::printf("server memory for a request of %.1f MB of empty arrays after sign-on: %.1f MB (ratio %.2f, "
                "target <= 8: %s)\n",
                requestMb, requestGrowthMb, requestRatio, requestRatio <= 8 ? "met" : "missed");

    const int groupSlots = (cfg.clients + int(companies.size()) - 1) / int(companies.size());
    if (groups.size() < size_t(groupSlots)) {
        std::fprintf(stderr, "appserver_bench: too few work groups for %d clients\n", cfg.clients);
        return 1;
    }
    std::vector<CycleStats> stats(size_t(cfg.clients));
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < cfg.clients; ++i)
            threads.emplace_back([&, i] {
                cycleClient(port, i, companies, groupSlots, groups, cfg.seconds, stats[size_t(i)]);
            });
        for (auto& t : threads)
            t.join();
    }
    CycleStats all;
    for (auto& s : stats) {
        all.cycles += s.cycles;
        all.failed += s.failed;
        all.latencies.insert(all.latencies.end(), s.latencies.begin(), s.latencies.end());
        if (all.firstFailure.isEmpty()) all.firstFailure = s.firstFailure;
    }
    double p50 = median(all.latencies), p99 = percentile(all.latencies, 0.99);
    std::printf(
        "%d TCP clients, open + edit + post for %d s: %lld cycles (%.0f/s), %lld failed, p50 %.2f ms, "
        "p99 %.2f ms\n",
        cfg.clients, cfg.seconds, all.cycles, double(all.cycles) / cfg.seconds, all.failed, p50, p99);
    if (!all.firstFailure.isEmpty()) std::printf("first failure: %s\n", qPrintable(all.firstFailure));

    double serverMb = peakMb(server.processId());
    stopServer(server);
    std::printf("server peak memory (VmHWM): %.1f MB; server exit %d\n", serverMb, server.exitCode());

    double pgTcpRatio = 0;
    if (!cfg.pg.isEmpty()) {
        pgTcpRatio = pgRatio(cfg, serverExe, dir.filePath(QStringLiteral("server-pg.log")));
        std::printf("PostgreSQL TCP open beside psql: %.2f (target <= 2: %s)\n", pgTcpRatio,
                    pgTcpRatio > 0 && pgTcpRatio <= 2 ? "met" : "missed");
        if (cfg.servers > 1 && pgTcpRatio > 0) {
            ScaleOutStats so;
            if (!pgScaleOut(cfg, serverExe, dir, so)) return 1;
            const double ratio = so.onePerS > 0 ? so.manyPerS / so.onePerS : 0;
            std::printf(
                "scale-out: %d servers started beside a serving one in %.0f ms each; cycles %.0f/s on "
                "one, %.0f/s on %d (ratio %.2f, target >= 1.5: %s); same rows through all: %lld posts "
                "kept, %lld refused as changed by another, %lld lost, %lld failed\n",
                cfg.servers - 1, so.secondStartMs, so.onePerS, so.manyPerS, cfg.servers, ratio,
                ratio >= 1.5 ? "met" : "missed", so.accepted, so.refused, so.lost, so.failed);
            if (!so.firstFailure.isEmpty()) std::printf("first failure: %s\n", qPrintable(so.firstFailure));
            std::printf(
                "RESULT appserver_scaleout servers=%d throughput_ratio=%.2f failed=%lld lost_updates=%lld "
                "one_per_s=%.0f many_per_s=%.0f refused_stale=%lld start_ms=%.0f server_cpus=%d\n",
                cfg.servers, ratio, so.failed, so.lost, so.onePerS, so.manyPerS, so.refused, so.secondStartMs,
                cfg.serverCpus);
            std::fflush(stdout);
        }
    }
    if (!scaleRun(cfg, cli, dir)) return 1;
    double localRatio = cliMs > 0 ? localMs / cliMs : 0, tcpRatio = cliMs > 0 ? tcpMs / cliMs : 0;
    std::printf("targets: local <= 2x (%s), TCP <= 3x (%s), no failed cycle (%s)\n",
                localRatio <= 2 ? "met" : "missed", tcpRatio > 0 && tcpRatio <= 3 ? "met" : "missed",
                all.failed == 0 ? "met" : "missed");
    std::printf(
        "RESULT appserver rows=%lld local_ratio=%.2f tcp_ratio=%.2f cycles=%lld failed=%lld p50_ms=%.2f "
        "p99_ms=%.2f server_peak_mb=%.1f server_open_ratio=%.2f request_memory_ratio=%.2f "
        "four_opens_mb=%.1f pg_tcp_ratio=%.2f\n",
        tcpRows, localRatio, tcpRatio, all.cycles, all.failed, p50, p99, serverMb, openRatio, requestRatio,
        concurrentMb, pgTcpRatio);
    return 0;
}
