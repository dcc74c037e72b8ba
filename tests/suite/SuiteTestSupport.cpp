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

void SetRemoteIdentity(XDCOMConnection& c, const QString& computerName) {
    c.ComputerName = computerName;
    c.ServerGUID = QString::fromUtf16(ServerIdentities::RemoteClassGuid);
    c.ServerName = QString::fromUtf16(ServerIdentities::RemoteServerName);
    c.SetServerGUID(QString());
    c.SetServerName(QString());
    c.PublicKeyToken.clear();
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
