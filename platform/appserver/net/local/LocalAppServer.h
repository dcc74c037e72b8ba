#pragma once
// The local server object MNmTesalBD.MNmTesal: created in-process from the class registry, it serves nothing
// until Set_Appserver(protocol, address) tells it where the data is:
//   "SQLITE" + a database file path   the server core in-process on SQLite (the schema is created on a new
//                                     file; never any data: the demo is the host's --demo business)
//   "PG"     + a libpq connection string   the server core in-process on PostgreSQL
//   "TCP"    + host[:port]            a relay to a mirelo-appserver (TLS when MIRELO_APPSERVER_CA names the
//                                     certificate to trust)
// Every other call is handed to that back end unchanged.
#include "AppServerIntf.h"

#include <memory>

class TServerCore;

class RT_EXPORT TLocalAppServer : public IAppServer {
public:
    TLocalAppServer();
    ~TLocalAppServer() override;
    Variant Invoke(const QString& method, TVariantArray& args) override;
    // The rows of AS_GetRecords go to rows as the back end reads them (in-process or over TCP).
    Variant InvokeInto(const QString& method, TVariantArray& args, IPacketSink& rows) override;

    // "SQLITE", "PG", "TCP", or empty before Set_Appserver.
    QString Protocol() const { return m_protocol; }

private:
    void setAppserver(const QString& protocol, const QString& address);

    QString m_protocol;
    std::shared_ptr<TServerCore> m_core;  // in-process protocols only
    std::unique_ptr<IAppServer> m_target; // declared after the core: destroyed before it
};

// Registers MNmTesalBD.MNmTesal with its class GUID and key token (done when the library loads; callable
// again after a test unregistered it).
RT_EXPORT void RegisterNmTesalLocalServer();

// What a suite connection calls after loading this library from the plug-in folder: registers the library's
// classes. 0 when they are registered, 1 when registration failed.
extern "C" RT_EXPORT int DllRegisterServer();
