// Amounts in Spanish words: one table of amounts and settings against the exact texts.
#include "MontoEscrito.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A settings file whose only currency section is the old plain one: every word takes its default.
const char kSoloMontoViejo[] = "[GRILLA]\r\nColor=1\r\n[MONTO]\r\nunidad=DOLAR\r\nunidades=DOLARES\r\n";
const char kCentavosFraccion[] = "[MONTO0]\r\nformato_centavo=U/100\r\n";
const char kCentavosSinU[] = "[MONTO0]\r\nformato_centavo=#\r\n";
const char kCentavosPorciento[] = "[MONTO0]\r\nformato_centavo=U%% DE 100\r\n";
// The first "U" is the cents; a directive of the setting's own may take them again by index.
const char kCentavosIndice[] = "[MONTO0]\r\nformato_centavo=U (%0:.3d)\r\n";
const char kOtraMoneda[] = "[MONTO0]\r\nunidad=DOLAR\r\nunidades=DOLARES\r\nCentavos=CENTS\r\nterminal="
                           "USD\r\nformato_centavo=$U\r\n";

struct Caso {
    long double monto;
    const char* textos; // content of textos.ini
    const char* esperado;
};

const Caso kCasos[] = {
    // The worked examples.
    {0, kSoloMontoViejo, "CERO PESOS MCTE"},
    {21, kSoloMontoViejo, "VEINTIUN PESOS  MCTE *****"},
    {100, kSoloMontoViejo, "CIEN PESOS  MCTE *****"},
    {101, kSoloMontoViejo, "CIENTO  UN PESOS  MCTE *****"},
    {115, kSoloMontoViejo, "CIENTO  QUINCE PESOS  MCTE *****"},
    {1000, kSoloMontoViejo, "UN MIL PESOS  MCTE *****"},
    {2021, kSoloMontoViejo, "DOS MIL VEINTIUN PESOS  MCTE *****"},
    {1000000, kSoloMontoViejo, "UN MILLON DE PESOS  MCTE *****"},
    {1001000, kSoloMontoViejo, "UN MILLON UN MIL PESOS  MCTE *****"},
    {1500000, kSoloMontoViejo, "UN MILLON QUINIENTOS MIL PESOS  MCTE *****"},
    {2000000, kSoloMontoViejo, "DOS MILLONES DE PESOS  MCTE *****"},
    {21000000, kSoloMontoViejo, "VEINTIUN MILLONES DE PESOS  MCTE *****"},
    {123456789, kSoloMontoViejo,
     "CIENTO  VEINTITRES MILLONES CUATROCIENTOS CINCUENTA Y SEIS MIL SETECIENTOS OCHENTA Y NUEVE PESOS  MCTE "
     "*****"},
    {1234567.89, kSoloMontoViejo,
     "UN MILLON DOSCIENTOS TREINTA Y CUATRO MIL QUINIENTOS SESENTA Y SIETE PESOS CON OCHENTA Y NUEVE "
     "CENTAVOS  MCTE "
     "*****"},
    {1234567.89, kCentavosFraccion,
     "UN MILLON DOSCIENTOS TREINTA Y CUATRO MIL QUINIENTOS SESENTA Y SIETE PESOS CON 89/100 CENTAVOS  MCTE "
     "*****"},
    {35.05, kSoloMontoViejo, "TREINTA Y CINCO PESOS CON CINCO CENTAVOS  MCTE *****"},
    {-1234.5, kSoloMontoViejo,
     "MENOS UN MIL DOSCIENTOS TREINTA Y CUATRO PESOS CON CINCUENTA CENTAVOS  MCTE *****"},
    {0.5, kSoloMontoViejo, "PESOS CON CINCUENTA CENTAVOS  MCTE *****"},
    {7000000.01, kSoloMontoViejo, "SIETE MILLONES DE PESOS CON UN CENTAVOS  MCTE *****"},
    // Edge cases: negative zero, cents halves to even and never carried, the widest three-group numbers.
    {-0.0L, kSoloMontoViejo, "CERO PESOS MCTE"},
    {10.125, kSoloMontoViejo, "DIEZ PESOS CON DOCE CENTAVOS  MCTE *****"},
    {10.375, kSoloMontoViejo, "DIEZ PESOS CON TREINTA Y OCHO CENTAVOS  MCTE *****"},
    {2.999, kSoloMontoViejo, "DOS PESOS CON CIEN CENTAVOS  MCTE *****"},
    {999999999, kSoloMontoViejo,
     "NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE PESOS "
     " MCTE "
     "*****"},
    {100000000, kSoloMontoViejo, "CIEN MILLONES DE PESOS  MCTE *****"},
    {110000000, kSoloMontoViejo, "CIENTO  DIEZ MILLONES DE PESOS  MCTE *****"},
    {1000100, kSoloMontoViejo, "UN MILLON CIEN PESOS  MCTE *****"},
    {-0.5, kSoloMontoViejo, "MENOS PESOS CON CINCUENTA CENTAVOS  MCTE *****"},
    {16.17, kSoloMontoViejo, "DIECISEIS PESOS CON DIECISIETE CENTAVOS  MCTE *****"},
    {90.2, kSoloMontoViejo, "NOVENTA PESOS CON VEINTE CENTAVOS  MCTE *****"},
    // Exactly one peso takes the singular word; one million and one cent keep their plurals.
    {1, kSoloMontoViejo, "UN PESO  MCTE *****"},
    {-1.5, kSoloMontoViejo, "MENOS UN PESO CON CINCUENTA CENTAVOS  MCTE *****"},
    // Ten to fifteen figures, in the long scale.
    {1000000000.0L, kSoloMontoViejo, "UN MIL MILLONES DE PESOS  MCTE *****"},
    {1234567890.0L, kSoloMontoViejo,
     "UN MIL DOSCIENTOS TREINTA Y CUATRO MILLONES QUINIENTOS SESENTA Y SIETE MIL OCHOCIENTOS NOVENTA PESOS  "
     "MCTE "
     "*****"},
    {2000000500.0L, kSoloMontoViejo, "DOS MIL MILLONES QUINIENTOS PESOS  MCTE *****"},
    {45001000000.0L, kSoloMontoViejo, "CUARENTA Y CINCO MIL UN MILLONES DE PESOS  MCTE *****"},
    {1000000000000.0L, kSoloMontoViejo, "UN BILLON DE PESOS  MCTE *****"},
    {1000001000000.0L, kSoloMontoViejo, "UN BILLON UN MILLON DE PESOS  MCTE *****"},
    {3000000002000.0L, kSoloMontoViejo, "TRES BILLONES DOS MIL PESOS  MCTE *****"},
    {15000000000000.0L, kSoloMontoViejo, "QUINCE BILLONES DE PESOS  MCTE *****"},
    {999999999999999.0L, kSoloMontoViejo,
     "NOVECIENTOS NOVENTA Y NUEVE BILLONES NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE "
     "MILLONES "
     "NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE PESOS  MCTE *****"},
    // The three kinds of cents format, a literal percent sign, and a format without cents to use.
    {35.05, kCentavosFraccion, "TREINTA Y CINCO PESOS CON 5/100 CENTAVOS  MCTE *****"},
    {1234567.89, kCentavosSinU,
     "UN MILLON DOSCIENTOS TREINTA Y CUATRO MIL QUINIENTOS SESENTA Y SIETE PESOS CON 89CENTAVOS  MCTE *****"},
    {12.07, kCentavosPorciento, "DOCE PESOS CON 7% DE 100 CENTAVOS  MCTE *****"},
    {12.07, kCentavosIndice, "DOCE PESOS CON 7 (007) CENTAVOS  MCTE *****"},
    {12, "[MONTO0]\r\nformato_centavo=U%\r\n", "DOCE PESOS  MCTE *****"},
    {0, kOtraMoneda, "CERO DOLARES USD"},
    {31.01, kOtraMoneda, "TREINTA Y UN DOLARES CON UN CENTS  USD *****"},
};

class MontoEscritoTest : public ::testing::Test {
protected:
    void SetUp() override { LiberarTextosMonto(); }
    void TearDown() override { LiberarTextosMonto(); }
    TestSuiteEnvironment env;
};

TEST_F(MontoEscritoTest, AmountsAndSettingsGiveTheExactTexts) {
    for (const Caso& c : kCasos) {
        env.writeSuiteFile(QStringLiteral("Version/textos.ini"), c.textos);
        EXPECT_EQ(MontoEnLetras(c.monto).toStdString(), c.esperado)
            << "amount " << static_cast<double>(c.monto) << " with " << c.textos;
    }
}

TEST_F(MontoEscritoTest, MissingSettingsFileKeepsTheWordsOfTheLastCallThatFoundIt) {
    // Never found: empty words, so only the number words, the blanks and the asterisks remain.
    EXPECT_EQ(MontoEnLetras(21).toStdString(), "VEINTIUN    *****");
    EXPECT_EQ(MontoEnLetras(0).toStdString(), "CERO  ");
    env.writeSuiteFile(QStringLiteral("Version/textos.ini"), kOtraMoneda);
    EXPECT_EQ(MontoEnLetras(21).toStdString(), "VEINTIUN DOLARES  USD *****");
    QFile::remove(env.suiteFile(QStringLiteral("Version/textos.ini")));
    EXPECT_EQ(MontoEnLetras(2.5).toStdString(), "DOS DOLARES CON CINCUENTA CENTS  USD *****");
}

TEST_F(MontoEscritoTest, OutOfRangeAmountsRaiseTheRangeError) {
    env.writeSuiteFile(QStringLiteral("Version/textos.ini"), kSoloMontoViejo);
    const long double fuera[] = {1e15L,
                                 -1e15L,
                                 1e300L,
                                 std::numeric_limits<long double>::infinity(),
                                 -std::numeric_limits<long double>::infinity(),
                                 std::numeric_limits<long double>::quiet_NaN()};
    for (long double v : fuera) {
        try {
            MontoEnLetras(v);
            ADD_FAILURE() << "no error for " << static_cast<double>(v);
        } catch (const ERangeError& e) {
            EXPECT_TRUE(e.Message.startsWith(QStringLiteral("El monto está fuera del rango")))
                << e.Message.toStdString();
        }
    }
    // Just below the limit is still written.
    EXPECT_TRUE(MontoEnLetras(-999999999999999.0L)
                    .startsWith(QStringLiteral("MENOS NOVECIENTOS NOVENTA Y NUEVE BILLONES")));
}

TEST_F(MontoEscritoTest, CentsFormatWithAStrayPercentIsRefusedOnlyWhenThereAreCents) {
    const char* malos[] = {"[MONTO0]\r\nformato_centavo=U%\r\n",   "[MONTO0]\r\nformato_centavo=U %s\r\n",
                           "[MONTO0]\r\nformato_centavo=U%d\r\n",  "[MONTO0]\r\nformato_centavo=%1:U\r\n",
                           "[MONTO0]\r\nformato_centavo=%5%U\r\n", "[MONTO0]\r\nformato_centavo=%.3U\r\n"};
    for (const char* textos : malos) {
        env.writeSuiteFile(QStringLiteral("Version/textos.ini"), textos);
        EXPECT_EQ(MontoEnLetras(7).toStdString(), "SIETE PESOS  MCTE *****") << textos;
        try {
            MontoEnLetras(7.25);
            ADD_FAILURE() << "no error for " << textos;
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message.startsWith(QStringLiteral("El formato de centavos")))
                << e.Message.toStdString();
        }
    }
}

TEST_F(MontoEscritoTest, FiguresAndTeens) {
    CargarTextosMonto();
    EXPECT_EQ(DecenaEspecial(QStringLiteral("11")), QStringLiteral("ONCE"));
    EXPECT_EQ(DecenaEspecial(QStringLiteral("19")), QStringLiteral("DIECINUEVE"));
    for (const char* otro : {"10", "20", "1", "111", "1a", ""})
        EXPECT_TRUE(DecenaEspecial(QLatin1String(otro)).isEmpty()) << otro;
    // A shorter number overwrites only its own figures and is read alone.
    EXPECT_EQ(CargarCifras(4567), 4);
    EXPECT_EQ(CargarCifras(21), 2);
    EXPECT_EQ(CifrasEnLetras(2), QStringLiteral("VEINTIUN "));
    EXPECT_EQ(CargarCifras(0), 1);
    EXPECT_EQ(CifrasEnLetras(1), QString());
}

} // namespace
