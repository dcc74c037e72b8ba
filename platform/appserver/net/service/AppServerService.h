#pragma once
// The network service: accepts connections, gives each its own thread and its own server session (and so its
// own database handle), and answers its frames one at a time. A connection that sends garbage, a truncated or
// oversized frame, or that stalls, is closed alone; the others go on being served.
#include "AppServerIntf.h"
#include "WireCodec.h"

#include <QHostAddress>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

struct RT_EXPORT TServiceOptions {
    QHostAddress Address = QHostAddress::LocalHost;
    quint16 Port = 0; // 0: the system picks one (see TAppServerService::Port)
    QString CertFile; // PEM certificate and key; both given: every connection is TLS
    QString KeyFile;
    int MaxConnections = 64;
    int MaxPerPeer = 16;        // connections from one address at once
    int IdleTimeoutMs = 600000; // no frame begins: the connection is closed
    int ReadTimeoutMs = 30000;  // a frame must arrive whole within this time from its first byte
    // A client that takes no byte of a response for this long is cut and its call's work freed (its
    // statement ended, its share of the budget returned); one that reads slowly but keeps reading is not.
    int WriteTimeoutMs = 60000;
    qint64 MaxFrame = 32 * 1024 * 1024;
    qint64 MaxItems = 8000000; // values in one request frame
    // The memory a request's decoded values may take: DecodePerByte times the frame's bytes, at least
    // DecodeFloor; before sign-on SignOnDecodeMemory. A value of a byte or two on the wire is a Variant of
    // 64 bytes in memory, so a change log of many modified rows takes some seventeen times its frame; a
    // frame whose values would take more than its budget is measured and refused before any is made.
    qint64 DecodePerByte = 24;
    qint64 DecodeFloor = 8 * 1024 * 1024;
    qint64 SignOnDecodeMemory = 256 * 1024;
    // Responses in flight, all connections together: at most this many bytes (0: no bound). A response
    // waits up to ResponseWaitMs for its share (the time its client takes to read does not count, nor does
    // it count against a statement's time limit); a data packet in pieces is then refused with a message,
    // any other response (its call has run) goes all the same.
    qint64 MaxResponseMemory = 512 * 1024 * 1024;
    int ResponseWaitMs = 30000;
    // A data packet asked for in pieces is sent in pieces of about this size.
    qint64 StreamPieceBytes = 256 * 1024;
    // Before its session signs on a connection gets this long from its start, and frames of this size. At
    // most MaxUnsigned such connections are held at once: a new connection that finds them all taken, or the
    // limit of connections reached, takes the place of the oldest one not signed on and not in a call, from
    // the address holding most of them (from its own address when that one is at MaxPerPeer). Signed-on
    // connections are never dropped for a new one.
    int SignOnTimeoutMs = 10000;
    qint64 SignOnMaxFrame = 64 * 1024;
    int MaxUnsigned = 16;
    // On Stop, calls in progress get this long to finish before they are interrupted.
    int StopGraceMs = 2000;
    QString ClassGuid; // the identity announced by the handshake
    QString ServerName;
    // Where connection events go (never call arguments, never passwords); null: nowhere.
    std::function<void(const QString&)> Log;
};

// Makes the session of a new connection (peer is "address:port", for the sign-on throttle); it runs on that
// connection's thread and is destroyed there.
using TSessionFactory = std::function<std::unique_ptr<IAppServer>(const QString& peer)>;

// The identification a client may ask for before anything else: the served class GUID, the server name and
// the protocol version, as an array.
inline constexpr char kIdentifyMethod[] = "__Identify";
inline constexpr int kWireProtocolVersion = 2;

class RT_EXPORT TAppServerService {
public:
    TAppServerService(TServiceOptions options, TSessionFactory factory);
    ~TAppServerService(); // Stop()
    TAppServerService(const TAppServerService&) = delete;
    TAppServerService& operator=(const TAppServerService&) = delete;

    // Starts listening; raises Exception with the reason when it cannot (address in use, unreadable
    // certificate, TLS demanded for a non-loopback address).
    void Start();
    // Stops accepting, lets every call in progress finish and be answered (those that outlast StopGraceMs
    // are interrupted), closes every connection and destroys the sessions. Idempotent.
    void Stop();

    quint16 Port() const;
    QHostAddress Address() const;
    int ActiveConnections() const;
    // Connections refused because the limit was reached, since Start.
    int RefusedConnections() const;
    // Bytes of the response budget held now by responses being written.
    qint64 ResponseMemoryInUse() const;
    // Connections not signed on that were closed to make room for a new one, since Start.
    int DroppedConnections() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The decoder's limits for a request frame of frameBytes from a connection signed on or not.
RT_EXPORT TWireLimits RequestLimits(const TServiceOptions& options, qint64 frameBytes, bool signedOn);

// True for 127.0.0.0/8 and ::1: the only addresses the service may listen on without TLS.
RT_EXPORT bool IsLoopbackAddress(const QHostAddress& a);
