// appserver_bench: NM_TESAL with many rows in a temporary SQLite file, opened whole through the local server
// object and through a mirelo-appserver on loopback, beside the sqlite3 command-line client running the same
// SELECT into /dev/null in the same run; then concurrent TCP clients doing open + edit + post cycles. Then
// the same open at each size of the scale (a database of its own each, by default 10,000, 100,000 and
// 1,000,000 rows), one "RESULT appserver_scale" line per size: a ratio that grows with the size is a cost
// that grows faster than the rows.
//
//   appserver_bench [--rows N] [--seconds S] [--clients N] [--repeat N] [--scale N,N,...|0] [--pg CONNINFO]
//
// With --pg (a libpq connection string of an empty database whose user may create roles, and psql on the
// path) the whole-table open through a mirelo-appserver on that database is timed beside psql writing the
// same SELECT to /dev/null.
//
// The opens take their rows as they arrive (InvokeInto), as a client dataset fills its store. Against the
// real mirelo-appserver with its default limits it also measures, each from a fresh peak of the server's
// memory: one open of the whole table beside the packet's size on the wire (server_open_ratio), a 2 MB
// request of empty arrays after sign-on beside its size (request_memory_ratio, refused by the decoder's
// budget) and four clients opening the whole table at once (four_opens_mb).
#include "AppServerService.h"
#include "BenchSupport.h"
#include "DataPacket.h"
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
#include <thread>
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
                TPacketParams ps{{"COD_EMPR", ftInteger, ptInput, Variant(company)},
                                 {"COD_GRUT", ftInteger, ptInput, Variant(group)}};
                Variant packetV =
                    call(c, "AS_GetRecords",
                         {Variant("DtsPNmTesal"),
                          Variant("SELECT * FROM NM_TESAL WHERE COD_EMPR = :COD_EMPR AND COD_GRUT = "
                                  ":COD_GRUT"),
                          ParamsToVariant(ps)});
                TDataPacket packet = PacketFromVariant(packetV);
                if (packet.Rows.size() != 1) throw Exception(QStringLiteral("row not found"));
                int col = -1;
                for (size_t i = 0; i < packet.Fields.size(); ++i)
                    if (packet.Fields[i].Name.compare("NUM_HOME", Qt::CaseInsensitive) == 0) col = int(i);
                if (col < 0) throw Exception(QStringLiteral("NUM_HOME missing"));
                TDelta delta;
                delta.Fields = packet.Fields;
                TDeltaRecord rec;
                rec.Kind = ukModify;
                rec.OldValues = packet.Rows[0];
                rec.NewValues.assign(packet.Fields.size(), Variant());
                double old = packet.Rows[0][col].IsNull() ? 0 : packet.Rows[0][col].AsDouble();
                rec.NewValues[size_t(col)] = Variant(old >= 400 ? 100.0 : old + 1);
                delta.Records.push_back(rec);
                Variant errs =
                    call(c, "AS_ApplyUpdates",
                         {Variant("DtsPNmTesal"), Variant(QString()), DeltaToVariant(delta), Variant(0)});
                auto refused = ErrorsFromVariant(errs);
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
    server.start(exe, {"--db", db, "--listen", "127.0.0.1:0", "--max-connections",
                       QString::number(clients + 8), "--max-per-peer", QString::number(clients + 8)});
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
