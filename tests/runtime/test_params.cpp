// Parameters: typed values, lookup by name, and the ":NAME" parser over statements with quoted text.
#include "DB.h"
#include "DBClient.h"

#include <gtest/gtest.h>

namespace {

QStringList names(const TParams& p) {
    QStringList out;
    for (int i = 0; i < p.Count(); ++i)
        out << p[i].Name;
    return out;
}

TEST(Params, ParseSqlFindsMarkersOutsideQuotes) {
    struct Case {
        const char* sql;
        QStringList expected;
        const char* rewritten;
    };
    const Case cases[] = {
        {"SELECT * FROM NM_TESAL\r\nWHERE COD_EMPR =:COD_EMPR\r\n    AND  COD_GRUT =:COD_GRUT ",
         {"COD_EMPR", "COD_GRUT"},
         "SELECT * FROM NM_TESAL\r\nWHERE COD_EMPR =?\r\n    AND  COD_GRUT =? "},
        {"SELECT ':NOPE' AS A, \"x:y\" FROM T WHERE A = :P1",
         {"P1"},
         "SELECT ':NOPE' AS A, \"x:y\" FROM T WHERE A = ?"},
        {"WHERE A = 'it''s :X' AND B = :B", {"B"}, "WHERE A = 'it''s :X' AND B = ?"},
        {"SELECT a::int FROM t WHERE b = :b1 AND c = :b1 AND d = :D2",
         {"b1", "D2"},
         "SELECT a::int FROM t WHERE b = ? AND c = ? AND d = ?"},
        {" WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG ",
         {"P_COD_PROG"},
         " WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = ? "},
        {"WHERE X = :\"my param\"", {"my param"}, "WHERE X = ?"},
        {"SELECT 1", {}, "SELECT 1"},
        {"A := 1", {}, "A := 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TParams p;
        QString out = p.ParseSQL(QString::fromUtf8(c.sql), true);
        EXPECT_EQ(names(p), c.expected);
        EXPECT_EQ(out, QString::fromUtf8(c.rewritten));
        for (int i = 0; i < p.Count(); ++i) {
            EXPECT_EQ(p[i].ParamType, ptUnknown);
            EXPECT_EQ(p[i].DataType, ftUnknown);
            EXPECT_TRUE(p[i].IsNull());
        }
    }
    // Without doCreate the list stays as it is.
    TParams keep;
    keep.CreateParam(ftInteger, QStringLiteral("K"), ptInput);
    keep.ParseSQL(QStringLiteral("WHERE A = :A"), false);
    EXPECT_EQ(names(keep), QStringList{"K"});
}

TEST(Params, TypedValuesAndLookup) {
    TParams p;
    p.CreateParam(ftSmallint, QStringLiteral("COD_EMPR"), ptUnknown).SetValue(Variant(short(0)));
    p.CreateParam(ftSmallint, QStringLiteral("PSM_COD_EMPR"), ptInput);
    EXPECT_EQ(p.ParamByName(QStringLiteral("cod_empr")).AsInteger(), 0);
    EXPECT_FALSE(p.ParamByName(QStringLiteral("COD_EMPR")).IsNull());
    EXPECT_TRUE(p.ParamByName(QStringLiteral("PSM_COD_EMPR")).IsNull());
    EXPECT_EQ(p.ParamByName(QStringLiteral("PSM_COD_EMPR")).ParamType, ptInput);
    try {
        p.ParamByName(QStringLiteral("X"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("No se encontró el parámetro 'X'"));
    }
    EXPECT_EQ(p.FindParam(QStringLiteral("X")), nullptr);
    EXPECT_THROW(p.Items(5), EListError);

    TParam& a = p.CreateParam(ftUnknown, QStringLiteral("A"), ptUnknown);
    a.SetValue(Variant(3));
    EXPECT_EQ(a.DataType, ftInteger); // inferred from the value
    a.SetAsString(QStringLiteral("txt"));
    EXPECT_EQ(a.DataType, ftString);
    EXPECT_EQ(a.Value().VarType(), varString);
    a.SetAsSmallInt(70000); // cut to 16 bits
    EXPECT_EQ(a.AsInteger(), 4464);
    EXPECT_EQ(a.DataType, ftSmallint);
    a.SetAsDateTime(EncodeDate(2024, 3, 1));
    EXPECT_EQ(a.Value().VarType(), varDate);
    a.SetAsFloat(2.5);
    EXPECT_DOUBLE_EQ(a.AsFloat(), 2.5);
    a.Clear();
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(a.AsInteger(), 0);
    EXPECT_EQ(a.AsString(), QString());

    p.SetParamValues(QStringLiteral("COD_EMPR;A"), VarArrayOf({5, QStringLiteral("z")}));
    Variant v = p.ParamValues(QStringLiteral("COD_EMPR;A"));
    EXPECT_EQ(v[0].AsInteger(), 5);
    EXPECT_EQ(v[1].AsString(), QStringLiteral("z"));

    TPacketParams pk = p.ToPacket();
    TParams back;
    back.FromPacket(pk);
    EXPECT_TRUE(back.IsEqual(p));
}

TEST(Params, CommandTextRebuildsParams) {
    TClientDataSet cds;
    cds.SetCommandText(QStringLiteral("SELECT * FROM GN_CWORD WHERE FOR_CWOR = :FORCWOR AND X = :P2"));
    EXPECT_EQ(names(cds.Params()), (QStringList{"FORCWOR", "P2"}));
    cds.ParamByName(QStringLiteral("FORCWOR")).SetAsString(QStringLiteral("MNmTesal"));
    // A parameter whose name remains keeps its value; the others start without one.
    cds.SetCommandText(QStringLiteral("SELECT * FROM GN_CWORD WHERE FOR_CWOR = :FORCWOR AND Y = :P3"));
    EXPECT_EQ(names(cds.Params()), (QStringList{"FORCWOR", "P3"}));
    EXPECT_EQ(cds.ParamByName(QStringLiteral("FORCWOR")).AsString(), QStringLiteral("MNmTesal"));
    EXPECT_TRUE(cds.ParamByName(QStringLiteral("P3")).IsNull());
    // Clearing the statement first makes the next one start without values.
    cds.SetCommandText(QString());
    EXPECT_EQ(cds.Params().Count(), 0);
    cds.SetCommandText(QStringLiteral("SELECT :FORCWOR"));
    EXPECT_TRUE(cds.ParamByName(QStringLiteral("FORCWOR")).IsNull());
}

} // namespace
