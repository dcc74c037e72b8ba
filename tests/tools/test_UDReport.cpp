// The dynamic report dialog: fields offered and moved, the automatic layout, storing in GN_DREPO, running a
// stored report (with the amount in words in it) and refusing a damaged design.
#include "ToolsTestSupport.h"
#include "UDReport.h"

#include "Buttons.h"
#include "DBClient.h"
#include "MontoEscrito.h"
#include "MsCodigo.h"
#include "StdCtrls.h"
#include "TestSupport.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "frxExportPDF.h"
#include "frxPrepared.h"
#include "frxPreview.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {

class UDReportTest : public DRepoTest {
protected:
    void SetUp() override {
        DRepoTest::SetUp();
        env.writeSuiteFile(QStringLiteral("Version/textos.ini"), "[MONTO0]\r\n");
        LiberarTextosMonto();
        form = std::make_unique<TFrmUDRepor>();
        form->AfterConstruction();
        form->IniciarReporteDinamico(&conn, 1, QStringLiteral("MNmTesal"), QStringLiteral("ADMIN"),
                                     QStringLiteral("Parámetros disponibles"), false, &main);
    }
    void TearDown() override {
        form.reset();
        DRepoTest::TearDown();
    }
    QStringList codes(TMsListCodigo* l) {
        QStringList out;
        for (int i = 0; i < l->Count(); ++i)
            out << l->Codigo(i);
        return out;
    }
    // Prepares the design and returns its first page's text lines, top to bottom.
    QString pdfText(TfrxReport& r) {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty()) return {};
        TfrxPDFExport pdf;
        pdf.ShowDialog = false;
        pdf.FileName = dir.filePath(QStringLiteral("reporte.pdf"));
        EXPECT_TRUE(r.Export(&pdf));
        QProcess p;
        p.start(pdftotext, {QStringLiteral("-layout"), pdf.FileName, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    TestSuiteEnvironment env;
    std::unique_ptr<TFrmUDRepor> form;
};

TEST_F(UDReportTest, FieldsOfferedToAuditorsAndOthersAndTheirMoves) {
    main.FieldByName(QStringLiteral("PRO_DOME"))->SetVisible(false);
    form->CargarCampos(&main);
    const QStringList plain = codes(form->MLCDisp);
    EXPECT_EQ(plain, (QStringList{"COD_GRUT", "POR_SALA", "POR_NSAL", "PRO_SALA", "PRO_NSAL", "VAL_SEHO",
                                  "POR_INEM", "NUM_HOME"}));
    form->IniciarReporteDinamico(&conn, 1, QStringLiteral("MNmTesal"), QStringLiteral("ADMIN"),
                                 QStringLiteral("Parámetros"), true, &main);
    form->CargarCampos(&main);
    EXPECT_EQ(codes(form->MLCDisp).mid(0, 4), (QStringList{"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR"}));

    // Marked fields go over in list order; one taken back goes to the end; the employee's names vanish.
    form->MLCDisp->SetSelected(5, true);
    form->MLCDisp->SetSelected(1, true);
    form->SpeedButton1Click(nullptr);
    EXPECT_EQ(codes(form->MLCSele), (QStringList{"ACT_HORA", "POR_SALA"}));
    form->MLCSele->Agregar(QStringLiteral("Nombre"), QStringLiteral("DtfNmbEmpleado"));
    form->SpeedButton4Click(nullptr);
    EXPECT_EQ(form->MLCSele->Count(), 0);
    EXPECT_EQ(codes(form->MLCDisp).mid(10), (QStringList{"ACT_HORA", "POR_SALA"}));
    form->SpeedButton2Click(nullptr);
    EXPECT_EQ(form->MLCDisp->Count(), 0);
    EXPECT_EQ(form->MLCSele->Count(), 12);
}

struct Layout {
    int fields;
    TPrinterOrientation orientation;
    double bandWidth, columnWidth;
};

TEST_F(UDReportTest, TheQuickDesignForOneNineTenThirteenAndFourteenFields) {
    form->CargarCampos(&main);
    const QStringList all = codes(form->MLCDisp);
    const Layout table[] = {{1, poPortrait, 740.41, 740.41},
                            {9, poPortrait, 740.41, 82.27},
                            {10, poLandscape, 980.41, 98.04},
                            {13, poLandscape, 980.41, 75.42}};
    for (const Layout& l : table) {
        form->MLCSele->Limpiar();
        for (int i = 0; i < l.fields; ++i)
            form->MLCSele->Agregar(QStringLiteral("Título %1").arg(i), all[i % all.size()].toLower());
        form->BitBtn5Click(nullptr);
        TfrxReport* r = form->frxRptDesign;
        auto* page = dynamic_cast<TfrxReportPage*>(r->FindObject(QStringLiteral("Page1")));
        auto* header = dynamic_cast<TfrxBand*>(r->FindObject(QStringLiteral("Header1")));
        auto* master = dynamic_cast<TfrxMasterData*>(r->FindObject(QStringLiteral("MasterData1")));
        ASSERT_TRUE(page && header && master);
        EXPECT_EQ(page->Orientation(), l.orientation) << l.fields;
        EXPECT_NEAR(master->Width, l.bandWidth, 0.01) << l.fields;
        EXPECT_NEAR(header->Width, l.bandWidth, 0.01);
        EXPECT_EQ(master->DataSetName, QStringLiteral("QryDatos"));
        EXPECT_TRUE(header->Stretched && master->Stretched);
        ASSERT_EQ(master->ObjectsCount(), l.fields);
        ASSERT_EQ(header->ObjectsCount(), l.fields + 1); // the grey box of the template stays first
        for (int i = 0; i < l.fields; ++i) {
            auto* t = dynamic_cast<TfrxMemoView*>(header->Objects(i + 1));
            auto* d = dynamic_cast<TfrxMemoView*>(master->Objects(i));
            ASSERT_TRUE(t && d);
            EXPECT_EQ(t->Text, QStringLiteral("Título %1").arg(i));
            EXPECT_EQ(t->HAlign, haCenter);
            EXPECT_EQ(t->Font.Style, TfrxFont::fsBold);
            EXPECT_EQ(d->DataSetName, QStringLiteral("QryDatos"));
            EXPECT_EQ(d->DataField, all[i % all.size()]);
            EXPECT_EQ(d->HAlign, haBlock);
            EXPECT_EQ(d->VAlign, vaCenter);
            EXPECT_EQ(d->StretchMode, smMaxHeight);
            EXPECT_EQ(d->Font.Size, 8);
            EXPECT_NEAR(d->Left, i * l.columnWidth, 0.01 * (i + 1));
            EXPECT_NEAR(d->Width, l.columnWidth, 0.01);
            EXPECT_NEAR(d->Height, 15.12, 1e-9);
            EXPECT_EQ(t->Left, d->Left);
        }
        EXPECT_GT(r->PreparedPages()->Count(), 0);
        EXPECT_TRUE(form->BitBtnGuardar->Enabled());
        // The grey strip, the page header and the page footer run to the right margin too.
        EXPECT_NEAR(header->Objects(0)->Width, l.bandWidth, 0.01);
        for (const char* banda : {"PageHeader1", "PageFooter1"}) {
            auto* b = dynamic_cast<TfrxBand*>(r->FindObject(QLatin1String(banda)));
            ASSERT_NE(b, nullptr);
            EXPECT_NEAR(b->Width, l.bandWidth, 0.01) << banda;
            double derecha = 0;
            for (int i = 0; i < b->ObjectsCount(); ++i)
                derecha = std::max(derecha, b->Objects(i)->Left + b->Objects(i)->Width);
            EXPECT_NEAR(derecha, l.bandWidth, 1.0) << banda << " " << l.fields;
        }
    }
    // Fourteen are refused and the design stays as the thirteen left it.
    const QByteArray before = form->frxRptDesign->SaveToBytes();
    form->MLCSele->Agregar(QStringLiteral("Otro"), QStringLiteral("COD_GRUT"));
    try {
        form->BitBtn5Click(nullptr);
        ADD_FAILURE() << "fourteen fields accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message,
                  QStringLiteral("Para un correcto diseño automático del reporte, solo se permite "
                                 "seleccionar un máximo de 13 campos. Durante el diseño del mismo podrá "
                                 "modificar la presentación y cantidad de campos."));
    }
    EXPECT_EQ(form->frxRptDesign->SaveToBytes(), before);
    form->MLCSele->Limpiar();
    EXPECT_THROW(form->BitBtn5Click(nullptr), Exception);
}

TEST_F(UDReportTest, StoredWithTheNextNumberReopenedPreviewedAndPrintedInWords) {
    // Reports 1, 2 and 4 exist: the name proposed is 5, and so is the number stored.
    ejecutar(QStringLiteral(
        "INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, "
        "RUT_DREP) VALUES ('ADMIN', '2026-01-01 00:00:00.000', 'A', 'MNmTesal', 2, 'Dos', 'X')"));
    ejecutar(QStringLiteral(
        "INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, "
        "RUT_DREP) VALUES ('ADMIN', '2026-01-01 00:00:00.000', 'A', 'MNmTesal', 4, 'Cuatro', 'X')"));
    form->CargarCampos(&main);
    form->FormShow(nullptr);
    EXPECT_EQ(form->EdtNomRepo->Text(), QStringLiteral("Reporte Dinámico 5"));

    form->MLCDisp->SetSelected(0, true);
    form->MLCDisp->SetSelected(1, true);
    form->SpeedButton1Click(nullptr);
    form->BitBtn5Click(nullptr);
    auto* page = dynamic_cast<TfrxReportPage*>(form->frxRptDesign->FindObject(QStringLiteral("Page1")));
    auto* summary = new TfrxReportSummary(page);
    summary->SetName(QStringLiteral("ReportSummary1"));
    summary->SetBounds(0, 220, 740.41, 20);
    auto* words = new TfrxMemoView(summary);
    words->SetName(QStringLiteral("MemoLetras"));
    words->SetBounds(0, 0, 740.41, 15.12);
    words->WordWrap = false;
    words->Font.Size = 7;
    words->Text = QStringLiteral("[ValorEscrito(1234567.89)]");
    form->EdtNomRepo->SetText(QStringLiteral("Listado con letras"));

    // No stores nothing and still empties the chosen list.
    dialogs.AnswerButton(mrNo);
    form->BitBtnGuardarClick(nullptr);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Desea Guardar Este Diseño de Reporte?"));
    EXPECT_EQ(dialogs.Last().Title, QStringLiteral("Parámetros disponibles"));
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_EQ(form->MLCSele->Count(), 0);
    EXPECT_FALSE(form->BitBtnGuardar->Enabled());
    EXPECT_FALSE(form->CreoReporte());

    dialogs.AnswerButton(mrYes);
    form->GuardarReporte();
    EXPECT_TRUE(form->CreoReporte());
    auto rows = stored();
    ASSERT_EQ(rows.count(5), 1u);
    EXPECT_EQ(rows[5].first, QStringLiteral("Listado con letras"));
    EXPECT_EQ(rows[5].second, form->frxRptDesign->SaveToBytes(true, false));

    // Run again from a dialog never shown: the preview opens on the stored design.
    TFrmUDRepor runner;
    runner.AfterConstruction();
    runner.IniciarReporteDinamico(&conn, 1, QStringLiteral("MNmTesal"), QStringLiteral("ADMIN"),
                                  QStringLiteral("Parámetros disponibles"), false, &main);
    int previews = 0;
    runner.frxRptDesign->OnPreview = [&](TObject*) {
        ++previews;
        QTimer::singleShot(0, runner.frxRptDesign->PreviewForm(), &QDialog::reject);
    };
    runner.AbrirReporteDinamico(5);
    EXPECT_EQ(previews, 1);
    EXPECT_NE(runner.frxRptDesign->FindObject(QStringLiteral("MemoLetras")), nullptr);
    // A number that no longer exists, or a row without a design, shows nothing.
    runner.AbrirReporteDinamico(77);
    runner.AbrirReporteDinamico(2);
    EXPECT_EQ(previews, 1);

    const QString text = pdfText(*runner.frxRptDesign);
    if (text.isEmpty()) SKIP_WITHOUT_TOOL("pdftotext (Debian package poppler-utils) is not installed");
    EXPECT_TRUE(text.contains(QStringLiteral("Reporte Dinámico Parámetros disponibles")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Mirelo: MNmTesal")));
    EXPECT_TRUE(text.contains(QStringLiteral("Usuario: ADMIN")));
    EXPECT_TRUE(text.contains(QStringLiteral("UN MILLON DOSCIENTOS TREINTA Y CUATRO MIL")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("CON OCHENTA Y NUEVE CENTAVOS"))) << text.toStdString();
}

TEST_F(UDReportTest, ADamagedStoredDesignIsRefusedAndItsRowLeftAsItWas) {
    ejecutar(
        QStringLiteral("INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, "
                       "RUT_DREP, REP_PLAN) VALUES ('ADMIN', '2026-01-01 00:00:00.000', 'A', 'MNmTesal', 9, "
                       "'Dañado', 'X', X'3C4D6972656C6F5265706F7274')"));
    const auto before = stored();
    const QByteArray design = form->frxRptDesign->SaveToBytes();
    try {
        form->AbrirReporteDinamico(9);
        ADD_FAILURE() << "a damaged design was opened";
    } catch (const EfrxError& e) {
        EXPECT_TRUE(e.Message.startsWith(QStringLiteral("El diseño guardado del reporte está dañado")))
            << e.Message.toStdString();
    }
    EXPECT_EQ(form->frxRptDesign->SaveToBytes(), design);
    EXPECT_EQ(stored(), before);
}

TEST_F(UDReportTest, ValorEscritoIsRegisteredAndAnswered) {
    const TfrxFunctionInfo* f = form->frxRptDesign->FindFunction(QStringLiteral("ValorEscrito"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Category, QStringLiteral("Funciones Mirelo"));
    EXPECT_EQ(f->Description, QStringLiteral("Convierte un valor numérico a Letras"));
    EXPECT_NE(form->frxRptInicial->FindFunction(QStringLiteral("ValorEscrito")), nullptr);
    Variant params = VarArrayOf({Variant(21.0)});
    EXPECT_EQ(form->frxRptDesignUserFunction(QStringLiteral("valorescrito"), params).AsString(),
              QStringLiteral("VEINTIUN PESOS  MCTE *****"));
    EXPECT_TRUE(form->frxRptDesignUserFunction(QStringLiteral("Otra"), params).IsEmpty());
    Variant v;
    form->frxRptDesignGetValue(QStringLiteral("gStTitulo"), v);
    EXPECT_EQ(v.AsString(), QStringLiteral("Reporte Dinámico Parámetros disponibles"));
    Variant w;
    form->frxRptDesignGetValue(QStringLiteral("gsttitulo"), w);
    EXPECT_TRUE(w.IsEmpty());
}

TEST_F(UDReportTest, TheDemoReportRunsFromItsStoredDesign) {
    int previews = 0;
    form->frxRptDesign->OnPreview = [&](TObject*) {
        ++previews;
        QTimer::singleShot(0, form->frxRptDesign->PreviewForm(), &QDialog::reject);
    };
    form->AbrirReporteDinamico(1);
    ASSERT_EQ(previews, 1);
    EXPECT_TRUE(form->frxRptDesign->Errors.isEmpty())
        << form->frxRptDesign->Errors.join(QLatin1Char('\n')).toStdString();
    const QString text = pdfText(*form->frxRptDesign);
    if (text.isEmpty()) SKIP_WITHOUT_TOOL("pdftotext (Debian package poppler-utils) is not installed");
    EXPECT_TRUE(text.contains(QStringLiteral("Valor servicio hora en letras"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("CINCO MIL NOVECIENTOS UN PESOS MCTE *****")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Grupos de trabajo: %1").arg(main.RecordCount())))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Error"))) << text.toStdString();
}

TEST_F(UDReportTest, AStoredDesignShowsTheAuditColumnsToAuditorsOnly) {
    TfrxReport diseno;
    diseno.DataSets().AddName(QStringLiteral("QryDatos"));
    auto* page = new TfrxReportPage(&diseno);
    page->SetName(QStringLiteral("Page1"));
    auto* datos = new TfrxMasterData(page);
    datos->SetName(QStringLiteral("MasterData1"));
    datos->SetBounds(0, 0, 700, 20);
    datos->DataSetName = QStringLiteral("QryDatos");
    auto* memo = new TfrxMemoView(datos);
    memo->SetName(QStringLiteral("MemoUsuario"));
    memo->Text = QStringLiteral("[QryDatos.\"ACT_USUA\"] grupo [QryDatos.\"COD_GRUT\"]");
    memo->SetBounds(0, 0, 700, 20);
    const QByteArray bytes = diseno.SaveToBytes();
    for (bool auditor : {false, true}) {
        form->IniciarReporteDinamico(&conn, 1, QStringLiteral("MNmTesal"), QStringLiteral("ADMIN"),
                                     QStringLiteral("Parámetros"), auditor, &main);
        EXPECT_EQ(form->frxDBDtsDatos->GetFieldList().contains(QStringLiteral("ACT_USUA")), auditor);
        CargarDisenoReporte(*form->frxRptDesign, bytes);
        ASSERT_TRUE(form->frxRptDesign->PrepareReport());
        const auto impresos =
            form->frxRptDesign->PreparedPages()->Page(0).ObjectsNamed(QStringLiteral("MemoUsuario"));
        ASSERT_FALSE(impresos.empty());
        const QString primero = impresos.front()->Text;
        if (auditor)
            EXPECT_EQ(primero, QStringLiteral("ADMIN grupo 1"));
        else
            EXPECT_TRUE(
                primero.startsWith(QStringLiteral("[Error: el campo «ACT_USUA» no existe en «QryDatos»")))
                << primero.toStdString();
    }
}

} // namespace
