// Company selection: the company of the sign-on and every later choice, against the demo server through a
// double that records what the screen asks of it.
#include "MasterFormTestSupport.h"

#include "AdjButton.h"
#include "ExtCtrls.h"
#include "MListComponents.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MsCodigo.h"
#include "StringList.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <gtest/gtest.h>

namespace {

class EmpresasTest : public PantallaTest {
protected:
    void SetUp() override {
        PantallaTest::SetUp();
        PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    }
    void Iniciar() {
        Crear(&doble);
        ASSERT_EQ(Textos(), "");
    }
    // What a user's choice in the combo does.
    void Elegir(const QString& codigo) {
        ASSERT_TRUE(forma->cmbEmpresa->SeleccionarCodigo(codigo)) << codigo.toStdString();
        forma->cmbEmpresa->OnChange(forma->cmbEmpresa);
    }
    void Empresas(const QStringList& codigos) {
        TStringList c, n;
        for (const QString& x : codigos) {
            c.Add(x);
            n.Add(QStringLiteral("Empresa ") + x);
        }
        forma->LlenarEmpresas(c, n);
    }
    int Asignaciones() const { return doble.Llamadas.count(QStringLiteral("AsignaEmpresa")); }
    // The argument of the last AsignaEmpresa: a one-element array holding a 32-bit integer.
    Variant UltimaAsignacion() const {
        for (auto it = doble.Registro.rbegin(); it != doble.Registro.rend(); ++it)
            if (it->first == QLatin1String("AsignaEmpresa")) {
                const Variant& a = it->second.at(0);
                EXPECT_TRUE(a.IsArray());
                EXPECT_EQ(VarArrayHighBound(a), 0);
                EXPECT_EQ(a[0].VarType(), varInteger);
                return a[0];
            }
        ADD_FAILURE() << "AsignaEmpresa was not called";
        return Variant();
    }
    void ColoresSon(TColor color) const {
        for (TPanel* p : {forma->Panel4, forma->PD, forma->pnlUsuario, forma->pnlPrograma, forma->pnlEmpresa})
            EXPECT_EQ(p->Color(), color) << p->Name().toStdString();
    }
    bool InsertarVisible() const { return forma->MNvgdrFrm->IsButtonVisible(nbInsert); }
    TMenuItem* MenuFlags() const { return gRntmComps->ItemAs<TMenuItem>(QStringLiteral("MnuIGnBrenf")); }
    void TemporalLimpio() const {
        EXPECT_FALSE(forma->CdsTemporal->Active());
        EXPECT_EQ(forma->CdsTemporal->CommandText(), QString());
        EXPECT_EQ(forma->CdsTemporal->Filter(), QString());
        EXPECT_FALSE(forma->CdsTemporal->Filtered());
    }

    TServidorDoble doble{DemoDatabasePath()};
};

TEST_F(EmpresasTest, SignOnSelectsTheSessionCompany) {
    Iniciar();
    EXPECT_EQ(Application->Tag, 1);
    EXPECT_EQ(gStEmpresaActual, QStringLiteral("1"));
    EXPECT_EQ(UltimaAsignacion().AsInteger(), 1);
    EXPECT_EQ(forma->DBQbe1->Empresa, QStringLiteral("1"));
    ASSERT_TRUE(forma->QryPrueba->Active()) << "the main query is open, without rows until the user asks";
    EXPECT_EQ(forma->QryPrueba->RecordCount(), 0);
    EXPECT_EQ(gStSqlPrincipal, forma->QryPrueba->CommandText());
    EXPECT_TRUE(gStSqlPrincipal.contains(QStringLiteral("1=0"))) << gStSqlPrincipal.toStdString();
    EXPECT_EQ(forma->pnlEmpresa->Caption(), QStringLiteral("INDMIR"));
    ColoresSon(clBtnFace);
    ASSERT_NE(gSlVariablesFlags, nullptr);
    QStringList flags = gSlVariablesFlags->ToQStringList();
    flags.sort();
    EXPECT_EQ(flags, QStringList({QStringLiteral("REDONDEO_NOMINA"), QStringLiteral("VALIDA_PROTOTIPOS")}));
    ASSERT_NE(MenuFlags(), nullptr);
    EXPECT_TRUE(MenuFlags()->Enabled());
    TemporalLimpio();
}

TEST_F(EmpresasTest, AnotherCompanyEmptiesTheQueryAndIsHighlighted) {
    Iniciar();
    forma->DBQbe1->Mquery(QString());
    ASSERT_EQ(forma->QryPrueba->RecordCount(), 11);
    Elegir(QStringLiteral("2"));
    EXPECT_EQ(Application->Tag, 2);
    EXPECT_EQ(gStEmpresaActual, QStringLiteral("2"));
    EXPECT_EQ(UltimaAsignacion().AsInteger(), 2);
    EXPECT_TRUE(forma->QryPrueba->Active());
    EXPECT_EQ(forma->QryPrueba->RecordCount(), 0) << "no rows of the previous company stay on screen";
    EXPECT_EQ(gStSqlPrincipal, forma->QryPrueba->CommandText());
    EXPECT_EQ(forma->pnlEmpresa->Caption(), QStringLiteral("COMAND"));
    ColoresSon(clInfoBk);
    // After a change the button queries the new company.
    forma->DBQbe1->Mquery(QString());
    EXPECT_EQ(forma->QryPrueba->RecordCount(), 11);
    EXPECT_EQ(forma->QryPrueba->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger(), 2);
    Elegir(QStringLiteral("1"));
    ColoresSon(clBtnFace);
}

TEST_F(EmpresasTest, CompanyZeroHidesInsertAndKeepsTheLastCompany) {
    Iniciar();
    Empresas({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    Elegir(QStringLiteral("2"));
    Elegir(QStringLiteral("0"));
    EXPECT_EQ(Application->Tag, 0);
    EXPECT_EQ(gStEmpresaActual, QStringLiteral("2")) << "choosing no company keeps the last one";
    EXPECT_EQ(UltimaAsignacion().AsInteger(), 0);
    ColoresSon(clInfoBk);
    EXPECT_TRUE(forma->CdsGnEmpre->Active());
    EXPECT_EQ(forma->CdsGnEmpre->Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).AsInteger(), 0);
    EXPECT_EQ(forma->CdsGnEmpre->RecordCount(), 0);
    EXPECT_FALSE(InsertarVisible());
    EXPECT_TRUE(forma->QryPrueba->Active());
    EXPECT_EQ(forma->QryPrueba->RecordCount(), 0);
    EXPECT_TRUE(forma->QryPrueba->CommandText().contains(QStringLiteral("WHERE 1=0")));
    Elegir(QStringLiteral("1"));
    EXPECT_TRUE(InsertarVisible());
    Elegir(QStringLiteral("0"));
    Elegir(QStringLiteral("0"));
    Elegir(QStringLiteral("2"));
    EXPECT_TRUE(InsertarVisible()) << "a second no-company choice must not forget who hid the button";
}

TEST_F(EmpresasTest, InsertRefusedByPermissionIsNeverShownAgain) {
    doble.ReescribirLogin = [](Variant&, Variant& arreglo, QString&) {
        arreglo[SignOnResult::Permissions] = Variant(QStringLiteral("1CSNSSSSSSS"));
    };
    Iniciar();
    ASSERT_FALSE(InsertarVisible());
    Empresas({QStringLiteral("0"), QStringLiteral("1")});
    Elegir(QStringLiteral("0"));
    Elegir(QStringLiteral("1"));
    EXPECT_FALSE(InsertarVisible());
    EXPECT_EQ(forma->MNvgdrFrm->Tag, 0);
}

TEST_F(EmpresasTest, CodeAbove32767BecomesNegative) {
    Iniciar();
    // No demo user has such a company; the double accepts it in the server's place.
    doble.Responder = [](const QString& metodo, TVariantArray&, Variant&) {
        return metodo == QLatin1String("AsignaEmpresa");
    };
    Empresas({QStringLiteral("40000")});
    Elegir(QStringLiteral("40000"));
    EXPECT_EQ(Application->Tag, -25536);
    EXPECT_EQ(gStEmpresaActual, QStringLiteral("40000"));
    EXPECT_EQ(UltimaAsignacion().AsInteger(), -25536);
    EXPECT_EQ(forma->CdsGnEmpre->Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).AsSmallInt(), -25536);
}

TEST_F(EmpresasTest, ExternalFilterLeavesTheMainQueryForTheFilter) {
    Iniciar();
    forma->DBQbe1->Mquery(QString());
    const QString texto = forma->QryPrueba->CommandText();
    gBoFiltroExterno = true;
    Elegir(QStringLiteral("2"));
    EXPECT_EQ(forma->QryPrueba->CommandText(), texto);
    EXPECT_EQ(gStSqlPrincipal, texto);
    EXPECT_EQ(Application->Tag, 2);
}

TEST_F(EmpresasTest, AttachmentButtonsReceiveTheCompany) {
    Iniciar();
    auto* adjuntos = new TAdjButton(forma->PnlMenu);
    adjuntos->SetName(QStringLiteral("AdjPrueba"));
    Elegir(QStringLiteral("3"));
    EXPECT_EQ(adjuntos->Empresa, 3);
}

TEST_F(EmpresasTest, ProgramWithoutFlagVariablesDisablesTheFlagsItem) {
    Iniciar();
    ASSERT_TRUE(MenuFlags()->Enabled());
    gStCodigoPrograma = QStringLiteral("MNmGrutr");
    Elegir(QStringLiteral("2"));
    EXPECT_EQ(gSlVariablesFlags->Count(), 0);
    EXPECT_FALSE(MenuFlags()->Enabled());
    TemporalLimpio();
}

TEST_F(EmpresasTest, FailingFlagStatementLeavesTheAdHocDatasetClean) {
    Iniciar();
    ASSERT_TRUE(MenuFlags()->Enabled());
    doble.Responder = [](const QString& metodo, TVariantArray& args, Variant&) -> bool {
        if (metodo == QLatin1String("AS_GetRecords") &&
            args.at(0).AsString() == QLatin1String("DtsPTemporal"))
            throw EDatabaseError(QStringLiteral("Servidor no disponible"));
        return false;
    };
    EXPECT_THROW(Elegir(QStringLiteral("2")), Exception);
    TemporalLimpio();
    EXPECT_EQ(gSlVariablesFlags->Count(), 0);
    EXPECT_TRUE(MenuFlags()->Enabled()) << "the item keeps its state";
}

TEST_F(EmpresasTest, CodeThatIsNotANumberStopsTheChange) {
    Iniciar();
    const int antes = Asignaciones();
    Empresas({QStringLiteral("G7")});
    EXPECT_THROW(Elegir(QStringLiteral("G7")), EConvertError);
    EXPECT_EQ(Application->Tag, 1);
    EXPECT_EQ(gStEmpresaActual, QStringLiteral("1"));
    EXPECT_EQ(Asignaciones(), antes);
}

TEST_F(EmpresasTest, UsersChoiceInTheComboRunsTheChangeAndFailuresReachTheDisplay) {
    Iniciar();
    Empresas({QStringLiteral("3"), QStringLiteral("G7")});
    forma->cmbEmpresa->setCurrentIndex(0);
    emit forma->cmbEmpresa->activated(0);
    EXPECT_EQ(Application->Tag, 3);
    EXPECT_EQ(Textos(), "");
    forma->cmbEmpresa->setCurrentIndex(1);
    emit forma->cmbEmpresa->activated(1);
    ASSERT_EQ(dialogos.Count(), 1) << "the conversion error is shown, not swallowed";
    EXPECT_TRUE(dialogos.Last().Text.contains(QStringLiteral("G7"))) << Textos();
    EXPECT_EQ(Application->Tag, 3);
}

} // namespace
