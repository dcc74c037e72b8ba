// The screen as a user works it all day from the keyboard and the mouse, on the offscreen platform: keys and
// clicks go through QTest to the widgets that have the focus, and the stored rows are read back.
#include "ModuleTestSupport.h"

#include "Buttons.h"
#include "ComCtrls.h"
#include "DB.h"
#include "DBCtrls.h"
#include "ExtCtrls.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "StdCtrls.h"
#include "XClientDataSet.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class TecladoTest : public PantallaModuloTest {
protected:
    void Abrir(const QString& usuario = QStringLiteral("ADMIN"), const QString& clave = QStringLiteral("Admin.2025"),
               const QString& filtro = QString()) {
        Cargar(usuario, clave, nullptr, filtro);
        FrmNmTesal->resize(1000, 700);
        FrmNmTesal->show();
        FrmNmTesal->activateWindow();
        QApplication::processEvents();
    }
    TField* F(const char* nombre) const { return Qry()->FieldByName(QString::fromLatin1(nombre)); }
    static QWidget* Foco() { return QApplication::focusWidget(); }
    static void Esperar() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    static void Tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* w = Foco();
        ASSERT_NE(w, nullptr) << "nothing has the focus";
        QTest::keyClick(w, k, m);
        Esperar();
    }
    static void Escribir(const QString& texto) {
        QWidget* w = Foco();
        ASSERT_NE(w, nullptr) << "nothing has the focus";
        QTest::keyClicks(w, texto);
        Esperar();
    }
    int Filas(int empresa) {
        std::unique_ptr<XClientDataSet> l(
            Leer(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = %1").arg(empresa)));
        return l->RecordCount();
    }
};

TEST_F(TecladoTest, InvalidAuditDateAndTabShowsOneSpanishMessageAndLeavesTheScreenUsable) {
    Abrir();
    Consultar();
    Esperar();
    FrmNmTesal->SpFiltroFecha->Click();
    Esperar();
    ASSERT_TRUE(FrmNmTesal->EdtFecIfil->isVisible());
    ASSERT_EQ(Foco(), FrmNmTesal->EdtFecIfil);
    FrmNmTesal->EdtFecIfil->selectAll();
    Escribir(QStringLiteral("31/02/2025"));
    Tecla(Qt::Key_Tab);
    Esperar();
    EXPECT_EQ(Textos(), "Formato de Fecha no Válido.");
    EXPECT_TRUE(FrmNmTesal->isEnabled());
    EXPECT_TRUE(FrmNmTesal->EdtFecFfil->isEnabled());
    EXPECT_TRUE(FrmNmTesal->EdtFecIfil->isEnabled());
    EXPECT_TRUE(FrmNmTesal->DBGFrm->isEnabled());
    EXPECT_EQ(Foco(), FrmNmTesal->EdtFecIfil) << "the wrong date is to be mended";
}

} // namespace
