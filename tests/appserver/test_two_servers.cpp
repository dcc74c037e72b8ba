// Two servers on one database, as more application servers in front of one PostgreSQL database run: the
// second starts while the first serves, a sign-on ticket one issued is good once at the other, a row changed
// through one is refused to a stale edit through the other, and (where the database keeps the sign-on state)
// the failures counted at one hold the user at the other. Each server is a core of its own on the same
// database; the test reads the database back.
#include "AppServerIntf.h"
#include "PgCluster.h"
#include "ServerFixture.h"
#include "SignOn.h"
#include "SqlDialect.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <thread>

namespace {

const QString kRefused = QStringLiteral("Usuario o contraseña incorrectos.");

class TwoServers : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Other = TServerCore::Create(Opts);
    }
    bool Shared() { return (*Core->AdminDb()).Dialect().SharedSignOnState(); }
    // ProgramLogin at a server from a new session; the error text in error.
    int LoginAt(TServerCore& core, const QString& user, const QString& password, QString& error,
                std::unique_ptr<TServerSession>* kept = nullptr) {
        auto s = core.NewSession(QStringLiteral("127.0.0.1:40000"));
        TVariantArray args;
        args = {SignOnDataArray(QStringLiteral("login"), user, password, QStringLiteral("C"), 1,
                                QStringLiteral("MNmTesal"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("PG")),
                Variant(), Variant(QString())};
        const int r = s->Invoke(QStringLiteral("ProgramLogin"), args).AsInteger();
        error = args[SignOnArg::Error].AsString();
        if (kept) *kept = std::move(s);
        return r;
    }
    QString TicketAt(TServerCore& core) {
        std::unique_ptr<TServerSession> s;
        QString error;
        EXPECT_EQ(LoginAt(core, "ADMIN", "Admin.2025", error, &s), 0) << error.toStdString();
        TVariantArray none;
        return s ? s->Invoke(QStringLiteral("EmitirTicketInicio"), none).AsString() : QString();
    }
    qint64 StoredTickets() {
        return RunSql(Core->AdminDb(), "SELECT count(*) FROM sv_bolet", {}, nullptr).Rows.at(0)[0].AsInt64();
    }
    std::unique_ptr<TServerCore> Other;
};

const char* const kRow = "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = 1";

} // namespace

TEST_P(TwoServers, ATicketOfOneServerSignsOnAtTheOtherOnce) {
    const QString t = TicketAt(*Core);
    ASSERT_TRUE(TSignOnTickets::LooksLikeTicket(t)) << t.toStdString();
    if (Shared()) {
        // Kept in the database, hashed: no row holds the ticket's text.
        EXPECT_EQ(StoredTickets(), 1);
        EXPECT_TRUE(RunSql(Core->AdminDb(),
                           "SELECT 1 FROM sv_bolet WHERE position(CAST(:T AS BYTEA) IN huella) > 0 OR "
                           "encode(huella, 'hex') = :U",
                           {t, t.mid(TSignOnTickets::Prefix().size())}, nullptr)
                        .Rows.empty());
    }
    QString error;
    std::unique_ptr<TServerSession> atOther;
    EXPECT_EQ(LoginAt(*Other, "ADMIN", t, error, &atOther), 0) << error.toStdString();
    EXPECT_FALSE(Open(*atOther, "DtsPNmTesal", kRow).Rows.empty());
    // Used up at either server.
    for (TServerCore* core : {Other.get(), Core.get()}) {
        EXPECT_EQ(LoginAt(*core, "ADMIN", t, error), 1);
        EXPECT_EQ(error, kRefused);
    }
    if (Shared()) {
        EXPECT_EQ(StoredTickets(), 0);
    }

    // Presented at both servers at once, a ticket signs on at exactly one.
    for (int round = 0; round < 5; ++round) {
        // The losers' tries count as wrong passwords: let them age out first.
        FakeNow += Opts.FailureWindowMs + Opts.LockMaxMs + 1;
        const QString both = TicketAt(*Other);
        std::atomic<int> signedOn{0};
        std::vector<std::thread> threads;
        for (TServerCore* core : {Core.get(), Other.get(), Core.get(), Other.get()})
            threads.emplace_back([&, core] {
                QString e;
                if (LoginAt(*core, "ADMIN", both, e) == 0) ++signedOn;
            });
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(signedOn.load(), 1) << "round " << round;
    }
}

TEST_P(TwoServers, ASecondServerStartsWhileTheFirstServes) {
    // A session of the first server in the middle of a read of every fenced table: the second server's
    // start must not wait for it to end (nor hold up the statements after it).
    auto reader = SignOn("ADMIN", "Admin.2025");
    std::unique_ptr<IDbBackend> busy = Core->OpenBackend();
    busy->Begin();
    for (const auto& t : SchemaTables())
        RunSql(*busy, QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.Name), {}, nullptr);
    auto third = std::async(std::launch::async, [this] { return TServerCore::Create(Opts); });
    const bool started = third.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    busy->Rollback();
    ASSERT_TRUE(started) << "the second server waited for the first one's reader";
    std::unique_ptr<TServerCore> started2 = third.get();
    // Both serve: a sign-on and a read at each, the first one's session as before.
    for (TServerCore* core : {Core.get(), Other.get(), started2.get()}) {
        std::unique_ptr<TServerSession> s;
        QString error;
        ASSERT_EQ(LoginAt(*core, "CONSULTA", "Consulta.2025", error, &s), 0) << error.toStdString();
        EXPECT_EQ(
            Open(*s, "DtsPNmTesal", "SELECT * FROM NM_TESAL").Rows.size(),
            Open(*reader, "DtsPNmTesal", "SELECT * FROM NM_TESAL WHERE COD_EMPR IN (1, 2)").Rows.size());
    }
    EXPECT_EQ(Open(*reader, "DtsPNmTesal", kRow).Rows.size(), 1u);
}

TEST_P(TwoServers, ServersStartingAtOnceOnAnEmptyDatabaseMakeOneSchema) {
    QTemporaryDir dir;
    TServerOptions o = Opts;
    o.DbSpec = GetParam() == Engine::Pg
                   ? PgCluster::Get()->CreateDatabase()
                   : QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("vacia.db"));
    std::vector<std::future<std::unique_ptr<TServerCore>>> starting;
    for (int i = 0; i < 3; ++i)
        starting.push_back(std::async(std::launch::async, [&o] { return TServerCore::Create(o); }));
    std::vector<std::unique_ptr<TServerCore>> cores;
    for (auto& f : starting)
        ASSERT_NO_THROW(cores.push_back(f.get()));
    // One set of program rows, and every server serves it.
    EXPECT_EQ(
        RunSql(cores[0]->AdminDb(), "SELECT COUNT(*) FROM gn_progr", {}, nullptr).Rows.at(0)[0].AsInteger(),
        3);
    FillDemo(*cores[1]);
    for (auto& core : cores) {
        QString error;
        EXPECT_EQ(LoginAt(*core, "ADMIN", "Admin.2025", error), 0) << error.toStdString();
    }
}

TEST_P(TwoServers, AnEditThroughOneServerRefusesAStaleEditThroughTheOther) {
    auto atA = SignOn("ADMIN", "Admin.2025");
    std::unique_ptr<TServerSession> atB;
    QString error;
    ASSERT_EQ(LoginAt(*Other, "ADMIN", "Admin.2025", error, &atB), 0) << error.toStdString();
    struct Case {
        const char* What;
        bool DeleteAtA; // else an edit at A
        bool DeleteAtB; // else an edit at B
    } cases[] = {
        {"edit, then a stale edit", false, false},
        {"edit, then a stale delete", false, true},
        {"delete, then a stale edit", true, false},
    };
    int group = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const QString row =
            QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = %1").arg(group++);
        const TDataPacket readA = Open(*atA, "DtsPNmTesal", row);
        const TDataPacket readB = Open(*atB, "DtsPNmTesal", row);
        ASSERT_EQ(readA.Rows.size(), 1u);
        ASSERT_EQ(readB.Rows.size(), 1u);
        auto first = Apply(
            *atA, "DtsPNmTesal", row,
            DeltaOf(readA, {c.DeleteAtA ? DeleteOf(readA, 0) : ModifyOf(readA, 0, {{"VAL_SEHO", 4321.5}})}),
            0);
        ASSERT_TRUE(first.empty()) << first[0].Message.toStdString();
        auto stale = Apply(
            *atB, "DtsPNmTesal", row,
            DeltaOf(readB, {c.DeleteAtB ? DeleteOf(readB, 0) : ModifyOf(readB, 0, {{"VAL_SEHO", 1234.5}})}),
            0);
        ASSERT_EQ(stale.size(), 1u);
        EXPECT_EQ(stale[0].ErrorCode, 5);
        EXPECT_TRUE(stale[0].Message.startsWith(
            QStringLiteral("El registro fue modificado o borrado por otro usuario")))
            << stale[0].Message.toStdString();
        // What the first server wrote is what both read now.
        for (TServerSession* s : {atA.get(), atB.get()}) {
            const TDataPacket now = Open(*s, "DtsPNmTesal", row);
            if (c.DeleteAtA) {
                EXPECT_TRUE(now.Rows.empty());
            } else {
                ASSERT_EQ(now.Rows.size(), 1u);
                EXPECT_EQ(now.Rows[0][size_t(FieldIndex(now, "VAL_SEHO"))].AsDouble(), 4321.5);
            }
        }
    }
}

TEST_P(TwoServers, StatementsKeptPreparedFollowAColumnAnotherServerAdds) {
    if (!Shared()) GTEST_SKIP() << "SQLite keeps no statement prepared between calls";
    auto atA = SignOn("ADMIN", "Admin.2025");
    std::unique_ptr<TServerSession> atB;
    QString error;
    ASSERT_EQ(LoginAt(*Other, "ADMIN", "Admin.2025", error, &atB), 0) << error.toStdString();
    // Each session reads and edits the row often enough for both its connections to keep the statements.
    auto edit = [&](TServerSession& s, double value) {
        const TDataPacket read = Open(s, "DtsPNmTesal", kRow);
        EXPECT_EQ(read.Rows.size(), 1u);
        if (read.Rows.size() != 1u) return read;
        auto refused =
            Apply(s, "DtsPNmTesal", kRow, DeltaOf(read, {ModifyOf(read, 0, {{"NUM_HOME", value}})}), 0);
        EXPECT_TRUE(refused.empty()) << refused[0].Message.toStdString();
        return read;
    };
    size_t fields = 0;
    for (int turn = 0; turn < 3; ++turn)
        for (TServerSession* s : {atA.get(), atB.get()})
            fields = edit(*s, 10 + turn).Fields.size();
    // A newer server's schema step, while both serve.
    RunSql(Core->AdminDb(), "ALTER TABLE nm_tesal ADD COLUMN obs_prueba INTEGER", {}, nullptr);
    RunSql(Core->AdminDb(), "UPDATE nm_tesal SET obs_prueba = 7", {}, nullptr);
    for (TServerSession* s : {atA.get(), atB.get()}) {
        const TDataPacket read = edit(*s, 55);
        EXPECT_EQ(read.Fields.size(), fields + 1);
        const int added = FieldIndex(read, "OBS_PRUEBA");
        ASSERT_GE(added, 0);
        ASSERT_EQ(read.Rows.size(), 1u);
        EXPECT_EQ(read.Rows[0][size_t(added)].AsInteger(), 7);
    }
    const TDataPacket last = Open(*atA, "DtsPNmTesal", kRow);
    ASSERT_EQ(last.Rows.size(), 1u);
    EXPECT_EQ(last.Rows[0][size_t(FieldIndex(last, "NUM_HOME"))].AsDouble(), 55.0);
}

TEST_P(TwoServers, FailuresAtOneServerHoldTheUserAtTheOther) {
    if (!Shared()) GTEST_SKIP() << "SQLite keeps the failures per process (one server per file)";
    QString error;
    // Failures spread over both servers count together.
    for (int i = 0; i < Opts.FailuresBeforeLock; ++i)
        EXPECT_EQ(LoginAt(i % 2 ? *Other : *Core, "ADMIN", "mal", error), 1);
    for (TServerCore* core : {Core.get(), Other.get()}) {
        EXPECT_EQ(LoginAt(*core, "ADMIN", "Admin.2025", error), 1);
        EXPECT_TRUE(error.contains("Demasiados intentos")) << error.toStdString();
    }
    // The lock ends alike at both; a success at one clears the count at the other.
    FakeNow += Opts.LockBaseMs;
    EXPECT_EQ(LoginAt(*Other, "ADMIN", "Admin.2025", error), 0) << error.toStdString();
    EXPECT_EQ(LoginAt(*Core, "ADMIN", "mal", error), 1);
    EXPECT_EQ(LoginAt(*Core, "ADMIN", "Admin.2025", error), 0) << error.toStdString();
    // Failures at both servers at once are each counted.
    std::vector<std::thread> threads;
    for (int i = 0; i < 2 * Opts.FailuresBeforeLock; ++i)
        threads.emplace_back([&, i] {
            QString e;
            LoginAt(i % 2 ? *Other : *Core, "DIGITA", "mal", e);
        });
    for (auto& th : threads)
        th.join();
    auto r = RunSql(Core->AdminDb(), "SELECT fallos FROM sv_fallo WHERE clave LIKE 'DIGITA|%'", {}, nullptr);
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_GE(r.Rows[0][0].AsInteger(), Opts.FailuresBeforeLock);
    EXPECT_EQ(LoginAt(*Other, "DIGITA", "Digita.2025", error), 1);
    EXPECT_TRUE(error.contains("Demasiados intentos")) << error.toStdString();
}

TEST_P(TwoServers, AFenceTakenApartIsMadeAgainAtTheNextStart) {
    if (!Shared()) GTEST_SKIP() << "SQLite's fence is made per session";
    RunSql(Core->AdminDb(), "DROP POLICY sv_empresas ON nm_grutr", {}, nullptr);
    Other.reset();
    Other = TServerCore::Create(Opts);
    EXPECT_EQ(RunSql(Core->AdminDb(),
                     "SELECT 1 FROM pg_policy p JOIN pg_class c ON c.oid = p.polrelid WHERE p.polname = "
                     "'sv_empresas' AND c.relname = 'nm_grutr'",
                     {}, nullptr)
                  .Rows.size(),
              1u);
    auto consulta = SignOn("CONSULTA", "Consulta.2025");
    EXPECT_TRUE(Open(*consulta, "DtsPTemporal", "SELECT * FROM NM_GRUTR WHERE COD_EMPR = 3").Rows.empty());
}

INSTANTIATE_ENGINES(TwoServers);
