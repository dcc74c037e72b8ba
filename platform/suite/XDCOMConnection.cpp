#include "XDCOMConnection.h"

#include "Libraries.h"
#include "LocalServerRegistry.h"
#include "NetAppServerClient.h"
#include "ServerIdentities.h"
#include "SysUtils.h"

// ---------------------------------------------------------------------------------------------------------------
// Arguments

Variant TDispArg::Get() const {
    switch (m_kind) {
    case Value:
        return m_value;
    case RefVariant:
        return *static_cast<Variant*>(m_ref);
    case RefString:
        return Variant(*static_cast<QString*>(m_ref));
    case RefInt:
        return Variant(*static_cast<int*>(m_ref));
    case RefDouble:
        return Variant(*static_cast<double*>(m_ref));
    case RefBool:
        return Variant(*static_cast<bool*>(m_ref));
    }
    return m_value;
}

void TDispArg::Put(const Variant& v) const {
    // A Null written back into a typed variable reads as that type's empty value, as an out parameter of that
    // type would receive it.
    const bool none = v.IsNull() || v.IsEmpty();
    switch (m_kind) {
    case Value:
        break;
    case RefVariant:
        *static_cast<Variant*>(m_ref) = v;
        break;
    case RefString:
        *static_cast<QString*>(m_ref) = VarToStr(v);
        break;
    case RefInt:
        *static_cast<int*>(m_ref) = none ? 0 : v.AsInteger();
        break;
    case RefDouble:
        *static_cast<double*>(m_ref) = none ? 0.0 : v.AsDouble();
        break;
    case RefBool:
        *static_cast<bool*>(m_ref) = none ? false : v.AsBoolean();
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Server object

Variant TAppServerDispatch::Invoke(const QString& method, TVariantArray& args) {
    if (!m_server)
        throw EDatabaseError(
            QStringLiteral("No hay conexión con el servidor de aplicaciones (llamada a %1)").arg(method));
    return m_server->Invoke(method, args);
}

Variant TAppServerDispatch::InvokeInto(const QString& method, TVariantArray& args, IPacketSink& rows) {
    if (!m_server)
        throw EDatabaseError(
            QStringLiteral("No hay conexión con el servidor de aplicaciones (llamada a %1)").arg(method));
    return m_server->InvokeInto(method, args, rows);
}

Variant TAppServerDispatch::Call(const QString& method, const std::vector<TDispArg>& args) {
    TVariantArray values;
    values.reserve(args.size());
    for (const TDispArg& a : args)
        values.push_back(a.Get());
    Variant result = Invoke(method, values);
    // A server that answers with fewer arguments than it was given has nothing to write back for the rest.
    for (size_t i = 0; i < args.size() && i < values.size(); ++i)
        if (args[i].ByRef()) args[i].Put(values[i]);
    return result;
}

Variant TAppServerDispatch::Call(const QString& method, std::initializer_list<TDispArg> args) {
    return Call(method, std::vector<TDispArg>(args));
}

// ---------------------------------------------------------------------------------------------------------------
// Connection

XDCOMConnection::XDCOMConnection(QObject* owner) : TCustomRemoteServer(owner) {}

XDCOMConnection::~XDCOMConnection() {
    // No handler runs while the component is being destroyed: the form that bound them may be half gone.
    BeforeDisconnect = nullptr;
    AfterDisconnect = nullptr;
    m_dispatch.m_server = nullptr;
    m_owned.reset();
}

namespace {

// An in-process server lives in the library its name begins with ("MNmTesalBD" of "MNmTesalBD.MNmTesal"),
// loaded the first time the class is asked for, so a process that never uses it never loads the server core.
// The library comes from the plug-in folder only and stays loaded: the objects it makes run its code.
void loadLocalServerLibrary(const QString& serverName) {
    const QString library = serverName.section(QLatin1Char('.'), 0, 0);
    if (library.isEmpty() || library == serverName) return; // no library part: the class is not registered
    const HMODULE h = LoadLibrary(library + QStringLiteral(".dll"));
    if (!h)
        throw EOleException(
            QStringLiteral("No se pudo cargar el servidor %1: %2").arg(serverName, LibraryLastError()));
    using TRegistrar = int (*)();
    const auto registrar = GetProcAddressAs<TRegistrar>(h, "DllRegisterServer");
    if (!registrar || registrar() != 0) {
        FreeLibrary(h);
        throw EOleException(
            QStringLiteral("La librería %1 no registró el servidor %2").arg(library, serverName));
    }
}

} // namespace

std::unique_ptr<IAppServer> XDCOMConnection::createServer() {
    if (UsesLocalServer()) {
        const QString guid = m_ownGuid.trimmed(), name = m_ownName.trimmed();
        if (!IsLocalServerRegistered(guid)) loadLocalServerLibrary(name);
        // The registry refuses a class that is not registered, or whose name or key token differ.
        return CreateLocalServer(guid, name, PublicKeyToken.trimmed());
    }
    if (ServerGUID.trimmed().isEmpty() || ServerName.trimmed().isEmpty())
        throw EOleException(QStringLiteral("No se ha indicado el servidor de aplicaciones: faltan el "
                                           "identificador de clase (ServerGUID) o el nombre (ServerName)"));
    // An empty computer name means this computer, as a DCOM server created locally would be.
    QString where = ComputerName.trimmed();
    if (where.isEmpty()) where = QStringLiteral("127.0.0.1");
    TServerAddress a = ParseServerAddress(where, ServerIdentities::DefaultPort);
    const TNetClientOptions o = ClientOptionsFor(a.Host);
    auto client = std::make_unique<TNetAppServerClient>(a.Host, a.Port, o);
    client->Connect();
    client->CheckIdentity(ServerGUID.trimmed(), ServerName.trimmed());
    return client;
}

void XDCOMConnection::SetConnected(bool value) {
    if (value == Connected()) return;
    if (value) {
        CallEvent(BeforeConnect, this);
        if (m_override) {
            m_dispatch.m_server = m_override;
        } else {
            std::unique_ptr<IAppServer> server = createServer();
            m_owned = std::move(server);
            m_dispatch.m_server = m_owned.get();
        }
        CallEvent(AfterConnect, this);
    } else {
        CallEvent(BeforeDisconnect, this);
        m_dispatch.m_server = nullptr;
        m_owned.reset();
        CallEvent(AfterDisconnect, this);
    }
}

TAppServerDispatch& XDCOMConnection::AppServer() {
    SetConnected(true);
    return m_dispatch;
}

IProviderServer* XDCOMConnection::GetServer() {
    SetConnected(true);
    return this;
}

TDataPacket XDCOMConnection::ProviderOpen(const QString& provider, const QString& commandText,
                                          const TPacketParams& params) {
    // The rows come into the packet as the server reads them, never first as one tree of values.
    TPacketCollector rows;
    ProviderOpenInto(provider, commandText, params, rows);
    return std::move(rows.Packet);
}

namespace {

// Passes the rows on and notes whether the server object handed any on at all.
class TSeenRows : public IPacketSink {
public:
    explicit TSeenRows(IPacketSink& to) : m_to(to) {}
    void BeginRows(const std::vector<TPacketField>& fields) override {
        Begun = true;
        m_to.BeginRows(fields);
    }
    void Row(TVariantArray& values) override { m_to.Row(values); }
    void EndRows(const std::vector<TPacketField>& fields) override { m_to.EndRows(fields); }
    bool Begun = false;

private:
    IPacketSink& m_to;
};

} // namespace

void XDCOMConnection::ProviderOpenInto(const QString& provider, const QString& commandText,
                                       const TPacketParams& params, IPacketSink& rows) {
    TVariantArray args{Variant(provider), Variant(commandText), ParamsToVariant(params)};
    TSeenRows seen(rows);
    Variant result = AppServer().InvokeInto(QStringLiteral("AS_GetRecords"), args, seen);
    // A server object that gives the packet whole.
    if (!seen.Begun) ReplayPacket(PacketFromVariant(result), rows);
}

std::vector<TReconcileErrorInfo> XDCOMConnection::ProviderApply(const QString& provider,
                                                                const QString& commandText,
                                                                const TDelta& delta, int maxErrors) {
    TVariantArray args{Variant(provider), Variant(commandText), DeltaToVariant(delta), Variant(maxErrors)};
    return ErrorsFromVariant(AppServer().Invoke(QStringLiteral("AS_ApplyUpdates"), args));
}

int XDCOMConnection::ProviderExecute(const QString& provider, const QString& commandText,
                                     const TPacketParams& params) {
    TVariantArray args{Variant(provider), Variant(commandText), ParamsToVariant(params)};
    Variant r = AppServer().Invoke(QStringLiteral("AS_Execute"), args);
    return r.IsNull() || r.IsEmpty() ? 0 : r.AsInteger();
}
