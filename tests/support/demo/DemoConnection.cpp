#include "DemoConnection.h"

#include "ServerCore.h"

void SetRemoteIdentity(XDCOMConnection& c, const QString& computerName) {
    c.ComputerName = computerName;
    c.ServerGUID = QString::fromUtf16(ServerIdentities::RemoteClassGuid);
    c.ServerName = QString::fromUtf16(ServerIdentities::RemoteServerName);
    c.SetServerGUID(QString());
    c.SetServerName(QString());
    c.PublicKeyToken.clear();
}

std::unique_ptr<TAppServerService> StartRemoteService(const QString& dbPath) {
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
