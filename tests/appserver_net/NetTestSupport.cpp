#include "NetTestSupport.h"

#include "NetAppServerClient.h"
#include "WireSocket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

Variant TEchoSession::Invoke(const QString& method, TVariantArray& args) {
    ++m_calls;
    if (method == QLatin1String("Echo")) return args.empty() ? Variant() : args[0];
    if (method == QLatin1String("Twice")) {
        Variant old = args.at(0);
        args[0] = Variant(old.AsInteger() * 2);
        return old;
    }
    if (method == QLatin1String("Raise")) RaiseRemoteException(args.at(0).AsString(), args.at(1).AsString());
    if (method == QLatin1String("Sleep")) {
        QThread::msleep(args.at(0).AsInteger());
        return Variant(true);
    }
    if (method == QLatin1String("Count")) return Variant(m_calls);
    if (method == QLatin1String("Std")) throw std::runtime_error("secret detail");
    throw EDatabaseError(QStringLiteral("Método desconocido: %1").arg(method));
}

TServiceOptions ShortTimeoutOptions() {
    TServiceOptions o;
    o.Address = QHostAddress::LocalHost;
    o.Port = 0;
    o.IdleTimeoutMs = 5000;
    o.ReadTimeoutMs = 400;
    o.WriteTimeoutMs = 2000;
    o.MaxFrame = 64 * 1024;
    o.MaxConnections = 8;
    o.ClassGuid = QStringLiteral("{08CFEBB9-87B9-4998-9339-3C5B5330E245}");
    o.ServerName = QStringLiteral("MNmTesal.MNmTesalDmr");
    // APPSERVER_NET_TEST_LOG=1 shows the service's connection events while debugging a test.
    if (qEnvironmentVariableIsSet("APPSERVER_NET_TEST_LOG"))
        o.Log = [](const QString& s) { fprintf(stderr, "service: %s\n", qPrintable(s)); };
    return o;
}

std::unique_ptr<TAppServerService> StartEchoService(TServiceOptions o, TSessionFactory factory) {
    if (!factory) factory = [](const QString&) { return std::make_unique<TEchoSession>(); };
    auto svc = std::make_unique<TAppServerService>(std::move(o), std::move(factory));
    svc->Start();
    return svc;
}

std::unique_ptr<TNetAppServerClient> SignedOnAdmin(quint16 port, int callTimeoutMs) {
    TNetClientOptions co;
    if (callTimeoutMs) co.CallTimeoutMs = callTimeoutMs;
    auto c = std::make_unique<TNetAppServerClient>(QStringLiteral("127.0.0.1"), port, co);
    c->Connect();
    TVariantArray args{SignOnDataArray("", "ADMIN", "Admin.2025", "C", 1, "MNmTesal", "127.0.0.1", "DCOM"),
                       Variant(), Variant(QString())};
    EXPECT_EQ(c->Invoke("ProgramLogin", args).AsInteger(), 0)
        << VarToStr(args[SignOnArg::Error]).toStdString();
    return c;
}

RawPeer::RawPeer(quint16 port, const QHostAddress& from) {
    if (!from.isNull()) m_s.bind(from, 0);
    m_s.connectToHost(QHostAddress::LocalHost, port);
    m_s.waitForConnected(3000);
}

void RawPeer::Send(const QByteArray& bytes) {
    m_s.write(bytes);
    m_s.waitForBytesWritten(2000);
}

void RawPeer::SendFrame(const QByteArray& payload) {
    Send(FrameHeader(payload.size()) + payload);
}

bool RawPeer::WaitClosed(int ms) {
    QDeadlineTimer dl(ms);
    while (m_s.state() == QAbstractSocket::ConnectedState && !dl.hasExpired()) {
        if (m_s.waitForReadyRead(std::max<qint64>(1, std::min<qint64>(50, dl.remainingTime()))))
            m_s.readAll();
    }
    return m_s.state() != QAbstractSocket::ConnectedState;
}

bool RawPeer::ReadResponse(TWireResponse& out, int ms) {
    QByteArray payload;
    if (ReadFrame(m_s, payload, 64 * 1024 * 1024, TFrameTimeouts{ms, ms}) != TFrameRead::Ok) return false;
    out = DecodeResponse(payload);
    return true;
}

bool MakeSelfSignedCertificate(const QString& certFile, const QString& keyFile, QString& why) {
    QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        why = QStringLiteral("openssl command-line tool not installed: TLS test skipped");
        return false;
    }
    QProcess p;
    p.start(openssl,
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
             "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", keyFile, "-out", certFile});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        why = QStringLiteral("openssl could not make a certificate: ") +
              QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}
