// The dynamic-report commands of a screen signed on at a copy of the demo database: the demo's stored report
// run from its menu item over the screen's rows, a new report stored through the dialog, and reports deleted,
// each with the screen's current row and controls as they were.
#include "MasterFormTestSupport.h"

#include "Buttons.h"
#include "DBGrids.h"
#include "DemoDatabase.h"
#include "MNotas.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MsCodigo.h"
#include "UDReport.h"
#include "UEliminarDRepo.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"
#include "frxClass.h"
#include "frxPrepared.h"
#include "frxPreview.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ReportesComandosTest : public PantallaTest {
protected:
    void SetUp() override {
        PantallaTest::SetUp();
        PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
        base = CopyOfSharedDemo(datos.path());
        ASSERT_FALSE(base.isEmpty());
        gStServidor = base;
        entorno.writeSuiteFile(QStringLiteral("Version/textos.ini"), "[MONTO0]\r\n");
        Crear();
        ASSERT_EQ(Textos(), "");
        forma->DBQbe1->Mquery(QString());
        ASSERT_EQ(forma->QryPrueba->RecordCount(), 11);
        forma->QryPrueba->MoveBy(4);
        ASSERT_EQ(forma->QryPrueba->RecNo(), 5);
        dialogos.ClearDialogs();
    }
    std::map<int, QString> Reportes() {
        XClientDataSet q;
        q.ProviderName = QStringLiteral("DtsPTemporal");
        q.SetRemoteServer(forma->DCOMCnction);
        q.SetCommandText(
            QStringLiteral("SELECT RMT_DREP, NOM_DREP FROM GN_DREPO WHERE FOR_DREP = 'MNmTesal'"));
        q.Open();
        std::map<int, QString> out;
        for (q.First(); !q.Eof(); q.Next())
            out[q.FieldByName("RMT_DREP")->AsInteger()] = q.FieldByName("NOM_DREP")->AsString();
        return out;
    }
    void MismaPosicion() {
        EXPECT_EQ(forma->QryPrueba->RecNo(), 5);
        EXPECT_FALSE(forma->QryPrueba->ControlsDisabled());
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }
    TestTempDir datos;
    QString base;
};

TEST_F(ReportesComandosTest, TheStoredReportRunsFromItsMenuItemOverEveryRow) {
    QStringList impreso;
    QTimer::singleShot(0, [&] {
        auto* vista = qobject_cast<TfrxPreviewForm*>(QApplication::activeModalWidget());
        ASSERT_NE(vista, nullptr);
        const TfrxPreparedPages* paginas = vista->Report()->PreparedPages();
        for (int p = 0; p < paginas->Count(); ++p)
            for (const TfrxPreparedObject& o : paginas->Page(p).Objects)
                if (o.Kind == TfrxPreparedObject::okMemo) impreso << o.Text;
        vista->reject();
    });
    TMenuItem item(forma);
    item.SetCaption(QStringLiteral("1 Listado de parámetros"));
    forma->ClickReporteDinamico(&item);
    EXPECT_TRUE(impreso.contains(QStringLiteral("Grupos de trabajo: 11"))) << impreso.join('|').toStdString();
    // Over every row of the screen from the first, whatever row was current.
    for (int grupo = 1; grupo <= 11; ++grupo)
        EXPECT_TRUE(impreso.contains(QString::number(grupo))) << grupo;
    MismaPosicion();
    // A number no report has: nothing opens, nothing is said.
    item.SetCaption(QStringLiteral("8 Otro"));
    forma->ClickReporteDinamico(&item);
    EXPECT_EQ(dialogos.Count(), 0);
    MismaPosicion();
}

TEST_F(ReportesComandosTest, ANewReportIsStoredThroughTheDialog) {
    bool desdeElPrimero = false;
    WhenModalOfClass<TFrmUDRepor>([&](TFrmUDRepor* dlg) {
        desdeElPrimero = forma->QryPrueba->RecNo() == 1 && forma->QryPrueba->ControlsDisabled();
        EXPECT_EQ(dlg->Caption(), QStringLiteral("Mirelo - ") + forma->NotasMirelo->TituloForma);
        dlg->MLCDisp->SetSelected(0, true);
        dlg->SpeedButton1->Click();
        dlg->BitBtn5->Click();
        dlg->EdtNomRepo->SetText(QStringLiteral("Grupos"));
        dialogos.AnswerButton(mrYes);
        dlg->BitBtnGuardar->Click();
        dlg->BitBtn2->Click();
    });
    forma->SpdBttnReportesClick(nullptr);
    EXPECT_TRUE(desdeElPrimero);
    const auto reportes = Reportes();
    ASSERT_EQ(reportes.count(2), 1u);
    EXPECT_EQ(reportes.at(2), QStringLiteral("Grupos"));
    MismaPosicion();
}

TEST_F(ReportesComandosTest, MarkedReportsAreDeleted) {
    WhenModalOfClass<TFrmEliminarDRepo>([&](TFrmEliminarDRepo* dlg) {
        dlg->DBGrdDRepo->SelectedRows().SetCurrentRowSelected(true);
        dialogos.AnswerButton(mrYes);
        dlg->BitBtn1->Click();
    });
    forma->EliminarReportesDinamicos1Click(nullptr);
    EXPECT_TRUE(Reportes().empty());
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

} // namespace
