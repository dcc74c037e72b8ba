// The CTest fixture of the PostgreSQL tests: `pg_test_cluster start FILE` starts one throw-away cluster for
// the whole run and writes its folder to FILE; `pg_test_cluster stop FILE` stops it. Where PostgreSQL cannot
// be started, start says why and still succeeds: the tests then start (or skip, or on CI fail) as they would
// alone.
#include "PgCluster.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
        std::fprintf(stderr, "usage: pg_test_cluster start|stop FILE\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "stop") == 0) {
        PgCluster::StopShared(file);
        return 0;
    }
    QString why;
    if (!PgCluster::StartShared(file, why))
        std::fprintf(stderr, "pg_test_cluster: no shared cluster (%s)\n", why.toLocal8Bit().constData());
    else
        std::printf("pg_test_cluster: cluster started\n");
    return 0;
}
