#pragma once
// A throw-away PostgreSQL cluster for tests: initdb and pg_ctl from MIRELO_PG_BINDIR (default the newest
// /usr/lib/postgresql/*/bin), data and Unix socket in a temporary folder, no TCP listener. Under root the
// server programs run as the postgres system user (initdb refuses root). One cluster per test process,
// stopped at exit.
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

private:
    PgCluster() = default;
    bool start(QString& why);
    bool run(const QString& program, const QStringList& args, QString& output) const;
    QString m_bin, m_dir;
    bool m_asPostgres = false;
    bool m_started = false;
    int m_databases = 0;
};
