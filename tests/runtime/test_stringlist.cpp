// TStringList: comma and delimited texts with their quoting, name=value entries, sorting and its duplicates
// policy, index errors and files.
#include "StringList.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QStringList items(const TStringList& l) {
    return l.ToQStringList();
}

TStringList listOf(const QStringList& s) {
    TStringList l;
    l.AddStrings(s);
    return l;
}

TEST(StringList, CommaTextParsing) {
    struct Row {
        const char* text;
        QStringList expected;
    };
    const Row rows[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a b c", {"a", "b", "c"}},
        {"  a  ,  b  ", {"a", "b"}},
        {"a\tb", {"a", "b"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"a \"\"q\"\" b\"", {"a \"q\" b"}},
        {"\"1,5\",2", {"1,5", "2"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"", {}},
        {"\"\"", {""}},
        {"\"x\"y", {"x", "y"}},
        {"\"unterminated", {"unterminated"}},
        {"01,02,10", {"01", "02", "10"}},
        {"\"Compañía Uno\",\"Compañía Dos\"", {"Compañía Uno", "Compañía Dos"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TStringList l;
        l.Add("left over");
        l.SetCommaText(QString::fromUtf8(r.text));
        EXPECT_EQ(items(l), r.expected);
    }
}

TEST(StringList, CommaTextWritingRoundTrips) {
    struct Row {
        QStringList items;
        const char* text;
    };
    const Row rows[] = {
        {{"a", "b"}, "a,b"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"a,b"}, "\"a,b\""},
        {{"tab\there"}, "\"tab\there\""},
        {{""}, "\"\""},
        {{"a", ""}, "a,"},
        {{"", "a"}, ",a"},
        {{"", ""}, ","},
        {{}, ""},
        {{"ñandú", "x=y"}, "ñandú,x=y"},
        {{" lead", "trail "}, "\" lead\",\"trail \""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const TStringList l = listOf(r.items);
        EXPECT_EQ(l.CommaText(), QString::fromUtf8(r.text));
        TStringList back;
        back.SetCommaText(l.CommaText());
        EXPECT_EQ(items(back), r.items);
    }
}

TEST(StringList, DelimitedTextWithOwnDelimiterAndQuote) {
    TStringList l;
    l.Delimiter = QLatin1Char(';');
    l.QuoteChar = QLatin1Char('\'');
    l.SetDelimitedText("a b;'c;d';e");
    EXPECT_EQ(items(l), QStringList({"a", "b", "c;d", "e"}));
    l.StrictDelimiter = true;
    l.SetDelimitedText("a b; c ;'d;e'");
    EXPECT_EQ(items(l), QStringList({"a b", " c ", "d;e"}));
    EXPECT_EQ(l.DelimitedText(), "a b; c ;'d;e'");
    // CommaText keeps its own delimiter and quote whatever the list's are.
    EXPECT_EQ(l.CommaText(), "\"a b\",\" c \",d;e");
}

TEST(StringList, TextLines) {
    const TStringList l = listOf({"a", "b"});
    EXPECT_EQ(l.Text(), "a\r\nb\r\n");
    struct Row {
        const char* text;
        QStringList expected;
    };
    for (const Row& r : {Row{"a\r\nb\nc\rd\n", {"a", "b", "c", "d"}}, Row{"a\n\nb", {"a", "", "b"}},
                         Row{"", {}}, Row{"\n", {""}}, Row{"solo", {"solo"}}}) {
        SCOPED_TRACE(r.text);
        TStringList t;
        t.SetText(QString::fromUtf8(r.text));
        EXPECT_EQ(items(t), r.expected);
    }
}

TEST(StringList, NamesAndValues) {
    TStringList l = listOf({"COD_EMPR=1", "NOM=Juan=Pérez", "sin separador", "VACIO="});
    EXPECT_EQ(l.Names(0), "COD_EMPR");
    EXPECT_EQ(l.Names(2), "");
    EXPECT_EQ(l.ValueFromIndex(1), "Juan=Pérez");
    EXPECT_EQ(l.Values("cod_empr"), "1");
    EXPECT_EQ(l.Values("VACIO"), "");
    EXPECT_EQ(l.Values("falta"), "");
    EXPECT_EQ(l.IndexOfName("nom"), 1);
    l.SetValues("NOM", "Ana");
    EXPECT_EQ(l.Strings(1), "NOM=Ana");
    l.SetValues("NUEVO", "x");
    EXPECT_EQ(l.Strings(l.Count() - 1), "NUEVO=x");
    l.SetValues("COD_EMPR", "");
    EXPECT_EQ(l.IndexOfName("COD_EMPR"), -1);
}

TEST(StringList, IndexOfAndCaseSensitivity) {
    TStringList l = listOf({"Alfa", "beta", "GAMMA"});
    EXPECT_EQ(l.IndexOf("alfa"), 0);
    EXPECT_EQ(l.IndexOf("Gamma"), 2);
    EXPECT_EQ(l.IndexOf("delta"), -1);
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOf("alfa"), -1);
    EXPECT_EQ(l.IndexOf("Alfa"), 0);
}

TEST(StringList, SortedDuplicatesPolicy) {
    struct Row {
        TDuplicates policy;
        QStringList expected;
        bool raises;
    };
    const Row rows[] = {
        {dupIgnore, {"a", "b"}, false},
        {dupAccept, {"a", "b", "B"}, false},
        {dupError, {"a", "b"}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.policy);
        TStringList l;
        l.SetSorted(true);
        l.Duplicates = r.policy;
        l.Add("b");
        EXPECT_EQ(l.Add("a"), 0);
        if (r.raises) {
            try {
                l.Add("B");
                FAIL();
            } catch (const EStringListError& e) {
                EXPECT_EQ(e.Message, "La lista no admite duplicados");
            }
        } else {
            const int at = l.Add("B");
            EXPECT_EQ(l.Strings(at).toLower(), "b");
        }
        EXPECT_EQ(items(l).size(), r.expected.size());
        EXPECT_EQ(items(l).join(',').toLower(), r.expected.join(',').toLower());
    }
}

TEST(StringList, SortingFindAndObjects) {
    TStringList l;
    l.AddObject("ñu", 3);
    l.AddObject("oso", 4);
    l.AddObject("nube", 2);
    l.AddObject("Ana", 1);
    l.SetSorted(true);
    EXPECT_EQ(items(l), QStringList({"Ana", "nube", "ñu", "oso"}));
    for (int i = 0; i < l.Count(); ++i)
        EXPECT_EQ(l.Objects(i), i + 1); // objects follow their items
    int at = -1;
    EXPECT_TRUE(l.Find("NUBE", at));
    EXPECT_EQ(at, 1);
    EXPECT_FALSE(l.Find("pato", at));
    EXPECT_EQ(at, 4);
    EXPECT_EQ(l.IndexOf("OSO"), 3);
    EXPECT_EQ(l.Add("mono"), 1);
    EXPECT_THROW(l.Insert(0, "x"), EStringListError);
    EXPECT_THROW(l.SetStrings(0, "x"), EStringListError);
}

TEST(StringList, IndexErrors) {
    TStringList l = listOf({"a"});
    for (int bad : {-1, 1, 5}) {
        SCOPED_TRACE(bad);
        try {
            (void)l.Strings(bad);
            FAIL();
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message, QStringLiteral("Índice de lista fuera de rango (%1)").arg(bad));
        }
        EXPECT_THROW(l.Delete(bad), EStringListError);
        EXPECT_THROW((void)l.Objects(bad), EStringListError);
    }
    EXPECT_THROW(l.Insert(2, "x"), EStringListError);
    l.Insert(1, "b"); // at the end is allowed
    EXPECT_EQ(items(l), QStringList({"a", "b"}));
}

TEST(StringList, FilesRoundTripAndAnsiFiles) {
    TestTempDir dir;
    const TStringList l = listOf({"José", "línea 2", ""});
    l.SaveToFile(dir.file("lista.txt"));
    TStringList back;
    back.LoadFromFile(dir.file("lista.txt"));
    EXPECT_EQ(items(back), items(l));
    {
        QFile f(dir.file("ansi.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Jos\xe9\r\nNi\xf1o\r\n");
    }
    back.LoadFromFile(dir.file("ansi.txt"));
    EXPECT_EQ(items(back), QStringList({"José", "Niño"}));
    EXPECT_THROW(back.LoadFromFile(dir.file("falta.txt")), EFOpenError);
    EXPECT_THROW(l.SaveToFile(dir.file("no/existe/x.txt")), EFCreateError);
}

} // namespace
