// What each engine's dialect writes, tried without a database: the names of result columns, the restricted
// login roles, the session fence of temporary views and triggers, and the text helpers both engines share.
#include "DbBackend.h"
#include "SqlDialect.h"
#include "SqlText.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

TEST(appserverDialect, ResultColumnsComeBackAsTheStatementsWriteThem) {
    struct Case {
        const char* Engine; // what the engine names the column
        const char* Pg;     // what the packet calls it on PostgreSQL
    };
    // PostgreSQL folds an unquoted alias to lower case; a quoted one with a capital stays as it was.
    const Case cases[] = {
        {"total", "TOTAL"}, {"TOTAL", "TOTAL"},       {"Total", "Total"}, {"nom_calc", "NOM_CALC"},
        {"año", "AÑO"},     {"?column?", "?COLUMN?"}, {"x1", "X1"},       {"", ""},
    };
    TPgDialect pg;
    TSqliteDialect lite;
    for (const auto& c : cases) {
        const QString engine = QString::fromUtf8(c.Engine);
        EXPECT_EQ(pg.ResultName(engine), QString::fromUtf8(c.Pg)) << c.Engine;
        EXPECT_EQ(lite.ResultName(engine), engine) << c.Engine; // SQLite keeps the alias as written
    }
}

TEST(appserverDialect, OneLoginRolePerDatabaseProgramAndRight) {
    auto rights = [](const char* privilege, const char* table) {
        TRoleRights r;
        r.Read = {"NM_TESAL"};
        r.Privilege = QString::fromLatin1(privilege);
        r.WriteTable = QString::fromLatin1(table);
        return r;
    };
    struct Case {
        const char* Database;
        const char* Program;
        const char* Privilege;
        const char* Table;
        const char* Role;
    };
    const Case cases[] = {
        {"mirelo", "MNmTesal", "", "", "mirelo_mirelo_mnmtesal_lectura"},
        {"mirelo", "MNmTesal", "INSERT", "NM_TESAL", "mirelo_mirelo_mnmtesal_nm_tesal_i"},
        {"mirelo", "MNmTesal", "UPDATE", "NM_TESAL", "mirelo_mirelo_mnmtesal_nm_tesal_u"},
        {"mirelo", "MNmTesal", "DELETE", "nm_tprot", "mirelo_mirelo_mnmtesal_nm_tprot_d"},
        {"Nómina-2.db", "MNmTesal", "", "", "mirelo_n_mina_2_db_mnmtesal_lectura"},
    };
    TPgDialect pg;
    for (const auto& c : cases)
        EXPECT_EQ(pg.RoleName(QString::fromUtf8(c.Database), c.Program, rights(c.Privilege, c.Table)),
                  QString::fromLatin1(c.Role))
            << c.Database << " " << c.Privilege;

    // Beyond the 63 bytes of an identifier the name is shortened, still one per database, program and right.
    const QString longDb = QString(70, QLatin1Char('d'));
    const QString a = pg.RoleName(longDb, "MNmTesal", rights("UPDATE", "NM_TESAL"));
    EXPECT_LE(a.size(), 63);
    EXPECT_TRUE(a.startsWith(QLatin1String("mirelo_"))) << a.toStdString();
    EXPECT_TRUE(a.endsWith(QLatin1String("_nm_tesal_u"))) << a.toStdString();
    EXPECT_EQ(a, pg.RoleName(longDb, "MNmTesal", rights("UPDATE", "NM_TESAL")));
    EXPECT_NE(a, pg.RoleName(longDb + "e", "MNmTesal", rights("UPDATE", "NM_TESAL")));
    EXPECT_NE(a, pg.RoleName(longDb, "MNmTesal", rights("DELETE", "NM_TESAL")));
    EXPECT_NE(a, pg.RoleName(longDb, "MNmGrutr", rights("UPDATE", "NM_TESAL")));
}

TEST(appserverDialect, ARoleHoldsExactlyItsRights) {
    TPgDialect pg;
    TRoleRights write;
    write.Read = {"NM_TESAL", "GN_EMPRE", "nm_tprot"};
    write.Privilege = "UPDATE";
    write.WriteTable = "NM_TESAL";
    const QString role = "mirelo_db_mnmtesal_nm_tesal_u";
    const QStringList w = pg.RoleStatements(role, "SCRAM-SHA-256$4096:s'x$k:s", write);
    const QStringList expected = {
        "DO $$BEGIN CREATE ROLE \"mirelo_db_mnmtesal_nm_tesal_u\" LOGIN NOINHERIT; EXCEPTION WHEN "
        "duplicate_object THEN NULL; END$$",
        // A quote in the stored password cannot end the literal.
        "ALTER ROLE \"mirelo_db_mnmtesal_nm_tesal_u\" LOGIN NOINHERIT NOCREATEDB NOCREATEROLE PASSWORD "
        "'SCRAM-SHA-256$4096:s''x$k:s'",
        // Whatever it held before in the schema is taken away before the grants.
        "DO $$BEGIN EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', current_schema(), "
        "'mirelo_db_mnmtesal_nm_tesal_u'); EXECUTE format('REVOKE ALL ON ALL TABLES IN SCHEMA %I FROM %I', "
        "current_schema(), 'mirelo_db_mnmtesal_nm_tesal_u'); END$$",
        "GRANT SELECT ON gn_empre, nm_tesal, nm_tprot TO \"mirelo_db_mnmtesal_nm_tesal_u\"",
        "GRANT UPDATE ON nm_tesal TO \"mirelo_db_mnmtesal_nm_tesal_u\"",
    };
    EXPECT_EQ(w, expected);

    // A reading role gets no write; a program without tables reads none.
    TRoleRights read;
    read.Read = {"NM_TESAL"};
    const QStringList r = pg.RoleStatements("r", "p", read);
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r.last(), QStringLiteral("GRANT SELECT ON nm_tesal TO \"r\""));
    const QStringList none = pg.RoleStatements("r", "p", TRoleRights());
    ASSERT_EQ(none.size(), 3);
    for (const QString& s : none)
        EXPECT_FALSE(s.startsWith(QLatin1String("GRANT"))) << s.toStdString();

    // SQLite has no roles: its fence is the session's own handle.
    TSqliteDialect lite;
    EXPECT_EQ(pg.ClientFence(), TClientFence::LoginRole);
    EXPECT_EQ(lite.ClientFence(), TClientFence::SessionHandle);
    EXPECT_TRUE(lite.RoleStatements(role, "p", write).isEmpty());
    EXPECT_TRUE(pg.SessionFence({"ADMIN", {1}, {}, {}, {}}).Objects.empty());
}

TEST(appserverDialect, TheSessionFenceCoversEveryCompanyTable) {
    TSqliteDialect lite;
    TFenceScope scope;
    scope.User = "O'NEIL";
    scope.Companies = {3, 1};
    scope.Blind = {"NM_TESAL"}; // the main table of a user who may not consult it
    const TSessionFence f = lite.SessionFence(scope);

    QSet<QString> companyTables;
    for (const auto& t : SchemaTables())
        if (!CompanyColumnOf(t).isEmpty()) companyTables.insert(t.Name.toUpper());
    EXPECT_TRUE(companyTables.contains("NM_TESAL") && companyTables.contains("NM_TPROT") &&
                companyTables.contains("GN_EMPRE"));
    EXPECT_EQ(f.Fenced, companyTables);

    // Each object is taken away by the statement beside it. Per fenced table: an inner view of the real
    // table, the view of the table's name in front of it, the table that keeps a client write's rows, three
    // INSTEAD OF triggers on the front view and three triggers on the real table; and the log's stamp.
    // Every object but the front view carries the prefix no client statement may write.
    static const QRegularExpression made(QStringLiteral("^CREATE TEMP (VIEW|TRIGGER|TABLE) (\\w+) "));
    static const QRegularExpression named(QStringLiteral("^mirelo_[a-z]+_(\\w+)$"));
    QMap<QString, QString> views; // upper-case table -> front view statement
    QMap<QString, QString> inner, captures;
    QMap<QString, QStringList> triggers;
    for (const auto& o : f.Objects) {
        const auto m = made.match(o.Create);
        ASSERT_TRUE(m.hasMatch()) << o.Create.toStdString();
        EXPECT_EQ(o.Drop, QStringLiteral("DROP %1 IF EXISTS temp.%2").arg(m.captured(1), m.captured(2)));
        const auto n = named.match(m.captured(2));
        if (m.captured(1) == QLatin1String("VIEW") && !n.hasMatch()) {
            views.insert(m.captured(2).toUpper(), o.Create);
            continue;
        }
        ASSERT_TRUE(n.hasMatch()) << o.Create.toStdString();
        const QString table = n.captured(1).toUpper();
        if (m.captured(1) == QLatin1String("VIEW"))
            inner.insert(table, o.Create);
        else if (m.captured(1) == QLatin1String("TABLE"))
            captures.insert(table, o.Create);
        else
            triggers[table] << o.Create;
    }
    EXPECT_EQ(QSet<QString>(views.keyBegin(), views.keyEnd()), companyTables);
    EXPECT_EQ(QSet<QString>(inner.keyBegin(), inner.keyEnd()), companyTables);
    EXPECT_EQ(QSet<QString>(captures.keyBegin(), captures.keyEnd()), companyTables);
    for (const QString& t : companyTables) {
        ASSERT_EQ(triggers.value(t).size(), 6) << t.toStdString();
        // Only the inner view reads the real table; the front view reads the inner one.
        EXPECT_TRUE(inner.value(t).contains(QLatin1String(" FROM main."))) << t.toStdString();
        EXPECT_FALSE(views.value(t).contains(QLatin1String("main."))) << t.toStdString();
        int onView = 0, onReal = 0;
        for (const QString& s : triggers.value(t)) {
            if (s.contains(QLatin1String(" ON main."))) ++onReal;
            if (s.contains(QLatin1String(" INSTEAD OF "))) ++onView;
        }
        EXPECT_EQ(onView, 3) << t.toStdString();
        EXPECT_EQ(onReal, 3) << t.toStdString();
    }
    EXPECT_EQ(inner.value("GN_EMPRE"), QStringLiteral("CREATE TEMP VIEW mirelo_v_GN_EMPRE AS SELECT * FROM "
                                                      "main.GN_EMPRE WHERE COD_EMPR IN (1,3)"));
    EXPECT_EQ(views.value("GN_EMPRE"),
              QStringLiteral("CREATE TEMP VIEW GN_EMPRE AS SELECT * FROM mirelo_v_GN_EMPRE"));
    EXPECT_TRUE(inner.value("NM_TESAL").endsWith(QLatin1String(" WHERE 0")));
    const QString refusal =
        QStringLiteral("'El usuario O''NEIL no tiene permisos para la empresa del registro.'");
    for (const QString& s : triggers.value("NM_GRUTR"))
        if (!s.contains(QLatin1String(" DELETE ON "))) {
            EXPECT_TRUE(s.contains(refusal)) << s.toStdString();
        }

    // The log is no company table, but its user is the session's whatever the statement says.
    ASSERT_EQ(triggers.value("GN_LOGBO").size(), 1);
    EXPECT_TRUE(triggers.value("GN_LOGBO")[0].contains(QLatin1String("LOG_USUA = 'O''NEIL'")));
    EXPECT_FALSE(f.Fenced.contains("GN_LOGBO"));
}

TEST(appserverDialect, EveryCompanyTableOnPostgreSqlHasThePolicy) {
    const QStringList f = TPgDialect().FenceStatements("\"nómina\"");
    QSet<QString> policed, secured;
    static const QRegularExpression policy(
        QStringLiteral("^CREATE POLICY sv_empresas ON (\\w+) USING \\((\\w+) IN \\(SELECT "
                       "sv_empresas_sesion\\('(\\w+)', true\\)\\)\\) WITH CHECK \\(\\2 IN \\(SELECT "
                       "sv_empresas_sesion\\('\\3', false\\)\\)\\)$"));
    for (const QString& s : f) {
        if (s.startsWith(QLatin1String("ALTER TABLE ")) &&
            s.endsWith(QLatin1String(" ENABLE ROW LEVEL SECURITY")))
            secured.insert(s.section(QLatin1Char(' '), 2, 2));
        const auto m = policy.match(s);
        if (!m.hasMatch()) continue;
        // The policy names its own table as the blind tables of a connection are registered: in lower case.
        EXPECT_EQ(m.captured(1), m.captured(3)) << s.toStdString();
        EXPECT_EQ(m.captured(3), m.captured(3).toLower()) << s.toStdString();
        EXPECT_EQ(m.captured(2), CompanyColumnOf(*FindTable(m.captured(1))).toLower()) << s.toStdString();
        policed.insert(m.captured(1));
    }
    QSet<QString> companyTables;
    for (const auto& t : SchemaTables())
        if (!CompanyColumnOf(t).isEmpty()) companyTables.insert(t.Name.toLower());
    EXPECT_EQ(policed, companyTables);
    EXPECT_EQ(secured, companyTables);

    // The definer functions find only the server's schema and the catalogue; the log's stamp is there.
    int definers = 0;
    for (const QString& s : f)
        if (s.contains(QLatin1String("SECURITY DEFINER"))) {
            ++definers;
            EXPECT_TRUE(s.contains(QStringLiteral("SET search_path = \"nómina\", pg_catalog, pg_temp AS ")))
                << s.toStdString();
        }
    EXPECT_EQ(definers, 3);
    // A definition's trigger sees deletes too, and is told its table's program column and content columns.
    const std::pair<const char*, const char*> definitions[] = {{"gn_drepo", "'for_drep', 'rep_plan'"},
                                                               {"gn_dgraf", "'for_dgra', 'def_dgra'"},
                                                               {"gn_cword", "'for_cwor'"}};
    for (const auto& [t, args] : definitions)
        EXPECT_TRUE(
            f.contains(QStringLiteral("CREATE OR REPLACE TRIGGER sv_definicion_sello BEFORE INSERT OR "
                                      "UPDATE OR DELETE ON %1 FOR EACH ROW EXECUTE FUNCTION "
                                      "sv_definicion_sello(%2)")
                           .arg(QLatin1String(t), QLatin1String(args))))
            << t;
    EXPECT_TRUE(f.contains(QStringLiteral("CREATE OR REPLACE TRIGGER sv_logbo_sello BEFORE INSERT OR UPDATE "
                                          "ON gn_logbo FOR EACH ROW EXECUTE FUNCTION sv_logbo_sello()")));
    EXPECT_EQ(f.last(), QStringLiteral("REVOKE CREATE ON SCHEMA \"nómina\" FROM PUBLIC"));
}

TEST(appserverDialect, SqliteReadsBackWhatItsColumnTypesDeclare) {
    TSqliteDialect lite;
    // Every type of the schema, by the declaration the dialect writes for it.
    struct Column {
        TColType Type;
        TFieldType Read;
    };
    const Column columns[] = {
        {TColType::SmallInt, ftSmallint}, {TColType::Integer, ftInteger},   {TColType::BigInt, ftLargeint},
        {TColType::Serial, ftInteger},    {TColType::Float, ftFloat},       {TColType::Text, ftString},
        {TColType::FixedText, ftString},  {TColType::DateTime, ftDateTime}, {TColType::Blob, ftBlob},
        {TColType::Memo, ftString},
    };
    for (const auto& c : columns) {
        const QString decl = lite.ColumnType({"X", c.Type, 10, false});
        EXPECT_EQ(lite.StoredType(decl), c.Read) << decl.toStdString();
    }
    // Declarations written by hand, in any case.
    struct Decl {
        const char* Text;
        TFieldType Read;
    };
    const Decl decls[] = {
        {"int", ftInteger},    {"real", ftFloat},        {"Float", ftFloat},       {"date", ftDateTime},
        {"blob", ftBlob},      {"bigint", ftLargeint},   {"smallint", ftSmallint}, {"", ftString},
        {"NUMERIC", ftString}, {"VARCHAR(8)", ftString},
    };
    for (const auto& d : decls)
        EXPECT_EQ(lite.StoredType(QString::fromLatin1(d.Text)), d.Read) << d.Text;
}

TEST(appserverDialect, SharedTextHelpers) {
    EXPECT_EQ(TSqlDialect::TextLiteral("it's"), QStringLiteral("'it''s'"));
    EXPECT_EQ(TSqlDialect::TextLiteral(""), QStringLiteral("''"));
    EXPECT_EQ(TSqlDialect::QuotedName("pu\"blic"), QStringLiteral("\"pu\"\"blic\""));
    EXPECT_EQ(SqlIntList({10, -1, 3}), QStringLiteral("-1,3,10"));
    EXPECT_EQ(SqlIntList({}), QString());

    // What may follow the one statement of a call.
    struct Case {
        const char* Tail;
        bool Blank;
    };
    const Case cases[] = {
        {"", true},
        {"  \n\t", true},
        {";", true},
        {" ; ;; ", true},
        {"-- the end", true},
        {"; -- a\n/* b */ ;", true},
        {"/* never closed", true},
        {"DROP TABLE SV_USUAR", false},
        {"; DELETE FROM NM_TESAL", false},
        {"-- a\nSELECT 1", false},
        {"/* a */ SELECT 1", false},
        {"- 1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnlyBlankAfter(QString::fromUtf8(c.Tail)), c.Blank) << c.Tail;

    EXPECT_NE(CancelledText(false, 1500).indexOf(QLatin1String(" 2 segundos ")), -1);
    EXPECT_NE(CancelledText(false, 1000).indexOf(QLatin1String(" 1 segundo ")), -1);
    EXPECT_NE(TooLargeText(1000, 8 * 1024 * 1024).indexOf(QLatin1String("1000 filas y 8 MB")), -1);
}
