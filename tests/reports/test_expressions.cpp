// Memo texts against what the report prints for them, malformed ones included.
#include "ReportFixtures.h"
#include "frxPrepared.h"

namespace {

struct Case {
    const char* text;
    const char* printed;
};

// One row: NOMBRE 'Ana', VALOR 1234.5, CANT 3, FECHA 2024-03-15, NULO null.
const Case kCases[] = {
    {"Hola", "Hola"},
    {"[QryDatos.\"NOMBRE\"]", "Ana"},
    {"[qrydatos.\"nombre\"]", "Ana"},
    {"Total: [QryDatos.\"VALOR\"] $", "Total: 1234,5 $"},
    {"[QryDatos.\"CANT\" * 2 + 1]", "7"},
    {"[QryDatos.\"VALOR\" / 2]", "617,25"},
    {"[(1 + 2) * -3]", "-9"},
    {"[7 div 2] [7 mod 2]", "3 1"},
    {"['a' + 'b' + 'c''d']", "abc'd"},
    {"[QryDatos.\"NOMBRE\" + ' ' + 'López']", "Ana López"},
    {"[IIF(QryDatos.\"CANT\" > 2, 'muchos', 'pocos')]", "muchos"},
    {"[QryDatos.\"CANT\" = 3] [not (1 < 2)]", "True False"},
    {"[FormatFloat('#,##0.00', QryDatos.\"VALOR\")]", "1.234,50"},
    {"[FormatDateTime('yyyy-mm-dd', QryDatos.\"FECHA\")]", "2024-03-15"},
    {"[QryDatos.\"FECHA\"]", "15/03/2024"},
    {"[UpperCase(Copy(QryDatos.\"NOMBRE\", 1, 2))][Length('abc')]", "AN3"},
    {"<[QryDatos.\"NULO\"]>", "<>"},
    {"[gStNomProg]", "MNmTesal"},
    {"[gStTitulo]", "Reporte Dinámico Parámetros"},
    {"[gStDefinicion]", ""},
    {"[gSinDeclarar]", "respuesta"},
    {"[Doble(21)]", "42"},
    {"[doble(QryDatos.\"CANT\") + 1]", "7"},
    {"Página [PAGE#] de [TOTALPAGES#], línea [LINE#]", "Página 1 de 1, línea 1"},
    {"[SUM(QryDatos.\"CANT\", MasterData1)]", "3"},
    {"[']' + '[']", "]["},
    // A field as the designer's field list writes it, inside an expression.
    {"[Doble(<QryDatos.\"CANT\">)]", "6"},
    {"[<qrydatos.\"NOMBRE\"> + '!']", "Ana!"},
    {"[IIF(<QryDatos.\"CANT\"> > 2, 'sí', 'no')] [1 < <QryDatos.CANT>]", "sí True"},
    {"[<QryDatos.\"CANT\"]", "[Error: falta «>» en «<QryDatos.\"CANT\"»]"},
    // Malformed: each prints its marker, the rest of the text stays.
    {"[1 +]", "[Error: expresión incompleta en «1 +»]"},
    {"[]", "[Error: expresión vacía en «»]"},
    {"[(1 + 2]", "[Error: falta «)» en «(1 + 2»]"},
    {"[1 2]", "[Error: sobra «2» en «1 2»]"},
    {"['sin cierre]", "[Error: falta «]» en «['sin cierre]»]"},
    {"Antes [QryDatos.\"NOMBRE\"", "Antes [Error: falta «]» en «[QryDatos.\"NOMBRE\"»]"},
    {"[Desconocido]", "[Error: nombre desconocido «Desconocido» en «Desconocido»]"},
    {"[QryDatos.\"NOEXISTE\"]",
     "[Error: el campo «NOEXISTE» no existe en «QryDatos» en «QryDatos.\"NOEXISTE\"»]"},
    {"[Otra.\"X\"]", "[Error: conjunto de datos desconocido «Otra» en «Otra.\"X\"»]"},
    {"[1 / 0]", "[Error: división por cero en «1 / 0»]"},
    {"[Doble(1, 2)]", "[Error: número de parámetros incorrecto para Doble en «Doble(1, 2)»]"},
    {"[Falla(1)]", "[Error: Monto fuera de rango en «Falla(1)»]"},
    {"[NoExiste(1)]", "[Error: función desconocida «NoExiste» en «NoExiste(1)»]"},
    {"[COUNT(NoBanda)]", "[Error: banda de datos desconocida «NoBanda» en «COUNT(NoBanda)»]"},
    {"[COUNT('x')]", "[Error: COUNT necesita el nombre de una banda en «COUNT('x')»]"},
    {"[1 $ 2]", "[Error: carácter inesperado «$» en «1 $ 2»]"},
    {"a [1+] b [2+2] c", "a [Error: expresión incompleta en «1+»] b 4 c"},
};

class ReportExpressions : public testing::Test {
protected:
    MemoryDataSet data{
        QStringLiteral("QryDatos"),
        {QStringLiteral("NOMBRE"), QStringLiteral("VALOR"), QStringLiteral("CANT"), QStringLiteral("FECHA"),
         QStringLiteral("NULO")},
        {{Variant("Ana"), Variant(1234.5), Variant(3), Variant(EncodeDate(2024, 3, 15)), Variant::Null()}}};
    TfrxReport report;
    TfrxMasterData* master = nullptr;

    void SetUp() override {
        report.DataSets().Add(&data);
        report.Variables().AddVariable(QStringLiteral(" Globales"), QStringLiteral("gStNomProg"), Variant());
        report.Variables().AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gStTitulo"),
                                       Variant("Reporte Dinámico Parámetros"));
        report.Variables().AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gStDefinicion"),
                                       Variant(""));
        report.OnGetValue = [](const QString& name, Variant& v) {
            if (name == QLatin1String("gStNomProg")) v = Variant("MNmTesal");
            if (name == QLatin1String("gSinDeclarar")) v = Variant("respuesta");
        };
        report.AddFunction(QStringLiteral("Function Doble(pExValor:Extended):Extended;"),
                           QStringLiteral("Funciones Mirelo"), QStringLiteral("El doble"));
        report.AddFunction(QStringLiteral("function Falla(x: Integer): String"));
        report.OnUserFunction = [](const QString& name, Variant& params) -> Variant {
            if (name.toUpper() == QLatin1String("DOBLE")) return Variant(params[0].AsDouble() * 2);
            if (name.toUpper() == QLatin1String("FALLA"))
                throw Exception(QStringLiteral("Monto fuera de rango"));
            return {};
        };
        auto* page = new TfrxReportPage(&report);
        page->SetName(QStringLiteral("Page1"));
        master = AddBand<TfrxMasterData>(page, QStringLiteral("MasterData1"), 0, 20);
        master->SetDataSet(&data);
    }
};

TEST_F(ReportExpressions, MemoTextsPrintAsExpected) {
    int i = 0;
    for (const Case& c : kCases)
        AddMemo(master, QStringLiteral("Memo%1").arg(++i), QString::fromUtf8(c.text), 0, 0, 700, 20);
    ASSERT_TRUE(report.PrepareReport()) << report.Errors.join("; ").toStdString();
    ASSERT_EQ(report.PreparedPages()->Count(), 1);
    const TfrxPreparedPage& page = report.PreparedPages()->Page(0);
    i = 0;
    for (const Case& c : kCases) {
        const auto found = page.ObjectsNamed(QStringLiteral("Memo%1").arg(++i));
        ASSERT_EQ(found.size(), 1u) << c.text;
        EXPECT_EQ(found.front()->Text.toStdString(), std::string(c.printed)) << "text: " << c.text;
    }
}

TEST_F(ReportExpressions, DateAndTimeAreTheMomentThePreparationStarted) {
    AddMemo(master, QStringLiteral("MemoFecha"), QStringLiteral("Fecha: [DATE]"), 0, 0, 300, 20);
    AddMemo(master, QStringLiteral("MemoHora"), QStringLiteral("[TIME]"), 300, 0, 300, 20);
    const TDateTime before = Now();
    ASSERT_TRUE(report.PrepareReport());
    const TDateTime after = Now();
    const TfrxPreparedPage& page = report.PreparedPages()->Page(0);
    const QString date = page.ObjectsNamed("MemoFecha").front()->Text;
    EXPECT_TRUE(date == "Fecha: " + DateToStr(before) || date == "Fecha: " + DateToStr(after))
        << date.toStdString();
    const TDateTime printed = StrToTime(page.ObjectsNamed("MemoHora").front()->Text);
    EXPECT_GE(printed.Val + 1.0 / 86400, before.TimePart().Val);
    EXPECT_LE(printed.Val, after.TimePart().Val + 1.0 / 86400);
}

TEST_F(ReportExpressions, TextWithoutExpressionsAndDisplayFormats) {
    auto* plain =
        AddMemo(master, QStringLiteral("MemoPlano"), QStringLiteral("[PAGE#] tal cual"), 0, 0, 300, 20);
    plain->AllowExpressions = false;
    auto* number =
        AddMemo(master, QStringLiteral("MemoValor"), QStringLiteral("$ [QryDatos.\"VALOR\"]"), 0, 0, 300, 20);
    number->DisplayFormat.Kind = fkNumeric;
    number->DisplayFormat.FormatStr = QStringLiteral("#,##0.00");
    auto* bound = AddMemo(master, QStringLiteral("MemoCampo"), QString(), 0, 0, 300, 20);
    bound->SetDataSet(&data);
    bound->DataField = QStringLiteral("FECHA");
    bound->DisplayFormat.Kind = fkDateTime;
    bound->DisplayFormat.FormatStr = QStringLiteral("d 'de' mmmm");
    auto* missing = AddMemo(master, QStringLiteral("MemoSinCampo"), QString(), 0, 0, 300, 20);
    missing->SetDataSet(&data);
    missing->DataField = QStringLiteral("NADA");
    ASSERT_TRUE(report.PrepareReport());
    const TfrxPreparedPage& page = report.PreparedPages()->Page(0);
    EXPECT_EQ(page.ObjectsNamed("MemoPlano").front()->Text, "[PAGE#] tal cual");
    EXPECT_EQ(page.ObjectsNamed("MemoValor").front()->Text, "$ 1.234,50");
    EXPECT_EQ(page.ObjectsNamed("MemoCampo").front()->Text,
              "15 de " + FormatSettings().LongMonthNames.value(2));
    EXPECT_EQ(page.ObjectsNamed("MemoSinCampo").front()->Text,
              "[Error: el campo «NADA» no existe en «QryDatos»]");
}

TEST(ReportFunctions, DeclarationsAreReadOrRefused) {
    TfrxReport report;
    report.AddFunction(QStringLiteral("Function ValorEscrito(pExValor:Extended):string;"),
                       QStringLiteral("Funciones Mirelo"),
                       QStringLiteral("Convierte un valor numérico a Letras"));
    report.AddFunction(QStringLiteral("function Rango(const a, b: Integer; c: String): Boolean"));
    const TfrxFunctionInfo* f = report.FindFunction(QStringLiteral("VALORESCRITO"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Name, "ValorEscrito");
    EXPECT_EQ(f->Category, "Funciones Mirelo");
    EXPECT_EQ(f->ParamNames, QStringList{"pExValor"});
    EXPECT_EQ(f->ParamTypes, QStringList{"Extended"});
    EXPECT_EQ(f->ResultType, "string");
    const TfrxFunctionInfo* g = report.FindFunction(QStringLiteral("Rango"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ParamNames, (QStringList{"a", "b", "c"}));
    EXPECT_THROW(report.AddFunction(QStringLiteral("ValorEscrito(x)")), EfrxError);
    EXPECT_THROW(report.AddFunction(QStringLiteral("function (x: Integer): String;")), EfrxError);
}

TEST(ReportFunctions, AProcessFunctionIsFoundByEveryReportAndAnOwnOneComesFirst) {
    frxAddGlobalFunction(QStringLiteral("function Triple(x: Extended): Extended;"),
                         QStringLiteral("Funciones Mirelo"), QStringLiteral("El triple"),
                         [](Variant& p) { return Variant(p[0].AsDouble() * 3); });
    ASSERT_NE(frxGlobalFunctionAnswer(QStringLiteral("TRIPLE")), nullptr);
    struct Caso {
        bool propia; // the report declares Triple itself and answers it
        const char* impreso;
    };
    for (const Caso& c : {Caso{false, "6"}, Caso{true, "propia"}}) {
        TfrxReport report;
        if (c.propia) {
            report.AddFunction(QStringLiteral("function Triple(x: Extended): String;"));
            report.OnUserFunction = [](const QString&, Variant&) {
                return Variant(QStringLiteral("propia"));
            };
        }
        int triples = 0;
        for (const TfrxFunctionInfo& f : report.AllFunctions())
            triples += f.Name == QLatin1String("Triple");
        EXPECT_EQ(triples, 1) << "listed once for the designer";
        ASSERT_NE(report.FindFunction(QStringLiteral("triple")), nullptr);
        auto* page = new TfrxReportPage(&report);
        page->SetName(QStringLiteral("Page1"));
        auto* title = AddBand<TfrxReportTitle>(page, QStringLiteral("ReportTitle1"), 0, 20);
        AddMemo(title, QStringLiteral("Memo1"), QStringLiteral("[Triple(2)]"), 0, 0, 200, 20);
        ASSERT_TRUE(report.PrepareReport()) << report.Errors.join("; ").toStdString();
        EXPECT_EQ(report.PreparedPages()->Page(0).ObjectsNamed(QStringLiteral("Memo1")).front()->Text,
                  QString::fromLatin1(c.impreso));
    }
}

} // namespace
