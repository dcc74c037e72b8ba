// The text operations the master form derives further SQL from: single table, alias of the main table, and
// the group-delete statement, over one table of main-query texts.
#include "SysUtils.h"
#include "TextoConsulta.h"

#include <gtest/gtest.h>

namespace {

struct CasoConsulta {
    const char* sql;
    bool unica;
    const char* alias;   // with NM_TESAL as the main table
    const char* borrado; // second line of the delete, or "!" + the refusal
};

const CasoConsulta kCasos[] = {
    {"SELECT * FROM NM_TESAL WHERE COD_EMPR = 1", true, "", "NM_TESAL WHERE COD_EMPR = 1"},
    {"SELECT * FROM NM_TESAL T WHERE T.COD_EMPR = 1", true, "T", "NM_TESAL WHERE COD_EMPR = 1"},
    {"SELECT * FROM NM_TESAL T WHERE T.COD_EMPR = 5 AND T.COD_GRUT > 3 ORDER BY T.COD_GRUT", true, "T",
     "NM_TESAL WHERE COD_EMPR = 5 AND COD_GRUT > 3"},
    {"SELECT * FROM NM_GRUTR G, NM_TESAL T WHERE G.COD_GRUT = T.COD_GRUT", false, "T",
     "!La consulta principal debe ser de una única tabla."},
    {"SELECT * FROM NM_TESAL T, NM_GRUTR G WHERE T.COD_GRUT = G.COD_GRUT", false, "T",
     "!La consulta principal debe ser de una única tabla."},
    // Text operations, not a parser: the alias runs to the WHERE.
    {"SELECT * FROM NM_TESAL T JOIN NM_GRUTR G ON G.COD_GRUT = T.COD_GRUT WHERE T.COD_EMPR = 1", false,
     "T JOIN NM_GRUTR G ON G.COD_GRUT = T.COD_GRUT", "!La consulta principal debe ser de una única tabla."},
    // A JOIN anywhere, a subquery's included.
    {"SELECT * FROM NM_TESAL WHERE COD_GRUT IN (SELECT G.COD_GRUT FROM NM_GRUTR G JOIN GN_EMPRE E ON 1=1)",
     false, "", "!La consulta principal debe ser de una única tabla."},
    // Lower case: the table part comes out upper case, the conditions keep their case and literals.
    {"select * from nm_tesal t where t.cod_empr = 1 and t.act_usua = 'ad t.x'", true, "T",
     "NM_TESAL where cod_empr = 1 and act_usua = 'ad t.x'"},
    // A subquery in the conditions keeps the alias prefixes; the table is still cut to eight characters.
    {"SELECT * FROM NM_TESAL T WHERE T.COD_GRUT IN (SELECT COD_GRUT FROM NM_GRUTR)", true, "T",
     "NM_TESAL WHERE T.COD_GRUT IN (SELECT COD_GRUT FROM NM_GRUTR)"},
    {"SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 ORDER BY ACT_HORA", true, "", "NM_TESAL WHERE COD_EMPR = 1"},
    // Without WHERE the comma test covers nothing, and the delete would reach the whole table: refused.
    {"SELECT * FROM NM_TESAL, NM_GRUTR", true, "",
     "!La consulta principal no tiene condiciones: el borrado en grupo se limita a los registros "
     "consultados."},
    {"SELECT * FROM NM_TESAL", true, "",
     "!La consulta principal no tiene condiciones: el borrado en grupo se limita a los registros "
     "consultados."},
    // Letters whose capitals are longer ("ß", "ﬁ") before WHERE and ORDER BY: the cut stays on the keywords.
    {"SELECT 'Stra\u00DFe' AS S, * FROM NM_TESAL T WHERE T.NOM_GRUT = '\uFB01n' ORDER BY T.COD_GRUT", true,
     "T", "NM_TESAL WHERE NOM_GRUT = '\uFB01n'"},
    // The alias of the main table in a FROM list without conditions.
    {"SELECT * FROM NM_TESAL X ORDER BY COD_GRUT", true, "X ORDER BY COD_GRUT",
     "!La consulta principal no tiene condiciones: el borrado en grupo se limita a los registros "
     "consultados."},
};

class TextoConsultaTest : public ::testing::TestWithParam<CasoConsulta> {};

TEST_P(TextoConsultaTest, SingleTableAliasAndGroupDelete) {
    const CasoConsulta& c = GetParam();
    const QString sql = QString::fromUtf8(c.sql);
    EXPECT_EQ(TextoConsulta::TablaUnica(sql), c.unica);
    EXPECT_EQ(TextoConsulta::AliasTabla(sql, QStringLiteral("NM_TESAL")).toStdString(), c.alias);
    const std::string esperado = c.borrado;
    if (esperado.front() == '!') {
        try {
            TextoConsulta::SqlBorrado(sql);
            FAIL() << "refused expected";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message.toStdString(), esperado.substr(1));
        }
    } else {
        const QStringList lineas = TextoConsulta::SqlBorrado(sql);
        ASSERT_EQ(lineas.size(), 2);
        EXPECT_EQ(lineas[0].toStdString(), " DELETE ");
        EXPECT_EQ(lineas[1].toStdString(), esperado);
    }
}

INSTANTIATE_TEST_SUITE_P(Consultas, TextoConsultaTest, ::testing::ValuesIn(kCasos));

TEST(TextoConsultaAlias, TableNameWithItsOwnCaseAndPieceOrder) {
    // The FROM list is upper-cased; the table name is not, so a lower-case name finds nothing.
    EXPECT_EQ(TextoConsulta::AliasTabla(QStringLiteral("SELECT * FROM NM_TESAL T WHERE 1=1"),
                                        QStringLiteral("nm_tesal")),
              QString());
    EXPECT_EQ(TextoConsulta::AliasTabla(QStringLiteral("SELECT * FROM NM_TESAL T WHERE 1=1"), QString()),
              QString());
    EXPECT_EQ(TextoConsulta::AliasTabla(QStringLiteral("SELECT * FROM NM_GRUTR G, NM_TESAL WHERE 1=1"),
                                        QStringLiteral("NM_TESAL")),
              QString());
}

} // namespace
