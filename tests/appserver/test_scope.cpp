// The company scope and the definition rights, enforced by the server on every read and write whatever the
// client sends, on both engines; every case is read back from the database.
#include "PgCluster.h"
#include "ServerFixture.h"

#include <QDateTime>
#include <map>

namespace {

class Scope : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        AddPartialUser();
        Admin = SignOn("ADMIN", "Admin.2025");
    }
    // Rows of NM_TESAL per company, and one value, as ADMIN reads them.
    std::map<int, int> Counts() {
        std::map<int, int> out;
        QString error;
        Variant v;
        EXPECT_EQ(EjecutarSQL(*Admin,
                              {Variant("SELECT COD_EMPR, COUNT(*) AS N FROM NM_TESAL GROUP BY COD_EMPR")},
                              error, &v),
                  0)
            << error.toStdString();
        for (const auto& r : PacketFromVariant(v).Rows)
            out[r[0].AsInteger()] = r[1].AsInteger();
        return out;
    }
    double PorSala(int company, int group) {
        TDataPacket p =
            Open(*Admin, "DtsPTemporal",
                 QStringLiteral("SELECT POR_SALA FROM NM_TESAL WHERE COD_EMPR = %1 AND COD_GRUT = %2")
                     .arg(company)
                     .arg(group));
        return p.Rows.empty() ? -1 : p.Rows[0][0].IsNull() ? 0 : p.Rows[0][0].AsDouble();
    }
    std::unique_ptr<TServerSession> Admin;
};

QList<int> companiesIn(const TDataPacket& p) {
    QList<int> out;
    const int c = FieldIndex(p, "COD_EMPR");
    for (const auto& r : p.Rows)
        if (!out.contains(r[c].AsInteger())) out << r[c].AsInteger();
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST_P(Scope, WritesByStatementStayInsideTheSessionsCompanies) {
    struct Case {
        const char* Sql;
        int Affected;                  // -1: refused
        std::map<int, int> CountDelta; // rows of NM_TESAL per company afterwards, against before
    };
    const Case cases[] = {
        {"INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT) VALUES (2, 12)", -1, {}},
        {"INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT) SELECT 2, 12", -1, {}},
        {"INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT) VALUES (1, 12)", 1, {{1, 1}}},
        {"UPDATE NM_TESAL SET POR_SALA = 77 WHERE COD_GRUT = 1", 2, {}},
        {"UPDATE NM_TESAL SET COD_EMPR = 2 WHERE COD_EMPR = 3 AND COD_GRUT = 5", -1, {}},
        {"DELETE FROM NM_TESAL WHERE COD_GRUT = 3", 2, {{1, -1}, {3, -1}}},
        {"DELETE NM_TESAL WHERE COD_EMPR = 2", 0, {}},
        {"UPDATE NM_TESAL SET POR_SALA = (SELECT MAX(POR_SALA) FROM main.NM_TESAL) WHERE COD_EMPR = 1",
         -1,
         {}},
    };
    auto s = SignOn("PARCIAL", "Parcial.2025");
    const double before2 = PorSala(2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        auto counts = Counts();
        QString error;
        Variant out;
        int r = EjecutarSQL(*s, {Variant(c.Sql)}, error, &out);
        if (c.Affected < 0) {
            EXPECT_EQ(r, 1);
            EXPECT_FALSE(error.isEmpty());
        } else {
            ASSERT_EQ(r, 0) << error.toStdString();
            EXPECT_EQ(out.AsInteger(), c.Affected);
        }
        for (auto& [company, n] : counts)
            n += c.CountDelta.count(company) ? c.CountDelta.at(company) : 0;
        EXPECT_EQ(Counts(), counts);
    }
    EXPECT_EQ(PorSala(1, 1), 77);
    EXPECT_EQ(PorSala(3, 1), 77);
    EXPECT_EQ(PorSala(2, 1), before2);
    EXPECT_GE(PorSala(2, 3), 0); // company 2 keeps the row of group 3

    // A user without companies reads no company's rows and writes nothing.
    auto none = SignOn("SINEMPR", "Sinempr.2025");
    auto counts = Counts();
    for (const char* sql : {"INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT) VALUES (2, 12)",
                            "UPDATE NM_TESAL SET POR_SALA = 1", "DELETE FROM NM_TESAL"}) {
        QString error;
        EXPECT_EQ(EjecutarSQL(*none, {Variant(sql)}, error), 1) << sql;
        EXPECT_TRUE(error.contains("no tiene empresas")) << error.toStdString();
    }
    TDataPacket nothing = Open(*none, "DtsPNmTesal", "");
    EXPECT_TRUE(nothing.Rows.empty());
    EXPECT_TRUE(Open(*none, "DtsPTemporal", "SELECT * FROM GN_EMPRE").Rows.empty());
    EXPECT_THROW(
        Apply(*none, "DtsPNmTesal", "",
              DeltaOf(nothing, {InsertOf(nothing, {{"COD_EMPR", short(1)}, {"COD_GRUT", short(12)}})}), -1),
        EDatabaseError);
    TVariantArray exit{Variant("MNmTesal")};
    none->Invoke("ActualizarSalidas", exit);
    EXPECT_EQ(Counts(), counts);
}

TEST_P(Scope, ReadsShowOnlyTheSessionsCompaniesWhateverTheSelect) {
    auto s = SignOn("PARCIAL", "Parcial.2025");
    const QList<int> mine{1, 3};
    const char* selects[] = {
        "SELECT * FROM NM_TESAL",
        "SELECT T.COD_EMPR FROM NM_TESAL T JOIN NM_GRUTR G ON G.COD_EMPR = T.COD_EMPR AND G.COD_GRUT = "
        "T.COD_GRUT",
        "SELECT COD_EMPR FROM GN_EMPRE WHERE COD_EMPR IN (SELECT COD_EMPR FROM NM_TESAL)",
        "WITH X AS (SELECT * FROM NM_TESAL) SELECT COD_EMPR FROM X",
        "SELECT COD_EMPR FROM NM_GRUTR UNION SELECT cod_empr FROM nm_tprot",
        "SELECT E.COD_EMPR FROM GN_EMPRE E, NM_TESAL T WHERE E.COD_EMPR = T.COD_EMPR",
    };
    for (const char* sql : selects) {
        SCOPED_TRACE(sql);
        for (const char* provider : {"DtsPTemporal", "DtsPExpExcel"})
            EXPECT_EQ(companiesIn(Open(*s, provider, sql)), mine) << provider;
        QString error;
        Variant out;
        ASSERT_EQ(EjecutarSQL(*s, {Variant(sql)}, error, &out), 0) << error.toStdString();
        EXPECT_EQ(companiesIn(PacketFromVariant(out)), mine);
    }
    // The company header of another company is empty; the real tables behind the fence cannot be named.
    EXPECT_TRUE(Open(*s, "DtsGnEmpre", "", {Param("PSM_COD_EMPR", 2)}).Rows.empty());
    EXPECT_EQ(Open(*s, "DtsGnEmpre", "", {Param("PSM_COD_EMPR", 3)}).Rows.size(), 1u);
    for (const char* sql : {"SELECT * FROM main.NM_TESAL", "SELECT * FROM \"main\".\"NM_TESAL\"",
                            "SELECT * FROM [main].[NM_TESAL]", "SELECT * FROM temp . NM_TESAL"}) {
        QString error;
        EXPECT_EQ(EjecutarSQL(*s, {Variant(sql)}, error), 1) << sql;
    }
    // ADMIN has all three.
    EXPECT_EQ(companiesIn(Open(*Admin, "DtsPTemporal", "SELECT COD_EMPR FROM NM_TESAL")),
              (QList<int>{1, 2, 3}));
}

TEST_P(Scope, AnApplyWithoutTheOriginalKeyOrCompanyIsRefused) {
    auto s = SignOn("PARCIAL", "Parcial.2025");
    const QString q = "SELECT * FROM NM_TESAL WHERE COD_EMPR = 2 ORDER BY COD_GRUT";
    TDataPacket p = Open(*Admin, "DtsPNmTesal", q);
    ASSERT_GE(p.Rows.size(), 2u);
    const int empr = FieldIndex(p, "COD_EMPR"), grut = FieldIndex(p, "COD_GRUT");
    auto hide = [&](TDeltaRecord r, int field) {
        r.OldValues[field] = Variant();
        return r;
    };
    const TDeltaRecord records[] = {
        hide(ModifyOf(p, 0, {{"POR_SALA", 55.0}}), empr),
        hide(DeleteOf(p, 1), empr),
        hide(ModifyOf(p, 0, {{"POR_SALA", 55.0}}), grut),
        hide(DeleteOf(p, 1), grut),
    };
    for (const auto& rec : records) {
        auto errors = Apply(*s, "DtsPNmTesal", q, DeltaOf(p, {rec}), -1);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].ErrorCode, 6) << errors[0].Message.toStdString();
    }
    // The same with ADMIN's companies still needs the key.
    auto errors = Apply(*Admin, "DtsPNmTesal", q, DeltaOf(p, {hide(DeleteOf(p, 1), grut)}), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].Message.contains("valor original")) << errors[0].Message.toStdString();
    EXPECT_EQ(Open(*Admin, "DtsPNmTesal", q).Rows, p.Rows);
}

TEST_P(Scope, DefinitionChangesNeedTheirRightBesidesPrint) {
    // CONSULTA may print (and so store a new definition) but neither edit nor delete.
    auto s = SignOn("CONSULTA", "Consulta.2025");
    auto count = [&](const char* table) {
        QString error;
        Variant out;
        EXPECT_EQ(
            EjecutarSQL(*Admin, {Variant(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))}, error, &out),
            0);
        return PacketFromVariant(out).Rows.at(0)[0].AsInteger();
    };
    const int reports = count("GN_DREPO"), merges = count("GN_CWORD");
    ASSERT_GT(reports + merges, 0);
    const char* refused[] = {
        "UPDATE GN_CWORD SET RUT_PLAN = '\\\\\\\\servidor\\\\plantillas\\\\x.dot'",
        "DELETE FROM GN_DREPO",
        "DELETE FROM GN_CWORD WHERE FOR_CWOR = 'MNmTesal'",
        "UPDATE GN_DGRAF SET NOM_DGRA = 'x'",
    };
    for (const char* sql : refused) {
        QString error;
        EXPECT_EQ(EjecutarSQL(*s, {Variant(sql)}, error), 1) << sql;
        EXPECT_TRUE(error.contains("no tiene permiso")) << error.toStdString();
    }
    EXPECT_EQ(count("GN_DREPO"), reports);
    EXPECT_EQ(count("GN_CWORD"), merges);
    QString error;
    EXPECT_EQ(
        EjecutarSQL(
            *s,
            {Variant("INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, "
                     "RUT_DREP) VALUES ('CONSULTA', :H, 'A', 'MNmTesal', 90, 'Nuevo', 'x')"),
             Variant(TDateTime::FromQDateTime(QDateTime::currentDateTime()))},
            error),
        0)
        << error.toStdString();
    EXPECT_EQ(count("GN_DREPO"), reports + 1);
}

TEST_P(Scope, TheLogsUserAndTimeAreTheServers) {
    auto s = SignOn("DIGITA", "Digita.2025");
    const TDateTime old = TDateTime::FromQDateTime(QDateTime(QDate(2001, 1, 1), QTime(8, 0)));
    QString error;
    ASSERT_EQ(
        EjecutarSQL(*s,
                    {Variant("INSERT INTO GN_LOGBO (LOG_TIPO, LOG_USUA, LOG_FECH, LOG_TABL) VALUES ('D', "
                             "'ADMIN', :F, 'NM_TESAL')"),
                     Variant(old)},
                    error),
        0)
        << error.toStdString();
    const QString logQuery = "SELECT LOG_TIPO,LOG_USUA,LOG_FECH,LOG_TABL,LOG_REGI FROM GN_LOGBO WHERE 1 = 0";
    TDataPacket log = Open(*s, "DtsPTemporal", logQuery);
    auto errors = Apply(*s, "DtsPTemporal", logQuery,
                        DeltaOf(log, {InsertOf(log, {{"LOG_TIPO", "E"},
                                                     {"LOG_USUA", "AUDITOR"},
                                                     {"LOG_FECH", Variant(old)},
                                                     {"LOG_TABL", "NM_TESAL"}})}),
                        -1);
    ASSERT_TRUE(errors.empty()) << errors[0].Message.toStdString();
    TDataPacket rows = Open(*Admin, "DtsPTemporal", "SELECT LOG_USUA, LOG_FECH FROM GN_LOGBO");
    ASSERT_EQ(rows.Rows.size(), 2u);
    const double now = TDateTime::FromQDateTime(QDateTime::currentDateTime()).Val;
    for (const auto& r : rows.Rows) {
        EXPECT_EQ(r[0].AsString(), QStringLiteral("DIGITA"));
        EXPECT_NEAR(r[1].AsDateTime().Val, now, 2.0 / (24 * 60))
            << DateTimeToDbText(r[1].AsDateTime()).toStdString();
    }
}

TEST_P(Scope, ClientTextThatReachesOutsideTheTablesIsRefused) {
    auto s = SignOn("ADMIN", "Admin.2025");
    const char* refused[] = {
        "SELECT set_config('role', 'none', true)",
        "SELECT query_to_xml('select * from sv_usuar', true, true, '')",
        "SELECT * INTO TEMP sv_usuar FROM NM_TESAL",
        "SELECT lo_from_bytea(0, 'x')",
        "SELECT pg_terminate_backend(1)",
        "SELECT pg_catalog.pg_read_file('/etc/passwd')",
        "SELECT \"pg_sleep\"(1)",
        "SELECT $$ ' $$, COD_EMPR FROM NM_TESAL",
        "SELECT E'\\'' FROM NM_TESAL",
        "SELECT U&\"\\0070g_sleep\"(1)",
        "SELECT fts3_tokenizer('simple')",
        "SELECT load_extension('x')",
    };
    for (const char* sql : refused) {
        QString error;
        EXPECT_EQ(EjecutarSQL(*s, {Variant(sql)}, error), 1) << sql;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_THROW(Open(*s, "DtsPTemporal", sql), EDatabaseError) << sql;
    }
}

// The PostgreSQL fence holds at the root: a connection of a restricted role, given any statement, has no
// other role to go to, cannot read the server's tables and cannot make tables of its own.
TEST_P(Scope, PostgreSqlRestrictedRoleHoldsWithoutTheStatementCheck) {
    if (GetParam() != Engine::Pg) GTEST_SKIP() << "PostgreSQL only";
    auto s = SignOn("CONSULTA", "Consulta.2025");
    QString error;
    ASSERT_EQ(EjecutarSQL(*s, {Variant("SELECT COUNT(*) FROM NM_TESAL")}, error), 0) << error.toStdString();
    QString db = Opts.DbSpec.section("dbname=", 1).section(' ', 0, 0);
    const QString role = QStringLiteral("mirelo_%1_mnmtesal_consulta_lectura").arg(db);
    auto c = OpenPgClient(Opts.DbSpec, role, Core->RolePassword(role), 0);
    const char* refused[] = {
        "SELECT set_config('role', 'mirelo_servidor', true)",
        "SET ROLE mirelo_servidor",
        "SELECT COUNT(*) FROM sv_usuar",
        "SELECT COUNT(*) FROM sv_conex",
        "CREATE TEMP TABLE sv_usuar (cod_usua text)",
        "CREATE TABLE public.x (a int)",
        "DELETE FROM nm_tesal",
        "INSERT INTO sv_conex VALUES (pg_backend_pid(), 'ADMIN', '{1,2,3}', '{}', 0)",
    };
    for (const char* sql : refused)
        EXPECT_THROW(c->Exec(QString::fromLatin1(sql)), EDbError) << sql;
    // Not registered by the server, this connection sees no company at all.
    EXPECT_EQ(c->Exec("SELECT COUNT(*) FROM nm_tesal").Rows.at(0)[0].AsInt64(), 0);
}

INSTANTIATE_ENGINES(Scope);
