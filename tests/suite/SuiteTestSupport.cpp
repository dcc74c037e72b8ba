#include "SuiteTestSupport.h"

#include "ServerCore.h"
#include "ServerIdentities.h"

#include <QApplication>
#include <gtest/gtest.h>

void EnsureSuiteApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "suite_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
}

void SetLocalIdentity(XDCOMConnection& c) {
    c.ComputerName.clear();
    c.ServerGUID = QString::fromUtf16(ServerIdentities::LocalClassGuid);
    c.ServerName = QString::fromUtf16(ServerIdentities::LocalServerName);
    c.SetServerGUID(QString::fromUtf16(ServerIdentities::LocalClassGuid));
    c.SetServerName(QString::fromUtf16(ServerIdentities::LocalServerName));
    c.PublicKeyToken = QString::fromUtf16(ServerIdentities::LocalPublicKeyToken);
}

void SetRemoteIdentity(XDCOMConnection& c, const QString& computerName) {
    c.ComputerName = computerName;
    c.ServerGUID = QString::fromUtf16(ServerIdentities::RemoteClassGuid);
    c.ServerName = QString::fromUtf16(ServerIdentities::RemoteServerName);
    c.SetServerGUID(QString());
    c.SetServerName(QString());
    c.PublicKeyToken.clear();
}

void ConnectLocal(XDCOMConnection& c, const QString& dbPath) {
    SetLocalIdentity(c);
    c.SetConnected(true);
    QString protocol = QStringLiteral("SQLITE"), address = dbPath;
    c.AppServer().Call(QStringLiteral("Set_Appserver"), {&protocol, &address});
}

int SignOn(XDCOMConnection& c, const QString& user, const QString& password, QChar type, int company,
           Variant& result, QString& error, const QString& protocol) {
    Variant datos = VarArrayOf({Variant(QString()), Variant(user), Variant(password), Variant(QString(type)),
                                Variant(company), Variant(QStringLiteral("MNmTesal")),
                                Variant(QStringLiteral("127.0.0.1")), Variant(protocol)});
    result = Variant();
    error.clear();
    return c.AppServer().Call(QStringLiteral("ProgramLogin"), {&datos, &result, &error}).AsInteger();
}

void SignOnAndChoose(XDCOMConnection& c, const QString& user, const QString& password, QChar type,
                     int company) {
    Variant result;
    QString error;
    ASSERT_NE(SignOn(c, user, password, type, company, result, error), 1) << error.toStdString();
    Variant empresa = VarArrayOf({Variant(company)});
    c.AppServer().Call(QStringLiteral("AsignaEmpresa"), {&empresa});
}

std::unique_ptr<TAppServerService> StartRemoteService(const QString& dbPath) {
    EnsureSuiteApp();
    TServiceOptions o;
    o.Address = QHostAddress::LocalHost;
    o.Port = 0;
    o.ClassGuid = QString::fromUtf16(ServerIdentities::RemoteClassGuid);
    o.ServerName = QString::fromUtf16(ServerIdentities::RemoteServerName);
    TServerOptions so;
    so.DbSpec = QStringLiteral("sqlite:") + dbPath;
    std::shared_ptr<TServerCore> core(TServerCore::Create(so).release());
    auto service = std::make_unique<TAppServerService>(
        o, [core](const QString& peer) -> std::unique_ptr<IAppServer> { return core->NewSession(peer); });
    service->Start();
    return service;
}

TScriptedDialogs::TScriptedDialogs() {
    OnUnscripted = [](const QString& d) { ADD_FAILURE() << "dialog not scripted: " << d.toStdString(); };
    Install();
}
