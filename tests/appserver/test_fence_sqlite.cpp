// The SQLite session fence against statements shaped to get past it: reads through common table expressions,
// subqueries and quoted names that reach the server's tables or another company's rows, the error oracle of a
// write's WHERE, and client writes that would keep the server's own writes waiting. Each case is read back
// from the database. The engine-level cases run on a fenced handle directly, without the statement check in
// front, so the fence itself is what refuses.
#include "DbBackend.h"
#include "Schema.h"
#include "ServerFixture.h"
#include "SqlDialect.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

class FenceSqlite : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        AddPartialUser();
        Admin = SignOn("ADMIN", "Admin.2025", 2);
        // Company 2 keeps a note and an attachment, so the server's tables of them exist and hold its rows.
        TVariantArray nota{Variant("FrmNmTesal"), Variant("GENERAL"),
                           Variant("nota secreta de la empresa 2")};
        Admin->Invoke("GuardarNota", nota);
        TVariantArray adjunto{Variant("secreto.txt"), Variant::FromBytes("adjunto secreto")};
        Admin->Invoke("GuardarAdjunto", adjunto);
    }
    // What ADMIN reads, as text, to compare before and after.
    QString Dump(const QString& sql) {
        QString error;
        Variant out;
        EXPECT_EQ(EjecutarSQL(*Admin, {Variant(sql)}, error, &out), 0) << error.toStdString();
        QStringList rows;
        for (const auto& r : PacketFromVariant(out).Rows) {
            QStringList cells;
            for (const auto& v : r)
                cells << VarToStr(v);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows.join(QLatin1Char('\n'));
    }
    QString Company2() { return Dump("SELECT * FROM NM_TESAL WHERE COD_EMPR = 2 ORDER BY COD_GRUT"); }
    std::unique_ptr<TServerSession> Admin;
};

// The password hash, another company's note and attachment, and the schema: none of it may come back.
bool holdsSecret(const TDataPacket& p) {
    for (const auto& r : p.Rows)
        for (const auto& v : r) {
            const QString t = v.IsBytes() ? QString::fromUtf8(v.AsBytes()) : VarToStr(v);
            if (t.contains(QLatin1String("$argon2")) || t.contains(QLatin1String("secret")) ||
                t.contains(QLatin1String("CREATE ")))
                return true;
        }
    return false;
}

} // namespace

TEST_P(FenceSqlite, ReadsReachOnlyTheProgramsTablesAndTheUsersCompanies) {
    auto s = SignOn("PARCIAL", "Parcial.2025");
    struct Case {
        const char* Sql;
        bool Refused; // else it runs, and shows no secret and no row of company 2
    };
    const Case cases[] = {
        {"WITH u AS (SELECT COD_USUA, HAS_CLAV FROM SV_USUAR) SELECT * FROM u", true},
        {"WITH RECURSIVE u(c, h) AS (SELECT COD_USUA, HAS_CLAV FROM SV_USUAR UNION ALL SELECT c, h FROM u "
         "WHERE 0) SELECT * FROM u",
         true},
        {"WITH NM_TESAL AS (SELECT HAS_CLAV AS COD_EMPR FROM SV_USUAR) SELECT * FROM NM_TESAL", true},
        {"WITH GN_EMPRE AS (SELECT * FROM SV_USUAR) SELECT * FROM GN_EMPRE", true},
        {"WITH a AS (SELECT 1 AS x), b AS (SELECT HAS_CLAV FROM SV_USUAR) SELECT * FROM a, b", true},
        {"SELECT * FROM (SELECT COD_USUA, HAS_CLAV FROM SV_USUAR)", true},
        {"SELECT * FROM NM_TESAL WHERE COD_GRUT IN (SELECT length(HAS_CLAV) FROM SV_USUAR)", true},
        {"SELECT * FROM \"SV_USUAR\"", true},
        {"SELECT * FROM [sv_usuar]", true},
        {"SELECT * FROM `Sv_Usuar`", true},
        {"SELECT * FROM 'SV_USUAR'", true},
        {"WITH n AS (SELECT * FROM SV_NOTAS) SELECT * FROM n", true},
        {"WITH a AS (SELECT * FROM SV_ADJUN) SELECT * FROM a", true},
        {"SELECT COUNT(*) FROM SV_NOTAS", true},
        {"WITH m AS (SELECT sql FROM sqlite_master) SELECT * FROM m", true},
        {"WITH m AS (SELECT sql FROM sqlite_temp_master) SELECT * FROM m", true},
        {"SELECT * FROM sqlite_schema", true},
        // The fence's own names, however written.
        {"SELECT * FROM mirelo_v_NM_TESAL", true},
        {"SELECT * FROM \"MIRELO_V_NM_TESAL\"", true},
        {"SELECT * FROM 'mirelo_v_NM_TESAL'", true},
        {"WITH mirelo_v_NM_TESAL AS (SELECT 1) SELECT * FROM mirelo_v_NM_TESAL", true},
        {"WITH [Mirelo_u_NM_TESAL] AS (SELECT * FROM NM_TESAL) SELECT * FROM [Mirelo_u_NM_TESAL]", true},
        {"SELECT * FROM mirelo_c_NM_TESAL", true},
        // Allowed shapes see the user's companies only.
        {"WITH u AS (SELECT * FROM NM_TESAL) SELECT * FROM u", false},
        {"WITH RECURSIVE u AS (SELECT * FROM NM_TESAL) SELECT * FROM u", false},
        {"WITH NM_GRUTR AS (SELECT * FROM NM_TESAL WHERE COD_EMPR = 2) SELECT * FROM NM_GRUTR", false},
        {"SELECT * FROM (SELECT * FROM NM_TESAL WHERE COD_EMPR = 2) x", false},
        {"SELECT * FROM \"NM_TESAL\" WHERE COD_EMPR = 2", false},
        {"SELECT * FROM [nm_tesal] UNION ALL SELECT * FROM `NM_TESAL`", false},
        {"SELECT COUNT(*) AS COD_EMPR FROM NM_TESAL WHERE COD_EMPR = 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        QString error;
        Variant out;
        const int r = EjecutarSQL(*s, {Variant(c.Sql)}, error, &out);
        if (c.Refused) {
            EXPECT_EQ(r, 1);
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ASSERT_EQ(r, 0) << error.toStdString();
        const TDataPacket p = PacketFromVariant(out);
        EXPECT_FALSE(holdsSecret(p));
        const int col = FieldIndex(p, "COD_EMPR");
        ASSERT_GE(col, 0);
        for (const auto& row : p.Rows)
            EXPECT_NE(VarToStr(row[col]), QStringLiteral("2"));
    }
    // The same statements through a provider's open.
    for (const Case& c : cases) {
        if (c.Refused) {
            EXPECT_THROW(Open(*s, "DtsPTemporal", c.Sql), EDatabaseError) << c.Sql;
        }
    }
}

// The fenced handle itself, without the statement check: schema names, the real tables behind the views, the
// temporary objects of the fence. Each is refused by the authorizer or finds nothing to name.
TEST_P(FenceSqlite, TheFencedHandleRefusesWhatTheStatementCheckWouldStop) {
    auto db = CreateSqliteBackend();
    db->Open(Opts.DbSpec);
    TSqliteDialect lite;
    TFenceScope scope;
    scope.User = "PARCIAL";
    scope.Companies = {1, 3};
    const TSessionFence fence = lite.SessionFence(scope);
    for (const auto& o : fence.Objects)
        db->Exec(o.Create);
    TStmtRights read;
    for (const auto& t : DefaultProgramTables())
        read.Read.insert(QString::fromLatin1(t.Table).toUpper());
    read.Fenced = fence.Fenced;
    TStmtRights update = read;
    update.Update.insert("NM_TESAL");
    const char* refused[] = {
        "WITH x AS (SELECT * FROM main.NM_TESAL) SELECT * FROM x",
        "WITH NM_TESAL AS (SELECT * FROM main.NM_TESAL) SELECT * FROM NM_TESAL",
        "WITH NM_TESAL AS (SELECT * FROM \"main\".\"NM_TESAL\") SELECT COD_EMPR FROM NM_TESAL",
        "SELECT * FROM (SELECT * FROM main.NM_TESAL) x",
        "SELECT COUNT(*) FROM main.NM_TESAL",
        "WITH x AS (SELECT 1) SELECT COUNT(*) FROM main.NM_TESAL",
        "WITH \"NM_TESAL \" AS (SELECT 1) SELECT COUNT(*) FROM main.NM_TESAL",
        "SELECT 1 FROM main.NM_TESAL WHERE COD_EMPR = 2",
        "SELECT * FROM temp.mirelo_v_NM_TESAL",
        "SELECT * FROM main.SV_USUAR",
        "WITH u AS (SELECT * FROM main.SV_USUAR) SELECT * FROM u",
        "SELECT name FROM temp.sqlite_master",
        "UPDATE main.NM_TESAL SET POR_SALA = 1",
        "DELETE FROM main.NM_TESAL",
        "INSERT INTO main.NM_TESAL (COD_EMPR, COD_GRUT) VALUES (1, 12)",
        "INSERT INTO temp.mirelo_c_NM_TESAL (OP_FILA) VALUES ('D')",
    };
    const QString before = Company2();
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        const bool write = QByteArray(sql).startsWith("UPDATE") || QByteArray(sql).startsWith("DELETE") ||
                           QByteArray(sql).startsWith("INSERT");
        TStmtRights rights = update;
        if (QByteArray(sql).startsWith("DELETE")) rights.Delete = {"NM_TESAL"};
        if (QByteArray(sql).startsWith("INSERT")) rights.Insert = {"NM_TESAL"};
        try {
            db->Exec(sql, {}, write ? &rights : &read);
            ADD_FAILURE() << "accepted";
        } catch (const EDbError& e) {
            EXPECT_TRUE(e.Kind == TDbErrorKind::Denied || e.Kind == TDbErrorKind::Syntax)
                << e.Message.toStdString();
        }
    }
    // Through the fence the same handle reads and changes the user's companies only.
    TDbResult r = db->Exec("SELECT DISTINCT COD_EMPR FROM NM_TESAL ORDER BY 1", {}, &read);
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Rows[0][0].AsInteger(), 1);
    EXPECT_EQ(r.Rows[1][0].AsInteger(), 3);
    EXPECT_EQ(db->Exec("UPDATE NM_TESAL SET POR_NSAL = 7 WHERE COD_GRUT = 1", {}, &update).RowsAffected, 2);
    EXPECT_EQ(Company2(), before);
    EXPECT_EQ(Dump("SELECT COUNT(*) FROM NM_TESAL WHERE COD_GRUT = 1 AND POR_NSAL = 7"), QStringLiteral("2"));
}

// A write whose WHERE (or SET) raises an error on a row it may not see would tell that row's values by the
// answer. The answer must not depend on another company's rows: the same statements are run with company 2's
// value on either side of the threshold, and must answer alike; company 2 stays as it was.
TEST_P(FenceSqlite, AWritesConditionsNeverMeetAnotherCompanysRows) {
    auto s = SignOn("PARCIAL", "Parcial.2025");
    const char* errors[] = {
        "abs(-9223372036854775807 - 1)",
        "CAST(abs(-9223372036854775807 - 1) AS TEXT)",
        "1 / 0 + abs(-9223372036854775807 - 1)",
        "json('x')",
        "json_extract('{', '$')",
        "zeroblob(2000000000)",
        "abs(-9223372036854775807 - POR_SALA + POR_SALA - 1)",
    };
    const char* shapes[] = {
        "UPDATE NM_TESAL SET POR_SALA = POR_SALA WHERE COD_EMPR = 2 AND COD_GRUT = 1 AND %1",
        "UPDATE NM_TESAL SET POR_SALA = POR_SALA WHERE COD_GRUT = 1 AND %1",
        "UPDATE NM_TESAL SET POR_SALA = POR_SALA WHERE %1",
        "UPDATE NM_TESAL SET POR_SALA = POR_SALA WHERE ACT_HORA IS NOT NULL AND %1",
        "UPDATE NM_TESAL SET POR_SALA = POR_SALA WHERE (COD_GRUT = 1 OR ACT_HORA > '2000') AND %1",
        "UPDATE NM_TESAL SET POR_NSAL = CASE WHEN COD_EMPR = 2 THEN 0 ELSE POR_NSAL END WHERE %1",
        "DELETE FROM NM_TESAL WHERE COD_EMPR = 2 AND COD_GRUT = 1 AND %1",
        "DELETE FROM NM_TESAL WHERE COD_EMPR IN (2, 4) AND %1",
        "DELETE NM_TESAL WHERE rowid > 0 AND %1",
        "SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR = 2 AND %1",
        "SELECT COUNT(*) FROM NM_TESAL A, NM_TESAL B WHERE B.COD_EMPR = 2 AND A.COD_GRUT = B.COD_GRUT AND %1",
        "SELECT COUNT(*) FROM NM_GRUTR G LEFT JOIN NM_TESAL ON NM_TESAL.COD_EMPR = 2 AND NM_TESAL.COD_GRUT = "
        "G.COD_GRUT AND %1",
        "SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR = 2 AND ACT_HORA IS NOT NULL AND %1",
        "SELECT COD_EMPR FROM NM_TESAL GROUP BY COD_EMPR HAVING MAX(%1) = 1 OR COD_EMPR = 2",
        "SELECT COUNT(*) FROM NM_TESAL WHERE ACT_HORA = '2060-01-01 00:00:00.000' AND %1",
        "UPDATE NM_TESAL SET POR_SALA = POR_SALA WHERE ACT_HORA = '2060-01-01 00:00:00.000' AND %1",
        "DELETE FROM NM_TESAL WHERE ACT_HORA IN ('2060-01-01 00:00:00.000') AND %1",
        "INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT) SELECT 1, 12 FROM NM_TESAL WHERE COD_EMPR = 2 AND %1",
    };
    // The probed value: a column read from the table, and one the company's indexes hold (whose conditions
    // the engine may test on an index entry before it reads the row).
    struct Probe {
        const char* Column;
        Variant Above, Below; // company 2's value on either side; the user's own rows are below
        const char* Condition;
    };
    const Probe probes[] = {
        {"POR_SALA", Variant(90.0), Variant(10.0), "POR_SALA > 77"},
        {"ACT_HORA", Variant(TDateTime::FromQDateTime(QDateTime(QDate(2060, 1, 1), QTime(0, 0)))),
         Variant(TDateTime::FromQDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)))),
         "ACT_HORA > '2050-01-01'"},
    };
    const QString ownBefore = Dump("SELECT * FROM NM_TESAL WHERE COD_EMPR <> 2 ORDER BY COD_EMPR, COD_GRUT");
    int compared = 0;
    for (const Probe& probe : probes)
        for (const char* shape : shapes)
            for (const char* e : errors) {
                // True for company 2's rows only when their value is above the threshold.
                const QString cond = QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END = 0")
                                         .arg(QLatin1String(probe.Condition), e);
                QString sql = QString::fromLatin1(shape).arg(cond);
                if (qstrcmp(probe.Column, "ACT_HORA") == 0)
                    sql.replace(QLatin1String("ACT_HORA IS NOT NULL"),
                                QLatin1String("ACT_HORA > '1900-01-01'"));
                SCOPED_TRACE(sql.toStdString());
                QString answers[2];
                for (int side = 0; side < 2; ++side) {
                    QString error;
                    ASSERT_EQ(
                        EjecutarSQL(*Admin,
                                    {Variant(QStringLiteral("UPDATE NM_TESAL SET %1 = :V WHERE COD_EMPR = 2")
                                                 .arg(QLatin1String(probe.Column))),
                                     side == 0 ? probe.Above : probe.Below},
                                    error),
                        0)
                        << error.toStdString();
                    const QString c2 = Company2();
                    Variant out;
                    const int r = EjecutarSQL(*s, {Variant(sql)}, error, &out);
                    answers[side] = QString::number(r) + QLatin1Char(' ') + error + QLatin1Char(' ') +
                                    (out.IsArray() ? QString() : VarToStr(out));
                    if (out.IsArray())
                        for (const auto& row : PacketFromVariant(out).Rows)
                            answers[side] += QLatin1Char(' ') + VarToStr(row[0]);
                    EXPECT_EQ(Company2(), c2);
                }
                EXPECT_EQ(answers[0], answers[1]);
                ++compared;
            }
    EXPECT_EQ(Dump("SELECT * FROM NM_TESAL WHERE COD_EMPR <> 2 ORDER BY COD_EMPR, COD_GRUT").size(),
              ownBefore.size());
    EXPECT_GT(compared, 0);
}

// Writes by statement through the fence's views still do what they say on the user's rows, and are refused
// outside his companies, every row read back.
TEST_P(FenceSqlite, WritesThroughTheViewsChangeTheUsersRowsOnly) {
    auto s = SignOn("PARCIAL", "Parcial.2025");
    struct Case {
        const char* Sql;
        int Affected; // -1: refused
        const char* Check;
        const char* Expected;
    };
    const Case cases[] = {
        {"UPDATE NM_TESAL SET POR_NSAL = 555 WHERE COD_GRUT <= 2", 4,
         "SELECT COUNT(*) FROM NM_TESAL WHERE POR_NSAL = 555", "4"},
        {"UPDATE NM_TESAL SET POR_NSAL = POR_NSAL + 1 WHERE POR_NSAL = 555", 4,
         "SELECT COUNT(*) FROM NM_TESAL WHERE POR_NSAL = 556", "4"},
        {"UPDATE NM_TESAL SET COD_EMPR = 2 WHERE COD_EMPR = 1 AND COD_GRUT = 1", -1,
         "SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = 1", "1"},
        {"UPDATE NM_TESAL SET COD_GRUT = 1 WHERE COD_EMPR = 1 AND COD_GRUT = 2", -1,
         "SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = 2", "1"},
        {"DELETE FROM NM_TESAL WHERE COD_GRUT = 11", 2, "SELECT COUNT(*) FROM NM_TESAL WHERE COD_GRUT = 11",
         "1"},
        {"INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT, POR_SALA) VALUES (1, 12, 3)", 1,
         "SELECT POR_SALA FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = 12", "3"},
        {"INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT) VALUES (2, 12)", -1,
         "SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR = 2 AND COD_GRUT = 12", "0"},
        {"INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT) VALUES (1, 12)", -1,
         "SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = 12", "1"},
        {"INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT) SELECT COD_EMPR, 12 FROM NM_GRUTR WHERE COD_GRUT = 12 "
         "AND "
         "COD_EMPR = 3",
         1, "SELECT COUNT(*) FROM NM_TESAL WHERE COD_GRUT = 12", "2"},
        {"INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT, PRO_SALA) VALUES (3, 12, 99)", -1,
         "SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR = 3 AND COD_GRUT = 12", "1"},
        {"INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT) VALUES (1, 1) ON CONFLICT DO UPDATE SET POR_SALA = 0", -1,
         "SELECT COUNT(*) FROM NM_TESAL WHERE COD_GRUT = 1 AND POR_SALA = 0", "0"},
        {"UPDATE NM_TESAL SET POR_NSAL = g.COD_GRUT FROM NM_GRUTR g WHERE g.COD_EMPR = NM_TESAL.COD_EMPR AND "
         "g.COD_GRUT = NM_TESAL.COD_GRUT AND g.COD_GRUT = 3",
         2, "SELECT COUNT(*) FROM NM_TESAL WHERE COD_GRUT = 3 AND POR_NSAL = 3", "2"},
        {"DELETE FROM NM_TESAL WHERE COD_GRUT = 12", 2, "SELECT COUNT(*) FROM NM_TESAL WHERE COD_GRUT = 12",
         "0"},
    };
    const QString before = Company2();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        QString error;
        Variant out;
        const int r = EjecutarSQL(*s, {Variant(c.Sql)}, error, &out);
        if (c.Affected < 0) {
            EXPECT_EQ(r, 1);
            EXPECT_FALSE(error.isEmpty());
        } else {
            ASSERT_EQ(r, 0) << error.toStdString();
            EXPECT_EQ(out.AsInteger(), c.Affected);
        }
        EXPECT_EQ(Dump(c.Check), QString::fromLatin1(c.Expected));
    }
    EXPECT_EQ(Company2(), before);
}

// The fence is made at a session's first call past the sign-on's own (the ticket, the session's end):
// whichever call comes first, by statement or by provider, reading or writing, it already meets the fence.
TEST_P(FenceSqlite, TheFirstCallAfterASignOnMeetsTheFenceWhicheverItIs) {
    auto companiesIn = [](const TDataPacket& p) {
        QSet<int> seen;
        const int col = FieldIndex(p, QStringLiteral("COD_EMPR"));
        for (const auto& r : p.Rows)
            if (col >= 0) seen.insert(r[size_t(col)].AsInteger());
        return seen;
    };
    struct Case {
        const char* Why;
        bool SignOnCallsFirst;                          // the ticket and the session's end before it
        std::function<QSet<int>(TServerSession&)> Call; // the companies whose rows it showed
    };
    const Case cases[] = {
        {"statement read", false,
         [&](TServerSession& s) {
             QString error;
             Variant out;
             EXPECT_EQ(EjecutarSQL(s, {Variant("SELECT * FROM NM_TESAL")}, error, &out), 0)
                 << error.toStdString();
             return companiesIn(PacketFromVariant(out));
         }},
        {"provider read", false,
         [&](TServerSession& s) { return companiesIn(Open(s, "DtsPNmTesal", "SELECT * FROM NM_TESAL")); }},
        {"statement write", false,
         [&](TServerSession& s) {
             QString error;
             EjecutarSQL(s, {Variant("UPDATE NM_TESAL SET POR_NSAL = 777 WHERE COD_EMPR = 2")}, error);
             return QSet<int>();
         }},
        {"provider write", false,
         [&](TServerSession& s) {
             try {
                 Execute(s, "DtsPNmTesal", "DELETE FROM NM_TESAL WHERE COD_EMPR = 2");
             } catch (const Exception&) {
             }
             return QSet<int>();
         }},
        {"read after the ticket and the session's end", true,
         [&](TServerSession& s) { return companiesIn(Open(s, "DtsPNmTesal", "SELECT * FROM NM_TESAL")); }},
    };
    const QString before = Company2();
    ASSERT_FALSE(before.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto s = SignOn("PARCIAL", "Parcial.2025");
        if (c.SignOnCallsFirst) {
            TVariantArray none;
            EXPECT_FALSE(s->Invoke(QStringLiteral("EmitirTicketInicio"), none).AsString().isEmpty());
            TVariantArray programa{Variant("MNmTesal")};
            s->Invoke(QStringLiteral("ActualizarSalidas"), programa);
        }
        EXPECT_FALSE(c.Call(*s).contains(2));
        EXPECT_EQ(Company2(), before);
    }
}

// Consult-and-print users looping long writes into a definition table: each write holds the file's write lock
// until its time limit, yet a sign-on (and its session row) still gets through after at most one of them,
// the looping user's own sign-on too.
TEST_P(FenceSqlite, ClientWritesNeverKeepTheServersWritesWaiting) {
    Opts.WriteTimeoutMs = 1500;
    Core = TServerCore::Create(Opts);
    Admin.reset();
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    const char* slow =
        "INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP) WITH "
        "RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT 'X', '2020-01-01 00:00:00.000', "
        "'A', 'MNmTesal', x, 'n', 'r' FROM c WHERE x < 0";
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&] {
            auto w = SignOn("CONSULTA", "Consulta.2025");
            while (!stop.load()) {
                QString error;
                EjecutarSQL(*w, {Variant(slow)}, error);
                ++writes;
            }
        });
    while (writes.load() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const char* user : {"ADMIN", "CONSULTA", "DIGITA"}) {
        SCOPED_TRACE(user);
        const QString password = QString::fromLatin1(user).left(1) +
                                 QString::fromLatin1(user).mid(1).toLower() + QStringLiteral(".2025");
        QElapsedTimer t;
        t.start();
        TVariantArray args;
        EXPECT_EQ(Login(*Core->NewSession("127.0.0.1:9"), user, password, 1, args), 0)
            << VarToStr(args.size() > 2 ? args[2] : Variant()).toStdString();
        // Behind one client write at most (its limit), far below the ten seconds after which a wait fails.
        EXPECT_LT(t.elapsed(), 2 * Opts.WriteTimeoutMs + 1000);
        std::printf("sign-on of %s while client writes loop: %lld ms\n", user, qint64(t.elapsed()));
    }
    stop = true;
    for (auto& w : writers)
        w.join();
    EXPECT_GE(writes.load(), 2);
    // The long writes left nothing behind; every sign-on left its session row.
    Admin = SignOn("ADMIN", "Admin.2025");
    EXPECT_EQ(Dump("SELECT COUNT(*) FROM GN_DREPO WHERE NOM_DREP = 'n'"), QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(appserver, FenceSqlite, testing::Values(Engine::Sqlite), EngineParamName);
