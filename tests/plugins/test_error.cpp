// The error window as the screen's exception handler calls it.
#include "PluginExports.h"
#include "PluginTestSupport.h"

#include "Buttons.h"
#include "StdCtrls.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QtMath>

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
            v.mensaje = f->findChild<QTextEdit*>("MemMensaje")->toPlainText();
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

// A long value (a number typed without end, a long text) wraps inside a window of fixed width: every line
// shows from the first, and a message too long for the window scrolls instead of growing it.
TEST_F(Error, ALongMessageWrapsInsideABoundedWindow) {
    const struct {
        const char* what;
        QString texto;
        bool desplaza; // too long to show whole: scrolls
    } casos[] = {
        {"short", "El Grupo de Trabajo NO Existe  !!!", false},
        {"a long value without blanks",
         QStringLiteral("'%1' no es un número válido para el campo 'Valor Servicio Hora'")
             .arg(QString(180, '9')),
         false},
        {"a long text", QString("Prototipo Base Salarial fuera de rango. ").repeated(6), false},
        {"too long for any window", QString(3000, 'x'), true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.what);
        EConvertError e(c.texto);
        QSize ventana;
        QRect area;
        int altoTexto = 0, inicio = -1;
        bool barra = false;
        QString mostrado;
        WhenModal([&](TForm* f) {
            QApplication::processEvents();
            ventana = f->frameGeometry().size();
            auto* m = f->findChild<QTextEdit*>("MemMensaje");
            area = QRect(m->mapTo(f, QPoint(0, 0)), m->viewport()->size());
            altoTexto = qCeil(m->document()->size().height());
            barra = m->verticalScrollBar()->isVisible();
            inicio = m->verticalScrollBar()->value();
            mostrado = m->toPlainText();
            QTest::keyClick(f, Qt::Key_Escape);
        });
        TBstr titulo("Parámetros Disponibles"), letra("C");
        mostrar(0, titulo, letra, 0, &e);
        EXPECT_EQ(mostrado, c.texto.trimmed());
        EXPECT_LE(ventana.width(), 560);
        EXPECT_LE(ventana.height(), 480);
        EXPECT_GE(area.top(), 0);
        EXPECT_EQ(inicio, 0) << "the first line shows";
        EXPECT_EQ(barra, c.desplaza);
        if (!c.desplaza) {
            EXPECT_LE(altoTexto, area.height()) << "every line shows";
        }
    }
}

} // namespace
