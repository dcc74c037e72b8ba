// The available-parameters screen on the demo server, created as the load export creates it: what the demo
// users may do there, and what the server refuses whatever the client sends.
#include "ModuleTestSupport.h"

#include "Buttons.h"
#include "ComCtrls.h"
#include "DNmTesal.h"
#include "ExtCtrls.h"
#include "Libraries.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "UNmTesal.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kEmpresa1 = QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1");

class PantallaPermisosTest : public PantallaModuloTest {
protected:
    double PorSala(int fila) {
        XClientDataSet* lector = Leer(kEmpresa1 + QStringLiteral(" ORDER BY COD_GRUT"));
        lector->MoveBy(fila);
        const double v = lector->FieldByName(QStringLiteral("POR_SALA"))->AsFloat();
        delete lector;
        return v;
    }
};

TEST_F(PantallaPermisosTest, ConsultOnlyUserBrowsesAndQueriesButChangesNothingInTheScreen) {
    Cargar(QStringLiteral("CONSULTA"), QStringLiteral("Consulta.2025"));
    TFrmNmTesal* f = FrmNmTesal;
    EXPECT_EQ(gStPermConsultar, QStringLiteral("S"));
    for (TNavigateBtn b : {nbInsert, nbDelete, nbEdit, nbPost, nbCancel})
        EXPECT_FALSE(f->MNvgdrFrm->IsButtonVisible(b)) << int(b);
    for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast})
        EXPECT_TRUE(f->MNvgdrFrm->IsButtonVisible(b)) << int(b);

    Consultar();
    ASSERT_EQ(Qry()->RecordCount(), 11);
    EXPECT_EQ(f->Panel4->Caption(), QStringLiteral("11"));
    RtDispatch([&] { f->MNvgdrFrm->BtnClick(nbNext); });
    EXPECT_EQ(Qry()->RecNo(), 2);
    f->DBQbe1->Mquery(QStringLiteral(" AND COD_GRUT = 3"));
    EXPECT_EQ(Qry()->RecordCount(), 1);
    Consultar();
    const double antes = PorSala(0);

    // From the keyboard: typing in the grid and Down past the last row start nothing.
    f->DBGFrm->setFocus();
    QTest::keyClicks(f->DBGFrm, QStringLiteral("7"));
    Qry()->Last();
    QTest::keyClick(f->DBGFrm, Qt::Key_Down);
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(Qry()->RecordCount(), 11);
    // From code: every change is refused and the row stays as it is.
    Qry()->First();
    EXPECT_THROW(Qry()->Edit(), Exception);
    EXPECT_THROW(Qry()->Append(), Exception);
    EXPECT_THROW(Qry()->Delete(), EAbort) << "the delete guard refuses before anything is asked";
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(Qry()->RecordCount(), 11);
    EXPECT_EQ(dialogos.Count(), 0) << Textos();
    EXPECT_EQ(PorSala(0), antes);
}

TEST_F(PantallaPermisosTest, ServerRefusesTheConsultOnlyUsersDirectApplies) {
    Cargar(QStringLiteral("CONSULTA"), QStringLiteral("Consulta.2025"));
    const double antes = PorSala(0);
    // A dataset of the client's own on the screen's connection, with none of the screen's guards.
    auto* directo = new XClientDataSet(FrmNmTesal);
    directo->ProviderName = QStringLiteral("DtsPNmTesal");
    directo->SetRemoteServer(FrmNmTesal->DCOMCnction);
    directo->SetCommandText(kEmpresa1 + QStringLiteral(" ORDER BY COD_GRUT"));
    directo->Open();
    ASSERT_EQ(directo->RecordCount(), 11);

    directo->Edit();
    directo->FieldByName(QStringLiteral("POR_SALA"))->SetAsFloat(antes + 1);
    EXPECT_ANY_THROW(directo->Post());
    ASSERT_EQ(directo->LastApplyErrors().size(), 1);
    EXPECT_TRUE(directo->LastApplyErrors()[0].contains(QStringLiteral("no tiene permiso")))
        << directo->LastApplyErrors()[0].toStdString();
    directo->Cancel();

    directo->Last();
    EXPECT_ANY_THROW(directo->Delete());
    EXPECT_TRUE(directo->LastApplyErrors().value(0).contains(QStringLiteral("no tiene permiso")));

    QString error;
    Variant sentencia =
        VarArrayOf({Variant(QStringLiteral("UPDATE NM_TESAL SET POR_SALA = 1 WHERE COD_EMPR = 1"))});
    Variant salida;
    EXPECT_EQ(FrmNmTesal->DCOMCnction->AppServer()
                  .Call(QStringLiteral("EjecutarSQL"), {&sentencia, &salida, &error})
                  .AsInteger(),
              1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(PorSala(0), antes);
    auto* recuento = new XClientDataSet(FrmNmTesal);
    recuento->ProviderName = QStringLiteral("DtsPNmTesal");
    recuento->SetRemoteServer(FrmNmTesal->DCOMCnction);
    recuento->SetCommandText(kEmpresa1);
    recuento->Open();
    EXPECT_EQ(recuento->RecordCount(), 11) << "the refused delete left the row on the server";
}

TEST_F(PantallaPermisosTest, AuditorsSeeTheAuditColumnsAfterTheScreensOwn) {
    Cargar(QStringLiteral("AUDITOR"), QStringLiteral("Auditor.2025"));
    EXPECT_TRUE(gBoUsuarioAuditor);
    TDBGridColumns& columnas = FrmNmTesal->DBGFrm->Columns();
    ASSERT_EQ(columnas.Count(), 12);
    EXPECT_EQ(columnas[0]->FieldName(), QStringLiteral("COD_GRUT"));
    EXPECT_EQ(columnas[8]->FieldName(), QStringLiteral("NUM_HOME"));
    EXPECT_EQ(columnas[9]->FieldName(), QStringLiteral("act_usua"));
    EXPECT_EQ(columnas[10]->FieldName(), QStringLiteral("act_hora"));
    EXPECT_EQ(columnas[11]->FieldName(), QStringLiteral("act_esta"));
    Consultar();
    EXPECT_NE(columnas[9]->Field(), nullptr) << "matched without regard to case";
}

TEST_F(PantallaPermisosTest, OtherUsersSeeNoAuditColumns) {
    Cargar(QStringLiteral("DIGITA"), QStringLiteral("Digita.2025"));
    EXPECT_FALSE(gBoUsuarioAuditor);
    EXPECT_EQ(FrmNmTesal->DBGFrm->Columns().Count(), 9);
}

TEST_F(PantallaPermisosTest, DataModuleOutlivingTheScreenGetsItsHandlersBack) {
    Cargar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    ASSERT_TRUE(Qry()->BeforeEdit);
    FreeComponent(FrmNmTesal.data());
    // What the unload export does next: the data module goes after the screen.
    EXPECT_FALSE(Qry()->AfterOpen);
    EXPECT_FALSE(Qry()->BeforeDelete);
    EXPECT_FALSE(Qry()->BeforeEdit);
    EXPECT_FALSE(Qry()->BeforeInsert);
    EXPECT_FALSE(Application->OnException);
    EXPECT_FALSE(Application->OnHint);
}

} // namespace

// What the user finds on the screen before any capability is complete: every enabled toolbar button and menu
// command does something, every toolbar button shows its picture, and one view of the data at a time.
class MarcoPantallaTest : public PantallaPermisosTest,
                          public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(MarcoPantallaTest, EveryEnabledCommandActsAndEveryToolbarButtonHasItsPicture) {
    Cargar(QString::fromLatin1(GetParam().first), QString::fromLatin1(GetParam().second));
    for (QObject* o : FrmNmTesal->Components()) {
        if (auto* b = qobject_cast<TSpeedButton*>(o)) {
            if (b->parentWidget() != FrmNmTesal->PnlMenu) continue;
            EXPECT_FALSE(b->Glyph().isNull()) << b->Name().toStdString();
            if (b->metaObject() == &TSpeedButton::staticMetaObject && b->Enabled()) {
                EXPECT_TRUE(bool(b->OnClick)) << b->Name().toStdString() << " is enabled and does nothing";
            }
        }
        auto* m = qobject_cast<TMenuItem*>(o);
        // The connection caption in the menu bar is a display, not a command.
        if (!m || m == FrmNmTesal->InfoBde || m->Count() > 0 || m->Caption() == QLatin1String("-")) continue;
        if (m->Enabled() && m->Visible()) {
            EXPECT_TRUE(bool(m->OnClick)) << m->Caption().toStdString() << " is enabled and does nothing";
        }
    }
    EXPECT_GE(FrmNmTesal->TBtnFiltro->ImageIndex(), 0);
    EXPECT_FALSE(FrmNmTesal->ImgMirelo->Picture().isNull());
}

INSTANTIATE_TEST_SUITE_P(Usuarios, MarcoPantallaTest,
                         ::testing::Values(std::pair("ADMIN", "Admin.2025"),
                                           std::pair("CONSULTA", "Consulta.2025")));

TEST_F(PantallaPermisosTest, GridAndFormViewShowOneAtATime) {
    Cargar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    TfrmFormaMaestro* f = FrmNmTesal;
    auto vistas = [f] { return std::pair(f->ScBFrm->isHidden(), f->DBGFrm->isHidden()); };
    EXPECT_EQ(vistas(), std::pair(false, true)) << "the form view first";
    Consultar();
    EXPECT_EQ(vistas(), std::pair(true, false)) << "a query brings the grid";
    f->SpeedButton1->Click();
    EXPECT_EQ(vistas(), std::pair(false, true));
    f->DBGFrmDblClick(f->DBGFrm);
    EXPECT_EQ(vistas(), std::pair(true, false));
    f->Tabla1->Click();
    EXPECT_EQ(vistas(), std::pair(false, true));
}
