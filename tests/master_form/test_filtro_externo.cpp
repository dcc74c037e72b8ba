// The host's external filter: what reaches the main query, what the new row is filled from, and what is
// refused before anything is queried.
#include "UFiltroExterno.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

namespace {

const QStringList kCampos = {QStringLiteral("COD_EMPR"), QStringLiteral("COD_GRUT"),
                             QStringLiteral("POR_SALA"), QStringLiteral("NOM_GRUT"),
                             QStringLiteral("ACT_USUA")};

struct TCasoFiltro {
    const char* Filtro;
    const char* Prefijo;
    const char* Condiciones; // what the main query receives
    std::vector<std::pair<const char*, const char*>> Pares;
};

TEST(FiltroExterno, RewriteAndPairsTable) {
    const std::vector<TCasoFiltro> casos = {
        // The worked example of the screen: company condition first, then the filter's, one blank each.
        {"AND COD_GRUT = 5 AND POR_SALA = 10",
         "",
         " AND COD_GRUT = 5 AND POR_SALA = 10",
         {{"COD_GRUT", "5"}, {"POR_SALA", "10"}}},
        // Lower case: the pieces come from the upper-cased filter.
        {"and cod_grut = 7", "", " AND COD_GRUT = 7", {{"COD_GRUT", "7"}}},
        // The alias of the main table before every field.
        {"AND COD_GRUT = 5", "T.", " AND T.COD_GRUT = 5", {{"COD_GRUT", "5"}}},
        {"AND UPPER(NOM_GRUT) = 'ab c'", "T.", " AND UPPER(T.NOM_GRUT) = 'AB C'", {{"NOM_GRUT", "abc"}}},
        // A comparison other than equality reaches the query; the pair reader finds no name in it.
        {"AND POR_SALA > 10", "", " AND POR_SALA > 10", {{"", "POR_SALA>10"}}},
        {"AND POR_SALA >= -1.5 AND COD_GRUT <> 3",
         "",
         " AND POR_SALA >= -1.5 AND COD_GRUT <> 3",
         {{"POR_SALA>", "-1.5"}, {"", "COD_GRUT<>3"}}},
        // A quote inside a text stays a quote of the text; the letters AND inside a text do not split it.
        {"AND ACT_USUA = 'O''BRIEN'", "", " AND ACT_USUA = 'O''BRIEN'", {{"ACT_USUA", "OBRIEN"}}},
        {"AND ACT_USUA = UPPER('candado')", "", " AND ACT_USUA = UPPER('CANDADO')", {}},
        {"COD_GRUT=3", "", " AND COD_GRUT = 3", {}},
        // Blanks are what Trim removes, control characters included; a no-break space inside quotes is text.
        {"AND\tCOD_GRUT\x01=\t5\r\n", "", " AND COD_GRUT = 5", {{"COD_GRUT", "5"}}},
        {"AND NOM_GRUT = 'abc\u00A0'", "", " AND NOM_GRUT = 'ABC\u00A0'", {{"NOM_GRUT", "abc\u00A0"}}},
        // Letters whose capitals are longer ("ß", "ﬁ") keep their place: no piece is cut a letter off.
        {"AND NOM_GRUT = 'stra\u00DFe \uFB01n' AND COD_GRUT = 5",
         "",
         " AND NOM_GRUT = 'STRA\u00DFE \uFB01N' AND COD_GRUT = 5",
         {{"NOM_GRUT", "stra\u00DFe\uFB01n"}, {"COD_GRUT", "5"}}},
    };
    for (const TCasoFiltro& c : casos) {
        SCOPED_TRACE(c.Filtro);
        const QString filtro = QString::fromUtf8(c.Filtro);
        const auto condiciones = AnalizarFiltroExterno(filtro, kCampos);
        EXPECT_EQ(CondicionesFiltroSql(condiciones, QString::fromUtf8(c.Prefijo)).toStdString(),
                  c.Condiciones);
        if (c.Pares.empty()) continue;
        QString resto = filtro;
        bool mas = true;
        size_t i = 0;
        while (mas) {
            QString nombre, valor;
            LeerParFiltro(resto, mas, nombre, valor);
            ASSERT_LT(i, c.Pares.size());
            EXPECT_EQ(nombre.toStdString(), c.Pares[i].first);
            EXPECT_EQ(valor.toStdString(), c.Pares[i].second);
            ++i;
        }
        EXPECT_EQ(i, c.Pares.size());
    }
}

TEST(FiltroExterno, RefusesEverythingButPlainConditions) {
    const char* rechazados[] = {
        "AND COD_GRUT = 1 OR 1=1",   // leaves the company condition behind
        "AND COD_GRUT = 1) OR (1=1", // parentheses of its own
        "AND COD_GRUT = 1; DELETE FROM NM_TESAL",
        "AND COD_GRUT = 1 --",
        "AND COD_GRUT = 1 /* x */",
        "AND COD_GRUT = 'a' || 'b'",
        "AND NOM_GRUT = 'abc",     // unclosed quote
        "AND XYZ = 1",             // no field of the main dataset
        "AND COD_GRUT = COD_EMPR", // a field for a value
        "AND COD_GRUT IN (1, 2)",
        "AND COD_GRUT = 1 AND",
        "AND COD_GRUT = 1 COD_EMPR = 2",
        "AND UPPER(COD_GRUT = 1",
        "AND COD_GRUT = 1e5",
        "AND COD_GRUT = 1..2",
        "AND COD_GRUT = 5\u00A0", // a no-break space is no blank
        "",
        "AND",
    };
    for (const char* f : rechazados) {
        SCOPED_TRACE(f);
        try {
            AnalizarFiltroExterno(QString::fromUtf8(f), kCampos);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message.startsWith(QStringLiteral("El filtro externo no es válido")))
                << e.Message.toStdString();
        }
    }
}

} // namespace
