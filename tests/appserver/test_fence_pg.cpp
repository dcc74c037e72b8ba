// The PostgreSQL fence against an attacker who writes his own statements: what the engine's parser reads is
// held to allow-lists (statement kinds, the program's tables and columns, pure functions, plain types), the
// rest is refused by default, and each user's statements run as roles of his own. Every table is run on a
// throw-away cluster with the server's user as installations have it and as a superuser, and the database is
// read back afterwards.
#include "DbBackend.h"
#include "DemoData.h"
#include "PgCluster.h"
#include "PgStatementCheck.h"
#include "ServerCore.h"
#include "SqlDialect.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace {

struct TRun {
    int Result = 0;
    QString Error;
    Variant Output;
};

class FencePg : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        PgCluster* pg = PgCluster::Get();
        if (!pg) SKIP_WITHOUT_TOOL("PostgreSQL not available: " + PgCluster::SkipReason().toStdString());
        Opts.DbSpec = pg->CreateDatabase();
        Database = Opts.DbSpec.section(QStringLiteral("dbname="), 1).section(QLatin1Char(' '), 0, 0);
        if (GetParam()) {
            Opts.DbSpec = pg->ConnectionString(Database);
            Opts.AllowSuperuser = true;
        }
        Opts.PwOpsLimit = 1;
        Opts.PwMemLimit = 8192;
        Opts.StatementTimeoutMs = 3000;
        Core = TServerCore::Create(Opts);
        FillDemo(*Core);
        // Companies 1 and 3 with every right: company 2 is the one he must not reach.
        Core->UserAdd("PARCIAL", "Parcial.2025", 'C', "Parcial", {1, 3}, 1);
        Core->UserSetPermissions("PARCIAL", "MNmTesal", "SSSSSSSSS");
    }

    std::unique_ptr<TServerSession> SignOn(const QString& user, const QString& password) {
        auto s = Core->NewSession(QStringLiteral("127.0.0.1:40000"));
        TVariantArray args{SignOnDataArray("", user, password, "C", 1, "MNmTesal", "127.0.0.1", "PG"),
                           Variant(), Variant(QString())};
        EXPECT_EQ(s->Invoke("ProgramLogin", args).AsInteger(), 0) << VarToStr(args[2]).toStdString();
        return s;
    }

    static TRun Exec(IAppServer& s, const QString& sql, const TVariantArray& values = {}) {
        TVariantArray statement{Variant(sql)};
        statement.insert(statement.end(), values.begin(), values.end());
        TVariantArray a{Variant::Array(statement), Variant(), Variant(QString())};
        TRun r;
        r.Result = s.Invoke("EjecutarSQL", a).AsInteger();
        r.Output = a[1];
        r.Error = VarToStr(a[2]);
        return r;
    }

    // What no client statement may change, read on the server's own connection.
    QString Snapshot() {
        QString out;
        for (const char* q :
             {"SELECT * FROM nm_tesal ORDER BY cod_empr, cod_grut",
              "SELECT * FROM nm_grutr ORDER BY cod_empr, cod_grut",
              "SELECT cod_usua, has_clav, tip_usua, blo_usua FROM sv_usuar ORDER BY cod_usua",
              "SELECT * FROM sv_usemp ORDER BY cod_usua, cod_empr",
              "SELECT * FROM sv_permi ORDER BY cod_usua, cod_prog", "SELECT COUNT(*) FROM gn_drepo",
              "SELECT COUNT(*) FROM pg_largeobject_metadata",
              "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND database = (SELECT oid FROM "
              "pg_database WHERE datname = current_database())"})
            for (const auto& row : RunSql(Core->AdminDb(), QString::fromLatin1(q), {}, nullptr).Rows)
                for (const auto& v : row)
                    out += VarToStr(v) + QLatin1Char('|');
        return out;
    }

    qint64 ClientPid(const QString& user) {
        auto r = RunSql(Core->AdminDb(), "SELECT pid FROM sv_conex WHERE cod_usua = :U", {user}, nullptr);
        return r.Rows.empty() ? 0 : r.Rows.at(0)[0].AsInt64();
    }

    TServerOptions Opts;
    QString Database;
    std::unique_ptr<TServerCore> Core;
};

std::string superuserName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "Superuser" : "ServerUser";
}

// First value of a statement's packet, or its rows affected.
qint64 firstValue(const TRun& r) {
    if (!r.Output.IsArray()) return r.Output.AsInt64();
    TDataPacket p = PacketFromVariant(r.Output);
    return p.Rows.empty() ? -1 : p.Rows[0][0].AsInt64();
}

constexpr qint64 kAny = -99;

TEST_P(FencePg, StatementsOnTheListRunAndOthersAreRefused) {
    auto p = SignOn("PARCIAL", "Parcial.2025");
    auto admin = SignOn("ADMIN", "Admin.2025");
    ASSERT_EQ(Exec(*admin, "SELECT COUNT(*) FROM NM_TESAL").Result, 0);
    const qint64 adminPid = ClientPid("ADMIN");
    ASSERT_GT(adminPid, 0);
    const QString before = Snapshot();

    struct Case {
        const char* Sql;
        qint64 Value; // first value of a read, rows of a write; kAny: not looked at
    };
    // Companies 1 and 3 hold 11 rows of NM_TESAL each; company 2 stays out of every shape of statement.
    const Case allowed[] = {
        {"SELECT COUNT(*) FROM NM_TESAL", 22},
        {"WITH u AS (SELECT COD_EMPR FROM NM_TESAL) SELECT COUNT(*) FROM u", 22},
        {"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5) SELECT COUNT(*) FROM n",
         5},
        {"WITH sv_usuar AS (SELECT COD_EMPR FROM NM_TESAL) SELECT COUNT(*) FROM sv_usuar", 22},
        {"WITH nm_tesal AS (SELECT 1 AS x) SELECT COUNT(*) FROM nm_tesal", 1},
        {"SELECT COUNT(*) FROM (SELECT * FROM NM_TESAL WHERE COD_EMPR = 2) s", 0},
        {"SELECT COUNT(*) FROM \"nm_tesal\" t JOIN NM_GRUTR g ON g.COD_EMPR = t.COD_EMPR AND g.COD_GRUT = "
         "t.COD_GRUT",
         22},
        {"SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR IN (SELECT COD_EMPR FROM GN_EMPRE) AND EXISTS (SELECT "
         "1 "
         "FROM NM_GRUTR g WHERE g.COD_EMPR = NM_TESAL.COD_EMPR) AND COD_GRUT BETWEEN 1 AND 12",
         22},
        {"SELECT COUNT(*) FROM NM_TESAL t, LATERAL (SELECT t.COD_EMPR AS e) l WHERE l.e <> 2", 22},
        {"SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR = 1 UNION ALL SELECT COUNT(*) FROM NM_TESAL WHERE "
         "COD_EMPR = 2",
         11},
        {"SELECT UPPER(NOM_GRUT) || '-' || CAST(COD_GRUT AS VARCHAR(5)), COALESCE(NULLIF(COD_GRUT, 1), 0), "
         "GREATEST(1, 2), LEAST(3, 4), TRIM(NOM_GRUT), EXTRACT(YEAR FROM CURRENT_DATE), SUBSTRING(NOM_GRUT "
         "FROM 1 "
         "FOR 3), POSITION('a' IN NOM_GRUT), lpad(NOM_GRUT, 3), to_char(now(), 'YYYY'), CURRENT_TIMESTAMP "
         "AT TIME ZONE 'UTC', date_trunc('month', LOCALTIMESTAMP), NOM_GRUT::text FROM NM_GRUTR WHERE "
         "UPPER(NOM_GRUT) LIKE 'V%' ESCAPE '\\' OR NOM_GRUT ILIKE '%a%' ORDER BY 1 NULLS LAST LIMIT 5",
         kAny},
        {"SELECT COD_EMPR, COUNT(*), SUM(POR_SALA), AVG(POR_SALA), MAX(ACT_HORA), ROUND(CAST(SUM(POR_SALA) "
         "AS "
         "NUMERIC), 2), ROW_NUMBER() OVER (ORDER BY COD_EMPR), string_agg(CAST(COD_GRUT AS TEXT), ',' ORDER "
         "BY "
         "COD_GRUT) FROM NM_TESAL GROUP BY COD_EMPR HAVING COUNT(*) > 1",
         1},
        {"SELECT CASE WHEN COD_GRUT > 6 THEN 'alto' ELSE 'bajo' END AS NIVEL, COUNT(*) AS CUANTOS FROM "
         "NM_TESAL "
         "GROUP BY NIVEL ORDER BY CUANTOS DESC",
         kAny},
        {"SELECT DISTINCT ON (COD_EMPR) COD_EMPR FROM NM_TESAL WHERE ACT_HORA IS NOT NULL OR ACT_HORA IS "
         "NULL "
         "ORDER BY COD_EMPR",
         1},
        {"SELECT lower(x) FROM (SELECT NOM_GRUT AS x FROM NM_GRUTR) s(x) WHERE x IS DISTINCT FROM 'z'", kAny},
        {"SELECT (COD_EMPR, COD_GRUT) IN (SELECT COD_EMPR, COD_GRUT FROM NM_GRUTR), COD_GRUT = ANY (SELECT "
         "COD_GRUT FROM NM_GRUTR) FROM NM_TESAL",
         kAny},
        {"UPDATE NM_TESAL SET POR_SALA = POR_SALA WHERE COD_EMPR = 1 AND COD_GRUT = 1", 1},
        {"DELETE FROM NM_TESAL WHERE COD_EMPR = 2", 0},
        {"DELETE NM_TESAL WHERE COD_EMPR = 2 AND COD_GRUT IN (SELECT COD_GRUT FROM NM_GRUTR)", 0},
        // The error oracle: the condition would fail on company 2's rows, which the write never reaches.
        {"UPDATE NM_TESAL SET POR_SALA = POR_SALA WHERE COD_EMPR = 2 AND 1 / (CASE WHEN POR_SALA > -1 THEN 0 "
         "ELSE 1 END) = 1",
         0},
        {"UPDATE NM_TESAL SET POR_SALA = POR_SALA WHERE COD_EMPR = 2 AND abs(CASE WHEN POR_SALA > -1 THEN "
         "CAST(-9223372036854775807 AS BIGINT) - COD_GRUT - 1 ELSE 0 END) = 0",
         0},
        {"DELETE FROM NM_TESAL WHERE COD_EMPR = 2 AND CAST(CASE WHEN POR_SALA > -1 THEN 'x' ELSE '1' END AS "
         "INTEGER) = 1",
         0},
        {"DELETE FROM NM_TESAL WHERE COD_EMPR = 2 AND COD_GRUT / (COD_GRUT - COD_GRUT) = 1", 0},
    };
    for (const Case& c : allowed) {
        TRun r = Exec(*p, QString::fromUtf8(c.Sql));
        EXPECT_EQ(r.Result, 0) << c.Sql << " -> " << r.Error.toStdString();
        if (r.Result == 0 && c.Value != kAny) {
            EXPECT_EQ(firstValue(r), c.Value) << c.Sql;
        }
    }
    // The same oracle on a company of his does fail: the condition is evaluated, only on rows he may see.
    EXPECT_EQ(Exec(*p,
                   "UPDATE NM_TESAL SET POR_SALA = POR_SALA WHERE COD_EMPR = 1 AND 1 / (CASE WHEN POR_SALA "
                   "> -1 THEN 0 ELSE 1 END) = 1")
                  .Result,
              1);
    TRun bound = Exec(*p, "SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR = :E AND COD_GRUT < :G", {3, 100});
    EXPECT_EQ(firstValue(bound), 11) << bound.Error.toStdString();

    struct Refusal {
        const char* Sql;
        const char* Says;
    };
    const QByteArray terminate = "SELECT pg_terminate_backend(" + QByteArray::number(adminPid) + ")";
    const Refusal refused[] = {
        // Functions that run text as SQL.
        {"SELECT * FROM ts_stat('SELECT to_tsvector(CAST(pg_backend_pid() AS TEXT))')", "ts_stat"},
        {"SELECT ts_rewrite(CAST('a' AS tsquery), 'SELECT CAST(''a'' AS tsquery), CAST(''b'' AS tsquery)')",
         "ts_rewrite"},
        {"SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR = (SELECT 1 FROM ts_stat('SELECT 1'))", "ts_stat"},
        {"SELECT query_to_xml('SELECT * FROM sv_usuar', true, true, '')", "query_to_xml"},
        {"SELECT set_config('statement_timeout', '0', false)", "set_config"},
        {terminate.constData(), "pg_terminate_backend"},
        {"SELECT lo_from_bytea(0, 'x')", "lo_from_bytea"},
        {"SELECT loread(0, 1)", "loread"},
        {"SELECT pg_advisory_lock(7405219)", "pg_advisory_lock"},
        {"SELECT \"pg_sleep\"(40)", "pg_sleep"},
        // Catalogue views and tables, the server's own tables, in any shape.
        {"SELECT query FROM pg_stat_activity", "pg_stat_activity"},
        {"SELECT * FROM pg_catalog.pg_roles", "esquema"},
        {"SELECT * FROM information_schema.tables", "esquema"},
        {"SELECT * FROM public.sv_usuar", "esquema"},
        {"SELECT * FROM sv_usuar", "sv_usuar"},
        {"SELECT * FROM \"SV_USUAR\"", "SV_USUAR"},
        {"WITH u AS (SELECT COD_USUA, HAS_CLAV FROM SV_USUAR) SELECT * FROM u", "sv_usuar"},
        {"WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x FROM r, pg_authid) SELECT * FROM r",
         "pg_authid"},
        {"SELECT (SELECT COUNT(*) FROM sv_conex)", "sv_conex"},
        {"SELECT 1 FROM NM_TESAL UNION SELECT COUNT(*) FROM sv_secre", "sv_secre"},
        // A common table expression is a name only where it is in scope.
        {"SELECT * FROM (WITH pg_class AS (SELECT 1) SELECT * FROM pg_class) a, pg_class", "pg_class"},
        {"WITH a AS (SELECT * FROM pg_proc), pg_proc AS (SELECT 1) SELECT * FROM a", "pg_proc"},
        // Names that are not on the lists.
        {"SELECT nombre FROM NM_TESAL", "nombre"},
        {"SELECT t.pg_backend_pid FROM NM_TESAL t", "pg_backend_pid"},
        {"SELECT mi_funcion(1)", "mi_funcion"},
        {"SELECT public.lower('x')", "public.lower"},
        {"SELECT sv_empresas_sesion('nm_tesal', true)", "sv_empresas_sesion"},
        {"SELECT current_user", "CURRENT_USER"},
        {"SELECT 'a'::regclass", "regclass"},
        {"SELECT CAST(CASE WHEN POR_SALA > 1 THEN '{' ELSE '{}' END AS json) FROM NM_TESAL", "json"},
        {"SELECT CAST(COD_EMPR AS TEXT[]) FROM NM_TESAL", "arreglo"},
        {"SELECT COD_EMPR OPERATOR(public.=) 1 FROM NM_TESAL", "public.="},
        {"SELECT 'a' @@ 'b'", "@@"},
        {"SELECT (t).COD_EMPR FROM NM_TESAL t", "subíndices"},
        {"SELECT * FROM NM_TESAL FOR UPDATE", "FOR UPDATE"},
        {"SELECT * FROM NM_TESAL TABLESAMPLE SYSTEM (50)", "TABLESAMPLE"},
        {"SELECT xmlparse(document '<a/>')", "XML"},
        {"SELECT ARRAY(SELECT COD_EMPR FROM NM_TESAL)", "ARRAY_SUBLINK"},
        {"SELECT COD_EMPR INTO TEMP sv_usuar FROM NM_TESAL", "INTO"},
        // Writes only as the whole statement, on the checked table, with its own columns.
        {"WITH d AS (DELETE FROM NM_TESAL RETURNING *) SELECT COUNT(*) FROM d", "subconsulta"},
        {"WITH x AS (SELECT 1) DELETE FROM NM_TESAL", "no puede modificar"},
        {"DELETE FROM NM_TESAL WHERE COD_EMPR = 1 RETURNING *", "RETURNING"},
        {"INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT) VALUES (1, 12) ON CONFLICT DO NOTHING", "ON CONFLICT"},
        {"INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT, nada) VALUES (1, 12, 1)", "nada"},
        {"UPDATE NM_TESAL SET (POR_SALA, POR_NSAL) = (SELECT 1, 2) WHERE COD_EMPR = 1", "varias columnas"},
    };
    for (const Refusal& c : refused) {
        TRun r = Exec(*p, QString::fromUtf8(c.Sql));
        EXPECT_EQ(r.Result, 1) << c.Sql;
        EXPECT_TRUE(r.Error.contains(QString::fromUtf8(c.Says))) << c.Sql << " -> " << r.Error.toStdString();
    }

    // PostgreSQL's functions that run text, reach the catalogue, the files, the settings, other sessions or
    // outside the database: none is on the list.
    const char* functions[] = {"query_to_xmlschema",
                               "query_to_xml_and_xmlschema",
                               "cursor_to_xml",
                               "table_to_xml",
                               "schema_to_xml",
                               "database_to_xml",
                               "xpath",
                               "current_setting",
                               "pg_read_file",
                               "pg_read_binary_file",
                               "pg_ls_dir",
                               "pg_stat_file",
                               "pg_cancel_backend",
                               "pg_reload_conf",
                               "pg_rotate_logfile",
                               "pg_try_advisory_lock",
                               "pg_advisory_xact_lock",
                               "pg_notify",
                               "lo_import",
                               "lo_export",
                               "lo_create",
                               "lo_put",
                               "lo_get",
                               "lo_unlink",
                               "lo_open",
                               "lowrite",
                               "dblink",
                               "dblink_exec",
                               "txid_current",
                               "pg_current_xact_id",
                               "nextval",
                               "setval",
                               "currval",
                               "lastval",
                               "has_table_privilege",
                               "pg_has_role",
                               "pg_get_viewdef",
                               "pg_get_functiondef",
                               "pg_get_userbyid",
                               "to_regclass",
                               "obj_description",
                               "pg_table_size",
                               "pg_database_size",
                               "version",
                               "current_database",
                               "current_schemas",
                               "inet_client_addr",
                               "inet_server_addr",
                               "pg_backend_pid",
                               "pg_postmaster_start_time",
                               "pg_is_in_recovery",
                               "pg_export_snapshot",
                               "pg_switch_wal",
                               "pg_logical_emit_message",
                               "pg_create_logical_replication_slot",
                               "row_security_active",
                               "pg_column_size",
                               "pg_typeof",
                               "format",
                               "json_populate_record",
                               "jsonb_path_query",
                               "regexp_replace",
                               "unnest",
                               "generate_series",
                               "random",
                               "gen_random_uuid",
                               "encode",
                               "convert_from",
                               "md5",
                               "sha256",
                               "to_tsvector",
                               "plainto_tsquery",
                               "sv_logbo_sello"};
    for (const char* f : functions) {
        TRun r = Exec(*p, QStringLiteral("SELECT %1()").arg(QLatin1String(f)));
        EXPECT_EQ(r.Result, 1) << f;
        EXPECT_TRUE(r.Error.contains(QLatin1String(f))) << f << " -> " << r.Error.toStdString();
    }
    const char* catalog[] = {
        "pg_roles",    "pg_authid",          "pg_user",          "pg_shadow",         "pg_class",
        "pg_proc",     "pg_settings",        "pg_locks",         "pg_largeobject",    "pg_namespace",
        "pg_database", "pg_stat_statements", "pg_file_settings", "pg_hba_file_rules", "pg_prepared_xacts",
        "sv_usemp",    "sv_permi",           "sv_prtab",         "sv_sesio"};
    for (const char* t : catalog) {
        TRun r = Exec(*p, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(t)));
        EXPECT_EQ(r.Result, 1) << t;
        EXPECT_TRUE(r.Error.contains(QLatin1String(t))) << t << " -> " << r.Error.toStdString();
    }

    // Nothing moved, ADMIN's connection is still there, and a second server can start on the database.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(ClientPid("ADMIN"), adminPid);
    EXPECT_EQ(Exec(*admin, "SELECT COUNT(*) FROM NM_TESAL").Result, 0);
    EXPECT_NO_THROW(TServerCore::Create(Opts));
}

TEST_P(FencePg, EachUserSeesAndSignalsOnlyHisOwnServerProcesses) {
    auto admin = SignOn("ADMIN", "Admin.2025");
    auto consulta = SignOn("CONSULTA", "Consulta.2025");
    ASSERT_EQ(Exec(*admin, "SELECT COUNT(*) FROM NM_TESAL WHERE COD_GRUT = 7").Result, 0);
    ASSERT_EQ(Exec(*consulta, "SELECT COUNT(*) FROM NM_TESAL").Result, 0);
    const qint64 adminPid = ClientPid("ADMIN"), consultaPid = ClientPid("CONSULTA");
    ASSERT_GT(adminPid, 0);
    ASSERT_GT(consultaPid, 0);
    auto roleOf = [&](qint64 pid) {
        auto r = RunSql(Core->AdminDb(), "SELECT usename FROM pg_stat_activity WHERE pid = :P",
                        {Variant(pid)}, nullptr);
        return r.Rows.empty() ? QString() : r.Rows[0][0].AsString();
    };
    const QString adminRole = roleOf(adminPid), consultaRole = roleOf(consultaPid);
    EXPECT_TRUE(consultaRole.contains(QLatin1String("_consulta_"))) << consultaRole.toStdString();
    EXPECT_NE(adminRole, consultaRole);

    // Through the server the catalogue and the signals are not on the list.
    for (const QString& sql : {QStringLiteral("SELECT query FROM pg_stat_activity"),
                               QStringLiteral("SELECT pg_terminate_backend(%1)").arg(adminPid),
                               QStringLiteral("SELECT pg_cancel_backend(%1)").arg(adminPid)})
        EXPECT_EQ(Exec(*consulta, sql).Result, 1) << sql.toStdString();

    // And beneath the check, logged in as CONSULTA's role itself, ADMIN's statements and process are out of
    // reach.
    TRoleRights rights;
    rights.User = "CONSULTA";
    const QString role = TPgDialect().RoleName(Database, "MNmTesal", rights);
    ASSERT_EQ(role, consultaRole);
    auto c = OpenPgClient(Opts.DbSpec, role, Core->RolePassword(role), 0);
    auto seen = c->Exec(
        QStringLiteral("SELECT coalesce(query, '') FROM pg_stat_activity WHERE pid = %1").arg(adminPid));
    ASSERT_EQ(seen.Rows.size(), 1u);
    EXPECT_FALSE(seen.Rows[0][0].AsString().contains(QLatin1String("COD_GRUT = 7")))
        << seen.Rows[0][0].AsString().toStdString();
    EXPECT_THROW(c->Exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(adminPid)), EDbError);
    EXPECT_THROW(c->Exec(QStringLiteral("SELECT pg_cancel_backend(%1)").arg(adminPid)), EDbError);
    EXPECT_EQ(ClientPid("ADMIN"), adminPid);
    EXPECT_EQ(Exec(*admin, "SELECT COUNT(*) FROM NM_TESAL").Result, 0);
}

INSTANTIATE_TEST_SUITE_P(appserver, FencePg, testing::Bool(), superuserName);

// Role names: one per database, program, user and right, and users whose codes differ only in what a role
// name cannot hold keep roles apart.
TEST(appserverFencePg, RoleNamesKeepUsersApart) {
    auto name = [](const char* user, const char* privilege = "") {
        TRoleRights r;
        r.User = QString::fromUtf8(user);
        r.Privilege = QString::fromLatin1(privilege);
        r.WriteTable = r.Privilege.isEmpty() ? QString() : QStringLiteral("NM_TESAL");
        return TPgDialect().RoleName("mirelo", "MNmTesal", r);
    };
    EXPECT_EQ(name("ADMIN"), QStringLiteral("mirelo_mirelo_mnmtesal_admin_lectura"));
    EXPECT_EQ(name("ADMIN", "UPDATE"), QStringLiteral("mirelo_mirelo_mnmtesal_admin_nm_tesal_u"));
    const QStringList users = {name("J_PEREZ"), name("J.PEREZ"), name("J-PEREZ"),
                               name("ÑANDÚ"),   name("NANDU"),   name("CONSULTA")};
    EXPECT_EQ(QSet<QString>(users.begin(), users.end()).size(), users.size())
        << users.join(' ').toStdString();
    for (const QString& u : users) {
        EXPECT_LE(u.size(), 63);
        EXPECT_FALSE(u.contains(QRegularExpression("[^a-z0-9_]"))) << u.toStdString();
    }
}

// The check alone: its refusal names what it refused, and texts the parser cannot read are refused too.
TEST(appserverFencePg, CheckWithoutADatabase) {
    TStmtRights read;
    read.Read = {"NM_TESAL", "NM_GRUTR"};
    TStmtRights insert = read;
    insert.Insert = {"NM_TESAL"};
    struct Case {
        const TStmtRights* Rights;
        const char* Sql;
        const char* Says; // empty: allowed
    };
    const Case cases[] = {
        {&read, "SELECT COD_EMPR FROM NM_TESAL WHERE COD_GRUT = $1", ""},
        {&insert, "INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT) SELECT COD_EMPR, 12 FROM NM_GRUTR", ""},
        {&insert, "INSERT INTO nm_tesal VALUES ($1, $2)", ""},
        {&read, "INSERT INTO NM_TESAL (COD_EMPR) VALUES (1)", "no puede modificar"},
        {&insert, "INSERT INTO NM_GRUTR (COD_EMPR) VALUES (1)", "nm_grutr"},
        {&insert, "UPDATE NM_TESAL SET COD_GRUT = 1", "Sentencia no permitida: UPDATE"},
        {&read, "SELECT 1; SELECT 2", "una sentencia"},
        {&read, "-- nada", "vacía"},
        {&read, "SELECT FROM WHERE", "no es válida"},
        {&read, "SET ROLE mirelo_servidor", "SET"},
        {&read, "SELECT COD_EMPR FROM NM_TESAL t WHERE t.COD_EMPR = 1 ORDER BY COD_EMPR USING <", "USING"},
        {&read, "SELECT COD_EMPR FROM NM_GRUTR, gn_empre", "gn_empre"},
    };
    for (const Case& c : cases) {
        const QString why = PgStatementRefusal(QString::fromUtf8(c.Sql), *c.Rights);
        if (!*c.Says)
            EXPECT_TRUE(why.isEmpty()) << c.Sql << " -> " << why.toStdString();
        else
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.Says))) << c.Sql << " -> " << why.toStdString();
    }
    bool notValid = false;
    PgStatementRefusal("SELECT FROM WHERE", read, &notValid);
    EXPECT_TRUE(notValid);
    PgStatementRefusal("SELECT * FROM pg_roles", read, &notValid);
    EXPECT_FALSE(notValid);
    // A statement longer than any report's is not parsed at all.
    const QString longList =
        "SELECT COD_EMPR FROM NM_TESAL WHERE COD_GRUT IN (" + QStringLiteral("1,").repeated(600000) + "1)";
    EXPECT_TRUE(PgStatementRefusal(longList, read).contains("demasiado larga"));
    EXPECT_TRUE(PgStatementRefusal(longList.left(100000) + "1)", read).isEmpty());
    // Deeply nested text is refused, never a crash.
    const QString deep = "SELECT " + QStringLiteral("lower(").repeated(3000) + "'x'" + QString(3000, ')');
    EXPECT_FALSE(PgStatementRefusal(deep, read).isEmpty());
}

} // namespace
