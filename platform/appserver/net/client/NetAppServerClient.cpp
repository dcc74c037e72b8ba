#include "NetAppServerClient.h"

#include "DataPacket.h"
#include "WireSocket.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

TNetClientOptions ClientOptionsFor(const QString& host) {
    TNetClientOptions o;
    o.CaFile = qEnvironmentVariable("MIRELO_APPSERVER_CA");
    const QString h = host.trimmed();
    const QHostAddress a(h);
    const bool loopback =
        h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || (!a.isNull() && a.isLoopback());
    o.UseTls = !o.CaFile.isEmpty() || !loopback;
    return o;
}

TServerAddress ParseServerAddress(const QString& text, quint16 defaultPort, bool allowZeroPort) {
    QString t = text.trimmed();
    TServerAddress a;
    QString portText;
    if (t.startsWith(QLatin1Char('['))) {
        int close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            throw EConvertError(QStringLiteral("Dirección de servidor no válida: \"%1\"").arg(text));
        a.Host = t.mid(1, close - 1);
        QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                throw EConvertError(QStringLiteral("Dirección de servidor no válida: \"%1\"").arg(text));
            portText = rest.mid(1);
        }
    } else if (t.count(QLatin1Char(':')) == 1) {
        a.Host = t.section(QLatin1Char(':'), 0, 0);
        portText = t.section(QLatin1Char(':'), 1);
    } else {
        a.Host = t; // a name, an IPv4 address, or a bare IPv6 address without a port
    }
    if (a.Host.isEmpty())
        throw EConvertError(QStringLiteral("Dirección de servidor no válida: \"%1\"").arg(text));
    if (portText.isEmpty()) {
        a.Port = defaultPort;
    } else {
        bool ok = false;
        uint p = portText.toUInt(&ok);
        if (!ok || (p == 0 && !allowZeroPort) || p > 65535)
            throw EConvertError(QStringLiteral("Puerto de servidor no válido: \"%1\"").arg(portText));
        a.Port = quint16(p);
    }
    return a;
}

TNetAppServerClient::TNetAppServerClient(const QString& host, quint16 port, const TNetClientOptions& options)
    : m_host(host), m_port(port), m_options(options) {}

TNetAppServerClient::~TNetAppServerClient() {
    Disconnect();
}

QString TNetAppServerClient::where() const {
    return QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

bool TNetAppServerClient::IsConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void TNetAppServerClient::Disconnect() {
    if (!m_socket) return;
    m_socket->abort();
    m_socket.reset();
}

void TNetAppServerClient::Connect() {
    std::lock_guard<std::mutex> guard(m_callLock);
    Disconnect();
    auto fail = [&](const QString& why) -> void {
        Disconnect();
        throw EDatabaseError(
            QStringLiteral("No se pudo conectar con el servidor de aplicaciones %1: %2").arg(where(), why));
    };
    if (m_options.UseTls) {
        auto ssl = std::make_unique<QSslSocket>();
        if (!QSslSocket::supportsSsl()) fail(QStringLiteral("este equipo no dispone de TLS"));
        if (!m_options.CaFile.isEmpty()) {
            QList<QSslCertificate> cas = QSslCertificate::fromPath(m_options.CaFile, QSsl::Pem);
            if (cas.isEmpty())
                fail(QStringLiteral("no se pudo leer el certificado de confianza \"%1\"")
                         .arg(m_options.CaFile));
            QSslConfiguration cfg = ssl->sslConfiguration();
            cfg.setCaCertificates(cas);
            ssl->setSslConfiguration(cfg);
        }
        ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
        ssl->connectToHostEncrypted(m_host, m_port);
        QSslSocket* raw = ssl.get();
        m_socket = std::move(ssl);
        if (!raw->waitForEncrypted(m_options.ConnectTimeoutMs)) {
            QStringList errs;
            for (const QSslError& e : raw->sslHandshakeErrors())
                errs << e.errorString();
            fail(errs.isEmpty() ? raw->errorString() : errs.join(QStringLiteral("; ")));
        }
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->connectToHost(m_host, m_port);
        if (!m_socket->waitForConnected(m_options.ConnectTimeoutMs)) fail(m_socket->errorString());
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void TNetAppServerClient::lost(const QString& why) {
    Disconnect();
    throw EDatabaseError(
        QStringLiteral("Se perdió la conexión con el servidor de aplicaciones %1: %2").arg(where(), why));
}

namespace {

// The rows of a packet sent in pieces, gathered into the packet's Variant form.
class TVariantRows : public IPacketSink {
public:
    void BeginRows(const std::vector<TPacketField>&) override {}
    void Row(TVariantArray& values) override { Rows.push_back(Variant::Array(std::move(values))); }
    void EndRows(const std::vector<TPacketField>&) override { Ended = true; }
    TVariantArray Rows;
    bool Ended = false;
};

// The methods whose data packet may come in pieces: an open's is its result, a client statement's
// (EjecutarSQL) its second argument.
bool streamsRows(const QString& method) {
    return method == QLatin1String("AS_GetRecords") || method == QLatin1String("EjecutarSQL");
}

// Where the packet of a streamed call's answer is, [fields, rows]; null when the call gave none (a client
// statement that failed, or wrote): then the rows that came are void.
Variant* packetOf(const QString& method, Variant& result, TVariantArray& args) {
    if (method != QLatin1String("EjecutarSQL")) return &result;
    if (!result.IsOrdinal() || result.AsInteger() != 0 || args.size() < 2) return nullptr;
    return &args[1];
}

bool isPacket(const Variant* p) {
    return p && p->IsArray() && !p->IsBytes() && p->ArrayHighBound() == 1;
}

} // namespace

Variant TNetAppServerClient::Invoke(const QString& method, TVariantArray& args) {
    if (!streamsRows(method)) return call(method, args, nullptr);
    // The packet comes in pieces and is put together here, as a whole response would have brought it.
    TVariantRows rows;
    Variant result = call(method, args, &rows);
    Variant* packet = packetOf(method, result, args);
    if (rows.Ended && isPacket(packet))
        *packet = VarArrayOf({(*packet)[0], Variant::Array(std::move(rows.Rows))});
    return result;
}

Variant TNetAppServerClient::InvokeInto(const QString& method, TVariantArray& args, IPacketSink& rows) {
    return call(method, args, streamsRows(method) ? &rows : nullptr);
}

TWireResponse TNetAppServerClient::readResponse(const QString& method, quint64 id) {
    QByteArray answer;
    TFrameTimeouts t{m_options.CallTimeoutMs, m_options.CallTimeoutMs};
    TFrameRead r = ReadFrame(*m_socket, answer, m_options.MaxResponse, t);
    switch (r) {
    case TFrameRead::Ok:
        break;
    case TFrameRead::IdleTimeout:
    case TFrameRead::ReadTimeout:
        lost(QStringLiteral("el servidor no respondió a tiempo a %1").arg(method));
    case TFrameRead::Oversize:
        lost(QStringLiteral("la respuesta a %1 supera el tamaño permitido").arg(method));
    case TFrameRead::Closed:
    case TFrameRead::Truncated:
        lost(QStringLiteral("el servidor cerró la conexión durante %1").arg(method));
    default:
        lost(m_socket->errorString());
    }

    TWireResponse resp;
    try {
        // Every value takes at least a byte: the response size bounds the values it can hold.
        resp = DecodeResponse(
            answer, TWireLimits{m_options.MaxResponse, TWireLimits{}.MaxDepth, m_options.MaxResponse});
    } catch (const EWireError& e) {
        lost(QStringLiteral("respuesta inválida: %1").arg(e.Message));
    }
    // A response that answers another call, or a refusal of the whole connection (id 0), leaves the stream
    // out of step: the connection is dropped.
    if (resp.Id != id) {
        if (resp.Id == 0 && resp.HasError) lost(resp.ErrorMessage);
        lost(QStringLiteral("respuesta fuera de orden"));
    }
    return resp;
}

Variant TNetAppServerClient::call(const QString& method, TVariantArray& args, IPacketSink* rows) {
    std::lock_guard<std::mutex> guard(m_callLock);
    if (!IsConnected())
        throw EDatabaseError(
            QStringLiteral("No hay conexión con el servidor de aplicaciones %1").arg(where()));

    TWireRequest req;
    req.Id = m_nextId++;
    req.Method = method;
    req.Args = args;
    req.Stream = rows != nullptr;
    QByteArray payload = EncodeRequest(req);
    if (!WriteFrame(*m_socket, payload, m_options.CallTimeoutMs))
        lost(QStringLiteral("no se pudo enviar la llamada %1").arg(method));

    TWireResponse resp = readResponse(method, req.Id);
    if (resp.Part == TWirePart::Head) {
        // A packet in pieces: the head, pieces of rows, then the response that ends it. A row the receiver
        // refuses leaves the rest of the pieces unread: the connection goes.
        if (!rows) lost(QStringLiteral("respuesta por partes no pedida"));
        size_t width = 0;
        try {
            std::vector<TPacketField> fields = FieldsFromVariant(resp.Result);
            width = fields.size();
            rows->BeginRows(fields);
            for (;;) {
                resp = readResponse(method, req.Id);
                if (resp.Part == TWirePart::Head) lost(QStringLiteral("respuesta por partes no válida"));
                if (resp.Part == TWirePart::Whole) break;
                for (Variant& row : resp.Result.Items()) {
                    if (!row.IsArray() || row.IsBytes() || row.Items().size() != width)
                        lost(QStringLiteral("fila no válida en la respuesta a %1").arg(method));
                    rows->Row(row.Items());
                }
            }
            if (!resp.HasError) {
                const Variant* packet = packetOf(method, resp.Result, resp.Args);
                if (packet) {
                    if (!isPacket(packet)) lost(QStringLiteral("respuesta por partes no válida"));
                    std::vector<TPacketField> final = FieldsFromVariant((*packet)[0]);
                    if (final.size() != width) lost(QStringLiteral("respuesta por partes no válida"));
                    rows->EndRows(final);
                }
            }
        } catch (const EVariantError& e) {
            lost(QStringLiteral("respuesta inválida: %1").arg(e.Message));
        } catch (...) {
            if (resp.Part != TWirePart::Whole) Disconnect();
            throw;
        }
    }
    if (resp.HasError) RaiseRemoteException(resp.ErrorClass, resp.ErrorMessage);
    // The arguments as the method left them, exactly as an in-process call would leave them.
    args = std::move(resp.Args);
    return resp.Result;
}

TServerIdentity TNetAppServerClient::Identify() {
    TVariantArray none;
    Variant v = Invoke(QStringLiteral("__Identify"), none);
    TServerIdentity id;
    try {
        id.ClassGuid = v[0].AsString();
        id.ServerName = v[1].AsString();
        id.ProtocolVersion = v[2].AsInteger();
    } catch (const EVariantError&) {
        lost(QStringLiteral("respuesta inválida a la identificación"));
    }
    return id;
}

void TNetAppServerClient::CheckIdentity(const QString& classGuid, const QString& serverName) {
    TServerIdentity id = Identify();
    if (id.ClassGuid.compare(classGuid, Qt::CaseInsensitive) != 0 ||
        id.ServerName.compare(serverName, Qt::CaseInsensitive) != 0) {
        Disconnect();
        throw EOleException(QStringLiteral("El servidor de aplicaciones %1 no sirve %2 %3 (sirve %4 %5)")
                                .arg(where(), serverName, classGuid, id.ServerName, id.ClassGuid));
    }
}
