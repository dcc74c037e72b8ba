#pragma once
// What the Word-merge tests share: a signed-on connection to a copy of the demo database, the main dataset
// over NM_TESAL of company 1, a temporary suite folder and desktop, and a program launcher that records what
// would have been started instead of starting it.
#include "DemoConnection.h"
#include "DemoData.h"
#include "DemoDatabase.h"
#include "ServerCore.h"
#include "Shell.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QByteArray>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

struct TArranque {
    QString Programa;
    QStringList Argumentos;
};

class WordTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The program's definitions, through a dataset of the test's own.
    void AbrirDefiniciones(XClientDataSet& cds);
    // The program's rows of GN_CWORD as the server has them now, by sequence number.
    std::map<int, std::map<QString, QString>> Filas();
    static QByteArray Leer(const QString& archivo);
    static void Escribir(const QString& archivo, const QByteArray& bytes);
    QString CarpetaWord() const { return escritorio.file(QStringLiteral("Desktop/Mirelo Combinacion Word")); }

    TestSuiteEnvironment entorno;
    TestTempDir escritorio, datos;
    QString base;
    std::unique_ptr<TServerCore> core;
    std::unique_ptr<TServerSession> sesion;
    XDCOMConnection* conexion = nullptr;
    XClientDataSet* qry = nullptr;
    QStringList programas{QStringLiteral("lowriter")};
    bool arrancaBien = true, abreBien = true;
    std::vector<TArranque> arranques;
    QStringList abiertos;

private:
    QByteArray FHome;
};
