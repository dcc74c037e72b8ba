// The available-parameters screen as the load export creates it on the demo server: opened by the host's
// external filter, and the whole job of a user from sign-on to closing.
#include "ModuleTestSupport.h"

#include "CNmTesal.h"
#include "DB.h"
#include "ExtCtrls.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "XClientDataSet.h"

#include <gtest/gtest.h>

namespace {

class PantallaTestModulo : public PantallaModuloTest {
protected:
    TField* F(const char* nombre) const { return Qry()->FieldByName(QString::fromLatin1(nombre)); }
};

TEST_F(PantallaTestModulo, ExternalFilterOpensThePositionedRowsInTheGrid) {
    Cargar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), nullptr,
           QStringLiteral("AND COD_GRUT = 3"));
    EXPECT_EQ(Textos(), "");
    EXPECT_FALSE(gBoFiltroExterno);
    EXPECT_EQ(Qry()->CommandText(),
              QStringLiteral("SELECT * FROM NM_TESAL\r\n WHERE COD_EMPR = 1  AND COD_GRUT = 3"));
    ASSERT_EQ(Qry()->RecordCount(), 1);
    EXPECT_EQ(F("COD_GRUT")->AsInteger(), 3);
    EXPECT_FALSE(FrmNmTesal->ScBFrm->Visible()) << "the grid shows the rows";
    EXPECT_EQ(Qry()->State(), dsBrowse);
}

TEST_F(PantallaTestModulo, AuditorsOpenedByTheFilterSeeTheAuditColumns) {
    Cargar(QStringLiteral("AUDITOR"), QStringLiteral("Auditor.2025"), nullptr,
           QStringLiteral("AND COD_GRUT = 3"));
    EXPECT_EQ(Textos(), "");
    ASSERT_EQ(Qry()->RecordCount(), 1);
    // Opened by the sign-on itself, with no query of the user's: the audit columns are bound to the opened
    // row's fields at once and show its stored stamp (work group 3 was last written by DIGITA).
    TDBGridColumns& columnas = FrmNmTesal->DBGFrm->Columns();
    ASSERT_EQ(columnas.Count(), 12);
    const char* auditoria[] = {"ACT_USUA", "ACT_HORA", "ACT_ESTA"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(columnas[9 + i]->Field(), F(auditoria[i])) << auditoria[i];
    ASSERT_NE(columnas[9]->Field(), nullptr);
    EXPECT_EQ(columnas[9]->Field()->AsString().trimmed(), QStringLiteral("DIGITA"));
    EXPECT_EQ(columnas[11]->Field()->AsString(), QStringLiteral("A"));
}

TEST_F(PantallaTestModulo, ExternalFilterWithoutMatchStartsTheRowFromIt) {
    Cargar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), nullptr,
           QStringLiteral("and cod_grut = 12 AND POR_SALA = 10"));
    EXPECT_EQ(Textos(), "");
    ASSERT_EQ(Qry()->State(), dsInsert);
    EXPECT_EQ(F("COD_EMPR")->AsInteger(), 1);
    EXPECT_EQ(F("COD_GRUT")->AsInteger(), 12);
    EXPECT_EQ(F("POR_SALA")->AsFloat(), 10.0);
    EXPECT_EQ(F("ACT_ESTA")->AsString(), QStringLiteral("A"));
    Qry()->Cancel();
}

TEST_F(PantallaTestModulo, ExternalFilterThatIsNoPlainConditionIsRefusedAndNothingIsQueried) {
    Cargar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), nullptr,
           QStringLiteral("AND COD_GRUT = 3 OR 1=1"));
    EXPECT_NE(Textos().find("El filtro externo no es válido"), std::string::npos) << Textos();
    EXPECT_FALSE(gBoFiltroExterno);
    EXPECT_TRUE(Qry()->Active());
    EXPECT_EQ(Qry()->RecordCount(), 0);
    EXPECT_FALSE(Qry()->CommandText().contains(QStringLiteral("OR")));
}

} // namespace

namespace {

TEST_F(PantallaTestModulo, UserWithoutCompaniesQueriesAndChangesNothing) {
    PrepararSesion(QStringLiteral("SINEMPR"), QStringLiteral("Sinempr.2025"), QStringLiteral("1CSSSSSSSSS"));
    TFrmNmTesal* frm = CrearFormas();
    ASSERT_NE(frm, nullptr);
    EXPECT_NE(Textos().find("no tiene permisos para la(s) empresa(s) del sistema."), std::string::npos);
    EXPECT_FALSE(Qry()->Active());
    EXPECT_TRUE(Qry()->CommandText().contains(QStringLiteral("1=0")));
    EXPECT_FALSE(frm->DBQbe1->Enabled());
    EXPECT_FALSE(frm->QBE1->Enabled());
    for (TNavigateBtn b : {nbInsert, nbDelete, nbEdit, nbPost, nbCancel})
        EXPECT_FALSE(frm->MNvgdrFrm->IsButtonVisible(b)) << int(b);
    EXPECT_ANY_THROW(Qry()->Append());
    Qry()->Open();
    EXPECT_EQ(Qry()->RecordCount(), 0) << "a list printed now finds no rows";
    EXPECT_THROW(Qry()->Append(), EAbort);
    EXPECT_EQ(frm->cmbEmpresa->Style(), csDropDownList);
}

} // namespace
