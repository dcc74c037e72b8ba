#pragma once
// A throw-away PostgreSQL cluster for tests: initdb and pg_ctl from MIRELO_PG_BINDIR (default the newest
// /usr/lib/postgresql/*/bin), data and Unix socket in a temporary folder, no TCP listener. Under root the
// server programs run as the postgres system user (initdb refuses root). A test run shares one cluster: the
// CTest fixture `pg_cluster_start` starts it (pg_test_cluster) and names its folder in the file that
// MIRELO_PG_CLUSTER_FILE points to, and `pg_cluster_stop` stops it; every test process makes databases of its
// own there. Without that file (a test program run by hand) the process starts a cluster of its own and stops
// it at exit.
#include <QString>

class PgCluster {
public:
    // The process's cluster, started on first use; nullptr when PostgreSQL is not available (SkipReason says
    // why).
    static PgCluster* Get();
    static QString SkipReason();
    // A new empty database owned by the server's user (a non-superuser with CREATEROLE); returns the libpq
    // connection string of that user.
    QString CreateDatabase();
    QString ConnectionString(const QString& database) const; // the superuser's
    QString ServerConnectionString(const QString& database) const;
    ~PgCluster();

    // The fixture's two halves: start a cluster that outlives this process and write its folder to
    // `pathFile`; stop the one named there.
    static bool StartShared(const QString& pathFile, QString& why);
    static void StopShared(const QString& pathFile);

private:
    PgCluster() = default;
    bool start(QString& why);
    bool attachShared();
    void ensureServerUser();
    bool run(const QString& program, const QStringList& args, QString& output) const;
    QString m_bin, m_dir;
    bool m_asPostgres = false;
    bool m_started = false;
    bool m_shared = false;
    int m_databases = 0;
};
