// The screen's audit user edit: bound to the row's stamp of its last user, never typed into, hidden, and
// limited only by the field's own width.
#include "ModuleTestSupport.h"

#include "DB.h"
#include "DBCtrls.h"
#include "XClientDataSet.h"

#include <gtest/gtest.h>

namespace {

class UsuarioAuditoriaTest : public PantallaModuloTest {};

TEST_F(UsuarioAuditoriaTest, TheAuditUserEditShowsTheRowsStampWhole) {
    Cargar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), nullptr,
           QStringLiteral("AND COD_GRUT = 3"));
    ASSERT_EQ(Qry()->RecordCount(), 1);
    auto* edit = qobject_cast<TDBEdit*>(FrmNmTesal->FindComponent(QStringLiteral("DBEUsuario")));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit, FrmNmTesal->DBEUsuario);
    EXPECT_EQ(edit->DataSource(), FrmNmTesal->dtsFrm);
    TField* campo = Qry()->FieldByName(QStringLiteral("ACT_USUA"));
    EXPECT_EQ(edit->Field(), campo);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_FALSE(edit->Visible());
    EXPECT_FALSE(edit->TabStop());
    // No limit of its own: the field's width is the only one.
    EXPECT_EQ(edit->MaxLength(), campo->Size());

    // Work group 3 was last written by DIGITA; a stamp of the field's whole width shows whole as well.
    EXPECT_EQ(edit->text().trimmed(), QStringLiteral("DIGITA"));
    for (const QString& usuario : {QStringLiteral("ABCDEFGH"), QStringLiteral("X")}) {
        Qry()->Edit();
        campo->SetAsString(usuario);
        EXPECT_EQ(edit->text().trimmed(), usuario);
        Qry()->Cancel();
    }
    EXPECT_EQ(edit->text().trimmed(), QStringLiteral("DIGITA"));
}

} // namespace
