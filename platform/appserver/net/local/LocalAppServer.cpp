#include "LocalAppServer.h"

#include "LocalServerRegistry.h"
#include "NetAppServerClient.h"
#include "ServerCore.h"
#include "ServerIdentities.h"
#include "SuiteFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The embedded default when the caller names no file: the suite's root folder.
QString defaultDatabasePath() {
    return MireloHome() + QStringLiteral("/mirelo.db");
}

} // namespace

TLocalAppServer::TLocalAppServer() = default;

TLocalAppServer::~TLocalAppServer() {
    m_target.reset();
    m_core.reset();
}

void TLocalAppServer::setAppserver(const QString& protocol, const QString& address) {
    const QString proto = protocol.trimmed().toUpper();
    const QString addr = address.trimmed();
    // The old back end goes first, so a failed switch never leaves calls reaching a database the caller left.
    m_target.reset();
    m_core.reset();
    m_protocol.clear();

    if (proto == QLatin1String("SQLITE") || proto == QLatin1String("PG")) {
        TServerOptions o;
        QString sqliteFile;
        if (proto == QLatin1String("SQLITE")) {
            QString path = addr.isEmpty() ? defaultDatabasePath() : addr;
            QFileInfo fi(path);
            if (fi.exists() && fi.isDir())
                throw EDatabaseError(
                    QStringLiteral("La ruta de la base de datos es una carpeta: %1").arg(path));
            QDir().mkpath(fi.absolutePath());
            sqliteFile = fi.absoluteFilePath();
            o.DbSpec = QStringLiteral("sqlite:") + sqliteFile;
        } else {
            if (addr.isEmpty())
                throw EDatabaseError(QStringLiteral("Falta la cadena de conexión de PostgreSQL"));
            if (addr.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive))
                throw EDatabaseError(QStringLiteral("La cadena de conexión de PostgreSQL no es válida: %1")
                                         .arg(QStringLiteral("sqlite:...")));
            o.DbSpec = addr;
        }
        // Only the schema: the demo data are the host's (its --demo prepares its own file beforehand). The
        // connections of this process to one file share its core.
        std::shared_ptr<TServerCore> core = sqliteFile.isEmpty()
                                                ? std::shared_ptr<TServerCore>(TServerCore::Create(o))
                                                : TServerCore::SharedSqlite(sqliteFile);
        m_target = core->NewSession(QStringLiteral("local"));
        m_core = std::move(core);
    } else if (proto == QLatin1String("TCP")) {
        TServerAddress a = ParseServerAddress(addr, ServerIdentities::DefaultPort);
        const TNetClientOptions co = ClientOptionsFor(a.Host);
        auto client = std::make_unique<TNetAppServerClient>(a.Host, a.Port, co);
        client->Connect();
        client->CheckIdentity(QString::fromUtf16(ServerIdentities::RemoteClassGuid),
                              QString::fromUtf16(ServerIdentities::RemoteServerName));
        m_target = std::move(client);
    } else {
        throw EOleException(QStringLiteral("Protocolo de conexión desconocido: %1").arg(protocol));
    }
    m_protocol = proto;
}

Variant TLocalAppServer::Invoke(const QString& method, TVariantArray& args) {
    if (method == QLatin1String("Set_Appserver")) {
        if (args.size() != 2)
            throw EOleException(
                QStringLiteral("Set_Appserver espera el protocolo y la dirección del servidor"));
        setAppserver(VarToStr(args[0]), VarToStr(args[1]));
        return Variant();
    }
    if (!m_target)
        throw EDatabaseError(QStringLiteral("El servidor de aplicaciones local no está conectado: falta "
                                            "Set_Appserver antes de %1")
                                 .arg(method));
    return m_target->Invoke(method, args);
}

Variant TLocalAppServer::InvokeInto(const QString& method, TVariantArray& args, IPacketSink& rows) {
    if (!m_target || method == QLatin1String("Set_Appserver")) return Invoke(method, args);
    return m_target->InvokeInto(method, args, rows);
}

void RegisterNmTesalLocalServer() {
    RegisterLocalServer(QString::fromUtf16(ServerIdentities::LocalClassGuid),
                        QString::fromUtf16(ServerIdentities::LocalServerName),
                        QString::fromUtf16(ServerIdentities::LocalPublicKeyToken),
                        [] { return std::make_unique<TLocalAppServer>(); });
}

int DllRegisterServer() {
    try {
        RegisterNmTesalLocalServer();
        return 0;
    } catch (...) {
        return 1;
    }
}

namespace {
// The class is there as soon as the library is loaded, as a registered class would be.
const bool kRegistered = (RegisterNmTesalLocalServer(), true);
} // namespace
