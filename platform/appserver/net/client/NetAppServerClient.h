#pragma once
// The application server reached over the network: each Invoke is one request frame and one response frame on
// a connection of its own. Server exceptions come back as the same exception class with the server's message;
// a lost or refused connection raises EDatabaseError with a Spanish text that names the server.
//
// The socket belongs to the thread that called Connect: a client is used from one thread, one call at a time
// (a second thread that calls in waits for the first call to end).
#include "AppServerIntf.h"
#include "WireCodec.h"

#include <QString>
#include <memory>
#include <mutex>

class QTcpSocket;

struct RT_EXPORT TNetClientOptions {
    bool UseTls = false;
    QString CaFile; // PEM certificates trusted for the server; empty: the system's
    int ConnectTimeoutMs = 10000;
    int CallTimeoutMs = 300000; // a whole call, from request sent to response read; 0 waits for ever
    qint64 MaxResponse = 512LL * 1024 * 1024;
};

// Host and port of a server address: "host", "host:port", "[v6]:port" or a bare IPv6 address. EConvertError
// on an empty host or a port that is not 1..65535 (0 too when allowZeroPort, for a listening address).
struct RT_EXPORT TServerAddress {
    QString Host;
    quint16 Port = 0;
};
RT_EXPORT TServerAddress ParseServerAddress(const QString& text, quint16 defaultPort,
                                            bool allowZeroPort = false);

// The one rule for how a client reaches a server: a session's password crosses the connection, so it never
// travels in clear beyond this computer. TLS for any host that is not loopback ("localhost" included as
// loopback), and for every host when MIRELO_APPSERVER_CA names the certificates to trust (then those only).
RT_EXPORT TNetClientOptions ClientOptionsFor(const QString& host);

// What a server announces in its handshake.
struct RT_EXPORT TServerIdentity {
    QString ClassGuid;
    QString ServerName;
    int ProtocolVersion = 0;
};

class RT_EXPORT TNetAppServerClient : public IAppServer {
public:
    TNetAppServerClient(const QString& host, quint16 port, const TNetClientOptions& options = {});
    ~TNetAppServerClient() override;
    TNetAppServerClient(const TNetAppServerClient&) = delete;
    TNetAppServerClient& operator=(const TNetAppServerClient&) = delete;

    // Connects (TLS handshake included) within the connect time-out; EDatabaseError when it cannot.
    void Connect();
    void Disconnect();
    bool IsConnected() const;

    // The server's announced identity (the first call on a connection).
    TServerIdentity Identify();
    // Identify, then refuse with EOleException unless the server serves that class GUID (case-insensitively)
    // and name.
    void CheckIdentity(const QString& classGuid, const QString& serverName);

    Variant Invoke(const QString& method, TVariantArray& args) override;
    // AS_GetRecords and EjecutarSQL ask for their packet's rows in pieces (Invoke puts them together again);
    // InvokeInto hands each row to rows as it arrives.
    Variant InvokeInto(const QString& method, TVariantArray& args, IPacketSink& rows) override;

    QString Host() const { return m_host; }
    quint16 Port() const { return m_port; }

private:
    Variant call(const QString& method, TVariantArray& args, IPacketSink* rows);
    TWireResponse readResponse(const QString& method, quint64 id);
    [[noreturn]] void lost(const QString& why);
    QString where() const;

    QString m_host;
    quint16 m_port;
    TNetClientOptions m_options;
    std::unique_ptr<QTcpSocket> m_socket;
    quint64 m_nextId = 1;
    std::mutex m_callLock;
};
