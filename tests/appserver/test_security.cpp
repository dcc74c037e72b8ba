// Sign-on, sessions and rights, enforced by the server whatever the client does, on both engines.
#include "ServerFixture.h"
#include "SqlText.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

class Security : public EngineTest {
protected:
    void SetUp() override {
        Opts.ThrottleEntries = 8; // small, so the bound shows
        EngineTest::SetUp();
    }
};

const QString kQuery = QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = :COD_EMPR ORDER BY COD_GRUT");

TDataPacket company(IAppServer& s, int code) {
    return Open(s, "DtsPNmTesal", kQuery, {Param("COD_EMPR", short(code))});
}

} // namespace

TEST_P(Security, SignOnGivesTheSessionArrays) {
    auto s = Core->NewSession("127.0.0.1:1");
    TVariantArray args;
    ASSERT_EQ(Login(*s, "admin", "Admin.2025", 2, args), 0)
        << args[SignOnArg::Error].AsString().toStdString();
    const Variant& r = args[SignOnArg::Result];
    ASSERT_GE(r.ArrayHighBound(), SignOnResult::Trace);
    EXPECT_EQ(r[SignOnResult::Engine].AsString(),
              GetParam() == Engine::Sqlite ? QStringLiteral("SQLITE") : QStringLiteral("PG"));
    EXPECT_FALSE(r[SignOnResult::Blocked].AsBoolean());
    EXPECT_TRUE(r[SignOnResult::HasCompanies].AsBoolean());
    EXPECT_EQ(r[SignOnResult::CompanyCodes].AsString(), QStringLiteral("1,2,3"));
    EXPECT_EQ(FromCommaText(r[SignOnResult::CompanyNames].AsString()).size(), 3);
    EXPECT_EQ(r[SignOnResult::Permissions].AsString(),
              QStringLiteral("2CSSSSSSSSS")); // the company asked for, the user's own letter
    EXPECT_EQ(r[SignOnResult::ShortDateFormat].AsString(), QStringLiteral("dd/MM/yyyy"));
    EXPECT_FALSE(r[SignOnResult::Trace].AsBoolean());
    EXPECT_TRUE(args[SignOnArg::Error].AsString().isEmpty());
    EXPECT_EQ(s->Company(), 2);
    EXPECT_EQ(s->UserCode(), QStringLiteral("ADMIN"));

    // The other user types get their own letter and flags back.
    TVariantArray a2;
    auto d = Core->NewSession("127.0.0.1:2");
    ASSERT_EQ(Login(*d, "DIGITA", "Digita.2025", 7, a2), 0);
    EXPECT_EQ(a2[SignOnArg::Result][SignOnResult::Permissions].AsString(),
              QStringLiteral("1DNNNNNSNSN")); // 7 is not one of its companies
    EXPECT_EQ(a2[SignOnArg::Result][SignOnResult::CompanyCodes].AsString(), QStringLiteral("1,3"));
}

TEST_P(Security, RefusedSignOnsLeaveTheSessionClosed) {
    struct Case {
        const char* User;
        const char* Password;
        const char* Program;
        const char* Says;
    };
    const Case cases[] = {
        {"ADMIN", "equivocada", "MNmTesal", "Usuario o contraseña incorrectos."},
        {"NADIE", "Admin.2025", "MNmTesal", "Usuario o contraseña incorrectos."},
        {"", "", "MNmTesal", "Usuario o contraseña incorrectos."},
        {"ADMIN", "Admin.2025", "MNoExiste", "no está registrado"},
    };
    for (const auto& c : cases) {
        auto s = Core->NewSession(QStringLiteral("10.0.0.%1:5").arg(&c - cases));
        TVariantArray args;
        EXPECT_EQ(Login(*s, c.User, c.Password, 1, args, c.Program), 1) << c.User;
        EXPECT_TRUE(args[SignOnArg::Error].AsString().contains(QString::fromUtf8(c.Says)))
            << args[SignOnArg::Error].AsString().toStdString();
        EXPECT_FALSE(s->SignedOn());
    }
    // Too short an array is refused the same way, not with a crash.
    auto s = Core->NewSession("10.0.1.1:5");
    TVariantArray bad{VarArrayOf({Variant("x")}), Variant(), Variant()};
    EXPECT_EQ(s->Invoke("ProgramLogin", bad).AsInteger(), 1);
}

TEST_P(Security, BlockedUserGetsItsMessageAndNoSession) {
    auto s = Core->NewSession("127.0.0.1:1");
    TVariantArray args;
    ASSERT_EQ(Login(*s, "BLOQUEO", "Bloqueo.2025", 1, args), 0);
    EXPECT_TRUE(args[SignOnArg::Result][SignOnResult::Blocked].AsBoolean());
    EXPECT_TRUE(args[SignOnArg::Result][SignOnResult::BlockMessage].AsString().contains("bloqueado"))
        << args[SignOnArg::Result][SignOnResult::BlockMessage].AsString().toStdString();
    EXPECT_FALSE(args[SignOnArg::Result][SignOnResult::HasCompanies].AsBoolean());
    EXPECT_FALSE(s->SignedOn());
    EXPECT_THROW(company(*s, 1), EDatabaseError);
    // The block is only told to whoever knows the password.
    TVariantArray wrong;
    EXPECT_EQ(Login(*s, "BLOQUEO", "otra-cosa", 1, wrong), 1);

    Core->UserBlock("BLOQUEO", false);
    ASSERT_EQ(Login(*s, "BLOQUEO", "Bloqueo.2025", 1, args), 0);
    EXPECT_FALSE(args[SignOnArg::Result][SignOnResult::Blocked].AsBoolean());
    EXPECT_TRUE(s->SignedOn());
}

TEST_P(Security, UserWithoutCompaniesSignsOnWithoutAnyCompany) {
    auto s = Core->NewSession("127.0.0.1:1");
    TVariantArray args;
    ASSERT_EQ(Login(*s, "SINEMPR", "Sinempr.2025", 1, args), 0);
    EXPECT_FALSE(args[SignOnArg::Result][SignOnResult::HasCompanies].AsBoolean());
    EXPECT_TRUE(args[SignOnArg::Result][SignOnResult::CompanyCodes].AsString().isEmpty());
    TVariantArray a{VarArrayOf({Variant(1)})};
    EXPECT_THROW(s->Invoke("AsignaEmpresa", a), EDatabaseError);
}

TEST_P(Security, NothingButProgramLoginBeforeSignOn) {
    auto s = Core->NewSession("127.0.0.1:1");
    const char* methods[] = {
        "AsignaEmpresa", "BuscarFechaServidor", "ActualizarSalidas", "BuscarPathProgramaArreglo",
        "AS_GetRecords", "AS_ApplyUpdates",     "AS_Execute",        "NoExiste"};
    for (const char* m : methods) {
        TVariantArray args{VarArrayOf({Variant(1)}), Variant(), Variant(), Variant(), Variant()};
        try {
            s->Invoke(m, args);
            ADD_FAILURE() << m << " ran without a session";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message.contains("La sesión no ha iniciado")) << m;
        }
    }
    QString error;
    EXPECT_EQ(EjecutarSQL(*s, {Variant("SELECT * FROM NM_TESAL")}, error), 1);
    EXPECT_TRUE(error.contains("La sesión no ha iniciado"));

    // A session signed on elsewhere gives nothing to this one.
    auto other = SignOn("ADMIN", "Admin.2025");
    EXPECT_FALSE(s->SignedOn());
    EXPECT_THROW(company(*s, 1), EDatabaseError);
    // A failed sign-on on a signed-on session closes it.
    TVariantArray args;
    EXPECT_EQ(Login(*other, "ADMIN", "mal", 1, args), 1);
    EXPECT_FALSE(other->SignedOn());
}

TEST_P(Security, RepeatedFailuresAreThrottledPerUserAndAddress) {
    auto s = Core->NewSession("192.168.1.9:777");
    TVariantArray args;
    for (int i = 0; i < Opts.FailuresBeforeLock; ++i)
        EXPECT_EQ(Login(*s, "ADMIN", "mal", 1, args), 1);
    // Locked now: even the right password waits.
    EXPECT_EQ(Login(*s, "ADMIN", "Admin.2025", 1, args), 1);
    EXPECT_TRUE(args[SignOnArg::Error].AsString().contains("Demasiados intentos"))
        << args[SignOnArg::Error].AsString().toStdString();
    // Only that pair is held: a stranger cannot lock the user out elsewhere, nor the address's other users.
    EXPECT_EQ(Login(*s, "AUDITOR", "Auditor.2025", 1, args), 0)
        << args[SignOnArg::Error].AsString().toStdString();
    auto elsewhere = Core->NewSession("10.9.9.9:1");
    EXPECT_EQ(Login(*elsewhere, "ADMIN", "Admin.2025", 1, args), 0)
        << args[SignOnArg::Error].AsString().toStdString();

    FakeNow += Opts.LockBaseMs;
    EXPECT_EQ(Login(*s, "ADMIN", "mal", 1, args), 1); // a failure after the lock doubles it
    FakeNow += Opts.LockBaseMs;
    EXPECT_EQ(Login(*s, "ADMIN", "Admin.2025", 1, args), 1);
    FakeNow += Opts.LockBaseMs;
    EXPECT_EQ(Login(*s, "ADMIN", "Admin.2025", 1, args), 0)
        << args[SignOnArg::Error].AsString().toStdString();

    // A flood of invented names from elsewhere stays within the table's bound without washing a lock out.
    for (int i = 0; i < Opts.FailuresBeforeLock; ++i)
        EXPECT_EQ(Login(*s, "ADMIN", "mal", 1, args), 1);
    for (int i = 0; i < Opts.ThrottleEntries + 20; ++i) {
        auto flood = Core->NewSession(QStringLiteral("10.7.7.7:%1").arg(i));
        EXPECT_EQ(Login(*flood, QStringLiteral("X%1").arg(i), "mal", 1, args), 1);
    }
    EXPECT_EQ(Login(*s, "ADMIN", "Admin.2025", 1, args), 1);
    EXPECT_TRUE(args[SignOnArg::Error].AsString().contains("Demasiados intentos"))
        << args[SignOnArg::Error].AsString().toStdString();
    FakeNow += Opts.LockMaxMs;
    EXPECT_EQ(Login(*s, "ADMIN", "Admin.2025", 1, args), 0)
        << args[SignOnArg::Error].AsString().toStdString();

    // A user name of any length makes a key of bounded size.
    EXPECT_LE(TServerCore::ThrottleKey(QString(30 * 1024 * 1024, 'A'), "10.0.0.1").size(), 80);
}

TEST_P(Security, CompaniesAreTheUsersOwn) {
    auto s = SignOn("CONSULTA", "Consulta.2025");
    TVariantArray three{VarArrayOf({Variant(3)})};
    EXPECT_THROW(s->Invoke("AsignaEmpresa", three), EDatabaseError);
    TVariantArray two{VarArrayOf({Variant(2)})};
    s->Invoke("AsignaEmpresa", two);
    EXPECT_EQ(s->Company(), 2);

    // An edit that moves a row into a company the user does not have is refused.
    auto d = SignOn("DIGITA", "Digita.2025");
    TDataPacket p = company(*d, 1);
    auto errors =
        Apply(*d, "DtsPNmTesal", kQuery, DeltaOf(p, {ModifyOf(p, 0, {{"COD_EMPR", short(2)}})}), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].Message.contains("empresa 2"));
}

TEST_P(Security, ConsultOnlyUsersCannotApplyWhateverTheClientSends) {
    for (auto [user, password] :
         {std::pair{"CONSULTA", "Consulta.2025"}, std::pair{"AUDITOR", "Auditor.2025"}}) {
        auto s = SignOn(user, password);
        TDataPacket p = company(*s, 1);
        auto errors = Apply(*s, "DtsPNmTesal", kQuery,
                            DeltaOf(p, {ModifyOf(p, 0, {{"POR_SALA", 1.0}}), DeleteOf(p, 1),
                                        InsertOf(p, {{"COD_EMPR", short(1)}, {"COD_GRUT", short(12)}})}),
                            -1);
        ASSERT_EQ(errors.size(), 3u) << user;
        for (const auto& e : errors)
            EXPECT_TRUE(e.Message.contains("no tiene permiso")) << e.Message.toStdString();
        EXPECT_EQ(company(*s, 1).Rows, p.Rows) << user;
        // Definitions need the print permission, which both have; lookups are read-only for everybody.
        TDataPacket g = Open(*s, "DtsPTemporal", "SELECT * FROM NM_GRUTR WHERE COD_EMPR = 1");
        auto ge = Apply(*s, "DtsPTemporal", "SELECT * FROM NM_GRUTR WHERE COD_EMPR = 1",
                        DeltaOf(g, {ModifyOf(g, 0, {{"NOM_GRUT", "X"}})}), -1);
        ASSERT_EQ(ge.size(), 1u);
        EXPECT_TRUE(ge[0].Message.contains("solo consulta"));
    }
}

TEST_P(Security, EachChangeNeedsItsOwnFlag) {
    struct Case {
        int Company;
        const char* Flags;
        const char* Refused; // of one edit (E), one delete (D) and one insert (I), in that order
    };
    const Case cases[] = {
        {1, "SNNSSNNNN", "DI"},
        {2, "NSNSSNNNN", "ED"},
        {3, "NNSSSNNNN", "EI"},
        {1, "SSSNSNNNN", "E"}, // consult refused takes edit with it
    };
    Core->UserAdd("PRUEBA", "Prueba.2025", QLatin1Char('C'), "Usuario de prueba", {1, 2, 3}, 1);
    auto admin = SignOn("ADMIN", "Admin.2025");
    for (const Case& c : cases) {
        Core->UserSetPermissions("PRUEBA", "MNmTesal", c.Flags);
        auto s = SignOn("PRUEBA", "Prueba.2025", c.Company);
        // A user who may not consult the main table reads none of it; what he changes is read back by ADMIN.
        const bool consult = c.Flags[3] == 'S';
        EXPECT_EQ(company(*s, c.Company).Rows.empty(), !consult) << c.Flags;
        TDataPacket p = company(*admin, c.Company);
        const int por = FieldIndex(p, "POR_SALA");
        const double nuevo = p.Rows[0][por].AsDouble() + 1;
        auto errors =
            Apply(*s, "DtsPNmTesal", kQuery,
                  DeltaOf(p, {ModifyOf(p, 0, {{"POR_SALA", nuevo}}), DeleteOf(p, 1),
                              InsertOf(p, {{"COD_EMPR", short(c.Company)}, {"COD_GRUT", short(12)}})}),
                  -1);
        std::string refused;
        for (const auto& e : errors) {
            refused += "EDI"[e.RecordIndex];
            EXPECT_TRUE(e.Message.contains("no tiene permiso")) << e.Message.toStdString();
        }
        EXPECT_EQ(refused, c.Refused) << c.Flags;
        const std::string r = c.Refused;
        TDataPacket after = company(*admin, c.Company);
        const bool edited = r.find('E') == std::string::npos, deleted = r.find('D') == std::string::npos,
                   inserted = r.find('I') == std::string::npos;
        EXPECT_EQ(after.Rows.size(), p.Rows.size() - (deleted ? 1 : 0) + (inserted ? 1 : 0)) << c.Flags;
        EXPECT_EQ(after.Rows[0][por].AsDouble() == nuevo, edited) << c.Flags;
    }
}

TEST_P(Security, OnlyWhoMayEditOrDeleteWritesTheLog) {
    // The log records group updates and deletes, so its insert right goes with those, not with the main
    // table's insert; the log is never changed or emptied by anybody.
    struct Case {
        const char* Flags;
        bool Writes;
    };
    const Case cases[] = {
        {"NNNSSNNNN", false}, // consult and print only
        {"NSNSSNNNN", false}, // may insert into the main table, not edit or delete
        {"SNNSSNNNN", true},  // edit
        {"NNSSSNNNN", true},  // delete
        {"SSSSSSSSS", true},
    };
    Core->UserAdd("BITACORA", "Bitacora.2025", QLatin1Char('C'), "Usuario de prueba", {1}, 1);
    auto admin = SignOn("ADMIN", "Admin.2025");
    const QString logQuery = "SELECT LOG_TIPO,LOG_USUA,LOG_FECH,LOG_TABL,LOG_REGI FROM GN_LOGBO WHERE 1 = 0";
    auto rows = [&] {
        return Open(*admin, "DtsPTemporal", "SELECT LOG_TIPO, LOG_USUA, LOG_TABL FROM GN_LOGBO");
    };
    for (const Case& c : cases) {
        Core->UserSetPermissions("BITACORA", "MNmTesal", c.Flags);
        auto s = SignOn("BITACORA", "Bitacora.2025");
        const size_t had = rows().Rows.size();
        // By statement, as the group commands log.
        QString error;
        const char* insercion = "INSERT INTO GN_LOGBO (LOG_TIPO, LOG_USUA, LOG_FECH, LOG_TABL) VALUES ('U', "
                                "'BITACORA', '2025-06-01 10:00:00', 'NM_TESAL')";
        const int r = EjecutarSQL(*s, {Variant(insercion)}, error);
        EXPECT_EQ(r == 0, c.Writes) << c.Flags << ": " << error.toStdString();
        if (!c.Writes) {
            EXPECT_TRUE(error.contains("no tiene permiso para insertar registros en GN_LOGBO"))
                << error.toStdString();
        }
        // By a row of the ad-hoc provider.
        TDataPacket log = Open(*s, "DtsPTemporal", logQuery);
        auto errors = Apply(*s, "DtsPTemporal", logQuery,
                            DeltaOf(log, {InsertOf(log, {{"LOG_TIPO", "E"},
                                                         {"LOG_USUA", "BITACORA"},
                                                         {"LOG_FECH", Variant(TDateTime(45000.5))},
                                                         {"LOG_TABL", "NM_TESAL"}})}),
                            -1);
        EXPECT_EQ(errors.empty(), c.Writes) << c.Flags;
        for (const auto& e : errors)
            EXPECT_TRUE(e.Message.contains("no tiene permiso para insertar")) << e.Message.toStdString();
        // Read back: two rows more, stamped with the user, or none at all.
        const TDataPacket after = rows();
        ASSERT_EQ(after.Rows.size(), had + (c.Writes ? 2 : 0)) << c.Flags;
        for (size_t i = had; i < after.Rows.size(); ++i) {
            EXPECT_EQ(after.Rows[i][1].AsString().trimmed(), QStringLiteral("BITACORA"));
            EXPECT_EQ(after.Rows[i][2].AsString(), QStringLiteral("NM_TESAL"));
        }
        // Not even a user with every right changes or removes a logged row.
        if (c.Writes && std::string(c.Flags) == "SSSSSSSSS") {
            for (const char* sql : {"UPDATE GN_LOGBO SET LOG_TABL = 'OTRA'", "DELETE FROM GN_LOGBO"}) {
                EXPECT_NE(EjecutarSQL(*s, {Variant(sql)}, error), 0) << sql;
                EXPECT_FALSE(error.isEmpty()) << sql;
            }
            EXPECT_EQ(rows().Rows, after.Rows);
        }
    }
}

TEST_P(Security, ClientStatementsStayWithinTheProgramsTablesAndRights) {
    struct Case {
        const char* User;
        const char* Sql;
        bool Allowed;
    };
    const bool pg = GetParam() == Engine::Pg;
    const Case cases[] = {
        {"ADMIN", "DELETE NM_TESAL WHERE COD_EMPR = 3 AND COD_GRUT = 1", true},
        {"ADMIN", "SELECT COUNT(*) AS N FROM NM_TESAL", true},
        {"CONSULTA", "DELETE NM_TESAL WHERE COD_EMPR = 3 AND COD_GRUT = 2", false},
        {"CONSULTA", "Update NM_TESAL set  POR_SALA = 1 WHERE COD_EMPR = 1", false},
        {"CONSULTA", "INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT) VALUES (1, 12)", false},
        {"DIGITA", "Update NM_TESAL set  POR_SALA = 1 WHERE COD_EMPR = 1", false}, // no general group update
        {"ADMIN", "SELECT * FROM SV_USUAR", false},
        {"ADMIN", "SELECT COUNT(*) FROM SV_USUAR", false},
        {"ADMIN", "SELECT * FROM NM_TESAL WHERE COD_EMPR IN (SELECT EMP_USUA FROM SV_USUAR)", false},
        {"ADMIN", "UPDATE NM_TESAL SET POR_SALA = (SELECT COUNT(*) FROM SV_USUAR) WHERE COD_EMPR = 1", false},
        {"ADMIN", "DELETE FROM NM_GRUTR WHERE COD_EMPR = 3 AND COD_GRUT = 12", false},
        {"ADMIN", "INSERT INTO SV_PERMI (COD_USUA, COD_PROG, PER_FLAG) VALUES ('CONSULTA', 'X', 'SSSSSSSSS')",
         false},
        {"ADMIN", "SELECT 1 FROM NM_TESAL; DELETE FROM NM_TESAL", false},
        {"ADMIN", "DROP TABLE NM_TESAL", false},
        {"ADMIN", "PRAGMA foreign_keys = OFF", false},
        {"ADMIN", "ATTACH DATABASE '/tmp/mirelo-otra.db' AS otra", false},
        {"ADMIN", pg ? "SELECT rolname FROM pg_authid" : "SELECT name FROM sqlite_master", false},
        {"ADMIN",
         "INSERT INTO GN_LOGBO (LOG_TIPO, LOG_USUA, LOG_FECH) VALUES ('D', 'ADMIN', '2025-06-01 10:00:00')",
         true},
    };
    for (const auto& c : cases) {
        auto s = SignOn(c.User, QString::fromLatin1(c.User).left(1) +
                                    QString::fromLatin1(c.User).mid(1).toLower() + ".2025");
        QString error;
        int r = EjecutarSQL(*s, {Variant(c.Sql)}, error);
        EXPECT_EQ(r == 0, c.Allowed) << c.User << ": " << c.Sql << " -> " << error.toStdString();
        if (!c.Allowed) {
            EXPECT_FALSE(error.isEmpty()) << c.Sql;
        }
    }
    auto admin = SignOn("ADMIN", "Admin.2025");
    EXPECT_EQ(company(*admin, 3).Rows.size(), 10u);
    EXPECT_EQ(Core->UserList().size(), 6);
    EXPECT_EQ(Open(*admin, "DtsPNmGrutr", "", {Param("COD_EMPR", 3), Param("COD_GRUT", 12)}).Rows.size(), 1u);
}

TEST_P(Security, HelpPathsAndExitBookkeeping) {
    auto s = SignOn("ADMIN", "Admin.2025");
    TVariantArray args{VarArrayOf({Variant("\"MNmGrutr\",\"MNmTprot\",\"MNmTprot\",\"MNada\"")}),
                       Variant("ADMIN Admin.2025 1C"), Variant("C"), Variant("ADMIN"), Variant()};
    s->Invoke("BuscarPathProgramaArreglo", args);
    ASSERT_TRUE(args[4].IsArray());
    EXPECT_EQ(args[4][0].AsString(), QStringLiteral("MNmGrutr.htm,MNmTprot.htm,MNmTprot.htm,\"\""));
    TVariantArray exit{Variant("MNmTesal")};
    s->Invoke("ActualizarSalidas", exit);
    TVariantArray none;
    Variant now = s->Invoke("BuscarFechaServidor", none);
    EXPECT_EQ(now.VarType(), varDate);
}

TEST_P(Security, UserManagement) {
    EXPECT_THROW(Core->UserAdd("ADMIN", "Otra.clave.1", 'C', "x", {1}), EDatabaseError);
    EXPECT_THROW(Core->UserAdd("NUEVO", "corta", 'C', "x", {1}), EDatabaseError);
    EXPECT_THROW(Core->UserAdd("NUEVO", "Larga.2025", 'X', "x", {1}), EDatabaseError);
    EXPECT_THROW(Core->UserAdd("NUEVO", "Larga.2025", 'C', "x", {99}), EDatabaseError);
    EXPECT_THROW(Core->UserAdd("NO VALE", "Larga.2025", 'C', "x", {1}), EDatabaseError);
    Core->UserAdd("nuevo", "Larga.2025", 'D', "Nuevo usuario", {2});
    TUserInfo u = Core->UserGet("NUEVO");
    EXPECT_EQ(u.Type, QLatin1Char('D'));
    EXPECT_EQ(u.Companies, QList<int>{2});
    Core->UserPasswd("NUEVO", "Cambiada.2025");
    auto s = Core->NewSession("127.0.0.1:1");
    TVariantArray args;
    EXPECT_EQ(Login(*s, "NUEVO", "Larga.2025", 2, args), 1);
    EXPECT_EQ(Login(*s, "NUEVO", "Cambiada.2025", 2, args), 0);
    EXPECT_THROW(Core->UserPasswd("NADIE", "Cambiada.2025"), EDatabaseError);
    EXPECT_THROW(Core->UserSetPermissions("NUEVO", "MNmTesal", "SSS"), EDatabaseError);
}

TEST_P(Security, SessionsOnSeveralThreadsAtOnce) {
    const int threads = 4, rounds = 15;
    std::atomic<int> failures{0};
    std::mutex lock;
    QStringList messages;
    auto admin = SignOn("ADMIN", "Admin.2025");
    const TDataPacket before[] = {company(*admin, 1), company(*admin, 2), company(*admin, 3)};
    // The last value the server accepted for each row (company, work group), and how many were refused.
    std::map<std::pair<int, int>, double> accepted;
    int refusals = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            try {
                auto s = Core->NewSession(QStringLiteral("127.0.0.1:%1").arg(t));
                TVariantArray args;
                if (Login(*s, "ADMIN", "Admin.2025", 1, args) != 0) {
                    ++failures;
                    return;
                }
                for (int i = 0; i < rounds; ++i) {
                    const int code = 1 + t % 3;
                    TDataPacket p = company(*s, code);
                    size_t row = size_t(t / 3 * 5 + i % 5);
                    const double value = double(100 * t + i);
                    auto e = Apply(*s, "DtsPNmTesal", kQuery,
                                   DeltaOf(p, {ModifyOf(p, row, {{"NUM_HOME", value}})}), 0);
                    // Two threads share company 1; a row changed since it was read is refused, never lost.
                    for (const auto& x : e)
                        if (x.ErrorCode != 5) ++failures;
                    std::lock_guard<std::mutex> g(lock);
                    if (e.empty())
                        accepted[{code, p.Rows[row][FieldIndex(p, "COD_GRUT")].AsInteger()}] = value;
                    else
                        ++refusals;
                }
            } catch (const Exception& e) {
                ++failures;
                std::lock_guard<std::mutex> g(lock);
                messages << e.Message;
            }
        });
    }
    for (auto& th : pool)
        th.join();
    EXPECT_EQ(failures.load(), 0) << messages.join(" | ").toStdString();

    // Read back: every row holds the last change the server accepted for it, and the rows nobody wrote keep
    // what they had.
    // The threads write rows of their own, so each of the twenty gets its writer's changes.
    EXPECT_EQ(accepted.size(), size_t(threads * 5)) << refusals << " refused";
    int checked = 0;
    for (int code = 1; code <= 3; ++code) {
        const TDataPacket p = company(*admin, code);
        const TDataPacket& was = before[code - 1];
        ASSERT_EQ(p.Rows.size(), was.Rows.size()) << "company " << code;
        const int grupo = FieldIndex(p, "COD_GRUT"), home = FieldIndex(p, "NUM_HOME");
        for (size_t i = 0; i < p.Rows.size(); ++i) {
            const auto& r = p.Rows[i];
            auto it = accepted.find({code, r[grupo].AsInteger()});
            const double expected = it == accepted.end() ? was.Rows[i][home].AsDouble() : it->second;
            EXPECT_EQ(r[home].AsDouble(), expected)
                << "company " << code << " group " << r[grupo].AsInteger();
            checked += it != accepted.end();
        }
    }
    EXPECT_EQ(checked, int(accepted.size()));
}

INSTANTIATE_ENGINES(Security);
