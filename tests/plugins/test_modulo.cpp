// The error library on the module's own screen: the data module's validation message reaches the user in
// the suite's error window, with the screen's title and the kind of the failure.
#include "ModuleTestSupport.h"

#include "Buttons.h"
#include "Libraries.h"
#include "MNotas.h"
#include "StdCtrls.h"
#include "XClientDataSet.h"

#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

class Modulo : public PantallaModuloTest {};

TEST_F(Modulo, TheErrorWindowShowsTheDataModulesValidation) {
    SetPluginFolder(MIRELO_BIN_DIR);
    Cargar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    Consultar();
    QString titulo, mensaje, tipo;
    // The window itself shows with the desktop's dialogs.
    SetDialogService(nullptr);
    WhenModalShown([&](TForm* f) {
        titulo = f->Caption();
        mensaje = f->findChild<QTextEdit*>("MemMensaje")->toPlainText();
        tipo = f->findChild<TLabel*>("LblTipo")->Caption();
        f->findChild<TBitBtn*>("BtnAceptar")->Click();
    });
    RtDispatch([&] {
        Qry()->Append();
        Qry()->FieldByName("COD_GRUT")->SetAsInteger(99);
        Qry()->FieldByName("PRO_SALA")->SetAsInteger(10);
        Qry()->FieldByName("PRO_NSAL")->SetAsInteger(20);
        Qry()->Post();
    });
    SetDialogService(&dialogos);
    EXPECT_EQ(mensaje, "El Grupo de Trabajo NO Existe  !!!");
    EXPECT_EQ(tipo, "Tipo: X - Error de la aplicación");
    EXPECT_EQ(titulo, FrmNmTesal->NotasMirelo->TituloForma);
    EXPECT_FALSE(titulo.isEmpty());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    Qry()->Cancel();
}

} // namespace
