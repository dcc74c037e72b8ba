#include "PgCluster.h"

#include "DbBackend.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {
QString g_reason;
std::unique_ptr<PgCluster> g_cluster;
bool g_tried = false;

QString findBinDir() {
    QString env = qEnvironmentVariable("MIRELO_PG_BINDIR");
    if (!env.isEmpty()) return env;
    QDir base(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toDouble() < b.toDouble(); });
    return versions.isEmpty() ? QString() : base.filePath(versions.last() + QStringLiteral("/bin"));
}
} // namespace

PgCluster* PgCluster::Get() {
    if (!g_tried) {
        g_tried = true;
        std::unique_ptr<PgCluster> c(new PgCluster);
        if (c->attachShared() || c->start(g_reason)) g_cluster = std::move(c);
    }
    return g_cluster.get();
}

QString PgCluster::SkipReason() {
    return g_reason;
}

bool PgCluster::run(const QString& program, const QStringList& args, QString& output) const {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QString exe = m_bin + QLatin1Char('/') + program;
    if (m_asPostgres)
        p.start(QStringLiteral("runuser"), QStringList{"-u", "postgres", "--", exe} + args);
    else
        p.start(exe, args);
    if (!p.waitForStarted(10000)) {
        output = QStringLiteral("cannot start ") + exe;
        return false;
    }
    p.waitForFinished(120000);
    output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PgCluster::start(QString& why) {
    m_bin = findBinDir();
    if (m_bin.isEmpty() || !QFile::exists(m_bin + QStringLiteral("/initdb")) ||
        !QFile::exists(m_bin + QStringLiteral("/pg_ctl"))) {
        why = QStringLiteral("PostgreSQL server programs not found (set MIRELO_PG_BINDIR; looked in \"%1\")")
                  .arg(m_bin);
        return false;
    }
    char tmpl[] = "/tmp/mirelo-pg-XXXXXX";
    if (!mkdtemp(tmpl)) {
        why = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    m_dir = QString::fromLocal8Bit(tmpl);
    if (geteuid() == 0) {
        struct passwd* pw = getpwnam("postgres");
        if (!pw) {
            why = QStringLiteral("running as root and there is no postgres system user for initdb");
            return false;
        }
        if (chown(tmpl, pw->pw_uid, pw->pw_gid) != 0) {
            why = QStringLiteral("cannot hand the temporary folder to the postgres user");
            return false;
        }
        m_asPostgres = true;
    }
    QString out;
    QString data = m_dir + QStringLiteral("/data");
    if (!run(QStringLiteral("initdb"),
             {"-D", data, "-U", "postgres", "--auth=trust", "-E", "UTF8", "--no-locale"}, out)) {
        why = QStringLiteral("initdb failed: ") + out;
        return false;
    }
    QString opts =
        QStringLiteral("-k %1 -c listen_addresses='' -p 5432 -c fsync=off -c synchronous_commit=off "
                       "-c full_page_writes=off -c max_connections=400")
            .arg(m_dir);
    if (!run(QStringLiteral("pg_ctl"),
             {"-D", data, "-o", opts, "-l", m_dir + "/server.log", "-w", "-t", "60", "start"}, out)) {
        why = QStringLiteral("pg_ctl start failed: ") + out;
        return false;
    }
    m_started = true;
    return true;
}

bool PgCluster::attachShared() {
    const QString file = qEnvironmentVariable("MIRELO_PG_CLUSTER_FILE");
    if (file.isEmpty()) return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QString dir = Trim(QString::fromLocal8Bit(f.readAll()));
    if (dir.isEmpty() || !QFile::exists(dir + QStringLiteral("/.s.PGSQL.5432"))) return false;
    m_bin = findBinDir();
    m_dir = dir;
    m_asPostgres = geteuid() == 0;
    m_shared = true;
    return true;
}

bool PgCluster::StartShared(const QString& pathFile, QString& why) {
    QFile::remove(pathFile);
    std::unique_ptr<PgCluster> c(new PgCluster);
    if (!c->start(why)) return false;
    c->ensureServerUser();
    QFile f(pathFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(c->m_dir.toLocal8Bit()) < 0) {
        why = QStringLiteral("cannot write ") + pathFile;
        return false; // the cluster goes with c
    }
    c->m_shared = true; // outlives this process
    return true;
}

void PgCluster::StopShared(const QString& pathFile) {
    qputenv("MIRELO_PG_CLUSTER_FILE", pathFile.toLocal8Bit());
    std::unique_ptr<PgCluster> c(new PgCluster);
    if (!c->attachShared()) {
        QFile::remove(pathFile);
        return;
    }
    c->m_shared = false;
    c->m_started = true; // the destructor stops it and removes its folder
    QFile::remove(pathFile);
}

PgCluster::~PgCluster() {
    if (m_shared) return; // the fixture stops it
    if (m_started) {
        QString out;
        run(QStringLiteral("pg_ctl"), {"-D", m_dir + "/data", "-m", "immediate", "-w", "stop"}, out);
    }
    if (!m_dir.isEmpty()) QDir(m_dir).removeRecursively();
}

QString PgCluster::ConnectionString(const QString& database) const {
    return QStringLiteral("host=%1 port=5432 user=postgres dbname=%2").arg(m_dir, database);
}

// The application server's own database user, as an installation should have it: no superuser, allowed to
// create the restricted roles, owner of its databases.
static const char kServerUser[] = "mirelo_servidor";

void PgCluster::ensureServerUser() {
    auto admin = OpenBackendFor(ConnectionString(QStringLiteral("postgres")));
    // Processes of one run may ask at once: the loser of that race sees a unique violation.
    admin->Exec(QStringLiteral("DO $$BEGIN CREATE ROLE %1 LOGIN CREATEROLE NOSUPERUSER; EXCEPTION WHEN "
                               "duplicate_object OR unique_violation THEN NULL; END$$")
                    .arg(QLatin1String(kServerUser)));
}

QString PgCluster::CreateDatabase() {
    QString name = QStringLiteral("mirelo_t%1_%2").arg(getpid()).arg(++m_databases);
    ensureServerUser();
    auto admin = OpenBackendFor(ConnectionString(QStringLiteral("postgres")));
    admin->Exec(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(name, QLatin1String(kServerUser)));
    // The schema the tables go in belongs to the server's user too (PostgreSQL 15 gives it to the owner of
    // the database; older versions to the superuser).
    auto db = OpenBackendFor(ConnectionString(name));
    db->Exec(QStringLiteral("ALTER SCHEMA public OWNER TO %1").arg(QLatin1String(kServerUser)));
    return ServerConnectionString(name);
}

QString PgCluster::ServerConnectionString(const QString& database) const {
    return QStringLiteral("host=%1 port=5432 user=%2 dbname=%3")
        .arg(m_dir, QLatin1String(kServerUser), database);
}
