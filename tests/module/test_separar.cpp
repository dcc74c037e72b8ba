// The two packed texts of the load exports: the external filter and parameter 9.
#include "CNmTesal.h"

#include <gtest/gtest.h>

namespace {

struct CasoFiltro {
    const char* nombre;
    const char16_t* entrada;
    const char16_t* salida;
};

class SepararFiltroTest : public ::testing::TestWithParam<CasoFiltro> {};

TEST_P(SepararFiltroTest, KeepsTheFirstTokenThatBeginsWithAnd) {
    QString filtro = QString::fromUtf16(GetParam().entrada);
    SepararFiltro(filtro);
    EXPECT_EQ(filtro, QString::fromUtf16(GetParam().salida));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SepararFiltroTest,
    ::testing::Values(
        CasoFiltro{"QuotedConditionKeepsItsBlanks", u"MENU \"AND COD_GRUT = 5\" FIN", u"AND COD_GRUT = 5"},
        CasoFiltro{"UnquotedKeepsOnlyTheWord", u"MENU AND COD_GRUT = 5 FIN", u"AND"},
        CasoFiltro{"LowerCaseFirstWins", u"x \"and cod_grut = 7\" \"AND COD_GRUT = 9\"", u"and cod_grut = 7"},
        CasoFiltro{"LongerWordQualifies", u"uno ANDROIDE dos", u"ANDROIDE"},
        CasoFiltro{"MixedCase", u"aNd", u"aNd"},
        CasoFiltro{"NoQualifyingToken", u"MENU \"OR X = 1\" FIN", u""},
        CasoFiltro{"UnclosedQuoteIsDroppedAndRestSplit", u"\"AND COD_GRUT = 5", u"AND"},
        CasoFiltro{"UnclosedQuoteAfterWords", u"a \"b AND c", u"AND"},
        CasoFiltro{"QuotedTokenIsTrimmed", u"\"   AND X = 1   \"", u"AND X = 1"},
        CasoFiltro{"OuterBlanksRemoved", u"   AND   ", u"AND"},
        CasoFiltro{"EmptyQuotesYieldEmptyToken", u"\"\" AND", u"AND"},
        CasoFiltro{"ClosingQuoteJoinedToNextWord", u"\"X = 1\"AND", u"AND"},
        CasoFiltro{"OnlyBlanks", u"    ", u""}, CasoFiltro{"Empty", u"", u""}),
    [](const ::testing::TestParamInfo<CasoFiltro>& i) { return std::string(i.param.nombre); });

struct CasoVersion {
    const char* nombre;
    const char16_t* parametro;
    const char16_t* version;
    const char16_t* fecha;
};

class SepararVersionTest : public ::testing::TestWithParam<CasoVersion> {};

TEST_P(SepararVersionTest, SplitsAtTheFirstTwoSemicolons) {
    // Values from an earlier load must not survive a parameter that lacks a part.
    QString version = QStringLiteral("viejo"), fecha = QStringLiteral("viejo");
    SepararVersionCliente(QString::fromUtf16(GetParam().parametro), version, fecha);
    EXPECT_EQ(version, QString::fromUtf16(GetParam().version));
    EXPECT_EQ(fecha, QString::fromUtf16(GetParam().fecha));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SepararVersionTest,
    ::testing::Values(CasoVersion{"VersionAndDate", u"7.2.1;15/03/2024 10:20:00", u"7.2.1",
                                  u"15/03/2024 10:20:00"},
                      CasoVersion{"VersionOnly", u"7.2.1", u"7.2.1", u""},
                      CasoVersion{"ThirdPartDropped", u"7.2.1;15/03/2024;sobra", u"7.2.1", u"15/03/2024"},
                      CasoVersion{"NothingAfterSemicolon", u"7.2.1;", u"7.2.1", u""},
                      CasoVersion{"DateOnly", u";15/03/2024", u"", u"15/03/2024"},
                      CasoVersion{"Empty", u"", u"", u""}),
    [](const ::testing::TestParamInfo<CasoVersion>& i) { return std::string(i.param.nombre); });

} // namespace
