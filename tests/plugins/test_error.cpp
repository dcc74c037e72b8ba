// The error window as the screen's exception handler calls it.
#include "MOpError.h"
#include "PluginTestSupport.h"

#include "Buttons.h"
#include "StdCtrls.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

class Error : public UiTest {
protected:
    TPGnMostrarError mostrar = nullptr;
    void SetUp() override {
        UiTest::SetUp();
        const HMODULE h = LoadLibrary("MOpError.dll");
        ASSERT_NE(h, 0u) << LibraryLastError().toStdString();
        mostrar = GetProcAddressAs<TPGnMostrarError>(h, "PGnMostrarError");
        ASSERT_NE(mostrar, nullptr);
        // The window itself shows only with the desktop's dialogs; the scripted ones get a message box.
        SetDialogService(nullptr);
    }
    struct Vista {
        QString titulo, mensaje, tipo, detalles;
    };
    // Shows the error and reads the window before closing it with its button.
    Vista Mostrar(const QString& tipo, Exception* e, uint32_t ventana = 0) {
        Vista v;
        WhenModal([&](TForm* f) {
            v.titulo = f->Caption();
            v.mensaje = f->findChild<TLabel*>("LblMensaje")->Caption();
            v.tipo = f->findChild<TLabel*>("LblTipo")->Caption();
            v.detalles = f->findChild<TMemo*>("MemDetalles")->Text();
            f->findChild<TBitBtn*>("BtnCopiar")->Click();
            f->findChild<TBitBtn*>("BtnAceptar")->Click();
        });
        TBstr titulo("GESTIÓN Y ADMÓN. DE REC. HUMANOS - Nómina - Parámetros Disponibles"), letra(tipo);
        mostrar(ventana, titulo, letra, 0, e);
        return v;
    }
};

TEST_F(Error, TheWindowShowsTheMessageItsKindAndDetailsToCopy) {
    auto* pantalla = new TForm(nullptr);
    pantalla->SetName("FrmNmTesal");
    EDatabaseError e("El Grupo de Trabajo NO Existe  !!!");
    const Vista v = Mostrar("D", &e, pantalla->Handle());
    EXPECT_EQ(v.titulo, "GESTIÓN Y ADMÓN. DE REC. HUMANOS - Nómina - Parámetros Disponibles");
    EXPECT_EQ(v.mensaje, "El Grupo de Trabajo NO Existe  !!!");
    EXPECT_EQ(v.tipo, "Tipo: D - Error de base de datos");
    const QStringList lineas = v.detalles.split('\n');
    ASSERT_EQ(lineas.size(), 5);
    EXPECT_EQ(lineas[0], "Mensaje: El Grupo de Trabajo NO Existe  !!!");
    EXPECT_EQ(lineas[1], "Tipo: D - Error de base de datos");
    EXPECT_EQ(lineas[2], "Clase: EDatabaseError");
    EXPECT_TRUE(lineas[3].startsWith("Fecha y hora: ")) << lineas[3].toStdString();
    EXPECT_EQ(lineas[3].size(), QString("Fecha y hora: dd/mm/yyyy hh:nn:ss").size());
    EXPECT_EQ(lineas[4], "Programa: plugins_error - TForm (FrmNmTesal)");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), v.detalles);
    delete pantalla;
}

TEST_F(Error, EachKindHasItsText) {
    EOutOfResources recursos("Sin recursos");
    EConvertError conversion("'x' no es un número entero válido");
    Exception otra("Otra falla");
    struct Caso {
        const char* letra;
        Exception* e;
        const char* tipo;
        const char* clase;
    };
    const Caso casos[] = {
        {"R", &recursos, "Tipo: R - Recursos del sistema agotados", "Clase: EOutOfResources"},
        {"C", &conversion, "Tipo: C - Error de conversión de datos", "Clase: EConvertError"},
        {"X", &otra, "Tipo: X - Error de la aplicación", "Clase: Exception"},
        {"G", nullptr, "Tipo: G - Error general", "Clase: (sin objeto de excepción)"},
    };
    for (const Caso& c : casos) {
        const Vista v = Mostrar(c.letra, c.e);
        EXPECT_EQ(v.tipo.toStdString(), c.tipo);
        EXPECT_TRUE(v.detalles.contains(QString::fromUtf8(c.clase))) << v.detalles.toStdString();
        EXPECT_TRUE(v.detalles.endsWith("Programa: plugins_error")) << v.detalles.toStdString();
    }
    EXPECT_EQ(Mostrar("G", nullptr).mensaje, "Se produjo un error sin descripción.");
}

TEST_F(Error, AScriptedDialogServiceGetsTheErrorAsAMessageBox) {
    SetDialogService(&dialogs);
    dialogs.AnswerButton(mrOk);
    EDatabaseError e("El Grupo de Trabajo NO Existe");
    TBstr titulo("Parámetros Disponibles"), letra("D");
    mostrar(0, titulo, letra, 0, &e);
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().Kind, TDialogKind::MessageBox);
    EXPECT_EQ(dialogs.Last().Title, "Parámetros Disponibles");
    EXPECT_EQ(dialogs.Last().Text, "El Grupo de Trabajo NO Existe.");
    EXPECT_EQ(dialogs.Last().Icon, TDialogIcon::Error);
}

} // namespace
