// The company fence on PostgreSQL, set up once per database by the server's own user: row-level security on
// every table with a company column, whose policy reads the companies the server wrote for the connection
// (sv_conex, keyed by the connection's server process, writable by the server's user only), the stamp of
// the log's user and time, and the secret the passwords of the restricted login roles derive from.
#include "DbBackend.h"
#include "Schema.h"
#include "SessionState.h"
#include "SqlDialect.h"

#include <sodium.h>

QByteArray PreparePgFence(IDbBackend& db, bool allowSuperuser) {
    auto su = RunSql(db, "SELECT rolsuper FROM pg_roles WHERE rolname = current_user", {}, nullptr);
    if (!allowSuperuser && !su.Rows.empty() && su.Rows[0][0].AsBoolean())
        throw EDatabaseError(QStringLiteral(
            "El usuario de la base de datos es superusuario: el servidor de aplicaciones no se inicia así "
            "(use un usuario con CREATEROLE, o indique --allow-superuser si de verdad lo quiere)."));
    auto schemaRow = RunSql(db, "SELECT coalesce(current_schema(), 'public')", {}, nullptr);
    const QString schema = TSqlDialect::QuotedName(schemaRow.Rows.at(0)[0].AsString());
    const QString path = schema + QStringLiteral(", pg_catalog, pg_temp");

    QByteArray random(32, '\0');
    randombytes_buf(random.data(), size_t(random.size()));
    {
        TDbTransaction tx(db);
        // Two servers starting on one database take turns.
        RunSql(db, "SELECT pg_advisory_xact_lock(7405219)", {}, nullptr);
        RunSql(db,
               "CREATE TABLE IF NOT EXISTS sv_conex (pid INTEGER PRIMARY KEY, cod_usua VARCHAR(8) NOT NULL, "
               "empresas SMALLINT[] NOT NULL, sin_consulta TEXT[] NOT NULL, desfase INTEGER NOT NULL)",
               {}, nullptr);
        RunSql(db, "CREATE TABLE IF NOT EXISTS sv_secre (id INTEGER PRIMARY KEY, valor TEXT NOT NULL)", {},
               nullptr);
        RunSql(db, "REVOKE ALL ON sv_conex, sv_secre FROM PUBLIC", {}, nullptr);
        RunSql(db, "INSERT INTO sv_secre (id, valor) VALUES (1, :V) ON CONFLICT (id) DO NOTHING",
               {QString::fromLatin1(random.toHex())}, nullptr);
        db.Exec(QStringLiteral(
                    "CREATE OR REPLACE FUNCTION sv_empresas_sesion(tabla TEXT, lectura BOOLEAN) "
                    "RETURNS SETOF SMALLINT LANGUAGE sql STABLE SECURITY DEFINER SET search_path = %1 AS "
                    "'SELECT unnest(empresas) FROM sv_conex WHERE pid = pg_backend_pid() "
                    "AND NOT (lectura AND tabla = ANY (sin_consulta))'")
                    .arg(path));
        for (const auto& t : SchemaTables()) {
            const QString col = CompanyColumnOf(t);
            if (col.isEmpty()) continue;
            const QString name = t.Name.toLower();
            db.Exec(QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(name));
            db.Exec(QStringLiteral("DROP POLICY IF EXISTS sv_empresas ON %1").arg(name));
            db.Exec(QStringLiteral("CREATE POLICY sv_empresas ON %1 USING (%2 IN (SELECT "
                                   "sv_empresas_sesion('%1', true))) WITH CHECK (%2 IN (SELECT "
                                   "sv_empresas_sesion('%1', false)))")
                        .arg(name, col.toLower()));
        }
        if (FindTable(QStringLiteral("GN_LOGBO"))) {
            db.Exec(
                QStringLiteral(
                    "CREATE OR REPLACE FUNCTION sv_logbo_sello() RETURNS trigger LANGUAGE plpgsql "
                    "SECURITY DEFINER SET search_path = %1 AS $f$ DECLARE u VARCHAR(8); d INTEGER; "
                    "BEGIN SELECT cod_usua, desfase INTO u, d FROM sv_conex WHERE pid = pg_backend_pid(); "
                    "IF FOUND THEN NEW.log_usua := u; NEW.log_fech := (clock_timestamp() AT TIME ZONE "
                    "'UTC') + make_interval(secs => d); END IF; RETURN NEW; END $f$")
                    .arg(path));
            db.Exec(QStringLiteral("CREATE OR REPLACE TRIGGER sv_logbo_sello BEFORE INSERT OR UPDATE ON "
                                   "gn_logbo FOR EACH ROW EXECUTE FUNCTION sv_logbo_sello()"));
        }
        // Without these the restricted roles could still make tables of their own (only the owner of the
        // database and schema may take them away; for anyone else they change nothing).
        db.Exec(QStringLiteral("DO $d$BEGIN EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', "
                               "current_database()); END$d$"));
        db.Exec(QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM PUBLIC").arg(schema));
        tx.Commit();
    }
    auto secret = RunSql(db, "SELECT valor FROM sv_secre WHERE id = 1", {}, nullptr);
    return secret.Rows.at(0)[0].AsString().toLatin1();
}

void RegisterPgConnection(IDbBackend& db, qint64 pid, const TFenceScope& scope, int utcOffsetSeconds) {
    QStringList blind;
    for (const QString& t : scope.Blind)
        blind << t.toLower();
    blind.sort();
    RunSql(db,
           "INSERT INTO sv_conex (pid, cod_usua, empresas, sin_consulta, desfase) "
           "VALUES (:P, :U, CAST(:E AS SMALLINT[]), CAST(:S AS TEXT[]), :D) ON CONFLICT (pid) DO UPDATE SET "
           "cod_usua = EXCLUDED.cod_usua, empresas = EXCLUDED.empresas, sin_consulta = EXCLUDED.sin_consulta, "
           "desfase = EXCLUDED.desfase",
           {Variant(pid), scope.User, QStringLiteral("{%1}").arg(SqlIntList(scope.Companies)),
            QStringLiteral("{%1}").arg(blind.join(QLatin1Char(','))), Variant(utcOffsetSeconds)},
           nullptr);
}

void UnregisterPgConnection(IDbBackend& db, qint64 pid) {
    RunSql(db, "DELETE FROM sv_conex WHERE pid = :P", {Variant(pid)}, nullptr);
}

QString PgRolePassword(const QByteArray& secret, const QString& role) {
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(secret.constData()),
                                size_t(secret.size()));
    QByteArray r = role.toUtf8();
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(r.constData()),
                                  size_t(r.size()));
    crypto_auth_hmacsha256_final(&st, mac);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(mac), sizeof mac).toHex());
}
