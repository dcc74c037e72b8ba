// The apply's steps that need no database: the fields on the receiving table, the refusal of a row before it
// is tried, and the statement of a row in each engine's dialect.
#include "ApplySteps.h"
#include "SqlDialect.h"

#include <gtest/gtest.h>

namespace {

std::vector<TPacketField> fields(const QStringList& names) {
    std::vector<TPacketField> f;
    for (const auto& n : names) {
        TPacketField p;
        p.Name = n;
        f.push_back(p);
    }
    return f;
}

TDeltaRecord record(TUpdateKind kind, TVariantArray oldValues, TVariantArray newValues) {
    TDeltaRecord r;
    r.Kind = kind;
    r.OldValues = std::move(oldValues);
    r.NewValues = std::move(newValues);
    return r;
}

} // namespace

TEST(appserverApplySteps, TheFieldsFallOnTheReceivingTable) {
    const TApplyTarget t =
        ApplyTargetOf(*FindTable("NM_TESAL"), fields({"cod_empr", "NOM_CALC", "COD_GRUT"}));
    ASSERT_EQ(t.Cols.size(), 3u);
    EXPECT_TRUE(t.Cols[0]);
    EXPECT_FALSE(t.Cols[1]); // a calculated field is not written
    EXPECT_TRUE(t.KeyComplete);
    EXPECT_EQ(t.CompanyCol, 0);
    EXPECT_FALSE(t.Log);
    EXPECT_FALSE(ApplyTargetOf(*FindTable("NM_TESAL"), fields({"COD_EMPR", "POR_SALA"})).KeyComplete);
    EXPECT_TRUE(ApplyTargetOf(*FindTable("GN_LOGBO"), fields({"LOG_TIPO"})).Log);
}

TEST(appserverApplySteps, ARowIsRefusedBeforeItIsTriedWhenItsKeyOrCompanyIsWrong) {
    const TApplyTarget full =
        ApplyTargetOf(*FindTable("NM_TESAL"), fields({"COD_EMPR", "COD_GRUT", "POR_SALA"}));
    const TApplyTarget noKey = ApplyTargetOf(*FindTable("NM_TESAL"), fields({"COD_EMPR", "POR_SALA"}));
    const QSet<int> held{1, 3};
    const Variant u;
    struct Case {
        const char* Why;
        const TApplyTarget& Target;
        TDeltaRecord Rec;
        const char* Says; // empty: allowed
    };
    const Case cases[] = {
        {"edit in a held company", full, record(ukModify, {1, 2, 50.0}, {u, u, 60.0}), ""},
        {"insert in a held company", full, record(ukInsert, {}, {3, 9, 50.0}), ""},
        {"an insert needs no key", noKey, record(ukInsert, {}, {1, 50.0}), ""},
        {"key column missing", noKey, record(ukModify, {1, 50.0}, {u, 60.0}), "faltan columnas de la llave"},
        {"key value missing", full, record(ukDelete, {1, u, 50.0}, {}),
         "falta el valor original de COD_GRUT"},
        {"null key value", full, record(ukDelete, {1, Variant::Null(), 50.0}, {}), "falta el valor original"},
        {"foreign original company", full, record(ukDelete, {2, 5, 50.0}, {}),
         "no tiene permisos para la empresa 2"},
        {"moved to a foreign company", full, record(ukModify, {1, 2, 50.0}, {7, u, u}),
         "no tiene permisos para la empresa 7"},
        {"insert without company", full, record(ukInsert, {}, {u, 9, 50.0}),
         "no indica su empresa (COD_EMPR)"},
        {"company not a number", full, record(ukInsert, {}, {"x", 9, 50.0}), "no indica su empresa"},
    };
    for (const auto& c : cases) {
        const QString why = RowRefusal(c.Target, c.Rec, held, QStringLiteral("ADMIN"));
        if (*c.Says == 0)
            EXPECT_TRUE(why.isEmpty()) << c.Why << ": " << why.toStdString();
        else
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.Says))) << c.Why << ": " << why.toStdString();
    }
    // A table without a company column asks for none.
    const TApplyTarget log = ApplyTargetOf(*FindTable("GN_LOGBO"), fields({"LOG_TIPO"}));
    EXPECT_TRUE(RowRefusal(log, record(ukInsert, {}, {"A"}), {}, "ADMIN").isEmpty());
}

TEST(appserverApplySteps, TheStatementOfARowInEachDialect) {
    const TApplyTarget t =
        ApplyTargetOf(*FindTable("NM_TESAL"), fields({"COD_EMPR", "COD_GRUT", "POR_SALA", "POR_NSAL"}));
    const Variant u;
    const TDateTime now(46000.5);
    TSqliteDialect lite;
    TPgDialect pg;

    const TDeltaRecord edit = record(ukModify, {1, 2, 50.0, Variant::Null()}, {u, u, 60.0, u});
    TRowStatement s = RowStatement(t, edit, lite, "main.NM_TESAL", "ADMIN", now);
    EXPECT_EQ(s.Sql,
              QStringLiteral("UPDATE main.NM_TESAL SET POR_SALA = ?1 WHERE COD_EMPR = ?2 AND COD_GRUT = ?3 "
                             "AND POR_SALA IS ?4 AND POR_NSAL IS NULL"));
    ASSERT_EQ(s.Values.size(), 4u);
    EXPECT_EQ(s.Values[0].AsDouble(), 60.0);
    EXPECT_EQ(s.Values[3].AsDouble(), 50.0);
    s = RowStatement(t, edit, pg, "NM_TESAL", "ADMIN", now);
    EXPECT_EQ(s.Sql,
              QStringLiteral("UPDATE NM_TESAL SET POR_SALA = $1 WHERE COD_EMPR = $2 AND COD_GRUT = $3 AND "
                             "POR_SALA IS NOT DISTINCT FROM $4 AND POR_NSAL IS NULL"));

    // An edit that changes nothing writes nothing.
    EXPECT_TRUE(RowStatement(t, record(ukModify, {1, 2, 50.0, 1.0}, {u, u, u, u}), pg, "NM_TESAL", "A", now)
                    .Sql.isEmpty());
    // Unassigned values are left out of an insert.
    s = RowStatement(t, record(ukInsert, {}, {1, 2, u, 3.0}), pg, "NM_TESAL", "ADMIN", now);
    EXPECT_EQ(s.Sql,
              QStringLiteral("INSERT INTO NM_TESAL (COD_EMPR, COD_GRUT, POR_NSAL) VALUES ($1, $2, $3)"));
    s = RowStatement(t, record(ukDelete, {1, 2, 50.0, 1.0}, {}), lite, "main.NM_TESAL", "ADMIN", now);
    EXPECT_EQ(s.Sql, QStringLiteral(
                         "DELETE FROM main.NM_TESAL WHERE COD_EMPR = ?1 AND COD_GRUT = ?2 AND POR_SALA IS "
                         "?3 AND POR_NSAL IS ?4"));

    // The log's user and time are the server's, whatever the client sent; its serial is never written.
    const TApplyTarget log =
        ApplyTargetOf(*FindTable("GN_LOGBO"), fields({"RMT_LOGB", "LOG_TIPO", "LOG_USUA", "LOG_FECH"}));
    s = RowStatement(log, record(ukInsert, {}, {7, "A", "OTRO", 1.0}), pg, "GN_LOGBO", "ADMIN", now);
    EXPECT_EQ(s.Sql,
              QStringLiteral("INSERT INTO GN_LOGBO (LOG_TIPO, LOG_USUA, LOG_FECH) VALUES ($1, $2, $3)"));
    ASSERT_EQ(s.Values.size(), 3u);
    EXPECT_EQ(s.Values[1].AsString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(s.Values[2].AsDouble(), 46000.5);
}
