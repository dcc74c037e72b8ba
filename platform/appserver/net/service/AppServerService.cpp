#include "AppServerService.h"

#include "ResponseBudget.h"
#include "StreamEncoder.h"
#include "WireSocket.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <QDeadlineTimer>
#include <QHash>

#include <arpa/inet.h>
#include <future>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A refused connection's farewell must not hold up the accept loop for long.
constexpr int kRefuseWriteMs = 200;

// Responses from this size on take their share of the response budget; smaller ones are bounded by the
// connections' number.
constexpr qint64 kBudgetedResponse = 1024 * 1024;

QByteArray connectionError(const QString& cls, const QString& message) {
    TWireResponse r;
    r.Id = 0; // answers no request: the whole connection is refused
    r.HasError = true;
    r.ErrorClass = cls;
    r.ErrorMessage = message;
    return EncodeResponse(r);
}

QSslKey readKey(const QByteArray& pem) {
    for (QSsl::KeyAlgorithm alg : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey k(pem, alg, QSsl::Pem);
        if (!k.isNull()) return k;
    }
    return {};
}

} // namespace

TWireLimits RequestLimits(const TServiceOptions& o, qint64 frameBytes, bool signedOn) {
    // What the values may take in memory grows with the frame, by a bounded factor of it.
    TWireLimits limits{o.MaxFrame, TWireLimits{}.MaxDepth, o.MaxItems,
                       DecodeBudgetFor(frameBytes, o.DecodePerByte, o.DecodeFloor)};
    if (!signedOn) {
        // A sign-on is a few short texts.
        limits.MaxFrame = qMin(limits.MaxFrame, o.SignOnMaxFrame);
        limits.MaxItems = qMin<qint64>(limits.MaxItems, 1024);
        limits.MaxMemory = o.SignOnDecodeMemory;
    }
    return limits;
}

bool IsLoopbackAddress(const QHostAddress& a) {
    return a.isLoopback();
}

// What the watcher and the accept loop need of a connection while its thread serves it.
struct Link {
    std::mutex Lock;
    IAppServer* Session = nullptr; // set while the session exists
    int Fd = -1;                   // the socket, while open
    std::atomic<bool> Busy{false}; // a call is running
    std::atomic<bool> Interrupted{false};
    QString Peer;                      // the address, without the port
    std::atomic<bool> SignedOn{false}; // its session has signed on
    std::atomic<bool> Dropped{false};  // closed to make room for a new connection
};

struct Worker {
    QThread* Thread = nullptr;
    std::shared_ptr<std::atomic<bool>> Done = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Link> Conn = std::make_shared<Link>();
};

namespace {

// The peer's address of an accepted socket, without its port.
QString peerAddressOf(qintptr fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getpeername(int(fd), reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
    else if (a.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

// True when the peer has closed or reset the connection (bytes it sent first may still be unread).
bool peerClosed(int fd) {
    pollfd p{fd, short(POLLRDHUP), 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

} // namespace

struct TAppServerService::Impl {
    TServiceOptions Options;
    TSessionFactory Factory;
    bool Tls = false;
    QSslConfiguration SslConfig;

    QThread* AcceptThread = nullptr;
    std::atomic<bool> Stopping{false};
    std::atomic<int> Active{0};
    std::atomic<int> Refused{0};
    std::atomic<int> DroppedCount{0};
    std::atomic<quint16> BoundPort{0};
    std::unique_ptr<TResponseBudget> Budget = std::make_unique<TResponseBudget>(0);
    std::mutex WorkersLock;
    std::list<Worker> Workers; // in the order they were accepted

    void log(const QString& text) const {
        if (Options.Log) Options.Log(text);
    }

    void acceptLoop(std::promise<void>& ready);
    void incoming(qintptr fd);
    void refuse(qintptr fd, const QString& why);
    // Under WorkersLock: the connection whose place a new one from peer takes, or null.
    std::shared_ptr<Link> placeFor(const QString& peer, bool samePeer) const;
    static void drop(Link& link);
    void serve(qintptr fd, Link& link);
    // Interrupts the calls whose client went away (all: every call in progress).
    void watch(bool all);
    // The response stays with the caller: a whole table's packet is a large tree whose destruction need not
    // delay the client.
    // A data packet asked for in pieces goes out through write as it is read; gone: the client stopped
    // taking it (nothing more is to be written).
    // unsent: its last frames, to be written before the response.
    QByteArray answer(IAppServer* session, const QByteArray& payload, TWireResponse& resp, bool& fatal,
                      const TStreamEncoder::TWrite& write, bool& gone, QByteArray& unsent);
    void reap(bool all);
};

namespace {

class Listener : public QTcpServer {
public:
    explicit Listener(TAppServerService::Impl* owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr fd) override;

private:
    TAppServerService::Impl* m_owner;
};

} // namespace

void Listener::incomingConnection(qintptr fd) {
    m_owner->incoming(fd);
}

void TAppServerService::Impl::acceptLoop(std::promise<void>& ready) {
    Listener server(this);
    if (!server.listen(Options.Address, Options.Port)) {
        ready.set_exception(
            std::make_exception_ptr(Exception(QStringLiteral("No se puede escuchar en %1:%2: %3")
                                                  .arg(Options.Address.toString())
                                                  .arg(Options.Port)
                                                  .arg(server.errorString()))));
        return;
    }
    BoundPort = server.serverPort();
    ready.set_value();
    while (!Stopping.load()) {
        server.waitForNewConnection(50);
        watch(false);
        reap(false);
    }
    server.close();
}

void TAppServerService::Impl::incoming(qintptr fd) {
    const QString peer = peerAddressOf(fd);
    if (Stopping.load()) {
        refuse(fd, QStringLiteral(
                       "El servidor de aplicaciones está ocupado: se alcanzó el máximo de %1 conexiones")
                       .arg(Options.MaxConnections));
        return;
    }
    Worker w;
    w.Conn->Peer = peer;
    std::shared_ptr<Link> victim;
    QString refusal;
    {
        std::lock_guard<std::mutex> g(WorkersLock);
        int live = 0, fromPeer = 0, waiting = 0;
        for (const Worker& x : Workers) {
            if (x.Done->load() || x.Conn->Dropped.load()) continue;
            ++live;
            if (x.Conn->Peer == peer) ++fromPeer;
            if (!x.Conn->SignedOn.load()) ++waiting;
        }
        const bool peerFull = Options.MaxPerPeer > 0 && fromPeer >= Options.MaxPerPeer;
        if (peerFull || live >= Options.MaxConnections ||
            (Options.MaxUnsigned > 0 && waiting >= Options.MaxUnsigned)) {
            victim = placeFor(peer, peerFull);
            if (victim)
                drop(*victim);
            else if (peerFull)
                refusal =
                    QStringLiteral("El servidor de aplicaciones no admite más de %1 conexiones desde la "
                                   "misma dirección")
                        .arg(Options.MaxPerPeer);
            else
                refusal =
                    QStringLiteral(
                        "El servidor de aplicaciones está ocupado: se alcanzó el máximo de %1 conexiones")
                        .arg(Options.MaxConnections);
        }
    }
    if (!refusal.isEmpty()) {
        refuse(fd, refusal);
        return;
    }
    if (victim) {
        ++DroppedCount;
        log(QStringLiteral("dropped a connection of %1 not signed on, for one of %2")
                .arg(victim->Peer, peer));
    }
    ++Active;
    auto done = w.Done;
    auto link = w.Conn;
    w.Thread = QThread::create([this, fd, done, link, peer] {
        // Nothing a connection does may end the process: whatever escapes is logged and closes it alone.
        try {
            serve(fd, *link);
        } catch (const Exception& e) {
            log(QStringLiteral("closed %1: %2").arg(peer, e.Message));
        } catch (const std::exception& e) {
            log(QStringLiteral("closed %1: internal error: %2").arg(peer, QString::fromLocal8Bit(e.what())));
        } catch (...) {
            log(QStringLiteral("closed %1: internal error").arg(peer));
        }
        --Active;
        done->store(true);
    });
    std::lock_guard<std::mutex> g(WorkersLock);
    Workers.push_back(w);
    w.Thread->start();
}

// Of the connections not signed on and not in a call, the oldest of the address that holds most of them (of
// peer's own when it is at its limit): a stranger who fills the places loses his own first.
std::shared_ptr<Link> TAppServerService::Impl::placeFor(const QString& peer, bool samePeer) const {
    QHash<QString, int> waiting;
    for (const Worker& x : Workers)
        if (!x.Done->load() && !x.Conn->Dropped.load() && !x.Conn->SignedOn.load()) ++waiting[x.Conn->Peer];
    std::shared_ptr<Link> best;
    int bestCount = 0;
    for (const Worker& x : Workers) {
        const Link& l = *x.Conn;
        if (x.Done->load() || l.Dropped.load() || l.SignedOn.load() || l.Busy.load()) continue;
        if (samePeer && l.Peer != peer) continue;
        const int n = waiting.value(l.Peer);
        if (n > bestCount) {
            best = x.Conn;
            bestCount = n;
        }
    }
    return best;
}

// Ends a connection from another thread: its reads fail at once, and its thread closes it.
void TAppServerService::Impl::drop(Link& link) {
    std::lock_guard<std::mutex> g(link.Lock);
    link.Dropped = true;
    if (link.Fd >= 0) ::shutdown(link.Fd, SHUT_RDWR);
}

void TAppServerService::Impl::watch(bool all) {
    std::vector<std::shared_ptr<Link>> busy;
    {
        std::lock_guard<std::mutex> g(WorkersLock);
        for (const Worker& w : Workers)
            if (w.Conn->Busy.load() && !w.Conn->Interrupted.load()) busy.push_back(w.Conn);
    }
    for (auto& l : busy) {
        std::lock_guard<std::mutex> g(l->Lock);
        if (!l->Session || l->Fd < 0 || !l->Busy.load()) continue;
        if (all || peerClosed(l->Fd)) {
            l->Interrupted = true;
            l->Session->Interrupt();
        }
    }
}

void TAppServerService::Impl::refuse(qintptr fd, const QString& why) {
    ++Refused;
    QTcpSocket s;
    if (!s.setSocketDescriptor(fd)) {
        ::close(int(fd));
        return;
    }
    log(QStringLiteral("refused %1:%2: %3").arg(s.peerAddress().toString()).arg(s.peerPort()).arg(why));
    // A TLS client would read the farewell as a broken handshake; it just sees the connection closed.
    if (!Tls) WriteFrame(s, connectionError(QStringLiteral("EDatabaseError"), why), kRefuseWriteMs);
    s.disconnectFromHost();
    s.abort();
}

QByteArray TAppServerService::Impl::answer(IAppServer* session, const QByteArray& payload,
                                           TWireResponse& resp, bool& fatal,
                                           const TStreamEncoder::TWrite& write, bool& gone,
                                           QByteArray& unsent) {
    TWireRequest req;
    // A large request's values take their share of the server-wide budget, as a large response does, from
    // before they are made until its response is written.
    std::optional<TBudgetShare> values;
    try {
        req = DecodeRequest(payload, RequestLimits(Options, payload.size(), session->Authenticated()),
                            [&](const TWireRequest& head, qint64 bytes) {
                                resp.Id = head.Id;
                                if (bytes < kBudgetedResponse) return;
                                if (Budget->Max() > 0 && bytes > Budget->Max())
                                    throw EDatabaseError(
                                        TResponseBudget::RequestNeverFitsText(bytes, Budget->Max()));
                                values.emplace(*Budget, Options.ResponseWaitMs);
                                values->GrowTo(bytes);
                            });
    } catch (const EWireError& e) {
        fatal = true;
        return connectionError(QStringLiteral("EWireError"), e.Message);
    } catch (const EDatabaseError& e) {
        // Refused by the budget before anything of it was made: the call is answered, the connection stays.
        resp.HasError = true;
        resp.ErrorClass = QString::fromLatin1(e.ClassName());
        resp.ErrorMessage = e.Message;
        return EncodeResponse(resp);
    }
    resp.Id = req.Id;
    auto setError = [&](const QString& cls, const QString& msg) {
        resp.HasError = true;
        resp.ErrorClass = cls;
        resp.ErrorMessage = msg;
        resp.Result = Variant();
        resp.Args.clear();
    };
    if (req.Method == QLatin1String(kIdentifyMethod)) {
        resp.Result = VarArrayOf({Options.ClassGuid, Options.ServerName, kWireProtocolVersion});
        resp.Args = std::move(req.Args);
    } else if (req.Method.startsWith(QLatin1String("__"))) {
        // The service's own names never reach a session.
        setError(QStringLiteral("EDatabaseError"),
                 QStringLiteral("Método de protocolo desconocido: %1").arg(req.Method));
    } else {
        try {
            if (req.Stream && session->Authenticated()) {
                // The rows go out piece by piece as the engine reads them; this response ends them.
                TBudgetShare share(*Budget, Options.ResponseWaitMs);
                TStreamEncoder rows(req.Id, Options.StreamPieceBytes, share, write);
                resp.Result = session->InvokeInto(req.Method, req.Args, rows);
                unsent = rows.TakeUnsent(); // on a failure what did not go stays away: the error replaces it
            } else {
                resp.Result = session->Invoke(req.Method, req.Args);
            }
            resp.Args = std::move(req.Args);
        } catch (const EClientGone&) {
            gone = true;
            return {};
        } catch (const Exception& e) {
            setError(QString::fromLatin1(e.ClassName()), e.Message);
        } catch (const std::exception& e) {
            // The details stay in the server's log; the client only learns that the call failed.
            log(QStringLiteral("internal error in %1: %2").arg(req.Method, QString::fromLocal8Bit(e.what())));
            setError(QStringLiteral("Exception"),
                     QStringLiteral("Error interno del servidor de aplicaciones en %1").arg(req.Method));
        } catch (...) {
            log(QStringLiteral("internal error in %1").arg(req.Method));
            setError(QStringLiteral("Exception"),
                     QStringLiteral("Error interno del servidor de aplicaciones en %1").arg(req.Method));
        }
    }
    try {
        return EncodeResponse(resp);
    } catch (const EWireError& e) {
        setError(QStringLiteral("EWireError"), e.Message);
        return EncodeResponse(resp);
    }
}

void TAppServerService::Impl::serve(qintptr fd, Link& link) {
    std::unique_ptr<QTcpSocket> sock;
    if (Tls) {
        auto ssl = std::make_unique<QSslSocket>();
        ssl->setSslConfiguration(SslConfig);
        sock = std::move(ssl);
    } else {
        sock = std::make_unique<QTcpSocket>();
    }
    if (!sock->setSocketDescriptor(fd)) {
        ::close(int(fd));
        return;
    }
    const QString peer = QStringLiteral("%1:%2").arg(sock->peerAddress().toString()).arg(sock->peerPort());
    {
        // From here on a new connection may take this one's place while it has not signed on.
        std::lock_guard<std::mutex> g(link.Lock);
        if (link.Dropped.load()) {
            log(QStringLiteral("closed %1: dropped for a new connection").arg(peer));
            return;
        }
        link.Fd = int(sock->socketDescriptor());
    }
    // The socket leaves the reach of the other threads before it is closed, on every way out.
    struct Unlink {
        Link& L;
        ~Unlink() {
            std::lock_guard<std::mutex> g(L.Lock);
            L.Session = nullptr;
            L.Fd = -1;
        }
    } unlinkSocket{link};
    if (Tls) {
        auto* ssl = static_cast<QSslSocket*>(sock.get());
        ssl->startServerEncryption();
        if (!ssl->waitForEncrypted(Options.ReadTimeoutMs)) {
            log(QStringLiteral("closed %1: TLS handshake failed: %2").arg(peer, ssl->errorString()));
            return;
        }
    }
    log(QStringLiteral("connected %1").arg(peer));
    // A streamed packet ends with small frames written one after another: none may wait for the client's
    // acknowledgement of the one before.
    sock->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    std::unique_ptr<IAppServer> session;
    try {
        session = Factory(peer);
    } catch (const Exception& e) {
        log(QStringLiteral("closed %1: no session: %2").arg(peer, e.Message));
        WriteFrame(*sock, connectionError(QString::fromLatin1(e.ClassName()), e.Message),
                   Options.WriteTimeoutMs);
        return;
    }

    {
        std::lock_guard<std::mutex> g(link.Lock);
        link.Session = session.get();
    }
    // The session leaves the watcher's reach before it is destroyed, on every way out.
    Unlink unlink{link};
    link.SignedOn = session->Authenticated();

    QString why;
    const QDeadlineTimer signOnDeadline(Options.SignOnTimeoutMs > 0 ? Options.SignOnTimeoutMs : -1);
    for (;;) {
        QByteArray payload;
        const bool signedOn = session->Authenticated();
        TFrameTimeouts timeouts{Options.IdleTimeoutMs, Options.ReadTimeoutMs};
        qint64 maxFrame = Options.MaxFrame;
        if (!signedOn) {
            // Until it signs on a connection holds a place for a short time only, and sends small frames.
            if (Options.SignOnTimeoutMs > 0) {
                const qint64 left = signOnDeadline.remainingTime();
                if (left <= 0) {
                    why = QStringLiteral("no sign-on in time");
                    break;
                }
                timeouts.IdleMs = timeouts.IdleMs > 0 ? int(qMin<qint64>(timeouts.IdleMs, left)) : int(left);
            }
            maxFrame = qMin(maxFrame, Options.SignOnMaxFrame);
        }
        TFrameRead r = ReadFrame(*sock, payload, maxFrame, timeouts, &Stopping);
        if (r != TFrameRead::Ok) {
            why = link.Dropped.load() ? QStringLiteral("dropped for a new connection")
                                      : QString::fromLatin1(FrameReadText(r));
            if (r == TFrameRead::Oversize)
                WriteFrame(
                    *sock,
                    connectionError(
                        QStringLiteral("EWireError"),
                        QStringLiteral("Mensaje de tamaño no permitido (máximo %1 bytes)").arg(maxFrame)),
                    kRefuseWriteMs);
            break;
        }
        bool fatal = false, gone = false;
        TWireResponse resp;
        link.Busy = true;
        QByteArray out, unsent;
        const auto write = [&](const QByteArray& before, const QByteArray& frame) {
            return WriteFrame(*sock, frame, Options.WriteTimeoutMs, before);
        };
        try {
            out = answer(session.get(), payload, resp, fatal, write, gone, unsent);
        } catch (...) {
            link.Busy = false;
            throw;
        }
        link.Busy = false;
        link.SignedOn = session->Authenticated();
        if (gone) {
            why = QStringLiteral("client stopped taking the response");
            break;
        }
        // A large response waits for its share of the budget. Its work is done (it may report a write that
        // took place), so it is never refused: past the wait it goes all the same.
        TBudgetShare share(*Budget, Options.ResponseWaitMs);
        if (out.size() >= kBudgetedResponse && !fatal) try {
                share.GrowTo(Budget->Max() > 0 ? qMin<qint64>(out.size(), Budget->Max()) : out.size());
            } catch (const EDatabaseError&) {
                log(QStringLiteral("response of %1 bytes to %2 sent past the response budget")
                        .arg(out.size())
                        .arg(peer));
            }
        if (!WriteFrame(*sock, out, Options.WriteTimeoutMs, unsent)) {
            why = QStringLiteral("write failed or timed out");
            break;
        }
        if (fatal) {
            why = QStringLiteral("malformed frame");
            break;
        }
        if (link.Interrupted.load()) {
            why = QStringLiteral("call interrupted");
            break;
        }
    }
    // The session (and its database handle) goes first, on the thread that used it.
    {
        std::lock_guard<std::mutex> g(link.Lock);
        link.Session = nullptr;
        link.Fd = -1;
    }
    session.reset();
    sock->disconnectFromHost();
    if (sock->state() != QAbstractSocket::UnconnectedState) sock->waitForDisconnected(kRefuseWriteMs);
    sock->abort();
    log(QStringLiteral("closed %1: %2").arg(peer, why));
}

void TAppServerService::Impl::reap(bool all) {
    std::list<Worker> finished;
    {
        std::lock_guard<std::mutex> g(WorkersLock);
        for (auto it = Workers.begin(); it != Workers.end();) {
            if (all || it->Done->load()) {
                finished.push_back(*it);
                it = Workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Worker& w : finished) {
        w.Thread->wait();
        delete w.Thread;
    }
}

TAppServerService::TAppServerService(TServiceOptions options, TSessionFactory factory)
    : d(std::make_unique<Impl>()) {
    d->Options = std::move(options);
    d->Factory = std::move(factory);
    d->Budget = std::make_unique<TResponseBudget>(d->Options.MaxResponseMemory);
}

TAppServerService::~TAppServerService() {
    Stop();
}

void TAppServerService::Start() {
    if (d->AcceptThread) throw EInvalidOperation(QStringLiteral("El servicio ya está en marcha"));
    const TServiceOptions& o = d->Options;
    if (o.CertFile.isEmpty() != o.KeyFile.isEmpty())
        throw Exception(QStringLiteral("Para TLS hacen falta el certificado (--cert) y la clave (--key)"));
    d->Tls = !o.CertFile.isEmpty();
    if (!d->Tls && !IsLoopbackAddress(o.Address))
        throw Exception(QStringLiteral("Para escuchar en %1, que no es una dirección local (loopback), hace "
                                       "falta TLS: indique --cert y --key")
                            .arg(o.Address.toString()));
    if (d->Tls) {
        if (!QSslSocket::supportsSsl()) throw Exception(QStringLiteral("Este equipo no dispone de TLS"));
        QList<QSslCertificate> chain = QSslCertificate::fromPath(o.CertFile, QSsl::Pem);
        if (chain.isEmpty())
            throw Exception(QStringLiteral("No se pudo leer el certificado \"%1\"").arg(o.CertFile));
        QFile kf(o.KeyFile);
        if (!kf.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("No se pudo leer la clave \"%1\"").arg(o.KeyFile));
        QSslKey key = readKey(kf.readAll());
        if (key.isNull()) throw Exception(QStringLiteral("La clave \"%1\" no es válida").arg(o.KeyFile));
        QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
        cfg.setLocalCertificateChain(chain);
        cfg.setPrivateKey(key);
        cfg.setPeerVerifyMode(QSslSocket::VerifyNone); // clients authenticate by user and password
        cfg.setProtocol(QSsl::TlsV1_2OrLater);
        d->SslConfig = cfg;
    }
    d->Stopping = false;
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    d->AcceptThread = QThread::create([this, &ready] { d->acceptLoop(ready); });
    d->AcceptThread->start();
    try {
        started.get();
    } catch (...) {
        d->AcceptThread->wait();
        delete d->AcceptThread;
        d->AcceptThread = nullptr;
        throw;
    }
}

void TAppServerService::Stop() {
    if (!d->AcceptThread) return;
    d->Stopping = true;
    d->AcceptThread->wait();
    delete d->AcceptThread;
    d->AcceptThread = nullptr;
    // Calls in progress get a grace time to be answered; what still runs then is interrupted.
    QDeadlineTimer grace(qMax(0, d->Options.StopGraceMs));
    while (d->Active.load() > 0 && !grace.hasExpired()) {
        d->watch(false);
        QThread::msleep(20);
    }
    d->watch(true);
    d->reap(true);
}

quint16 TAppServerService::Port() const {
    return d->BoundPort.load();
}
QHostAddress TAppServerService::Address() const {
    return d->Options.Address;
}
int TAppServerService::ActiveConnections() const {
    return d->Active.load();
}
int TAppServerService::RefusedConnections() const {
    return d->Refused.load();
}
qint64 TAppServerService::ResponseMemoryInUse() const {
    return d->Budget->InUse();
}

int TAppServerService::DroppedConnections() const {
    return d->DroppedCount.load();
}
