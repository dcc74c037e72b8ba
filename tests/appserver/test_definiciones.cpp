// Stored definitions (report designs, charts, Word merges), notes and attachments on both engines: the server
// stamps a definition's user and time, keeps it to the session's program, bounds every stored value and each
// company's and program's total, and refuses attachment names that would show the user something else. Every
// case is read back from the database.
#include "Schema.h"
#include "ServerFixture.h"

#include <QDateTime>

namespace {

class Definiciones : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        Admin = SignOn("ADMIN", "Admin.2025");
    }
    // Small bounds, the program's total in GN_DREPO counted from what the demo stored there already.
    void SmallBounds(qint64 programTotal) {
        QString error;
        Variant out;
        EXPECT_EQ(EjecutarSQL(*Admin,
                              {Variant("SELECT REP_PLAN FROM GN_DREPO WHERE UPPER(FOR_DREP) = 'MNMTESAL'")},
                              error, &out),
                  0);
        qint64 stored = 0;
        for (const auto& r : PacketFromVariant(out).Rows)
            stored += r[0].IsNull() ? 0 : r[0].AsBytes().size();
        Admin.reset();
        Opts.MaxDefinitionBytes = 1000;
        Opts.MaxProgramDefinitionBytes = stored + programTotal;
        Opts.MaxNoteBytes = 100;
        Opts.MaxAttachmentBytes = 2000;
        Opts.MaxCompanyStoredBytes = 5000;
        Core = TServerCore::Create(Opts);
        Admin = SignOn("ADMIN", "Admin.2025");
    }
    bool Pg() const { return GetParam() == Engine::Pg; }
    TDataPacket Reports(IAppServer& s) { return Open(s, "DtsPDRepo", "", {Param("FORDREP", "MNmTesal")}); }
    // The stored report of that number, as ADMIN reads it: user, time, program, name, design size.
    struct Stored {
        bool Found = false;
        QString User, Program, Name;
        TDateTime Time;
        qint64 Bytes = 0;
    };
    Stored Report(int number) {
        TDataPacket p =
            Open(*Admin, "DtsPTemporal",
                 QStringLiteral("SELECT ACT_USUA, ACT_HORA, FOR_DREP, NOM_DREP, REP_PLAN FROM GN_DREPO "
                                "WHERE RMT_DREP = %1")
                     .arg(number));
        Stored s;
        if (p.Rows.empty()) return s;
        const auto& r = p.Rows[0];
        s.Found = true;
        s.User = VarToStr(r[0]).trimmed();
        s.Time = r[1].IsNull() ? TDateTime() : r[1].AsDateTime();
        s.Program = VarToStr(r[2]).trimmed();
        s.Name = VarToStr(r[3]).trimmed();
        s.Bytes = r[4].IsNull() ? 0 : r[4].AsBytes().size();
        return s;
    }
    std::unique_ptr<TServerSession> Admin;
};

const TDateTime kOld = TDateTime::FromQDateTime(QDateTime(QDate(2020, 1, 1), QTime(8, 0)));

double nowValue() {
    return TDateTime::FromQDateTime(QDateTime::currentDateTime()).Val;
}

} // namespace

TEST_P(Definiciones, TheServerStampsUserAndTimeAndKeepsThemToTheProgram) {
    auto consulta = SignOn("CONSULTA", "Consulta.2025"); // may print: stores new definitions only
    auto digita = SignOn("DIGITA", "Digita.2025");       // may also change and delete them
    // A report of another program, stored beforehand.
    QString error;
    ASSERT_EQ(EjecutarSQL(*Core->NewSession("x"), {Variant("SELECT 1")}, error), 1); // not signed on
    auto grutr = SignOn("ADMIN", "Admin.2025", 1, "MNmGrutr");
    ASSERT_EQ(
        EjecutarSQL(*grutr,
                    {Variant("INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, "
                             "NOM_DREP, RUT_DREP) VALUES ('ADMIN', :H, 'A', 'MNmGrutr', 70, 'Ajeno', 'x')"),
                     Variant(kOld)},
                    error),
        0)
        << error.toStdString();

    enum class Via { Apply, Statement };
    struct Case {
        const char* What;
        TServerSession* S;
        Via How;
        int Number;          // RMT_DREP of the row
        const char* Program; // FOR_DREP sent
        bool Refused;
        const char* StoredUser; // expected ACT_USUA when kept
    };
    const Case cases[] = {
        {"insert by apply, sent as ADMIN in 2020", consulta.get(), Via::Apply, 81, "MNmTesal", false,
         "CONSULTA"},
        {"insert by statement, sent as ADMIN in 2020", consulta.get(), Via::Statement, 82, "MNmTesal", false,
         "CONSULTA"},
        {"insert by apply under another program", consulta.get(), Via::Apply, 83, "MNmGrutr", true, nullptr},
        {"insert by apply, program in other case", consulta.get(), Via::Apply, 84, "mnmtesal", false,
         "CONSULTA"},
        {"insert by statement under another program", consulta.get(), Via::Statement, 85, "MNmGrutr", true,
         nullptr},
        {"change by apply, sent as ADMIN in 2020", digita.get(), Via::Apply, 81, "MNmTesal", false, "DIGITA"},
        {"change by statement, sent as ADMIN in 2020", digita.get(), Via::Statement, 82, "MNmTesal", false,
         "DIGITA"},
        {"change by apply of another program's row", digita.get(), Via::Apply, 70, "MNmGrutr", true, nullptr},
        {"change by apply moving a row to another program", digita.get(), Via::Apply, 84, "MNmGrutr", true,
         nullptr},
        {"change by statement of another program's row", digita.get(), Via::Statement, 70, "MNmGrutr", true,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Stored before = Report(c.Number);
        const bool change = before.Found && c.S == digita.get();
        bool refused = false;
        if (c.How == Via::Apply) {
            if (change) {
                TDataPacket all =
                    Open(*c.S, "DtsPTemporal",
                         QStringLiteral("SELECT * FROM GN_DREPO WHERE RMT_DREP = %1").arg(c.Number));
                ASSERT_EQ(all.Rows.size(), 1u);
                auto errors =
                    Apply(*c.S, "DtsPTemporal",
                          QStringLiteral("SELECT * FROM GN_DREPO WHERE RMT_DREP = %1").arg(c.Number),
                          DeltaOf(all, {ModifyOf(all, 0,
                                                 {{"NOM_DREP", "Cambiado"},
                                                  {"FOR_DREP", c.Program},
                                                  {"ACT_USUA", "ADMIN"},
                                                  {"ACT_HORA", Variant(kOld)}})}),
                          -1);
                refused = !errors.empty();
                if (refused) {
                    EXPECT_EQ(errors[0].ErrorCode, 6);
                    EXPECT_TRUE(errors[0].Message.contains("solo puede guardar sus propias definiciones"))
                        << errors[0].Message.toStdString();
                }
            } else {
                TDataPacket p = Reports(*c.S);
                auto errors = Apply(*c.S, "DtsPDRepo", "",
                                    DeltaOf(p, {InsertOf(p, {{"ACT_USUA", "ADMIN"},
                                                             {"ACT_HORA", Variant(kOld)},
                                                             {"ACT_ESTA", "A"},
                                                             {"FOR_DREP", c.Program},
                                                             {"RMT_DREP", c.Number},
                                                             {"NOM_DREP", "Nuevo"},
                                                             {"RUT_DREP", "x"}})}),
                                    -1);
                refused = !errors.empty();
                if (refused) {
                    EXPECT_TRUE(
                        errors[0].Message.contains("MNmTesal solo puede guardar sus propias definiciones"))
                        << errors[0].Message.toStdString();
                }
            }
        } else {
            const QString sql =
                change ? QStringLiteral(
                             "UPDATE GN_DREPO SET NOM_DREP = 'Cambiado', ACT_USUA = 'ADMIN', ACT_HORA = "
                             ":H WHERE RMT_DREP = %1")
                             .arg(c.Number)
                       : QStringLiteral(
                             "INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, "
                             "NOM_DREP, RUT_DREP) VALUES ('ADMIN', :H, 'A', '%1', %2, 'Nuevo', 'x')")
                             .arg(QLatin1String(c.Program))
                             .arg(c.Number);
            QString error;
            refused = EjecutarSQL(*c.S, {Variant(sql), Variant(kOld)}, error) != 0;
            if (refused) {
                EXPECT_TRUE(error.contains("solo puede guardar sus propias definiciones"))
                    << error.toStdString();
                // The system's sentence as the user reads it: no engine head or trace of the trigger.
                EXPECT_FALSE(error.contains("ERROR:") || error.contains("CONTEXT") ||
                             error.contains("PL/pgSQL"))
                    << error.toStdString();
            }
        }
        EXPECT_EQ(refused, c.Refused);
        const Stored after = Report(c.Number);
        if (c.Refused) {
            EXPECT_EQ(after.Found, before.Found);
            EXPECT_EQ(after.User, before.User);
            EXPECT_EQ(after.Name, before.Name);
            EXPECT_EQ(after.Program, before.Program);
            continue;
        }
        ASSERT_TRUE(after.Found);
        EXPECT_EQ(after.User, QString::fromLatin1(c.StoredUser));
        EXPECT_NEAR(after.Time.Val, nowValue(), 2.0 / (24 * 60));
        EXPECT_EQ(after.Name, QString::fromLatin1(change ? "Cambiado" : "Nuevo"));
    }
    // Deleting another program's definition is refused too; the row stays.
    TDataPacket other = Open(*digita, "DtsPTemporal", "SELECT * FROM GN_DREPO WHERE RMT_DREP = 70");
    ASSERT_EQ(other.Rows.size(), 1u);
    auto errors = Apply(*digita, "DtsPTemporal", "SELECT * FROM GN_DREPO WHERE RMT_DREP = 70",
                        DeltaOf(other, {DeleteOf(other, 0)}), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Report(70).Found);
    EXPECT_EQ(Report(70).User, QStringLiteral("ADMIN"));
    // And by statement, alone or beside one of the program's own: nothing is deleted.
    for (const char* sql :
         {"DELETE FROM GN_DREPO WHERE RMT_DREP = 70", "DELETE FROM GN_DREPO WHERE RMT_DREP IN (82, 70)"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(EjecutarSQL(*digita, {Variant(sql)}, error), 1);
        EXPECT_TRUE(error.contains("solo puede guardar sus propias definiciones")) << error.toStdString();
        EXPECT_TRUE(Report(70).Found);
        EXPECT_TRUE(Report(82).Found);
    }
}

TEST_P(Definiciones, StoredContentIsBoundedEachAndInTotal) {
    SmallBounds(3000);
    const QString total = SizeText(Opts.MaxProgramDefinitionBytes);
    auto s = SignOn("ADMIN", "Admin.2025");
    auto design = [](int bytes) { return Variant::FromBytes(QByteArray(bytes, 'd')); };
    auto insertReport = [&](int number, int bytes) {
        TDataPacket p = Reports(*s);
        return Apply(*s, "DtsPDRepo", "",
                     DeltaOf(p, {InsertOf(p, {{"ACT_ESTA", "A"},
                                              {"FOR_DREP", "MNmTesal"},
                                              {"RMT_DREP", number},
                                              {"NOM_DREP", "Diseño"},
                                              {"RUT_DREP", "x"},
                                              {"REP_PLAN", design(bytes)}})}),
                     -1);
    };
    struct Case {
        int Number, Bytes;
        const char* Refusal; // part of the message; null: kept
    };
    // Per definition 1000 bytes; per program and table 3000 (the demo's report holds no design).
    const Case reports[] = {
        {91, 1001, "excede el tamaño máximo de 1000 bytes por definición"},
        {91, 1000, nullptr},
        {92, 1000, nullptr},
        {93, 900, nullptr},
        {94, 101, "excederían el total máximo de "},
        {94, 100, nullptr},
    };
    for (const Case& c : reports) {
        SCOPED_TRACE(c.Number);
        auto errors = insertReport(c.Number, c.Bytes);
        if (c.Refusal) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].ErrorCode, 4);
            EXPECT_TRUE(errors[0].Message.contains(QString::fromUtf8(c.Refusal)))
                << errors[0].Message.toStdString();
            EXPECT_FALSE(Report(c.Number).Found);
        } else {
            EXPECT_TRUE(errors.empty()) << errors[0].Message.toStdString();
            EXPECT_EQ(Report(c.Number).Bytes, c.Bytes);
        }
    }
    // The total is reached. A changed design counts instead of the old one: a larger one is refused, a
    // smaller one fits.
    TDataPacket p = Open(*s, "DtsPTemporal", "SELECT * FROM GN_DREPO WHERE RMT_DREP = 94");
    auto errors = Apply(*s, "DtsPTemporal", "SELECT * FROM GN_DREPO WHERE RMT_DREP = 94",
                        DeltaOf(p, {ModifyOf(p, 0, {{"REP_PLAN", design(101)}})}), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(Report(94).Bytes, 100);
    p = Open(*s, "DtsPTemporal", "SELECT * FROM GN_DREPO WHERE RMT_DREP = 94");
    errors = Apply(*s, "DtsPTemporal", "SELECT * FROM GN_DREPO WHERE RMT_DREP = 94",
                   DeltaOf(p, {ModifyOf(p, 0, {{"REP_PLAN", design(60)}})}), -1);
    EXPECT_TRUE(errors.empty()) << errors[0].Message.toStdString();
    EXPECT_EQ(Report(94).Bytes, 60);
    // A chart by apply of the screen's own query is bounded alike.
    TDataPacket charts = Open(*s, "DtsPTemporal", "SELECT * FROM GN_DGRAF WHERE 1 = 0");
    errors = Apply(*s, "DtsPTemporal", "SELECT * FROM GN_DGRAF WHERE 1 = 0",
                   DeltaOf(charts, {InsertOf(charts, {{"FOR_DGRA", "MNmTesal"},
                                                      {"RMT_DGRA", 90},
                                                      {"NOM_DGRA", "Grande"},
                                                      {"DEF_DGRA", design(1001)}})}),
                   -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].Message.contains("1000 bytes por definición")) << errors[0].Message.toStdString();
    QString error;
    Variant out;
    ASSERT_EQ(
        EjecutarSQL(*Admin, {Variant("SELECT COUNT(*) FROM GN_DGRAF WHERE RMT_DGRA = 90")}, error, &out), 0);
    EXPECT_EQ(PacketFromVariant(out).Rows.at(0)[0].AsInteger(), 0);
    if (!Pg()) {
        // By statement (SQLite): the same bounds.
        EXPECT_EQ(
            EjecutarSQL(*s,
                        {Variant("INSERT INTO GN_DREPO (ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, "
                                 "REP_PLAN) VALUES ('A', 'MNmTesal', 95, 'x', 'x', zeroblob(1001))")},
                        error),
            1);
        EXPECT_TRUE(error.contains("1000 bytes por definición")) << error.toStdString();
        EXPECT_EQ(
            EjecutarSQL(*s,
                        {Variant("INSERT INTO GN_DREPO (ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, "
                                 "REP_PLAN) VALUES ('A', 'MNmTesal', 95, 'x', 'x', zeroblob(41))")},
                        error),
            1);
        EXPECT_TRUE(error.contains("total máximo de " + total)) << error.toStdString();
        EXPECT_FALSE(Report(95).Found);
    }
    // By statement with the content as a parameter, on both engines: each value and the program's total,
    // on insert and update, several rows of one statement counted together; what fits is kept.
    {
        struct StatementCase {
            const char* Sql;
            std::vector<int> Bytes; // the parameters' sizes
            const char* Refusal;    // part of the message; null: kept
            int Kept;               // 95's design size afterwards (-1: no row 95)
        };
        const StatementCase statements[] = {
            {"INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, "
             "REP_PLAN) VALUES ('ADMIN', :H, 'A', 'MNmTesal', 95, 'x', 'x', :P)",
             {1001},
             "1000 bytes por definición",
             -1},
            {"INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, "
             "REP_PLAN) VALUES ('ADMIN', :H, 'A', 'MNmTesal', 95, 'x', 'x', :P)",
             {41},
             "total máximo de ",
             -1},
            {"INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, "
             "REP_PLAN) VALUES ('ADMIN', :H, 'A', 'MNmTesal', 95, 'x', 'x', :P), ('ADMIN', :I, 'A', "
             "'MNmTesal', "
             "96, 'x', 'x', :Q)",
             {20, 21},
             "total máximo de ",
             -1},
            {"INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, "
             "REP_PLAN) VALUES ('ADMIN', :H, 'A', 'MNmTesal', 95, 'x', 'x', :P)",
             {40},
             nullptr,
             40},
            {"UPDATE GN_DREPO SET ACT_HORA = :H, REP_PLAN = :P WHERE RMT_DREP = 95",
             {41},
             "total máximo de ",
             40},
            {"UPDATE GN_DREPO SET ACT_HORA = :H, REP_PLAN = :P WHERE RMT_DREP = 95",
             {1001},
             "1000 bytes por definición",
             40},
            {"UPDATE GN_DREPO SET ACT_HORA = :H, REP_PLAN = :P WHERE RMT_DREP = 95", {10}, nullptr, 10},
        };
        for (const StatementCase& c : statements) {
            SCOPED_TRACE(c.Sql);
            // Each row's time as sent, then its design.
            TVariantArray values{Variant(QString::fromLatin1(c.Sql))};
            for (int n : c.Bytes) {
                values.push_back(Variant(kOld));
                values.push_back(design(n));
            }
            const int r = EjecutarSQL(*s, values, error);
            if (c.Refusal) {
                EXPECT_EQ(r, 1);
                EXPECT_TRUE(error.contains(QString::fromUtf8(c.Refusal))) << error.toStdString();
                if (QByteArray(c.Refusal).startsWith("total")) {
                    EXPECT_TRUE(error.contains("total máximo de " + total)) << error.toStdString();
                }
            } else {
                EXPECT_EQ(r, 0) << error.toStdString();
            }
            EXPECT_EQ(Report(95).Found, c.Kept >= 0);
            if (c.Kept >= 0) {
                EXPECT_EQ(Report(95).Bytes, c.Kept);
            }
            EXPECT_FALSE(Report(96).Found);
        }
        // Room again for what follows.
        ASSERT_EQ(EjecutarSQL(*s, {Variant("DELETE FROM GN_DREPO WHERE RMT_DREP = 95")}, error), 0)
            << error.toStdString();
    }

    // Notes: 100 bytes each (UTF-8: "ñ" takes two); notes and attachments of a company 5000 together;
    // attachments 2000 each.
    struct Stored {
        const char* Method;
        QString Name;
        int Bytes;
        const char* Refusal;
    };
    const Stored stored[] = {
        {"GuardarNota", "REG1", 101, "La nota excede el tamaño máximo de 100 bytes por nota."},
        {"GuardarNota", "REG1", 100, nullptr},
        {"GuardarAdjunto", "uno.bin", 2001, "excede el tamaño máximo de 2000 bytes por adjunto"},
        {"GuardarAdjunto", "uno.bin", 2000, nullptr},
        {"GuardarAdjunto", "dos.bin", 2000, nullptr},
        {"GuardarAdjunto", "tres.bin", 901, "empresa 1 excederían el total máximo de 5000 bytes por empresa"},
        {"GuardarAdjunto", "tres.bin", 900, nullptr},
        {"GuardarAdjunto", "dos.bin", 2001, "excede el tamaño máximo"},
        {"GuardarAdjunto", "dos.bin", 1900, nullptr}, // replaces its 2000
        {"GuardarNota", "REG2", 100, nullptr},
        {"GuardarNota", "REG3", 1, "total máximo de 5000 bytes"},
    };
    for (const Stored& c : stored) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.Method, c.Name).arg(c.Bytes).toStdString());
        const bool note = qstrcmp(c.Method, "GuardarNota") == 0;
        TVariantArray args;
        if (note)
            args = {Variant("FrmNmTesal"), Variant(c.Name),
                    Variant(QString(c.Bytes / 2, QChar(0xF1)) + QString(c.Bytes % 2, QLatin1Char('x')))};
        else
            args = {Variant(c.Name), design(c.Bytes)};
        if (c.Refusal) {
            try {
                s->Invoke(c.Method, args);
                ADD_FAILURE() << "accepted";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message.contains(QString::fromUtf8(c.Refusal))) << e.Message.toStdString();
            }
        } else {
            s->Invoke(c.Method, args);
        }
        // Read back: what is stored is the last size kept.
        TVariantArray read =
            note ? TVariantArray{Variant("FrmNmTesal"), Variant(c.Name)} : TVariantArray{Variant(c.Name)};
        if (!c.Refusal) {
            const Variant v = s->Invoke(note ? "LeerNota" : "LeerAdjunto", read);
            EXPECT_EQ(note ? VarToStr(v).toUtf8().size() : v.AsBytes().size(), c.Bytes);
        }
    }
    TVariantArray none;
    const Variant names = s->Invoke("ListarAdjuntos", none);
    EXPECT_EQ(names.ArrayLength(), 3);
    TVariantArray dos{Variant("dos.bin")};
    EXPECT_EQ(s->Invoke("LeerAdjunto", dos).AsBytes().size(), 1900);
    TVariantArray reg3{Variant("FrmNmTesal"), Variant("REG3")};
    EXPECT_EQ(VarToStr(s->Invoke("LeerNota", reg3)), QString());
}

TEST_P(Definiciones, AttachmentNamesShowWhatTheyAre) {
    auto s = SignOn("ADMIN", "Admin.2025");
    struct Case {
        QString Name;
        bool Kept;
    };
    const Case cases[] = {
        {QString::fromUtf8("a\0b.txt", 7), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("a\tb.txt"), false},
        {QStringLiteral("a\x7f"
                        "b.txt"),
         false},
        {QString(QChar(0x202E)) + QStringLiteral("txt.exe"), false}, // right-to-left override
        {QStringLiteral("factura") + QChar(0x202D) + QStringLiteral(".pdf"), false},
        {QString(QChar(0x202A)) + QStringLiteral("x.txt"), false},
        {QStringLiteral("x") + QChar(0x2067) + QStringLiteral("y.txt"), false}, // isolates
        {QStringLiteral("x") + QChar(0x2069) + QStringLiteral(".txt"), false},
        {QStringLiteral("x") + QChar(0x200F) + QStringLiteral(".txt"), false}, // right-to-left mark
        {QStringLiteral("x") + QChar(0x200E) + QStringLiteral(".txt"), false},
        {QStringLiteral("x") + QChar(0x200B) + QStringLiteral(".txt"), false}, // zero width space
        {QStringLiteral("x") + QChar(0x2028) + QStringLiteral(".txt"), false}, // line separator
        {QStringLiteral("x") + QChar(0x0085) + QStringLiteral(".txt"), false},
        {QStringLiteral("informe año 2025 (copia).pdf"), true},
        {QStringLiteral("نموذج.txt"), true}, // right-to-left letters themselves are a name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name.toUtf8().toHex().toStdString());
        TVariantArray args{Variant(c.Name), Variant::FromBytes("contenido")};
        if (c.Kept) {
            s->Invoke("GuardarAdjunto", args);
        } else {
            try {
                s->Invoke("GuardarAdjunto", args);
                ADD_FAILURE() << "accepted";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Nombre de adjunto no válido: no puede tener "
                                                                "caracteres de control")))
                    << e.Message.toStdString();
            }
        }
    }
    TVariantArray none;
    const Variant names = s->Invoke("ListarAdjuntos", none);
    QStringList listed;
    for (int i = 0; i < names.ArrayLength(); ++i)
        listed << VarToStr(names[i]);
    listed.sort();
    QStringList kept;
    for (const Case& c : cases)
        if (c.Kept) kept << c.Name;
    kept.sort();
    EXPECT_EQ(listed, kept);
}

INSTANTIATE_ENGINES(Definiciones);
