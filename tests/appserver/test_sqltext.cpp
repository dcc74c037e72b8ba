// Statement text handling: the markers clients write, what a statement is and touches, comma texts.
#include "SqlDialect.h"
#include "SqlText.h"

#include <gtest/gtest.h>

TEST(appserverSqlText, MarkersBecomeEnginePlaceholdersOutsideQuotesAndComments) {
    struct Case {
        const char* In;
        const char* Pg;
        QStringList Names;
    };
    const Case cases[] = {
        {"SELECT * FROM NM_TESAL WHERE COD_EMPR =:COD_EMPR AND COD_GRUT = :COD_GRUT",
         "SELECT * FROM NM_TESAL WHERE COD_EMPR =$1 AND COD_GRUT = $2",
         {"COD_EMPR", "COD_GRUT"}},
        {"SELECT ':NO' , \"a:b\" FROM t WHERE x = :P_1",
         "SELECT ':NO' , \"a:b\" FROM t WHERE x = $1",
         {"P_1"}},
        {"SELECT x::int FROM t -- :NADA\nWHERE y = :Y /* :TAMPOCO */",
         "SELECT x::int FROM t -- :NADA\nWHERE y = $1 /* :TAMPOCO */",
         {"Y"}},
        {"SELECT 'it''s :X' FROM t WHERE a = :A AND b = :A",
         "SELECT 'it''s :X' FROM t WHERE a = $1 AND b = $2",
         {"A", "A"}},
        {"SELECT '10:30' FROM t", "SELECT '10:30' FROM t", {}},
    };
    TPgDialect pg;
    TSqliteDialect lite;
    for (const auto& c : cases) {
        auto t = TranslateMarkers(QString::fromUtf8(c.In), pg);
        EXPECT_EQ(t.Text, QString::fromUtf8(c.Pg)) << c.In;
        EXPECT_EQ(t.ParamNames, c.Names) << c.In;
        auto s = TranslateMarkers(QString::fromUtf8(c.In), lite);
        EXPECT_EQ(s.ParamNames, c.Names) << c.In;
        EXPECT_EQ(s.Text, QString::fromUtf8(c.Pg).replace(QLatin1Char('$'), QLatin1Char('?'))) << c.In;
    }
}

TEST(appserverSqlText, AnalyzeFindsKindTableAndStatementCount) {
    struct Case {
        const char* Sql;
        TStmtKind Kind;
        const char* Table;
        int Statements;
        bool Single;
    };
    const Case cases[] = {
        {" SELECT * FROM NM_TESAL  WHERE COD_EMPR = 1", TStmtKind::Select, "NM_TESAL", 1, true},
        {"SELECT * FROM NM_TESAL T, NM_GRUTR G WHERE T.COD_GRUT = G.COD_GRUT", TStmtKind::Select, "NM_TESAL",
         1, false},
        {"SELECT (SELECT MAX(x) FROM a) FROM b JOIN c ON 1=1", TStmtKind::Select, "b", 1, false},
        {" DELETE \r\nNM_TESAL WHERE COD_EMPR = 5", TStmtKind::Delete, "NM_TESAL", 1, true},
        {"delete from nm_tesal", TStmtKind::Delete, "nm_tesal", 1, true},
        {"Update NM_TESAL set  POR_SALA = 5 WHERE COD_EMPR = 1", TStmtKind::Update, "NM_TESAL", 1, true},
        {"INSERT INTO GN_LOGBO (LOG_TIPO) VALUES ('D')", TStmtKind::Insert, "GN_LOGBO", 1, true},
        {"SELECT 1; DROP TABLE SV_USUAR", TStmtKind::Select, "", 2, true},
        {"SELECT ';' FROM t; -- ;", TStmtKind::Select, "t", 1, true},
        {"SELECT 1 FROM t;;", TStmtKind::Select, "t", 1, true},
        {"PRAGMA writable_schema=1", TStmtKind::Other, "", 1, true},
        {"  -- nada\n", TStmtKind::Empty, "", 0, true},
    };
    for (const auto& c : cases) {
        TStmtInfo i = AnalyzeStatement(QString::fromUtf8(c.Sql));
        EXPECT_EQ(i.Kind, c.Kind) << c.Sql;
        EXPECT_EQ(i.Table, QString::fromUtf8(c.Table)) << c.Sql;
        EXPECT_EQ(i.Statements, c.Statements) << c.Sql;
        EXPECT_EQ(i.SingleTable, c.Single) << c.Sql;
    }
}

TEST(appserverSqlText, DeleteWithoutFromGetsFrom) {
    EXPECT_EQ(NormalizeStatement(" DELETE \r\nNM_TESAL WHERE COD_EMPR = 5"),
              " DELETE FROM \r\nNM_TESAL WHERE COD_EMPR = 5");
    EXPECT_EQ(NormalizeStatement("DELETE FROM NM_TESAL"), "DELETE FROM NM_TESAL");
    EXPECT_EQ(NormalizeStatement("SELECT 'DELETE x' FROM t"), "SELECT 'DELETE x' FROM t");
}

TEST(appserverSqlText, CommaTextRoundTripsNamesWithBlanksCommasAndQuotes) {
    const QStringList items = {"1", "Industrias Mirelo S.A.", "Coma, y \"comillas\"", "", "Ñandú"};
    QString text = ToCommaText(items);
    EXPECT_EQ(text,
              QString::fromUtf8("1,\"Industrias Mirelo S.A.\",\"Coma, y \"\"comillas\"\"\",\"\",Ñandú"));
    EXPECT_EQ(FromCommaText(text), items);
    EXPECT_EQ(FromCommaText("\"MNmGrutr\",\"MNmTprot\",\"MNmTprot\""),
              (QStringList{"MNmGrutr", "MNmTprot", "MNmTprot"}));
    EXPECT_EQ(FromCommaText(""), QStringList());
}
