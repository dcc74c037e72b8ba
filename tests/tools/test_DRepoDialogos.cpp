// The delete and edit dialogs of the stored dynamic reports, driven while they are modal, with the rows of
// GN_DREPO checked on the server afterwards.
#include "ToolsTestSupport.h"
#include "UEditarDRepo.h"
#include "UEliminarDRepo.h"

#include "Buttons.h"
#include "DB.h"
#include "DBCtrls.h"
#include "DBGrids.h"
#include "MontoEscrito.h"
#include "TestSupport.h"
#include "frxClass.h"

#include "frxDesgn.h"
#include "frxPrepared.h"
#include <QTest>

namespace {

class DRepoDialogsTest : public DRepoTest {
protected:
    void SetUp() override {
        DRepoTest::SetUp();
        TfrxReport r;
        auto* p = new TfrxReportPage(&r);
        p->SetName(QStringLiteral("Page1"));
        design = r.SaveToBytes();
        // Reports 2, 3 and 4 beside the demo's report 1; 4 has no design.
        for (int n : {2, 3, 4})
            ejecutar(
                QStringLiteral("INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, "
                               "NOM_DREP, RUT_DREP, REP_PLAN) VALUES ('OTRO', '2026-01-01 00:00:00.000', "
                               "'A', 'MNmTesal', %1, 'Reporte %1', 'PLANTILLA DINAMICA FASTREPORTS', %2)")
                    .arg(n)
                    .arg(n == 4 ? QStringLiteral("NULL")
                                : QStringLiteral("X'") + QString::fromLatin1(design.toHex()) +
                                      QLatin1Char('\'')));
    }
    void TearDown() override {
        TfrxDesigner::SetDesignerHook({});
        DRepoTest::TearDown();
    }
    // Row details of one stored report.
    std::tuple<QString, QString, QString, QString> detalle(int n) {
        XClientDataSet q;
        q.ProviderName = QStringLiteral("DtsPTemporal");
        q.SetRemoteServer(&conn);
        q.SetCommandText(QStringLiteral("SELECT NOM_DREP, ACT_ESTA, ACT_USUA, ACT_HORA FROM GN_DREPO WHERE "
                                        "FOR_DREP = 'MNmTesal' AND RMT_DREP = %1")
                             .arg(n));
        q.Open();
        return {q.FieldByName(QStringLiteral("NOM_DREP"))->AsString(),
                q.FieldByName(QStringLiteral("ACT_ESTA"))->AsString().trimmed(),
                q.FieldByName(QStringLiteral("ACT_USUA"))->AsString().trimmed(),
                q.FieldByName(QStringLiteral("ACT_HORA"))->AsString()};
    }
    QByteArray design;
};

TEST_F(DRepoDialogsTest, DeletingTheMarkedReportsAfterYes) {
    TFrmEliminarDRepo dlg;
    dlg.AfterConstruction();
    WhenModal([&](TForm*) {
        for (int n : {1, 2, 4}) {
            ASSERT_TRUE(dlg.QrDRepo->Locate(QStringLiteral("RMT_DREP"), Variant(n)));
            dlg.DBGrdDRepo->SelectedRows().SetCurrentRowSelected(true);
        }
        dialogs.AnswerButton(mrYes);
        dlg.BitBtn1->Click();
    });
    bool elimino = false;
    dlg.EliminarReporteDinamico(&conn, QStringLiteral("mnmtesal"), QStringLiteral("Parámetros"), elimino);
    EXPECT_TRUE(elimino);
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("Esta Seguro Desea Eliminar los Reportes Dinámicos Seleccionados?"));
    EXPECT_EQ(dialogs.Last().Title, QStringLiteral("Parámetros"));
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->first, 3);
    EXPECT_FALSE(dlg.QrDRepo->Active());
}

TEST_F(DRepoDialogsTest, WhatLooksMarkedIsWhatIsDeleted) {
    TFrmEliminarDRepo dlg;
    dlg.AfterConstruction();
    QStringList nombres;
    WhenModal([&](TForm*) {
        TDBGrid* g = dlg.DBGrdDRepo;
        // On opening nothing is marked, and nothing looks marked.
        EXPECT_EQ(g->SelectedRows().Count(), 0);
        EXPECT_TRUE(g->selectionModel()->selectedIndexes().isEmpty());
        EXPECT_FALSE(g->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
        auto clic = [&](int fila, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QTest::mouseClick(g->viewport(), Qt::LeftButton, mods,
                              g->visualRect(g->model()->index(fila, 0)).center());
        };
        clic(1); // a plain click marks the clicked row alone
        clic(2);
        EXPECT_EQ(g->SelectedRows().Count(), 1);
        EXPECT_TRUE(g->model()->index(2, 0).data(Qt::BackgroundRole).isValid())
            << "the marked row is painted";
        EXPECT_FALSE(g->model()->index(1, 0).data(Qt::BackgroundRole).isValid());
        clic(0, Qt::ControlModifier); // Ctrl adds one
        EXPECT_EQ(g->SelectedRows().Count(), 2);
        EXPECT_TRUE(g->selectionModel()->selectedIndexes().isEmpty()) << "no highlight but the marks";
        for (int i = 0; i < g->SelectedRows().Count(); ++i) {
            dlg.QrDRepo->GotoBookmark(g->SelectedRows()[i]);
            nombres << dlg.QrDRepo->FieldByName(QStringLiteral("NOM_DREP"))->AsString();
        }
        dialogs.AnswerButton(mrYes);
        dlg.BitBtn1->Click();
    });
    bool elimino = false;
    dlg.EliminarReporteDinamico(&conn, QStringLiteral("MNmTesal"), QStringLiteral("Parámetros"), elimino);
    EXPECT_TRUE(elimino);
    ASSERT_EQ(nombres.size(), 2);
    const auto rows = stored();
    EXPECT_EQ(rows.size(), 2u);
    for (const auto& [numero, fila] : rows)
        EXPECT_FALSE(nombres.contains(fila.first)) << numero;
}

TEST_F(DRepoDialogsTest, NoOrNothingMarkedDeletesNothing) {
    {
        TFrmEliminarDRepo dlg;
        dlg.AfterConstruction();
        WhenModal([&](TForm*) {
            dlg.DBGrdDRepo->SelectedRows().SetCurrentRowSelected(true);
            dialogs.AnswerButton(mrNo);
            dlg.BitBtn1->Click();
        });
        bool elimino = true;
        dlg.EliminarReporteDinamico(&conn, QStringLiteral("MNmTesal"), QStringLiteral("Parámetros"), elimino);
        EXPECT_FALSE(elimino);
        EXPECT_EQ(dialogs.Count(), 1);
    }
    {
        TFrmEliminarDRepo dlg;
        dlg.AfterConstruction();
        WhenModal([&](TForm*) { dlg.BitBtn1->Click(); });
        bool elimino = true;
        dlg.EliminarReporteDinamico(&conn, QStringLiteral("MNmTesal"), QStringLiteral("Parámetros"), elimino);
        EXPECT_FALSE(elimino);
        EXPECT_EQ(dialogs.Count(), 1); // no question without a marked row
    }
    EXPECT_EQ(stored().size(), 4u);
}

TEST_F(DRepoDialogsTest, RenamingTwoAppliesBothInOneCallStamped) {
    TFrmEditarDRepo dlg;
    dlg.AfterConstruction();
    bool disenoSinPlan = true, disenoConPlan = false, visible = false;
    WhenModal([&](TForm*) {
        visible = dlg.BitBtnDiseno->isVisibleTo(&dlg);
        ASSERT_TRUE(dlg.QrDRepo->Locate(QStringLiteral("RMT_DREP"), Variant(4)));
        disenoSinPlan = dlg.BitBtnDiseno->Enabled();
        ASSERT_TRUE(dlg.QrDRepo->Locate(QStringLiteral("RMT_DREP"), Variant(2)));
        disenoConPlan = dlg.BitBtnDiseno->Enabled();
        dlg.QrDRepo->Edit();
        dlg.QrDRepo->FieldByName(QStringLiteral("NOM_DREP"))->SetAsString(QStringLiteral("Segundo"));
        // Moving to another row posts the first change.
        ASSERT_TRUE(dlg.QrDRepo->Locate(QStringLiteral("RMT_DREP"), Variant(3)));
        dlg.QrDRepo->Edit();
        dlg.QrDRepo->FieldByName(QStringLiteral("NOM_DREP"))->SetAsString(QStringLiteral("Tercero"));
        dialogs.AnswerButton(mrYes);
        dlg.BitBtnAceptar->Click();
    });
    dlg.EditarReporteDinamico(&conn, &main, 1, QStringLiteral("MNmTesal"), QStringLiteral("ADMIN"),
                              QStringLiteral("Parámetros"));
    EXPECT_TRUE(visible);
    EXPECT_FALSE(disenoSinPlan);
    EXPECT_TRUE(disenoConPlan);
    EXPECT_EQ(dlg.ModalResult(), mrOk);
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_TRUE(dialogs.Last().Text.startsWith(
        QStringLiteral("Está Seguro que Desea Cambiar la Información del Reporte Dinámico?.\rLos cambios")));
    for (auto [n, name] : {std::pair{2, "Segundo"}, std::pair{3, "Tercero"}}) {
        const auto [nom, esta, usua, hora] = detalle(n);
        EXPECT_EQ(nom, QLatin1String(name));
        EXPECT_EQ(esta, QStringLiteral("M"));
        EXPECT_EQ(usua, QStringLiteral("ADMIN"));
        EXPECT_FALSE(hora.startsWith(QStringLiteral("01/01/2026"))) << hora.toStdString();
    }
    EXPECT_EQ(std::get<0>(detalle(1)), QStringLiteral("Listado de parámetros"));
}

TEST_F(DRepoDialogsTest, ABlankNameIsRefusedAndNothingChangedClosesSilently) {
    TFrmEditarDRepo dlg;
    dlg.AfterConstruction();
    QString error;
    WhenModal([&](TForm*) {
        dlg.QrDRepo->Edit();
        dlg.QrDRepo->FieldByName(QStringLiteral("NOM_DREP"))->SetAsString(QStringLiteral("   "));
        try {
            dlg.DBEdtNomDrepExit(nullptr);
        } catch (const Exception& e) {
            error = e.Message;
        }
        dlg.QrDRepo->Cancel();
        dlg.BitBtnAceptar->Click();
    });
    dlg.EditarReporteDinamico(&conn, &main, 1, QStringLiteral("MNmTesal"), QStringLiteral("ADMIN"),
                              QStringLiteral("Parámetros"));
    EXPECT_EQ(error, QStringLiteral("Nuevo Nombre del Reporte Inválido."));
    EXPECT_EQ(dlg.ModalResult(), mrCancel);
    EXPECT_EQ(dialogs.Count(), 0);
}

TEST_F(DRepoDialogsTest, CancelAskedNoKeepsTheChangesYesDropsThem) {
    TFrmEditarDRepo dlg;
    dlg.AfterConstruction();
    bool stillOpen = false;
    WhenModal([&](TForm*) {
        ASSERT_TRUE(dlg.QrDRepo->Locate(QStringLiteral("RMT_DREP"), Variant(3)));
        dlg.QrDRepo->Edit();
        dlg.QrDRepo->FieldByName(QStringLiteral("NOM_DREP"))->SetAsString(QStringLiteral("Cambiado"));
        dlg.QrDRepo->Post();
        dialogs.AnswerButton(mrNo);
        dlg.BitBtnCancelar->Click();
        stillOpen = dlg.isVisible() && dlg.CambiosPendientes();
        dialogs.AnswerButton(mrYes);
        dlg.BitBtnCancelar->Click();
    });
    dlg.EditarReporteDinamico(&conn, &main, 1, QStringLiteral("MNmTesal"), QStringLiteral("ADMIN"),
                              QStringLiteral("Parámetros"));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(dialogs.Count(), 2);
    EXPECT_TRUE(dialogs.Last().Text.endsWith(QStringLiteral("se perderán.\rDesea continuar?.")));
    EXPECT_EQ(std::get<0>(detalle(3)), QStringLiteral("Reporte 3"));
}

TEST_F(DRepoDialogsTest, RedesignReplacesTheStoredDefinitionOnAccept) {
    TfrxDesigner::SetDesignerHook([](TfrxReport* report, TfrxDesigner*) {
        auto* page = report->Pages(0);
        auto* band = new TfrxReportTitle(page);
        band->SetName(QStringLiteral("ReportTitle1"));
        band->SetBounds(0, 0, 700, 20);
    });
    TFrmEditarDRepo dlg;
    dlg.AfterConstruction();
    WhenModal([&](TForm*) {
        ASSERT_TRUE(dlg.QrDRepo->Locate(QStringLiteral("RMT_DREP"), Variant(2)));
        dlg.BitBtnDiseno->Click();
        dialogs.AnswerButton(mrYes);
        dlg.BitBtnAceptar->Click();
    });
    dlg.EditarReporteDinamico(&conn, &main, 1, QStringLiteral("MNmTesal"), QStringLiteral("ADMIN"),
                              QStringLiteral("Parámetros"));
    TfrxReport back;
    back.LoadFromBytes(stored()[2].second);
    EXPECT_NE(back.FindObject(QStringLiteral("ReportTitle1")), nullptr);
    EXPECT_EQ(std::get<1>(detalle(2)), QStringLiteral("M"));
}

TEST_F(DRepoDialogsTest, TheDemoDesignPreviewedFromTheDesignerPrintsAsItRuns) {
    TestSuiteEnvironment env;
    env.writeSuiteFile(QStringLiteral("Version/textos.ini"), "[MONTO0]\r\n");
    LiberarTextosMonto();
    // The designer's preview prepares the report it edits: done here by the designer stand-in.
    QStringList impreso;
    TfrxDesigner::SetDesignerHook([&](TfrxReport* report, TfrxDesigner*) {
        ASSERT_TRUE(report->PrepareReport()) << report->Errors.join(QLatin1Char('\n')).toStdString();
        for (const TfrxPreparedObject& o : report->PreparedPages()->Page(0).Objects)
            if (o.Kind == TfrxPreparedObject::okMemo) impreso << o.Text;
    });
    TFrmEditarDRepo dlg;
    dlg.AfterConstruction();
    WhenModal([&](TForm*) {
        ASSERT_TRUE(dlg.QrDRepo->Locate(QStringLiteral("RMT_DREP"), Variant(1)));
        dlg.BitBtnDiseno->Click();
        dialogs.AnswerButton(mrYes);
        dlg.BitBtnCancelar->Click();
    });
    dlg.EditarReporteDinamico(&conn, &main, 1, QStringLiteral("MNmTesal"), QStringLiteral("ADMIN"),
                              QStringLiteral("Parámetros"));
    const std::string todo = impreso.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(impreso.isEmpty());
    EXPECT_TRUE(impreso.filter(QStringLiteral("Error")).isEmpty()) << todo;
    EXPECT_TRUE(impreso.contains(QStringLiteral("CINCO MIL NOVECIENTOS UN PESOS  MCTE *****"))) << todo;
    for (const char* variable : {"Reporte Dinámico Parámetros", "Mirelo: MNmTesal", "Usuario: ADMIN"})
        EXPECT_TRUE(impreso.contains(QString::fromUtf8(variable))) << variable << "\n" << todo;
}

} // namespace
