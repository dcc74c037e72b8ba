// The company fence on PostgreSQL, set up once per database by the server's own user (its statements are
// TPgDialect::FenceStatements), the entries of the client connections it reads, and the secret the passwords
// of the restricted login roles derive from.
#include "DbBackend.h"
#include "Schema.h"
#include "SessionState.h"
#include "SqlDialect.h"

#include <sodium.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString fenceFingerprint(const QStringList& statements) {
    unsigned char h[crypto_generichash_BYTES];
    const QByteArray all = statements.join(QLatin1Char('\n')).toUtf8();
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(all.constData()),
                       size_t(all.size()), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(h), sizeof h).toHex());
}

// Whether the policies and triggers the statements make are all in the schema, row-level security on.
bool fenceComplete(IDbBackend& db, const QStringList& statements) {
    qint64 policies = 0, triggers = 0;
    for (const QString& s : statements) {
        if (s.startsWith(QLatin1String("CREATE POLICY "))) ++policies;
        if (s.startsWith(QLatin1String("CREATE OR REPLACE TRIGGER "))) ++triggers;
    }
    auto r = RunSql(db,
                    "SELECT (SELECT count(*) FROM pg_policy p JOIN pg_class c ON c.oid = p.polrelid WHERE "
                    "p.polname = 'sv_empresas' AND c.relrowsecurity AND c.relnamespace = "
                    "CAST(current_schema() AS regnamespace)), (SELECT count(*) FROM pg_trigger t JOIN "
                    "pg_class c ON c.oid = t.tgrelid WHERE t.tgname IN ('sv_definicion_sello', "
                    "'sv_logbo_sello') AND c.relnamespace = CAST(current_schema() AS regnamespace))",
                    {}, nullptr);
    return !r.Rows.empty() && r.Rows[0][0].AsInt64() == policies && r.Rows[0][1].AsInt64() == triggers;
}

} // namespace

QByteArray PreparePgFence(IDbBackend& db, bool allowSuperuser) {
    auto su = RunSql(db, "SELECT rolsuper FROM pg_roles WHERE rolname = current_user", {}, nullptr);
    if (!allowSuperuser && !su.Rows.empty() && su.Rows[0][0].AsBoolean())
        throw EDatabaseError(QStringLiteral(
            "El usuario de la base de datos es superusuario: el servidor de aplicaciones no se inicia así "
            "(use un usuario con CREATEROLE, o indique --allow-superuser si de verdad lo quiere)."));
    auto schemaRow = RunSql(db, "SELECT coalesce(current_schema(), 'public')", {}, nullptr);
    const QString schema = TSqlDialect::QuotedName(schemaRow.Rows.at(0)[0].AsString());

    QByteArray random(32, '\0');
    randombytes_buf(random.data(), size_t(random.size()));
    const QStringList statements = TPgDialect().FenceStatements(schema);
    const QString print = fenceFingerprint(statements);
    {
        TDbTransaction tx(db);
        // Two servers starting on one database take turns.
        RunSql(db, "SELECT pg_advisory_xact_lock(7405219)", {}, nullptr);
        // The set-up's ALTER TABLE and CREATE POLICY wait for every statement running on the tables and hold
        // up the ones that come after: a server starting beside running ones makes it again only when the
        // database holds another fence than its own, or an incomplete one.
        db.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sv_cerco (id INTEGER PRIMARY KEY, huella TEXT NOT "
                               "NULL)"));
        db.Exec(QStringLiteral("REVOKE ALL ON sv_cerco FROM PUBLIC"));
        auto stored = RunSql(db, "SELECT huella FROM sv_cerco WHERE id = 1", {}, nullptr);
        const bool same =
            !stored.Rows.empty() && VarToStr(stored.Rows[0][0]) == print && fenceComplete(db, statements);
        if (!same) {
            for (const QString& sql : statements)
                db.Exec(sql);
            RunSql(db,
                   "INSERT INTO sv_cerco (id, huella) VALUES (1, :H) ON CONFLICT (id) DO UPDATE SET huella = "
                   "EXCLUDED.huella",
                   {print}, nullptr);
        }
        // Entries left by a server that ended without closing its connections: their server processes are
        // gone, and a new connection given such a number must not be taken for a client. The others' live
        // connections are all in the activity view (each is open before its entry is written).
        db.Exec(QStringLiteral("DELETE FROM sv_conex WHERE pid NOT IN (SELECT pid FROM pg_stat_activity)"));
        RunSql(db, "INSERT INTO sv_secre (id, valor) VALUES (1, :V) ON CONFLICT (id) DO NOTHING",
               {QString::fromLatin1(random.toHex())}, nullptr);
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
    // The refusals of the definitions' trigger, worded as the server words them, by table.
    QJsonObject texts;
    for (const QString& table : scope.Definitions) {
        const TTableDef* t = FindTable(table);
        const QString name = t ? t->Name : table;
        QJsonObject one;
        one.insert(QStringLiteral("programa"), DefinitionProgramText(scope.Program, name));
        one.insert(QStringLiteral("tamano"), DefinitionTooLargeText(scope.MaxDefinitionBytes));
        one.insert(QStringLiteral("total"),
                   DefinitionTotalText(scope.Program, name, scope.MaxProgramDefinitionBytes));
        texts.insert(name.toLower(), one);
    }
    RunSql(db,
           "INSERT INTO sv_conex (pid, cod_usua, empresas, sin_consulta, desfase, programa, tope_definicion, "
           "tope_programa, textos) VALUES (:P, :U, CAST(:E AS SMALLINT[]), CAST(:S AS TEXT[]), :D, :G, :M, "
           ":T, CAST(:X AS JSONB)) ON CONFLICT (pid) DO UPDATE SET cod_usua = EXCLUDED.cod_usua, empresas = "
           "EXCLUDED.empresas, sin_consulta = EXCLUDED.sin_consulta, desfase = EXCLUDED.desfase, programa = "
           "EXCLUDED.programa, tope_definicion = EXCLUDED.tope_definicion, tope_programa = "
           "EXCLUDED.tope_programa, textos = EXCLUDED.textos",
           {Variant(pid), scope.User, QStringLiteral("{%1}").arg(SqlIntList(scope.Companies)),
            QStringLiteral("{%1}").arg(blind.join(QLatin1Char(','))), Variant(utcOffsetSeconds),
            scope.Program.toUpper(), Variant(qMax<qint64>(0, scope.MaxDefinitionBytes)),
            Variant(qMax<qint64>(0, scope.MaxProgramDefinitionBytes)),
            QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact))},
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
