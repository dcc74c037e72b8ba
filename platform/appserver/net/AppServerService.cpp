#include "AppServerService.h"

#include "WireSocket.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <future>
#include <list>
#include <mutex>
#include <unistd.h>

namespace {

// A refused connection's farewell must not hold up the accept loop for long.
constexpr int kRefuseWriteMs = 200;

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

bool IsLoopbackAddress(const QHostAddress& a) {
    return a.isLoopback();
}

struct Worker {
    QThread* Thread = nullptr;
    std::shared_ptr<std::atomic<bool>> Done = std::make_shared<std::atomic<bool>>(false);
};

struct TAppServerService::Impl {
    TServiceOptions Options;
    TSessionFactory Factory;
    bool Tls = false;
    QSslConfiguration SslConfig;

    QThread* AcceptThread = nullptr;
    std::atomic<bool> Stopping{false};
    std::atomic<int> Active{0};
    std::atomic<int> Refused{0};
    std::atomic<quint16> BoundPort{0};
    std::mutex WorkersLock;
    std::list<Worker> Workers;

    void log(const QString& text) const {
        if (Options.Log) Options.Log(text);
    }

    void acceptLoop(std::promise<void>& ready);
    void incoming(qintptr fd);
    void refuse(qintptr fd);
    void serve(qintptr fd);
    // The response stays with the caller: a whole table's packet is a large tree whose destruction need not
    // delay the client.
    QByteArray answer(IAppServer* session, const QByteArray& payload, TWireResponse& resp, bool& fatal);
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
        reap(false);
    }
    server.close();
}

void TAppServerService::Impl::incoming(qintptr fd) {
    if (Stopping.load() || Active.load() >= Options.MaxConnections) {
        refuse(fd);
        return;
    }
    ++Active;
    Worker w;
    auto done = w.Done;
    w.Thread = QThread::create([this, fd, done] {
        serve(fd);
        --Active;
        done->store(true);
    });
    std::lock_guard<std::mutex> g(WorkersLock);
    Workers.push_back(w);
    w.Thread->start();
}

void TAppServerService::Impl::refuse(qintptr fd) {
    ++Refused;
    QTcpSocket s;
    if (!s.setSocketDescriptor(fd)) {
        ::close(int(fd));
        return;
    }
    log(QStringLiteral("refused %1:%2: connection limit (%3) reached")
            .arg(s.peerAddress().toString())
            .arg(s.peerPort())
            .arg(Options.MaxConnections));
    // A TLS client would read the farewell as a broken handshake; it just sees the connection closed.
    if (!Tls)
        WriteFrame(s,
                   connectionError(QStringLiteral("EDatabaseError"),
                                   QStringLiteral("El servidor de aplicaciones está ocupado: se alcanzó el "
                                                  "máximo de %1 conexiones")
                                       .arg(Options.MaxConnections)),
                   kRefuseWriteMs);
    s.disconnectFromHost();
    s.abort();
}

QByteArray TAppServerService::Impl::answer(IAppServer* session, const QByteArray& payload,
                                           TWireResponse& resp, bool& fatal) {
    TWireRequest req;
    try {
        req = DecodeRequest(payload, TWireLimits{Options.MaxFrame, TWireLimits{}.MaxDepth});
    } catch (const EWireError& e) {
        fatal = true;
        return connectionError(QStringLiteral("EWireError"), e.Message);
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
            resp.Result = session->Invoke(req.Method, req.Args);
            resp.Args = std::move(req.Args);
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

void TAppServerService::Impl::serve(qintptr fd) {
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
    if (Tls) {
        auto* ssl = static_cast<QSslSocket*>(sock.get());
        ssl->startServerEncryption();
        if (!ssl->waitForEncrypted(Options.ReadTimeoutMs)) {
            log(QStringLiteral("closed %1: TLS handshake failed: %2").arg(peer, ssl->errorString()));
            return;
        }
    }
    log(QStringLiteral("connected %1").arg(peer));

    std::unique_ptr<IAppServer> session;
    try {
        session = Factory(peer);
    } catch (const Exception& e) {
        log(QStringLiteral("closed %1: no session: %2").arg(peer, e.Message));
        WriteFrame(*sock, connectionError(QString::fromLatin1(e.ClassName()), e.Message),
                   Options.WriteTimeoutMs);
        return;
    }

    QString why;
    const TFrameTimeouts timeouts{Options.IdleTimeoutMs, Options.ReadTimeoutMs};
    for (;;) {
        QByteArray payload;
        TFrameRead r = ReadFrame(*sock, payload, Options.MaxFrame, timeouts, &Stopping);
        if (r != TFrameRead::Ok) {
            why = QString::fromLatin1(FrameReadText(r));
            if (r == TFrameRead::Oversize)
                WriteFrame(*sock,
                           connectionError(QStringLiteral("EWireError"),
                                           QStringLiteral("Mensaje de tamaño no permitido (máximo %1 bytes)")
                                               .arg(Options.MaxFrame)),
                           kRefuseWriteMs);
            break;
        }
        bool fatal = false;
        TWireResponse resp;
        QByteArray out = answer(session.get(), payload, resp, fatal);
        if (!WriteFrame(*sock, out, Options.WriteTimeoutMs)) {
            why = QStringLiteral("write failed or timed out");
            break;
        }
        if (fatal) {
            why = QStringLiteral("malformed frame");
            break;
        }
    }
    // The session (and its database handle) goes first, on the thread that used it.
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
