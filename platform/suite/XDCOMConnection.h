#pragma once
// The suite's connection to its application server, and the late-bound server object reached through it.
//
// Two ways to a server, chosen by the settings the master form gives before connecting:
//   - its own server GUID set (SetServerGUID): the local server object, created in-process from the class
//     registry by that GUID and its own server name, and only when PublicKeyToken is the class's key token
//     (a class not registered yet is first loaded from the plug-in folder: the library its server name
//     begins with, "MNmTesalBD.so" for "MNmTesalBD.MNmTesal");
//   - otherwise the remote data module ServerGUID / ServerName on the computer ComputerName ("host" or
//     "host:port"), reached over the network and checked on the server by class GUID and name.
//
// Late-bound calls with by-reference arguments:
//     Variant datos = VarArrayOf({...}), resultado;
//     QString error;
//     int r = DCOMCnction->AppServer().Call("ProgramLogin", {&datos, &resultado, &error});
// A pointer passes the variable by reference: what the server writes back lands in it. Anything else passes
// by value.
#include "AppServerIntf.h"
#include "DBClient.h"
#include "DataPacket.h"
#include "Variant.h"

#include <QString>
#include <initializer_list>
#include <memory>
#include <vector>

// One argument of a late-bound call: a value, or the address of the caller's variable.
class RT_EXPORT TDispArg {
public:
    TDispArg(const Variant& v) : m_value(v) {}
    TDispArg(const QString& v) : m_value(v) {}
    TDispArg(const char* v) : m_value(QString::fromUtf8(v)) {}
    TDispArg(int v) : m_value(v) {}
    TDispArg(qint64 v) : m_value(v) {}
    TDispArg(double v) : m_value(v) {}
    TDispArg(bool v) : m_value(v) {}
    TDispArg(TDateTime v) : m_value(v) {}

    TDispArg(Variant* ref) : m_kind(RefVariant), m_ref(ref) {}
    TDispArg(QString* ref) : m_kind(RefString), m_ref(ref) {}
    TDispArg(int* ref) : m_kind(RefInt), m_ref(ref) {}
    TDispArg(double* ref) : m_kind(RefDouble), m_ref(ref) {}
    TDispArg(bool* ref) : m_kind(RefBool), m_ref(ref) {}
    // Any other pointer would silently pass as a boolean.
    template <class T> TDispArg(T*) = delete;

    bool ByRef() const { return m_kind != Value; }
    // What goes to the server.
    Variant Get() const;
    // Stores what the server wrote back into the caller's variable (nothing for a value argument).
    void Put(const Variant& v) const;

private:
    enum Kind { Value, RefVariant, RefString, RefInt, RefDouble, RefBool };
    Kind m_kind = Value;
    Variant m_value;
    void* m_ref = nullptr;
};

// The connection's server object. Calls go to whatever the connection is attached to; a call on a connection
// that is not connected raises EDatabaseError.
class RT_EXPORT TAppServerDispatch {
public:
    Variant Call(const QString& method, std::initializer_list<TDispArg> args = {});
    Variant Call(const QString& method, const std::vector<TDispArg>& args);
    // The raw form: by-reference arguments are written back into args.
    Variant Invoke(const QString& method, TVariantArray& args);
    // A data packet's rows handed to rows as they arrive (IAppServer::InvokeInto).
    Variant InvokeInto(const QString& method, TVariantArray& args, IPacketSink& rows);
    bool Assigned() const { return m_server != nullptr; }
    IAppServer* Server() const { return m_server; }

private:
    friend class XDCOMConnection;
    IAppServer* m_server = nullptr;
};

class RT_EXPORT XDCOMConnection : public TCustomRemoteServer, public IProviderServer {
    Q_OBJECT
public:
    explicit XDCOMConnection(QObject* owner = nullptr);
    ~XDCOMConnection() override;

    // The DCOM layer: where the remote data module lives and which class it must be.
    QString ComputerName;
    QString ServerGUID;
    QString ServerName;

    // The connection's own identity of the local server object, and the key token it must carry.
    void SetServerGUID(const QString& guid) { m_ownGuid = guid; }
    void SetServerName(const QString& name) { m_ownName = name; }
    QString OwnServerGUID() const { return m_ownGuid; }
    QString OwnServerName() const { return m_ownName; }
    QString PublicKeyToken;

    // True when the settings name the local server object (its own server GUID is set).
    bool UsesLocalServer() const { return !m_ownGuid.trimmed().isEmpty(); }

    bool Connected() const { return m_dispatch.m_server != nullptr; }
    // Connecting raises (EOleException or EDatabaseError with the reason in Spanish) and leaves the
    // connection closed when the server cannot be reached, created or is not the expected one.
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // The late-bound server object; connects first when needed, as the client datasets do.
    TAppServerDispatch& AppServer();

    TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

    // For tests: connecting attaches to this object instead of creating one (not owned; nullptr restores the
    // normal way). Takes effect at the next connect.
    void SetAppServerOverride(IAppServer* server) { m_override = server; }

    // TCustomRemoteServer: the client datasets reach their providers through the connection.
    IProviderServer* GetServer() override;

    // IProviderServer, over the server object's provider methods.
    TDataPacket ProviderOpen(const QString& provider, const QString& commandText,
                             const TPacketParams& params) override;
    void ProviderOpenInto(const QString& provider, const QString& commandText, const TPacketParams& params,
                          IPacketSink& rows) override;
    std::vector<TReconcileErrorInfo> ProviderApply(const QString& provider, const QString& commandText,
                                                   const TDelta& delta, int maxErrors) override;
    int ProviderExecute(const QString& provider, const QString& commandText,
                        const TPacketParams& params) override;

private:
    std::unique_ptr<IAppServer> createServer();

    QString m_ownGuid;
    QString m_ownName;
    IAppServer* m_override = nullptr;
    std::unique_ptr<IAppServer> m_owned;
    TAppServerDispatch m_dispatch;
};
