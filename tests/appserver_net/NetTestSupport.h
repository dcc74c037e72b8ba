#pragma once
// Helpers of the network tests: a session double that needs no database, an in-process service on loopback,
// and a raw socket that speaks (or mangles) frames.
#include "AppServerService.h"
#include "WireCodec.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <functional>
#include <memory>

// The message of the E that f raises, or "<no exception>" when it raises none (any other class escapes, so
// the test fails on it).
template <typename E> QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message;
    }
    return QStringLiteral("<no exception>");
}

// Methods: "Echo" returns args[0]; "Twice" doubles args[0] in place (by reference) and returns the old value;
// "Raise" throws the exception class named by args[0] with the message args[1]; "Sleep" waits args[0] ms;
// "Count" returns how many calls this session has answered, so two connections show their sessions apart.
class TEchoSession : public IAppServer {
public:
    Variant Invoke(const QString& method, TVariantArray& args) override;

private:
    int m_calls = 0;
};

// A started service on 127.0.0.1 with short time-outs and TEchoSession sessions unless a factory is given.
std::unique_ptr<TAppServerService> StartEchoService(TServiceOptions o = {}, TSessionFactory factory = {});
TServiceOptions ShortTimeoutOptions();

// A self-signed certificate for localhost and 127.0.0.1 made with the openssl program; false (why says so)
// when the program is missing or fails, so the caller can skip.
bool MakeSelfSignedCertificate(const QString& certFile, const QString& keyFile, QString& why);

// A network client of the service on 127.0.0.1 signed on as the demo's ADMIN (a test failure otherwise); the
// service's sessions must be those of a core with the demo data.
class TNetAppServerClient;
std::unique_ptr<TNetAppServerClient> SignedOnAdmin(quint16 port, int callTimeoutMs = 0);

// A plain socket connected to the service, for tests that send what a well-behaved client never would; from
// another loopback address than 127.0.0.1 when one is given.
class RawPeer {
public:
    explicit RawPeer(quint16 port, const QHostAddress& from = QHostAddress());
    bool Connected() const { return m_s.state() == QAbstractSocket::ConnectedState; }
    void Send(const QByteArray& bytes);
    void SendFrame(const QByteArray& payload);
    // Waits up to ms for the server to close the connection; true when it did.
    bool WaitClosed(int ms);
    // Reads one response frame (up to ms); false when none came.
    bool ReadResponse(TWireResponse& out, int ms);
    QTcpSocket& Socket() { return m_s; }

private:
    QTcpSocket m_s;
};
