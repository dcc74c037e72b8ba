// The company fence on PostgreSQL, set up once per database by the server's own user (its statements are
// TPgDialect::FenceStatements), the entries of the client connections it reads, and the secret the passwords
// of the restricted login roles derive from.
#include "DbBackend.h"
#include "Schema.h"
#include "SessionState.h"
#include "SqlDialect.h"

#include <sodium.h>

// Refuses a superuser unless told otherwise, because PostgreSQL skips permission checks for such a
// role. Runs on each start and returns the secret that PgRolePassword takes as its key.
QByteArray PreparePgFence(IDbBackend& db, bool allowSuperuser) {
    auto su = RunSql(db, "SELECT rolsuper FROM pg_roles WHERE rolname = current_user", {}, nullptr);
    if (!allowSuperuser && !su.Rows.empty() && su.Rows[0][0].AsBoolean())
        throw EDatabaseError(QStringLiteral(
            "El usuario de la base de datos es superusuario: el servidor de aplicaciones no se inicia así "
            "(use un usuario con CREATEROLE, o indique --allow-superuser si de verdad lo quiere)."));
    // current_schema() is null when the search path names no existing schema, hence the fallback
    // to public.
    auto schemaRow = RunSql(db, "SELECT coalesce(current_schema(), 'public')", {}, nullptr);
    const QString schema = TSqlDialect::QuotedName(schemaRow.Rows.at(0)[0].AsString());

    QByteArray random(32, '\0');
    randombytes_buf(random.data(), size_t(random.size()));
    {
        TDbTransaction tx(db);
        // Two servers starting on one database take turns.
        RunSql(db, "SELECT pg_advisory_xact_lock(7405219)", {}, nullptr);
        for (const QString& sql : TPgDialect().FenceStatements(schema))
            db.Exec(sql);
        // Each start draws 32 fresh bytes, but a row already there wins. That is why the secret is
        // read back below instead of being taken from random.
        RunSql(db, "INSERT INTO sv_secre (id, valor) VALUES (1, :V) ON CONFLICT (id) DO NOTHING",
               {QString::fromLatin1(random.toHex())}, nullptr);
        tx.Commit();
    }
    auto secret = RunSql(db, "SELECT valor FROM sv_secre WHERE id = 1", {}, nullptr);
    // The key is the hex text itself, 64 characters, not the 32 bytes it spells. Decoding it would
    // change every derived password.
    return secret.Rows.at(0)[0].AsString().toLatin1();
}

// Process ids get reused, so a row left by an earlier connection is overwritten. The lists travel
// as PostgreSQL array literals, and an empty one becomes {}.
void RegisterPgConnection(IDbBackend& db, qint64 pid, const TFenceScope& scope, int utcOffsetSeconds) {
    QStringList blind;
    for (const QString& t : scope.Blind)
        blind << t.toLower();
    blind.sort();
    RunSql(db,
           "INSERT INTO sv_conex (pid, cod_usua, empresas, sin_consulta, desfase) "
           "VALUES (:P, :U, CAST(:E AS SMALLINT[]), CAST(:S AS TEXT[]), :D) ON CONFLICT (pid) DO UPDATE "
           "SET cod_usua = EXCLUDED.cod_usua, empresas = EXCLUDED.empresas, sin_consulta = "
           "EXCLUDED.sin_consulta, desfase = EXCLUDED.desfase",
           {Variant(pid), scope.User, QStringLiteral("{%1}").arg(SqlIntList(scope.Companies)),
            QStringLiteral("{%1}").arg(blind.join(QLatin1Char(','))), Variant(utcOffsetSeconds)},
           nullptr);
}

void UnregisterPgConnection(IDbBackend& db, qint64 pid) {
    RunSql(db, "DELETE FROM sv_conex WHERE pid = :P", {Variant(pid)}, nullptr);
}

// The same secret and role give the same 64 hex digits, so no password needs storing. The init,
// update and final calls accept a key of any length, while the one-shot call expects 32 bytes.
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
