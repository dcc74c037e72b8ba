// Payroll-level names over the demo organisation tree (company 1: Industrias Mirelo, its two areas and their
// sections): the chains read from the server once per key, the names and the level code of each row, and the
// same names in an exported workbook read back by openpyxl.
#include "DB.h"
#include "DBClient.h"
#include "DGnArbol.h"
#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "ExternalReaders.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "scExcelExport.h"

#include <QJsonArray>

namespace {

TEST(AjustarCadena, CutsAndFillsToTheWidth) {
    struct TCase {
        int Ancho;
        const char* Texto;
        char Corte, Relleno, Lado;
        const char* Esperado;
    } cases[] = {
        {2, "5", 'D', '0', 'D', "05"},     {3, "120", 'D', '0', 'D', "120"},
        {3, "1234", 'D', '0', 'D', "123"}, {3, "1234", 'I', '0', 'D', "234"},
        {4, "7", 'D', '0', 'I', "7000"},   {3, "1234", 'X', '0', 'D', ""},
        {3, "7", 'D', '0', 'X', ""},       {0, "7", 'D', '0', 'D', ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AjustarCadena(nullptr, c.Ancho, QLatin1String(c.Texto), QLatin1Char(c.Corte),
                                QLatin1Char(c.Relleno), QLatin1Char(c.Lado)),
                  QLatin1String(c.Esperado))
            << c.Ancho << " " << c.Texto << " " << c.Corte << c.Lado;
}

class Niveles : public ::testing::Test {
protected:
    void SetUp() override {
        ConnectLocal(conn, SharedDemo().Path());
        SignOnAndChoose(conn, "ADMIN", "Admin.2025", 'C', 1);
        modulo = new TDtmGnArbol(nullptr);
        for (int n = 1; n <= 7; ++n)
            AddField(&ds, ftSmallint, QStringLiteral("COD_NIV%1").arg(n));
        AddField(&ds, ftInteger, QStringLiteral("RMT_NIVE"));
        for (int n = 1; n <= 7; ++n)
            AddField(&ds, ftString, QStringLiteral("DtfNmbNiv%1").arg(n), 90, fkCalculated)
                ->SetDisplayLabel(QStringLiteral("Nombre Nivel %1").arg(n));
        AddField(&ds, ftString, QStringLiteral("DtfCodNiveles"), 20, fkCalculated)
            ->SetDisplayLabel(QStringLiteral("Códigos de Nivel"));
        ds.OnCalcFields = [this](TDataSet* d) {
            AsignarNombresNiveles(modulo, &conn, d, 1,
                                  d->FieldByName(QStringLiteral("RMT_NIVE"))->AsInteger());
        };
        ds.CreateDataSet();
    }
    void TearDown() override {
        ds.Close();
        FreeComponent(modulo);
    }
    void Fila(int key, std::initializer_list<int> codes) {
        TVariantArray v;
        for (int c : codes)
            v.push_back(Variant(static_cast<short>(c)));
        while (v.size() < 7)
            v.push_back(Variant(static_cast<short>(0)));
        v.push_back(Variant(key));
        ds.AppendRecord(v);
    }
    // The rows were computed as they were added: the module starts again from nothing.
    void Olvidar() {
        modulo->Cadenas.clear();
        modulo->LecturasNiveles = 0;
    }
    QStringList Nombres() {
        QStringList out;
        for (int n = 1; n <= 3; ++n)
            out << ds.FieldByName(QStringLiteral("DtfNmbNiv%1").arg(n))->AsString();
        out << ds.FieldByName(QStringLiteral("DtfCodNiveles"))->AsString();
        return out;
    }

    XDCOMConnection conn;
    TDtmGnArbol* modulo = nullptr;
    TClientDataSet ds;
};

TEST_F(Niveles, NamesAndCodeOfEachRowFromTheDemoTree) {
    Fila(4, {1, 5, 7});
    Fila(6, {1, 12, 9}); // the row's level 3 is not the chain's: no name there, the chain's code all the same
    Fila(99, {1});       // a key the server does not know
    Fila(4, {1, 5, 7});
    Fila(99, {1});
    Olvidar();
    ds.First();
    EXPECT_EQ(Nombres(),
              (QStringList{"Industrias Mirelo", "Producción", "Planta Medellín", "050070000000000"}));
    // Three levels: three reads walking up (the top node has no parent to read).
    const int lecturasCadena = modulo->LecturasNiveles;
    EXPECT_EQ(lecturasCadena, 3);
    ds.Next();
    EXPECT_EQ(Nombres(), (QStringList{"Industrias Mirelo", "Administración", "", "120030000000000"}));
    ds.Next();
    EXPECT_EQ(Nombres(), (QStringList{"", "", "", ""}));
    EXPECT_EQ(modulo->Cadenas.count(99), 0u);
    const int lecturas = modulo->LecturasNiveles;
    ds.Next(); // known key: from the cache
    EXPECT_EQ(Nombres()[2], QStringLiteral("Planta Medellín"));
    EXPECT_EQ(modulo->LecturasNiveles, lecturas);
    ds.Next(); // the unknown key is asked for again
    EXPECT_EQ(modulo->LecturasNiveles, lecturas + 1);
}

TEST_F(Niveles, TheLevelCodeHasFifteenFiguresFromTheChain) {
    auto cadena = std::make_unique<TNiveles>();
    cadena->NUM_NIVE = 7;
    const int codes[8] = {0, 1, 5, 12, 7, 3, 45, 1234};
    for (int n = 1; n <= 7; ++n) {
        cadena->COD_NIVE[n] = codes[n];
        cadena->NOM_NIVE[n] = QStringLiteral("  Nivel %1  ").arg(n);
    }
    Fila(500, {1, 5, 12, 7, 3, 45, 1234});
    Olvidar();
    modulo->Cadenas[500] = std::move(cadena);
    ds.First();
    // The last code is wider than its level: its first figures stay.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DtfCodNiveles"))->AsString(), QStringLiteral("050120703045123"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DtfNmbNiv7"))->AsString(), QStringLiteral("Nivel 7"));
    EXPECT_EQ(modulo->LecturasNiveles, 0);
}

TEST_F(Niveles, ExportedRowsCarryTheirLevelNames) {
    TestSuiteEnvironment entorno;
    TestTempDir tmp;
    Fila(5, {1, 5, 8});
    Fila(6, {1, 12, 3});
    TscExcelExport excel;
    excel.FileName = tmp.file(QStringLiteral("niveles.xlsx"));
    excel.FieldNames()->SetCommaText(
        QStringLiteral("RMT_NIVE,DtfNmbNiv1,DtfNmbNiv2,DtfNmbNiv3,DtfCodNiveles"));
    excel.SetDataSet(&ds);
    excel.ExportDataSet();
    const QJsonArray rows =
        RunPythonJson(QStringLiteral("import json,sys,openpyxl\n"
                                     "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                     "print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))"),
                      {excel.FileName})
            .array();
    EXPECT_EQ(
        rows,
        (QJsonArray{
            QJsonArray{"RMT_NIVE", "Nombre Nivel 1", "Nombre Nivel 2", "Nombre Nivel 3", "Códigos de Nivel"},
            QJsonArray{5, "Industrias Mirelo", "Producción", "Planta Bogotá", "050080000000000"},
            QJsonArray{6, "Industrias Mirelo", "Administración", "Gestión Humana", "120030000000000"}}));
}

} // namespace
