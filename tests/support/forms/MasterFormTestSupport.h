#pragma once
// What the master form's tests share: the Qt application, a demo database, a screen on the master form bound
// to a main dataset as the module's screen binds its own, and a server double for answers the demo server
// does not give.
#include "AppServerIntf.h"
#include "Dialogs.h"
#include "TestSupport.h"
#include "Ugnnorma.h"
#include "UiTestSupport.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class TServerCore;
class XClientDataSet;

// The demo database, made once per test program (hashing the demo passwords takes a while).
QString DemoDatabasePath();

// A screen as a module builds it: the main dataset on NM_TESAL bound before the sign-on, program "MNmTesal".
class TFrmPrueba : public TfrmFormaMaestro {
    Q_OBJECT
public:
    explicit TFrmPrueba(QObject* owner = nullptr);
    void FormCreate(TObject* Sender);
    XClientDataSet* QryPrueba = nullptr;
    using TfrmFormaMaestro::Lista;
    // Runs before the sign-on, with the connection made (a server double goes in here).
    std::function<void(TFrmPrueba*)> AntesDeIniciar;
};

// A real session on the demo database whose sign-on answer a test may rewrite.
class TServidorDoble : public IAppServer {
public:
    explicit TServidorDoble(const QString& dbPath);
    ~TServidorDoble() override;
    Variant Invoke(const QString& method, TVariantArray& args) override;
    // Called with ProgramLogin's result, output array and error after the real server answered.
    std::function<void(Variant& resultado, Variant& arreglo, QString& error)> ReescribirLogin;
    // Asked before every call; answering true (with the result set) keeps the call from the real server. It
    // may raise, as a failing server would.
    std::function<bool(const QString& metodo, TVariantArray& args, Variant& resultado)> Responder;
    QStringList Llamadas;
    // Each call with its arguments as they came in.
    std::vector<std::pair<QString, TVariantArray>> Registro;
    // Registers the double as a local server class of its own (until it goes) and names that class in the
    // session values, so a screen created as the load export creates it reaches the double from its first
    // call. Call after PrepararSesion.
    void Registrar();

private:
    std::unique_ptr<TServerCore> m_core;
    std::unique_ptr<IAppServer> m_sesion;
    bool m_registrado = false;
};

// Session values as the load export leaves them for a demo user on the local SQLite server.
void PrepararSesion(const QString& usuario, const QString& clave, const QString& permisos);

// A screen signed on by its creation, as the load export creates it, with scripted dialogs, a temporary suite
// folder and no plug-in libraries.
class PantallaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The double, when given, answers in place of the local server from before the sign-on on.
    void Crear(TServidorDoble* doble = nullptr);
    // The texts shown, one per dialog, joined so a failure prints them readably.
    std::string Textos() const;

    TestSuiteEnvironment entorno;
    TestTempDir sinLibrerias;
    TTestDialogs dialogos;
    TFrmPrueba* forma = nullptr;
};
