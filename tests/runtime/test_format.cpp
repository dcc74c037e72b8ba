// The format routines against the component library's format letters, and the conversions' errors.
#include "StrUtils.h"
#include "SysUtils.h"

#include <QDate>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class FormatTest : public ::testing::Test {
protected:
    void SetUp() override { FormatSettings() = TFormatSettings(); }
    void TearDown() override { FormatSettings() = TFormatSettings(); }
};

TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return TDateTime(EncodeDate(y, mo, d).Val + EncodeTime(h, mi, s, ms).Val);
}

TEST_F(FormatTest, FormatDateTimeLetters) {
    const TDateTime v = at(2024, 3, 5, 14, 7, 9, 45); // a Tuesday
    struct Row {
        const char* format;
        const char* expected;
    };
    const Row rows[] = {
        {"d", "5"},
        {"dd", "05"},
        {"ddd", "mar"},
        {"dddd", "martes"},
        {"ddddd", "05/03/2024"},
        {"dddddd", "martes, 5 de marzo de 2024"},
        {"m", "3"},
        {"mm", "03"},
        {"mmm", "mar"},
        {"mmmm", "marzo"},
        {"MMMM", "marzo"},
        {"y", "24"},
        {"yy", "24"},
        {"yyyy", "2024"},
        {"h", "14"},
        {"hh", "14"},
        {"n", "7"},
        {"nn", "07"},
        {"s", "9"},
        {"ss", "09"},
        {"z", "45"},
        {"zzz", "045"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "05/03/2024 14:07:09"},
        {"", "05/03/2024 14:07:09"},
        // m right after an hour is minutes, anywhere else the month.
        {"hh:mm", "14:07"},
        {"h:m", "14:7"},
        {"mm/dd hh:mm", "03/05 14:07"},
        {"hh yyyy mm", "14 2024 03"},
        {"hh:nn mm", "14:07 03"},
        // The 12-hour clock follows an am/pm marker after the hour; the marker keeps the format's case.
        {"h:nn am/pm", "2:07 pm"},
        {"h:nn AM/PM", "2:07 PM"},
        {"h:nn Am/Pm", "2:07 Pm"},
        {"h:nn a/p", "2:07 p"},
        {"h:nn A/P", "2:07 P"},
        {"hh:nn ampm", "02:07 p.m."},
        {"am/pm hh", "pm 14"},
        // Quoted text is copied, letters in it are not formats.
        {"dd 'de' mmmm", "05 de marzo"},
        {"\"d\"d", "d5"},
        {"'hh:mm'", "hh:mm"},
        {"dd/mm/yyyy x", "05/03/2024 x"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(r.format), v), QString::fromUtf8(r.expected));
    }
}

TEST_F(FormatTest, FormatDateTimeClockEdgesAndSeparators) {
    EXPECT_EQ(FormatDateTime("h:nn am/pm", at(2024, 3, 5, 0, 30)), "12:30 am");
    EXPECT_EQ(FormatDateTime("h:nn am/pm", at(2024, 3, 5, 12, 0)), "12:00 pm");
    EXPECT_EQ(FormatDateTime("h:nn am/pm", at(2024, 3, 5, 23, 59)), "11:59 pm");
    // Midnight shows no time with "c".
    EXPECT_EQ(FormatDateTime("c", at(2024, 3, 5)), "05/03/2024");
    // "/" and ":" are the process's separators, not literal characters.
    FormatSettings().DateSeparator = QLatin1Char('-');
    FormatSettings().TimeSeparator = QLatin1Char('.');
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", at(2024, 3, 5, 14, 7)), "05-03-2024 14.07");
    // A nested format that names itself does not recurse for ever.
    FormatSettings().ShortDateFormat = QStringLiteral("ddddd");
    EXPECT_NO_THROW(FormatDateTime("c", at(2024, 3, 5)));
}

TEST_F(FormatTest, StrToDateTimeFollowsShortDateFormat) {
    const int thisYear = QDate::currentDate().year();
    struct Row {
        const char* shortDateFormat;
        const char* text;
        TDateTime expected;
    };
    const Row rows[] = {
        {"dd/MM/yyyy", "05/03/2024", at(2024, 3, 5)},
        {"dd/MM/yyyy", "5/3/2024", at(2024, 3, 5)},
        {"dd/MM/yyyy", " 5/3/24 ", at(2024, 3, 5)},
        {"dd/MM/yyyy", "5/3", at(thisYear, 3, 5)},
        {"dd/MM/yyyy", "05/03/2024 14:07", at(2024, 3, 5, 14, 7)},
        {"dd/MM/yyyy", "05/03/2024 14:07:09", at(2024, 3, 5, 14, 7, 9)},
        {"dd/MM/yyyy", "05/03/2024 14:07:09.045", at(2024, 3, 5, 14, 7, 9, 45)},
        {"dd/MM/yyyy", "05/03/2024 2:07 PM", at(2024, 3, 5, 14, 7)},
        {"dd/MM/yyyy", "05/03/2024 12:15 a.m.", at(2024, 3, 5, 0, 15)},
        {"dd/MM/yyyy", "14:07", at(1899, 12, 30, 14, 7)},
        {"MM/dd/yyyy", "03/05/2024", at(2024, 3, 5)},
        {"M/d/yy", "3/5", at(thisYear, 3, 5)},
        {"yyyy/MM/dd", "2024/03/05", at(2024, 3, 5)},
        // The separator ShortDateFormat writes reads back as well as the date separator.
        {"dd-MM-yyyy", "05-03-2024", at(2024, 3, 5)},
        {"dd-MM-yyyy", "05/03/2024", at(2024, 3, 5)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.shortDateFormat) + " " + r.text);
        FormatSettings().ShortDateFormat = QString::fromUtf8(r.shortDateFormat);
        EXPECT_NEAR(StrToDateTime(QString::fromUtf8(r.text)).Val, r.expected.Val, 1e-9);
    }
}

TEST_F(FormatTest, TwoDigitYearsFallInTheCenturyWindow) {
    const int thisYear = QDate::currentDate().year();
    const int pivot = thisYear - FormatSettings().TwoDigitYearCenturyWindow;
    // The pivot year itself is the oldest a two-digit year can mean; the year before it is a century later.
    const int oldest = pivot % 100, wraps = (pivot - 1) % 100;
    EXPECT_EQ(StrToDate(QStringLiteral("1/1/%1").arg(oldest, 2, 10, QLatin1Char('0'))).ToQDate().year(),
              pivot);
    EXPECT_EQ(StrToDate(QStringLiteral("1/1/%1").arg(wraps, 2, 10, QLatin1Char('0'))).ToQDate().year(),
              pivot - 1 + 100);
    EXPECT_EQ(
        StrToDate(QStringLiteral("1/1/%1").arg(thisYear % 100, 2, 10, QLatin1Char('0'))).ToQDate().year(),
        thisYear);
    // Four digits are taken as written.
    EXPECT_EQ(StrToDate("1/1/0024").ToQDate().year(), 24);
}

TEST_F(FormatTest, StrToDateTimeRefusals) {
    for (const char* bad : {"", "abc", "31/02/2024", "05/03/2024 25:00", "05/03/2024x", "1.5", "5/",
                            "05/13/2024", "05/03/2024 14:60", "13:00 pm"}) {
        SCOPED_TRACE(bad);
        TDateTime v;
        EXPECT_FALSE(TryStrToDateTime(QString::fromUtf8(bad), v));
        EXPECT_THROW(StrToDateTime(QString::fromUtf8(bad)), EConvertError);
    }
    try {
        StrToDateTime("abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'abc' no es una fecha y hora válida");
    }
    EXPECT_THROW(StrToDate("05/03/2024 10:00"), EConvertError);
    EXPECT_THROW(StrToTime("05/03/2024"), EConvertError);
    // What DateToStr writes, StrToDate reads back.
    FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yy");
    const TDateTime d = at(2031, 12, 9);
    EXPECT_EQ(StrToDate(DateToStr(d)).Val, d.Val);
}

TEST_F(FormatTest, FormatFloatDocumentedTable) {
    struct Row {
        const char* format;
        const char* v1234;
        const char* vMinus1234;
        const char* vHalf;
        const char* vZero;
    };
    const Row rows[] = {
        {"", "1234", "-1234", "0,5", "0"},
        {"0", "1234", "-1234", "1", "0"},
        {"0.00", "1234,00", "-1234,00", "0,50", "0,00"},
        {"#.##", "1234", "-1234", ",5", ""},
        {"#,##0.00", "1.234,00", "-1.234,00", "0,50", "0,00"},
        {"#,##0.00;(#,##0.00)", "1.234,00", "(1.234,00)", "0,50", "0,00"},
        {"#,##0.00;;Zero", "1.234,00", "-1.234,00", "0,50", "Zero"},
        {"0.000E+00", "1,234E+03", "-1,234E+03", "5,000E-01", "0,000E+00"},
        {"#.###E-0", "1,234E3", "-1,234E3", "5E-1", "0E0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        const QString f = QString::fromUtf8(r.format);
        EXPECT_EQ(FormatFloat(f, 1234), r.v1234);
        EXPECT_EQ(FormatFloat(f, -1234), r.vMinus1234);
        EXPECT_EQ(FormatFloat(f, 0.5), r.vHalf);
        EXPECT_EQ(FormatFloat(f, 0), r.vZero);
    }
}

TEST_F(FormatTest, FormatFloatPlaceholdersLiteralsAndRounding) {
    struct Row {
        const char* format;
        double value;
        const char* expected;
    };
    const Row rows[] = {
        {"000.000", 12.3456, "012,346"},
        {"###.###", 12.3456, "12,346"},
        {"#.###", 12.3, "12,3"},
        {"#,#.#", 1234567, "1.234.567"},
        {"0,0.0", 1234567, "1.234.567,0"},
        {"00000", 42, "00042"},
        {"0.00E+0", 1234567, "1,23E+6"},
        {"00.0E+0", 2222.22, "22,2E+2"},
        {"0000.00E+00", 2222.22, "2222,22E+00"},
        {"0.0e-00", 0.00012, "1,2e-04"},
        {"0.00E+00", 9.999, "1,00E+01"},
        // Halves round away from zero.
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0.00", 0.125, "0,13"},
        // A value that rounds to zero shows no sign, and takes the zero section.
        {"0.00", -0.001, "0,00"},
        {"0;(0);cero", -0.2, "cero"},
        {"0;(0);cero", 0, "cero"},
        // Literals, quoted or not, stay where they are; the sign goes first.
        {"\"$\"#,##0.00", 1234.5, "$1.234,50"},
        {"#,##0.00 'Bs'", -5, "-5,00 Bs"},
        {"0-00", 123, "1-23"},
        {"'#'0", 7, "#7"},
        {"0.00\";\"", 1, "1,00;"},
        // Too many digits for the pattern: general format.
        {"0.00", 1e20, "1E20"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.format) + " " + std::to_string(r.value));
        EXPECT_EQ(FormatFloat(QString::fromUtf8(r.format), r.value), QString::fromUtf8(r.expected));
    }
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    FormatSettings().ThousandSeparator = QLatin1Char(',');
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1,234.50");
}

TEST_F(FormatTest, FloatToStrGeneralFormat) {
    struct Row {
        double value;
        const char* expected;
    };
    const Row rows[] = {
        {0.1 + 0.2, "0,3"},
        {-2.5, "-2,5"},
        {1e20, "1E20"},
        {1e15, "1E15"},
        {1e14, "100000000000000"},
        {1.5e-7, "1,5E-7"},
        {0.0001, "0,0001"},
        {0.00002, "2E-5"},
        {123456789.125, "123456789,125"},
        {std::nan(""), "NAN"},
        {-INFINITY, "-INF"},
        {0, "0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(FloatToStr(r.value), QString::fromUtf8(r.expected));
    }
}

TEST_F(FormatTest, StrToIntAcceptsAndRefuses) {
    struct Row {
        const char* text;
        bool ok;
        int value;
    };
    const Row rows[] = {
        {"42", true, 42},
        {"  42", true, 42},
        {"-17", true, -17},
        {"+5", true, 5},
        {"$1F", true, 31},
        {"0x1f", true, 31},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"42 ", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"4.2", false, 0},
        {"2147483648", false, 0},
        {"abc", false, 0},
        {"12abc", false, 0},
        {"$", false, 0},
        {"--1", false, 0},
        {"١٢", false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        int v = 0;
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(r.text), v), r.ok);
        if (r.ok)
            EXPECT_EQ(StrToInt(QString::fromUtf8(r.text)), r.value);
        else
            EXPECT_THROW(StrToInt(QString::fromUtf8(r.text)), EConvertError);
    }
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    try {
        StrToInt("abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'abc' no es un número entero válido");
    }
}

TEST_F(FormatTest, StrToFloatUsesOnlyTheDecimalSeparator) {
    struct Row {
        char decimal;
        const char* text;
        bool ok;
        double value;
    };
    const Row rows[] = {
        {',', "1,5", true, 1.5},  {',', " 1,5 ", true, 1.5},    {',', "-2", true, -2},
        {',', "1e3", true, 1000}, {',', "1,5E-2", true, 0.015}, {',', ",5", true, 0.5},
        {',', "1.5", false, 0},   {',', "1.000,5", false, 0},   {',', "", false, 0},
        {',', "abc", false, 0},   {',', "inf", false, 0},       {',', "nan", false, 0},
        {',', "1e", false, 0},    {',', "1,5,5", false, 0},     {'.', "1.5", true, 1.5},
        {'.', "1,5", false, 0},   {'.', "1e400", false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(1, r.decimal) + " " + r.text);
        FormatSettings().DecimalSeparator = QLatin1Char(r.decimal);
        double v = 0;
        EXPECT_EQ(TryStrToFloat(QString::fromUtf8(r.text), v), r.ok);
        if (r.ok)
            EXPECT_DOUBLE_EQ(StrToFloat(QString::fromUtf8(r.text)), r.value);
        else
            EXPECT_THROW(StrToFloat(QString::fromUtf8(r.text)), EConvertError);
    }
}

TEST_F(FormatTest, FormatDirectives) {
    struct Row {
        const char* format;
        std::vector<Variant> args;
        const char* expected;
    };
    const Row rows[] = {
        {"No se ha asignado el parámetro %d de la consulta %s",
         {3, "QryNmTesal"},
         "No se ha asignado el parámetro 3 de la consulta QryNmTesal"},
        {"%.2f", {1234.567}, "1234,57"},
        {"%f", {2.0}, "2,00"},
        {"%.0f", {2.5}, "3"},
        {"%n", {1234567.891}, "1.234.567,89"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.3d", {5}, "005"},
        {"%d", {-7}, "-7"},
        {"%x", {255}, "FF"},
        {"%s=%s", {"a", Null()}, "a="},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"100%%", {}, "100%"},
        {"%*d", {4, 7}, "   7"},
        {"%.1s", {"abc"}, "a"},
        {"%d", {QStringLiteral("12")}, "12"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(Format(QString::fromUtf8(r.format), r.args), QString::fromUtf8(r.expected));
    }
    for (const Row& bad : std::vector<Row>{{"%d", {2.5}, ""},
                                           {"%d", {"abc"}, ""},
                                           {"%s %s", {"a"}, ""},
                                           {"%f", {"x"}, ""},
                                           {"%", {}, ""},
                                           {"%q", {1}, ""}}) {
        SCOPED_TRACE(bad.format);
        EXPECT_THROW(Format(QString::fromUtf8(bad.format), bad.args), EConvertError);
    }
}

TEST_F(FormatTest, StringRoutines) {
    struct Rep {
        const char* s;
        const char* from;
        const char* to;
        TReplaceFlags flags;
        const char* expected;
    };
    const Rep reps[] = {
        {"a&b&c", "&", "", {}, "ab&c"},
        {"a&b&c", "&", "", rfReplaceAll, "abc"},
        {"AND 1=0 and 1=0", "and 1=0", "", {rfReplaceAll, rfIgnoreCase}, " "},
        {"AND 1=0 and 1=0", "and 1=0", "", rfReplaceAll, "AND 1=0 "},
        {"abc", "", "x", rfReplaceAll, "abc"},
        {"aaa", "a", "aa", rfReplaceAll, "aaaaaa"},
    };
    for (const Rep& r : reps) {
        SCOPED_TRACE(r.s);
        EXPECT_EQ(StringReplace(r.s, r.from, r.to, r.flags), QString::fromUtf8(r.expected));
    }
    EXPECT_EQ(QuotedStr("O'Brien"), "'O''Brien'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(AnsiDequotedStr("'O''Brien'", QLatin1Char('\'')), "O'Brien");
    struct Cp {
        int index, count;
        const char* expected;
    };
    for (const Cp& c : {Cp{1, 3, "abc"}, Cp{2, 2, "bc"}, Cp{0, 2, "ab"}, Cp{4, 10, "def"}, Cp{7, 1, ""},
                        Cp{2, 0, ""}, Cp{2, -1, ""}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Copy("abcdef", c.index, c.count), c.expected);
    }
    QString s = "abcdef";
    Delete(s, 2, 2);
    EXPECT_EQ(s, "adef");
    Insert("XY", s, 2);
    EXPECT_EQ(s, "aXYdef");
    EXPECT_EQ(PosEx("a", "banana", 3), 4);
    EXPECT_EQ(Pos("z", "banana"), 0);
    EXPECT_LT(AnsiCompareText("nube", "ñu"), 0);
    EXPECT_LT(AnsiCompareText("ñu", "oso"), 0);
    EXPECT_EQ(AnsiCompareText("JOSÉ", "josé"), 0);
}

TEST(SuiteText, AnsiAndUtf8Files) {
    TTextEncoding enc;
    EXPECT_EQ(DecodeSuiteText(QByteArray("Jos\xe9 \x80", 6), &enc), QString::fromUtf8("José €"));
    EXPECT_EQ(enc, TTextEncoding::Ansi1252);
    EXPECT_EQ(DecodeSuiteText(QByteArray("Jos\xc3\xa9"), &enc), QString::fromUtf8("José"));
    EXPECT_EQ(enc, TTextEncoding::Utf8);
    EXPECT_EQ(DecodeSuiteText(QByteArray("\xEF\xBB\xBFx"), &enc), "x");
    EXPECT_EQ(enc, TTextEncoding::Utf8Bom);
    EXPECT_EQ(EncodeSuiteText(QString::fromUtf8("José €"), TTextEncoding::Ansi1252),
              QByteArray("Jos\xe9 \x80", 6));
    // Text the code page cannot hold is written as UTF-8 rather than lost.
    TTextEncoding used;
    EXPECT_EQ(EncodeSuiteText(QString::fromUtf8("Łódź"), TTextEncoding::Ansi1252, &used),
              QString::fromUtf8("Łódź").toUtf8());
    EXPECT_EQ(used, TTextEncoding::Utf8);
}

} // namespace

TEST(Trim, BlanksAndControlCharactersAtTheEndsOnly) {
    const QString nbsp(QChar(0x00A0));
    const struct {
        QString in, both, left, right;
    } casos[] = {
        {QStringLiteral("  a b  "), QStringLiteral("a b"), QStringLiteral("a b  "), QStringLiteral("  a b")},
        {QStringLiteral("\t\r\n\x01x\x1f"), QStringLiteral("x"), QStringLiteral("x\x1f"),
         QStringLiteral("\t\r\n\x01x")},
        {nbsp + QStringLiteral("x") + nbsp, nbsp + QStringLiteral("x") + nbsp,
         nbsp + QStringLiteral("x") + nbsp, nbsp + QStringLiteral("x") + nbsp},
        {QStringLiteral("   "), QString(), QString(), QString()},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(Trim(c.in), c.both) << c.in.toStdString();
        EXPECT_EQ(TrimLeft(c.in), c.left) << c.in.toStdString();
        EXPECT_EQ(TrimRight(c.in), c.right) << c.in.toStdString();
    }
}
