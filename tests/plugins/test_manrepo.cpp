// The report manager over the screen in front: the stored reports of every program listed, one opened in the
// preview over the screen's rows, and the messages for what it cannot open.
#include "PluginExports.h"
#include "PluginTestSupport.h"

#include "Buttons.h"
#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "Grids.h"
#include "MNotas.h"
#include "MontoEscrito.h"
#include "StdCtrls.h"
#include "TestSupport.h"
#include "UDReport.h"
#include "UiTestSupport.h"
#include "frxClass.h"
#include "frxPrepared.h"
#include "frxPreview.h"

#include <QTimer>

namespace {

// A report over the screen's rows: the company's name in the header, one line per work group.
QByteArray ReporteGrupos() {
    // The report is built in memory, and the tests only use its serialised bytes. The page, the
    // bands and the memos are each created under their parent, and nothing here deletes them one
    // by one.
    TfrxReport r;
    r.DataSets().AddName("QryDatos");
    r.DataSets().AddName("QryGnEmpre");
    auto* page = new TfrxReportPage(&r);
    page->SetName("Page1");
    auto* titulo = new TfrxReportTitle(page);
    titulo->SetName("ReportTitle1");
    titulo->SetBounds(0, 0, 700, 40);
    auto* empresa = new TfrxMemoView(titulo);
    empresa->SetName("MemoEmpresa");
    // The line mixes a quoted dataset field with two variables. With the fixture's values it
    // prints "Industrias Mirelo S.A. - Reporte Dinámico GESTIÓN - Parámetros - ADMIN".
    empresa->Text = "[QryGnEmpre.\"NOM_EMPR\"] - [gStTitulo] - [gStCodUsua]";
    empresa->SetBounds(0, 0, 700, 20);
    auto* datos = new TfrxMasterData(page);
    datos->SetName("MasterData1");
    datos->SetBounds(0, 60, 700, 20);
    // Tying the band to QryDatos makes it print once per row, so three rows give "Grupo 1", "Grupo
    // 2" and "Grupo 3".
    datos->DataSetName = "QryDatos";
    auto* grupo = new TfrxMemoView(datos);
    grupo->SetName("MemoGrupo");
    grupo->Text = "Grupo [QryDatos.\"COD_GRUT\"]";
    grupo->SetBounds(0, 0, 300, 20);
    return r.SaveToBytes();
}

class ManRepo : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        mostrar = GetProcAddressAs<TMostrarPantalla>(LoadLibrary("MOpManRepo.dll"), "MostrarPantalla");
        ASSERT_NE(mostrar, nullptr) << LibraryLastError().toStdString();
        pantalla = new TForm(nullptr);
        pantalla->SetCaption("Parámetros Disponibles");
        conexion = new XDCOMConnection(pantalla);
        ConnectLocal(*conexion, SharedDemo().Path());
        SignOnAndChoose(*conexion, "ADMIN", "Admin.2025", 'C', 1);
        Application->Tag = 1;
        datos = new XClientDataSet(pantalla);
        datos->SetRemoteServer(conexion);
        datos->ProviderName = "DtsPNmTesal";
        datos->SetCommandText(
            "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT <= 3 ORDER BY COD_GRUT");
        datos->Open();
        auto* fuente = new TDataSource(pantalla);
        fuente->SetName("dtsFrm");
        fuente->SetDataSet(datos);
        auto* notas = new TMNotas(pantalla);
        notas->TituloForma = "GESTIÓN - Parámetros";
        notas->Usuario = "ADMIN";
    }
    void TearDown() override {
        delete pantalla;
        UiTest::TearDown();
    }
    // Stored by the program it belongs to (the server keeps each program to its own reports).
    void Guardar(const QString& programa, int numero, const QString& nombre, const QByteArray& diseno) {
        XDCOMConnection* por = conexion;
        if (programa != QLatin1String("MNmTesal")) {
            por = new XDCOMConnection(pantalla);
            ConnectLocal(*por, SharedDemo().Path());
            Variant datos =
                SignOnDataArray(QString(), "ADMIN", "Admin.2025", "C", 1, programa, "127.0.0.1", "SQLITE");
            Variant result;
            QString error;
            ASSERT_NE(por->AppServer().Call("ProgramLogin", {&datos, &result, &error}).AsInteger(), 1)
                << error.toStdString();
        }
        XClientDataSet q;
        q.SetRemoteServer(por);
        q.ProviderName = "DtsPTemporal";
        q.SetCommandText("SELECT * FROM GN_DREPO WHERE FOR_DREP = 'MNmTesal'");
        q.XAuditFields = true;
        q.AuditUser = "ADMIN";
        q.Open();
        q.Append();
        q.FieldByName("FOR_DREP")->SetAsString(programa);
        q.FieldByName("RMT_DREP")->SetAsInteger(numero);
        q.FieldByName("NOM_DREP")->SetAsString(nombre);
        q.FieldByName("RUT_DREP")->SetAsString("PLANTILLA DINAMICA FASTREPORTS");
        if (!diseno.isEmpty()) q.FieldByName("REP_PLAN")->SetAsBytes(diseno);
        q.Post();
    }
    // Takes a stored report's design away, leaving its row.
    void QuitarDiseno(int numero) {
        XClientDataSet q;
        q.SetRemoteServer(conexion);
        q.ProviderName = "DtsPTemporal";
        q.SetCommandText(
            QStringLiteral("SELECT * FROM GN_DREPO WHERE FOR_DREP = 'MNmTesal' AND RMT_DREP = %1")
                .arg(numero));
        q.Open();
        q.Edit();
        q.FieldByName("REP_PLAN")->Clear();
        q.Post();
    }
    // Once the preview opens: the texts of its prepared pages and its caption; then it closes.
    static void LeerVistaPrevia(QStringList& impreso, QString* titulo = nullptr) {
        QTimer::singleShot(0, [&impreso, titulo] {
            auto* vista = qobject_cast<TfrxPreviewForm*>(QApplication::activeModalWidget());
            ASSERT_NE(vista, nullptr);
            if (titulo) *titulo = vista->Caption();
            const TfrxPreparedPages* paginas = vista->Report()->PreparedPages();
            for (int p = 0; p < paginas->Count(); ++p)
                for (const TfrxPreparedObject& o : paginas->Page(p).Objects)
                    if (o.Kind == TfrxPreparedObject::okMemo) impreso << o.Text;
            vista->reject();
        });
    }
    static QStringList Filas(TStringGrid* g) {
        QStringList out;
        for (int r = 0; r < g->RowCount(); ++r) {
            QStringList c;
            for (int k = 0; k < 3; ++k)
                c << g->Cells(k, r);
            out << c.join('|');
        }
        return out;
    }

    TMostrarPantalla mostrar = nullptr;
    TForm* pantalla = nullptr;
    XDCOMConnection* conexion = nullptr;
    XClientDataSet* datos = nullptr;
};

TEST_F(ManRepo, ListsTheStoredReportsAndPreviewsOneOverTheScreensRows) {
    QuitarDiseno(1);
    Guardar("MNmTesal", 2, "Grupos de trabajo", ReporteGrupos());
    Guardar("MNmTesal", 3, "Sin diseño", QByteArray());
    QStringList impreso;
    QString titulo;
    dialogs.AnswerButton(mrOk);
    WhenModal([&](TForm* f) {
        auto* grilla = f->findChild<TStringGrid*>("GrdReportes");
        ASSERT_NE(grilla, nullptr);
        EXPECT_EQ(Filas(grilla), QStringList({"Programa|Número|Nombre", "MNmTesal|1|Listado de parámetros",
                                              "MNmTesal|2|Grupos de trabajo", "MNmTesal|3|Sin diseño"}));
        // A report stored without a design: said so, nothing opens.
        grilla->SetRow(3);
        f->findChild<TBitBtn*>("BtnVistaPrevia")->Click();
        // The stored one opens in the preview.
        grilla->SetRow(2);
        LeerVistaPrevia(impreso, &titulo);
        f->findChild<TBitBtn*>("BtnVistaPrevia")->Click();
        f->findChild<TBitBtn*>("BtnCerrar")->Click();
    });
    mostrar();
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().Text, "El reporte \"Sin diseño\" no tiene diseño guardado.");
    EXPECT_EQ(titulo, "MNmTesal - Grupos de trabajo");
    EXPECT_EQ(impreso, QStringList({"Industrias Mirelo S.A. - Reporte Dinámico GESTIÓN - Parámetros - ADMIN",
                                    "Grupo 1", "Grupo 2", "Grupo 3"}));
    // The screen's dataset is where it was and shows again.
    EXPECT_FALSE(datos->ControlsDisabled());
}

TEST_F(ManRepo, TheDemoReportPrintsItsAmountsInWordsAsFromTheScreen) {
    TestSuiteEnvironment entorno;
    entorno.writeSuiteFile(QStringLiteral("Version/textos.ini"), "[MONTO0]\r\n");
    LiberarTextosMonto();
    // What the screen does before it opens the manager.
    RegistrarFuncionesReportes();
    QStringList impreso;
    WhenModal([&](TForm* f) {
        auto* grilla = f->findChild<TStringGrid*>("GrdReportes");
        ASSERT_NE(grilla, nullptr);
        ASSERT_EQ(grilla->Cells(2, 1), "Listado de parámetros");
        grilla->SetRow(1);
        LeerVistaPrevia(impreso);
        f->findChild<TBitBtn*>("BtnVistaPrevia")->Click();
        f->findChild<TBitBtn*>("BtnCerrar")->Click();
    });
    mostrar();
    ASSERT_FALSE(impreso.isEmpty());
    EXPECT_TRUE(impreso.filter("Error").isEmpty()) << impreso.join('\n').toStdString();
    EXPECT_FALSE(impreso.filter("PESOS  MCTE *****").isEmpty()) << impreso.join('\n').toStdString();
    EXPECT_TRUE(impreso.contains("Reporte Dinámico GESTIÓN - Parámetros"))
        << impreso.join('\n').toStdString();
    EXPECT_TRUE(impreso.contains("Usuario: ADMIN")) << impreso.join('\n').toStdString();
}

TEST_F(ManRepo, TheProgramFilterAndNoScreen) {
    Guardar("MNmGrutr", 1, "Grupos", ReporteGrupos());
    WhenModal([&](TForm* f) {
        auto* programa = f->findChild<TComboBox*>("CmbPrograma");
        EXPECT_EQ(programa->Items().ToQStringList(), QStringList({"(Todos)", "MNmGrutr", "MNmTesal"}));
        programa->SetItemIndex(1);
        programa->OnChange(programa);
        EXPECT_EQ(Filas(f->findChild<TStringGrid*>("GrdReportes")),
                  QStringList({"Programa|Número|Nombre", "MNmGrutr|1|Grupos"}));
        f->findChild<TBitBtn*>("BtnCerrar")->Click();
    });
    mostrar();

    delete pantalla;
    // TearDown deletes this pointer again, so it has to be null once the screen is gone.
    pantalla = nullptr;
    try {
        mostrar();
        ADD_FAILURE() << "opened without a screen";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message,
                  "No hay una pantalla conectada al servidor de aplicaciones para mostrar sus reportes.");
    }
}

} // namespace
