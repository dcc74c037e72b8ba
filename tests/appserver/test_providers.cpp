// Provider open, apply and execute, the same on both engines.
#include "ServerFixture.h"

#include <QDateTime>
#include <QMap>

namespace {

const QString kCompanyQuery =
    QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = :COD_EMPR ORDER BY COD_GRUT");

TDataPacket company(IAppServer& s, int code) {
    return Open(s, "DtsPNmTesal", kCompanyQuery, {Param("COD_EMPR", short(code), ftSmallint)});
}

const TVariantArray* rowOfGroup(const TDataPacket& p, int group) {
    int g = FieldIndex(p, "COD_GRUT");
    for (const auto& r : p.Rows)
        if (r[g].AsInteger() == group) return &r;
    return nullptr;
}

TDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return TDateTime::FromQDateTime(QDateTime(QDate(y, m, d), QTime(h, mi, s, ms)));
}

// The generated rows the session sees, by company (codes from 101 on).
QMap<int, qint64> generatedRows(IAppServer& s) {
    TDataPacket n = Open(s, "DtsPTemporal",
                         "SELECT COD_EMPR, COUNT(*) AS N FROM NM_TESAL WHERE COD_EMPR > 100 GROUP BY "
                         "COD_EMPR ORDER BY COD_EMPR");
    QMap<int, qint64> out;
    for (const auto& r : n.Rows)
        out[r[0].AsInteger()] = r[1].AsInt64();
    return out;
}

class Providers : public EngineTest {};

} // namespace

TEST_P(Providers, OpenGivesTheDeclaredFieldsAndTypedValues) {
    auto s = SignOn("ADMIN", "Admin.2025");
    TDataPacket p = company(*s, 1);
    ASSERT_EQ(p.Rows.size(), 11u);

    struct Expect {
        const char* Name;
        TFieldType Type;
        int Size;
        bool Required, Key;
        TVarType Value;
    };
    const Expect fields[] = {
        {"ACT_USUA", ftFixedChar, 8, false, false, varOleStr},
        {"ACT_HORA", ftDateTime, 0, false, false, varDate},
        {"ACT_ESTA", ftFixedChar, 1, false, false, varOleStr},
        {"COD_EMPR", ftSmallint, 0, true, true, varSmallint},
        {"COD_GRUT", ftSmallint, 0, true, true, varSmallint},
        {"POR_SALA", ftFloat, 0, false, false, varDouble},
        {"POR_NSAL", ftFloat, 0, false, false, varDouble},
        {"PRO_SALA", ftSmallint, 0, false, false, varSmallint},
        {"PRO_NSAL", ftSmallint, 0, false, false, varSmallint},
        {"VAL_SEHO", ftFloat, 0, false, false, varDouble},
        {"PRO_DOME", ftFloat, 0, false, false, varDouble},
        {"POR_INEM", ftFloat, 0, false, false, varDouble},
        {"NUM_HOME", ftFloat, 0, false, false, varDouble},
    };
    ASSERT_EQ(p.Fields.size(), std::size(fields));
    for (size_t i = 0; i < p.Fields.size(); ++i) {
        const auto& f = p.Fields[i];
        EXPECT_EQ(f.Name, QString::fromLatin1(fields[i].Name));
        EXPECT_EQ(f.DataType, fields[i].Type) << fields[i].Name;
        EXPECT_EQ(f.Size, fields[i].Size) << fields[i].Name;
        EXPECT_EQ(f.Required, fields[i].Required) << fields[i].Name;
        EXPECT_EQ(f.InKey, fields[i].Key) << fields[i].Name;
        EXPECT_EQ(p.Rows[0][i].VarType(), fields[i].Value) << fields[i].Name;
    }
    EXPECT_EQ(p.Rows[0][FieldIndex(p, "POR_SALA")].AsDouble(), 95.0);

    // Lower-case columns keep their spelling; expression columns get their alias; blobs come back as bytes.
    TDataPacket proto = Open(*s, "DtsPNmTprot", "", {Param("COD_EMPR", 1), Param("COD_PROT", 21)});
    ASSERT_EQ(proto.Rows.size(), 1u);
    EXPECT_EQ(proto.Fields[0].Name, QStringLiteral("cod_prot"));
    EXPECT_EQ(proto.Fields[1].Name, QStringLiteral("nom_prot"));
    EXPECT_EQ(proto.Fields[1].Size, 40);
    EXPECT_EQ(proto.Rows[0][1].AsString(), QString::fromUtf8("Bonificación no salarial"));

    TDataPacket max =
        Open(*s, "DtsPTemporal", " SELECT MAX(RMT_CWOR) AS MAXIMO  FROM GN_CWORD  WHERE FOR_CWOR = :FORCWOR ",
             {Param("FORCWOR", "MNmTesal", ftString)});
    ASSERT_EQ(max.Fields.size(), 1u);
    EXPECT_EQ(max.Fields[0].Name, QStringLiteral("MAXIMO"));
    EXPECT_EQ(max.Rows[0][0].AsInteger(), 1);

    TDataPacket emp = Open(*s, "DtsGnEmpre", "", {Param("PSM_COD_EMPR", short(2), ftSmallint)});
    ASSERT_EQ(emp.Rows.size(), 1u);
    int logo = FieldIndex(emp, "BMP_REPO");
    EXPECT_EQ(emp.Fields[logo].DataType, ftBlob);
    EXPECT_TRUE(emp.Rows[0][logo].IsBytes());
    EXPECT_TRUE(emp.Rows[0][logo].AsBytes().startsWith("\x89PNG"));
    EXPECT_EQ(emp.Rows[0][FieldIndex(emp, "NOM_EMPR")].AsString(),
              QStringLiteral("Comercializadora Andina Ltda."));
    TDataPacket def =
        Open(*s, "DtsGnEmpre",
             " SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR  FROM GN_EMPRE  WHERE "
             "(EMP_DEFA='S')");
    ASSERT_EQ(def.Rows.size(), 1u);
    EXPECT_EQ(def.Rows[0][0].AsInteger(), 1);
}

TEST_P(Providers, ProviderStatementsAndTheirRefusals) {
    auto s = SignOn("ADMIN", "Admin.2025");
    TDataPacket g = Open(*s, "DtsPNmGrutr", "", {Param("COD_EMPR", short(1)), Param("COD_GRUT", short(3))});
    ASSERT_EQ(g.Rows.size(), 1u);
    EXPECT_EQ(g.Rows[0][1].AsString(), QStringLiteral("Ventas"));
    EXPECT_EQ(Open(*s, "DtsPNmTesalChk", "", {Param("COD_EMPR", 1), Param("COD_GRUT", 12)}).Rows.size(), 0u);

    struct Refusal {
        const char* Provider;
        const char* Command;
        const char* Says;
    };
    const Refusal refusals[] = {
        {"DtsPNmGrutr", "", "No se ha asignado el parámetro"}, // parameters not given
        {"DtsPNmTesal", "SELECT * FROM GN_EMPRE", "debe ser sobre la tabla NM_TESAL"},
        {"DtsPTemporal", "SELECT * FROM SV_USUAR", "no permitida"},
        {"DtsPTemporal", "SELECT * FROM NM_TESAL WHERE COD_EMPR IN (SELECT EMP_USUA FROM SV_USUAR)",
         "no permitida"},
        {"DtsPTemporal", "SELECT 1 FROM NM_TESAL; DELETE FROM NM_TESAL", "Solo se permite una sentencia"},
        {"DtsPExpExcel", "DELETE FROM NM_TESAL", "solo admite consultas"},
        {"DtsPTemporal", "", "necesita la sentencia"},
        {"DtsNoExiste", "SELECT 1 FROM NM_TESAL", "no existe"},
    };
    for (const auto& r : refusals) {
        try {
            Open(*s, r.Provider, r.Command);
            ADD_FAILURE() << "accepted: " << r.Command;
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message.contains(QString::fromUtf8(r.Says)))
                << r.Command << " -> " << e.Message.toStdString();
        }
    }
    EXPECT_EQ(company(*s, 1).Rows.size(), 11u);
}

TEST_P(Providers, DateRangesCompareAsDatesAndKeepMilliseconds) {
    auto s = SignOn("ADMIN", "Admin.2025");
    TDataPacket p = company(*s, 3);
    // Three rows on the edges of 1 to 3 March: the first instant (kept), the last millisecond (kept) and the
    // midnight after (left out).
    const TDateTime stamps[] = {at(2025, 3, 1), at(2025, 3, 3, 23, 59, 59, 999), at(2025, 3, 4)};
    std::vector<TDeltaRecord> recs;
    for (int i = 0; i < 3; ++i)
        recs.push_back(ModifyOf(p, size_t(i), {{"ACT_HORA", Variant(stamps[i])}}));
    ASSERT_TRUE(Apply(*s, "DtsPNmTesal", kCompanyQuery, DeltaOf(p, recs), -1).empty());

    TDataPacket f = Open(
        *s, "DtsPNmTesal",
        "SELECT * FROM NM_TESAL  WHERE COD_EMPR = :P_COD_EMPR AND ACT_HORA >= :PDT_ACT_HORA_INIC AND "
        "ACT_HORA < :PDT_ACT_HORA_FINA ORDER BY ACT_HORA",
        {Param("P_COD_EMPR", short(3), ftSmallint), Param("PDT_ACT_HORA_INIC", at(2025, 3, 1), ftDateTime),
         Param("PDT_ACT_HORA_FINA", at(2025, 3, 4), ftDateTime)});
    ASSERT_EQ(f.Rows.size(), 2u);
    int h = FieldIndex(f, "ACT_HORA");
    EXPECT_EQ(f.Rows[0][h].AsDateTime().Val, stamps[0].Val);
    EXPECT_EQ(DateTimeToDbText(f.Rows[1][h].AsDateTime()), QStringLiteral("2025-03-03 23:59:59.999"));
}

TEST_P(Providers, ApplyWritesInsertsEditsAndDeletesKeyedOnTheOriginalKey) {
    auto s = SignOn("ADMIN", "Admin.2025");
    TDataPacket p = company(*s, 1);
    TDateTime when = at(2025, 6, 2, 10, 15, 30, 250);
    TDelta d =
        DeltaOf(p, {ModifyOf(p, 0, {{"POR_SALA", 77.5}, {"ACT_HORA", Variant(when)}, {"ACT_ESTA", "M"}}),
                    ModifyOf(p, 2, {{"COD_GRUT", short(12)}}), // the key itself changes
                    DeleteOf(p, 1),
                    InsertOf(p, {{"COD_EMPR", short(1)},
                                 {"COD_GRUT", short(3)},
                                 {"POR_SALA", 50.0},
                                 {"PRO_SALA", short(10)},
                                 {"PRO_NSAL", Variant::Null()},
                                 {"ACT_ESTA", "A"}})});
    auto errors = Apply(*s, "DtsPNmTesal", kCompanyQuery, d, -1);
    ASSERT_TRUE(errors.empty()) << errors[0].Message.toStdString();

    TDataPacket after = company(*s, 1);
    EXPECT_EQ(after.Rows.size(), 11u);
    const TVariantArray* g1 = rowOfGroup(after, 1);
    ASSERT_TRUE(g1);
    EXPECT_EQ((*g1)[FieldIndex(after, "POR_SALA")].AsDouble(), 77.5);
    EXPECT_EQ((*g1)[FieldIndex(after, "ACT_HORA")].AsDateTime().Val, when.Val);
    EXPECT_EQ((*g1)[FieldIndex(after, "POR_NSAL")].AsDouble(),
              p.Rows[0][FieldIndex(p, "POR_NSAL")].AsDouble());
    EXPECT_FALSE(rowOfGroup(after, 2));
    ASSERT_TRUE(rowOfGroup(after, 12));
    EXPECT_EQ((*rowOfGroup(after, 12))[FieldIndex(after, "VAL_SEHO")].AsDouble(),
              p.Rows[2][FieldIndex(p, "VAL_SEHO")].AsDouble());
    const TVariantArray* g3 = rowOfGroup(after, 3);
    ASSERT_TRUE(g3);
    EXPECT_EQ((*g3)[FieldIndex(after, "POR_SALA")].AsDouble(), 50.0);
    EXPECT_TRUE((*g3)[FieldIndex(after, "PRO_NSAL")].IsNull());
}

TEST_P(Providers, DuplicateKeyIsAReconcileErrorAndTheOtherRowsFollowMaxErrors) {
    auto s = SignOn("ADMIN", "Admin.2025");
    TDataPacket p = company(*s, 2);
    auto delta = [&] {
        return DeltaOf(p, {InsertOf(p, {{"COD_EMPR", short(2)}, {"COD_GRUT", short(12)}, {"POR_SALA", 10.0}}),
                           InsertOf(p, {{"COD_EMPR", short(2)}, {"COD_GRUT", short(1)}, {"POR_SALA", 20.0}}),
                           ModifyOf(p, 3, {{"NUM_HOME", 99.0}})});
    };
    // All or nothing: the duplicate rolls back the insert before it and stops before the edit after it.
    auto errors = Apply(*s, "DtsPNmTesal", kCompanyQuery, delta(), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].RecordIndex, 1);
    EXPECT_TRUE(errors[0].Message.contains("misma llave")) << errors[0].Message.toStdString();
    TDataPacket after = company(*s, 2);
    EXPECT_FALSE(rowOfGroup(after, 12));
    EXPECT_EQ(after.Rows[3][FieldIndex(after, "NUM_HOME")].AsDouble(),
              p.Rows[3][FieldIndex(p, "NUM_HOME")].AsDouble());

    // Unlimited errors: the good rows are kept, the refused one comes back and the stored row 1 is untouched.
    errors = Apply(*s, "DtsPNmTesal", kCompanyQuery, delta(), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].RecordIndex, 1);
    after = company(*s, 2);
    EXPECT_TRUE(rowOfGroup(after, 12));
    EXPECT_EQ(after.Rows[3][FieldIndex(after, "NUM_HOME")].AsDouble(), 99.0);
    EXPECT_EQ((*rowOfGroup(after, 1))[FieldIndex(after, "POR_SALA")].AsDouble(),
              p.Rows[0][FieldIndex(p, "POR_SALA")].AsDouble());
}

TEST_P(Providers, ARowChangedBySomeoneElseSinceReadIsRefused) {
    auto first = SignOn("ADMIN", "Admin.2025");
    auto second = SignOn("DIGITA", "Digita.2025");
    TDataPacket seenByFirst = company(*first, 1);
    TDataPacket seenBySecond = company(*second, 1);

    ASSERT_TRUE(Apply(*first, "DtsPNmTesal", kCompanyQuery,
                      DeltaOf(seenByFirst, {ModifyOf(seenByFirst, 0, {{"POR_SALA", 1.5}}),
                                            ModifyOf(seenByFirst, 1, {{"NUM_HOME", 7.0}})}),
                      -1)
                    .empty());
    // The second user's rows are stale: an edit of another column and a delete are both refused.
    auto errors = Apply(
        *second, "DtsPNmTesal", kCompanyQuery,
        DeltaOf(seenBySecond, {ModifyOf(seenBySecond, 0, {{"VAL_SEHO", 1.0}}), DeleteOf(seenBySecond, 1),
                               ModifyOf(seenBySecond, 4, {{"VAL_SEHO", 2.0}})}),
        -1);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].RecordIndex, 0);
    EXPECT_EQ(errors[1].RecordIndex, 1);
    EXPECT_EQ(errors[0].ErrorCode, 5);
    EXPECT_TRUE(errors[0].Message.contains("otro usuario")) << errors[0].Message.toStdString();
    TDataPacket now = company(*first, 1);
    EXPECT_EQ(now.Rows[0][FieldIndex(now, "POR_SALA")].AsDouble(), 1.5);
    EXPECT_EQ(now.Rows[0][FieldIndex(now, "VAL_SEHO")].AsDouble(),
              seenByFirst.Rows[0][FieldIndex(now, "VAL_SEHO")].AsDouble());
    EXPECT_TRUE(rowOfGroup(now, 2));
    EXPECT_EQ(now.Rows[4][FieldIndex(now, "VAL_SEHO")].AsDouble(), 2.0);
}

TEST_P(Providers, ARefusedRowIsNeverHalfWritten) {
    auto s = SignOn("ADMIN", "Admin.2025");
    TDataPacket p = company(*s, 1);
    struct Case {
        const char* Field;
        Variant Value;
        const char* Says;
    };
    const Case cases[] = {
        {"ACT_USUA", Variant("DEMASIADO"), "tamaño"},   // nine characters in an eight-character column
        {"PRO_SALA", Variant(short(99)), "no existen"}, // a prototype that does not exist
        {"COD_GRUT", Variant::Null(), "obligatorio"},
    };
    for (const auto& c : cases) {
        auto errors = Apply(*s, "DtsPNmTesal", kCompanyQuery,
                            DeltaOf(p, {ModifyOf(p, 5, {{"POR_SALA", 12.25}, {c.Field, c.Value}})}), -1);
        ASSERT_EQ(errors.size(), 1u) << c.Field;
        EXPECT_TRUE(errors[0].Message.contains(QString::fromUtf8(c.Says))) << errors[0].Message.toStdString();
    }
    TDataPacket after = company(*s, 1);
    EXPECT_EQ(after.Rows[5], p.Rows[5]);
}

TEST_P(Providers, ManyDifferentStatementsOfOneSessionEachGiveTheirOwnRows) {
    // More texts than a connection keeps prepared, each run more than once, in turns.
    auto s = SignOn("ADMIN", "Admin.2025");
    for (int round = 0; round < 3; ++round)
        for (int n = 1; n <= 45; ++n) {
            const int group = n % 11 + 1;
            const QString text =
                QStringLiteral("SELECT COD_GRUT, %1 AS N FROM NM_TESAL WHERE COD_EMPR = :E AND COD_GRUT = :G")
                    .arg(n);
            const TDataPacket p =
                Open(*s, "DtsPTemporal", text,
                     {Param("E", short(1), ftSmallint), Param("G", short(group), ftSmallint)});
            ASSERT_EQ(p.Rows.size(), 1u) << n;
            EXPECT_EQ(p.Rows[0][0].AsInteger(), group) << n;
            EXPECT_EQ(p.Rows[0][1].AsInteger(), n) << n;
        }
}

TEST_P(Providers, ExecuteStatementsAndTheLogThroughTheAdHocProvider) {
    auto s = SignOn("ADMIN", "Admin.2025");
    EXPECT_EQ(Execute(*s, "DtsPTemporal", "UPDATE NM_TESAL SET NUM_HOME = :H WHERE COD_EMPR = :E",
                      {Param("H", 200.0), Param("E", short(3))}),
              11);

    // Group delete and group update as the master form sends them.
    QString error;
    Variant out;
    ASSERT_EQ(
        EjecutarSQL(*s, {Variant(" DELETE \r\nNM_TESAL WHERE COD_EMPR = 2 AND COD_GRUT > 9")}, error, &out),
        0)
        << error.toStdString();
    EXPECT_EQ(out.AsInteger(), 2);
    TDateTime when = at(2025, 6, 3, 9, 30);
    ASSERT_EQ(
        EjecutarSQL(*s,
                    {Variant("Update NM_TESAL set  POR_SALA = 33.5, ACT_USUA = :PST_COD_USUA, ACT_HORA = "
                             ":PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE COD_EMPR = 2"),
                     Variant("ADMIN"), Variant(when), Variant("M")},
                    error, &out),
        0)
        << error.toStdString();
    EXPECT_EQ(out.AsInteger(), 9);
    TDataPacket two = company(*s, 2);
    ASSERT_EQ(two.Rows.size(), 9u);
    EXPECT_EQ(two.Rows[8][FieldIndex(two, "ACT_HORA")].AsDateTime().Val, when.Val);
    EXPECT_EQ(two.Rows[8][FieldIndex(two, "POR_SALA")].AsDouble(), 33.5);

    // The log row goes through the ad-hoc provider with an empty query that carries the columns.
    const QString logQuery = "SELECT LOG_TIPO,LOG_USUA,LOG_FECH,LOG_TABL,LOG_REGI FROM GN_LOGBO WHERE 1 = 0";
    TDataPacket log = Open(*s, "DtsPTemporal", logQuery);
    ASSERT_EQ(log.Fields.size(), 5u);
    EXPECT_TRUE(log.Rows.empty());
    EXPECT_EQ(log.Fields[4].DataType, ftMemo);
    auto errors = Apply(*s, "DtsPTemporal", logQuery,
                        DeltaOf(log, {InsertOf(log, {{"LOG_TIPO", "E"},
                                                     {"LOG_USUA", "ADMIN"},
                                                     {"LOG_FECH", Variant(when)},
                                                     {"LOG_TABL", "NM_TESAL"},
                                                     {"LOG_REGI", QString(5000, 'x')}})}),
                        -1);
    ASSERT_TRUE(errors.empty()) << errors[0].Message.toStdString();
    TDataPacket logged = Open(*s, "DtsPTemporal", "SELECT LOG_TIPO, LOG_REGI FROM GN_LOGBO");
    ASSERT_EQ(logged.Rows.size(), 1u);
    EXPECT_EQ(logged.Rows[0][1].AsString().size(), 5000);
}

TEST_P(Providers, GeneratorWritesTheRowsAskedAcrossCompanies) {
    EXPECT_EQ(GenerateLargeData(*Core, 1234, 2), 1234);
    auto s = SignOn("ADMIN", "Admin.2025");
    auto n = generatedRows(*s);
    ASSERT_EQ(n.size(), 2);
    EXPECT_EQ(n.firstKey(), 101);
    EXPECT_EQ(n.first() + n.last(), 1234);
    // A second run adds to the same companies without clashing keys.
    EXPECT_EQ(GenerateLargeData(*Core, 100, 2), 100);
}

TEST_P(Providers, GeneratorTakesMoreCompaniesWhenTheGroupCodesRunOutAndSaysWhich) {
    // 32,000 work groups a company at most: two companies asked, three needed.
    QList<int> used;
    EXPECT_EQ(GenerateLargeData(*Core, 64000, 2, &used), 64000);
    EXPECT_EQ(used, (QList<int>{101, 102, 103}));
    // The administrator was given the third company too, and sees every row.
    auto s = SignOn("ADMIN", "Admin.2025");
    auto n = generatedRows(*s);
    EXPECT_EQ(n.keys(), used);
    qint64 total = 0;
    for (qint64 c : n)
        total += c;
    EXPECT_EQ(total, 64000);
    // The rows after a company's first carry its values, with the figures that vary counted from them.
    TDataPacket rows = Open(*s, "DtsPTemporal",
                            "SELECT G.NOM_GRUT, T.* FROM NM_TESAL T, NM_GRUTR G WHERE T.COD_EMPR = 103 "
                            "AND G.COD_EMPR = T.COD_EMPR AND G.COD_GRUT = T.COD_GRUT "
                            "AND T.COD_GRUT IN (1, 40, 41) ORDER BY T.COD_GRUT");
    ASSERT_EQ(rows.Rows.size(), 3u);
    auto at = [&](size_t r, const char* f) { return rows.Rows[r][FieldIndex(rows, f)]; };
    const struct {
        const char* Group;
        double Sala, NoSala, ValorHora, Promedio;
    } expected[] = {{"Grupo 1", 60, 40, 4000, 150000},
                    {"Grupo 40", 99, 1, 4039, 150039},
                    {"Grupo 41", 60, 40, 4040, 150040}};
    for (size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(expected[r].Group);
        EXPECT_EQ(at(r, "NOM_GRUT").AsString(), expected[r].Group);
        EXPECT_EQ(at(r, "POR_SALA").AsDouble(), expected[r].Sala);
        EXPECT_EQ(at(r, "POR_NSAL").AsDouble(), expected[r].NoSala);
        EXPECT_EQ(at(r, "VAL_SEHO").AsDouble(), expected[r].ValorHora);
        EXPECT_EQ(at(r, "PRO_DOME").AsDouble(), expected[r].Promedio);
        EXPECT_EQ(at(r, "PRO_SALA").AsInteger(), 10);
        EXPECT_EQ(at(r, "POR_INEM").AsDouble(), 66.67);
        EXPECT_EQ(at(r, "ACT_USUA").AsString(), "BENCH");
        EXPECT_EQ(at(r, "ACT_HORA").AsDateTime().Val, at(0, "ACT_HORA").AsDateTime().Val);
    }
    EXPECT_FALSE(at(0, "ACT_HORA").IsNull());
}

INSTANTIATE_ENGINES(Providers);
