#pragma once
// What the plug-in libraries' tests share: the demo server signed on as a user of MNmTesal, the screen's
// dataset on NM_TESAL of company 1, the real libraries loaded from the build's folder as the screen loads
// them, and owned wide strings for their arguments.
#include "Libraries.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "WideStrings.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QStringList>
#include <memory>

using TBstr = OwnedBstr;

class PluginTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The export of a library of the plug-in folder; fails the test when either is missing.
    template <class F> F Export(const char* libreria, const char* nombre) {
        const HMODULE h = LoadLibrary(QString::fromLatin1(libreria));
        EXPECT_NE(h, 0u) << LibraryLastError().toStdString();
        auto f = GetProcAddressAs<F>(h, nombre);
        EXPECT_NE(f, nullptr) << LibraryLastError().toStdString();
        return f;
    }

    // Rows of a statement through the connection, one tab-joined line per row.
    QStringList Filas(const QString& sql);
    // Stores a chart row of MNmTesal as any client would.
    void GuardarGrafica(int numero, const QString& nombre, const QByteArray& definicion);
    // Top-level windows of that object name, now showing.
    static QList<QWidget*> Ventanas(const QString& nombre);

    TestSuiteEnvironment entorno;
    XDCOMConnection conexion;
    XClientDataSet datos;
};
