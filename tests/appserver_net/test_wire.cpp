// The service and the client on loopback, with a session double: calls and by-reference arguments, exceptions
// coming back by class, and connections that misbehave being closed alone while the others go on.
#include "CallSignal.h"
#include "NetAppServerClient.h"
#include "NetTestSupport.h"
#include "ServerIdentities.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <thread>

namespace {

std::unique_ptr<TNetAppServerClient> connectTo(const TAppServerService& svc, TNetClientOptions o = {}) {
    o.ConnectTimeoutMs = 3000;
    o.CallTimeoutMs = 5000;
    auto c = std::make_unique<TNetAppServerClient>(QStringLiteral("127.0.0.1"), svc.Port(), o);
    c->Connect();
    return c;
}

Variant call(IAppServer& s, const char* method, TVariantArray args = {}) {
    return s.Invoke(method, args);
}

} // namespace

TEST(Wire, CallsCarryResultsAndByReferenceArguments) {
    auto svc = StartEchoService(ShortTimeoutOptions());
    auto c = connectTo(*svc);
    Variant v =
        VarArrayOf({Variant(short(3)), Variant::Null(), Variant(), Variant("ñ"), Variant(qint64(1) << 40)});
    Variant back = call(*c, "Echo", {v});
    ASSERT_EQ(back.ArrayLength(), 5);
    EXPECT_EQ(back[0].VarType(), varSmallint);
    EXPECT_TRUE(back[1].IsNull());
    EXPECT_TRUE(back[2].IsEmpty());
    EXPECT_EQ(back[3].AsString(), QStringLiteral("ñ"));
    EXPECT_EQ(back[4].VarType(), varInt64);

    TVariantArray args{Variant(21)};
    EXPECT_EQ(c->Invoke("Twice", args).AsInteger(), 21);
    EXPECT_EQ(args[0].AsInteger(), 42);
}

TEST(Wire, ServerExceptionsComeBackByClassAndTheConnectionStays) {
    auto svc = StartEchoService(ShortTimeoutOptions());
    auto c = connectTo(*svc);
    EXPECT_EQ(messageOf<EDatabaseError>([&] {
                  call(*c, "Raise", {"EDatabaseError", "Clave duplicada"});
              }),
              QStringLiteral("Clave duplicada"));
    EXPECT_EQ(messageOf<EConvertError>([&] {
                  call(*c, "Raise", {"EConvertError", "'x' no es un número"});
              }),
              QStringLiteral("'x' no es un número"));
    // What the server did not raise on purpose reaches the client without its details.
    QString internal = messageOf<Exception>([&] { call(*c, "Std"); });
    EXPECT_TRUE(internal.contains(QStringLiteral("Error interno"))) << internal.toStdString();
    EXPECT_FALSE(internal.contains(QStringLiteral("secret")));
    EXPECT_TRUE(c->IsConnected());
    EXPECT_EQ(call(*c, "Echo", {Variant(5)}).AsInteger(), 5);
}

TEST(Wire, IdentityHandshake) {
    auto svc = StartEchoService(ShortTimeoutOptions());
    auto c = connectTo(*svc);
    TServerIdentity id = c->Identify();
    EXPECT_EQ(id.ClassGuid, QString::fromUtf16(ServerIdentities::RemoteClassGuid));
    EXPECT_EQ(id.ServerName, QString::fromUtf16(ServerIdentities::RemoteServerName));
    EXPECT_EQ(id.ProtocolVersion, kWireProtocolVersion);
    EXPECT_NO_THROW(c->CheckIdentity(QString::fromUtf16(ServerIdentities::RemoteClassGuid).toLower(),
                                     QString::fromUtf16(ServerIdentities::RemoteServerName)));
    QString msg = messageOf<EOleException>([&] {
        c->CheckIdentity(QString::fromUtf16(ServerIdentities::LocalClassGuid),
                         QString::fromUtf16(ServerIdentities::LocalServerName));
    });
    EXPECT_TRUE(msg.contains(QStringLiteral("no sirve"))) << msg.toStdString();
    EXPECT_FALSE(c->IsConnected());
    // Other names of the service's own never reach the session.
    c->Connect();
    EXPECT_TRUE(
        messageOf<EDatabaseError>([&] { call(*c, "__Count"); }).contains(QStringLiteral("protocolo")));
}

TEST(Wire, EachConnectionHasItsOwnSession) {
    auto svc = StartEchoService(ShortTimeoutOptions());
    auto a = connectTo(*svc);
    auto b = connectTo(*svc);
    call(*a, "Echo");
    call(*a, "Echo");
    EXPECT_EQ(call(*a, "Count").AsInteger(), 3);
    EXPECT_EQ(call(*b, "Count").AsInteger(), 1);
}

TEST(Wire, MisbehavingConnectionsAreClosedAloneAndTheServerGoesOn) {
    TServiceOptions o = ShortTimeoutOptions(); // read time-out 400 ms, frames up to 64 KiB
    auto svc = StartEchoService(o);
    auto good = connectTo(*svc);
    const struct {
        const char* name;
        std::function<void(RawPeer&)> act;
        bool peerCloses;
    } cases[] = {
        {"garbage", [](RawPeer& p) { p.Send(QByteArray::fromHex("0000000aff00ff00ff00ff00ff00")); }, false},
        {"bad cbor in a good frame", [](RawPeer& p) { p.SendFrame(QByteArray::fromHex("a1ff")); }, false},
        {"zero-length frame", [](RawPeer& p) { p.Send(QByteArray(4, '\0')); }, false},
        {"oversize frame", [](RawPeer& p) { p.Send(FrameHeader(1 << 30) + QByteArray(1000, 'x')); }, false},
        {"slow client", [](RawPeer& p) { p.Send(FrameHeader(100) + QByteArray(10, 'x')); }, false},
        {"slow header", [](RawPeer& p) { p.Send(QByteArray(2, '\0')); }, false},
        {"truncated frame",
         [](RawPeer& p) {
             p.Send(FrameHeader(100) + QByteArray(10, 'x'));
             p.Socket().disconnectFromHost();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer bad(svc->Port());
        ASSERT_TRUE(bad.Connected());
        c.act(bad);
        if (!c.peerCloses) {
            EXPECT_TRUE(bad.WaitClosed(3000)) << "the server kept the connection";
        }
        EXPECT_EQ(call(*good, "Echo", {Variant(1)}).AsInteger(), 1);
        auto fresh = connectTo(*svc);
        EXPECT_EQ(call(*fresh, "Echo", {Variant(2)}).AsInteger(), 2);
    }
}

TEST(Wire, ABadFrameGetsAReasonBeforeTheClose) {
    auto svc = StartEchoService(ShortTimeoutOptions());
    RawPeer p(svc->Port());
    p.Send(FrameHeader(1 << 30));
    TWireResponse r;
    ASSERT_TRUE(p.ReadResponse(r, 2000));
    EXPECT_EQ(r.Id, 0u);
    EXPECT_TRUE(r.HasError);
    EXPECT_TRUE(r.ErrorMessage.contains(QStringLiteral("tamaño"))) << r.ErrorMessage.toStdString();
}

TEST(Wire, IdleConnectionsAreClosedAndTheClientSaysSo) {
    TServiceOptions o = ShortTimeoutOptions();
    o.IdleTimeoutMs = 300;
    auto svc = StartEchoService(o);
    auto c = connectTo(*svc);
    RawPeer idle(svc->Port());
    EXPECT_TRUE(idle.WaitClosed(3000));
    // The client connected first, but its connection thread may have started a little later: its time is up
    // when the server holds no connection at all.
    EXPECT_TRUE(WaitUntil([&] { return svc->ActiveConnections() == 0; }, 3000));
    QString msg = messageOf<EDatabaseError>([&] { call(*c, "Echo"); });
    EXPECT_TRUE(msg.contains(QStringLiteral("Se perdió la conexión con el servidor de aplicaciones")) ||
                msg.contains(QStringLiteral("No hay conexión")))
        << msg.toStdString();
    // A later call on the same client says it is no longer connected.
    EXPECT_TRUE(
        messageOf<EDatabaseError>([&] { call(*c, "Echo"); }).contains(QStringLiteral("No hay conexión")));
}

TEST(Wire, ConnectionLimitRefusesCleanly) {
    TServiceOptions o = ShortTimeoutOptions();
    o.MaxConnections = 2;
    auto svc = StartEchoService(o);
    auto a = connectTo(*svc);
    auto b = connectTo(*svc);
    call(*a, "Echo");
    call(*b, "Echo");
    TNetClientOptions co;
    auto extra = std::make_unique<TNetAppServerClient>(QStringLiteral("127.0.0.1"), svc->Port(), co);
    extra->Connect();
    QString msg = messageOf<EDatabaseError>([&] { call(*extra, "Echo"); });
    EXPECT_TRUE(msg.contains(QStringLiteral("ocupado"))) << msg.toStdString();
    EXPECT_GE(svc->RefusedConnections(), 1);
    a.reset();
    // The freed place is given to the next client once the server has seen the close.
    EXPECT_TRUE(WaitUntil([&] { return svc->ActiveConnections() < 2; }, 5000));
    auto next = connectTo(*svc);
    EXPECT_EQ(call(*next, "Echo", {Variant(9)}).AsInteger(), 9);
    EXPECT_EQ(call(*b, "Echo", {Variant(3)}).AsInteger(), 3);
}

TEST(Wire, StopLetsTheCallInProgressFinish) {
    auto begun = std::make_shared<TCallSignal>(QStringLiteral("Sleep"));
    auto svc =
        StartEchoService(ShortTimeoutOptions(), [begun](const QString&) -> std::unique_ptr<IAppServer> {
            return std::make_unique<TSignallingSession>(std::make_unique<TEchoSession>(), begun);
        });
    auto c = connectTo(*svc);
    auto idle = connectTo(*svc);
    // Stop begins while the call is on the server.
    std::thread stopper([&] {
        EXPECT_TRUE(begun->Wait(5000));
        svc->Stop();
    });
    EXPECT_TRUE(call(*c, "Sleep", {Variant(400)}).AsBoolean());
    stopper.join();
    EXPECT_THROW(call(*c, "Echo"), EDatabaseError);
    EXPECT_THROW(call(*idle, "Echo"), EDatabaseError);
}

TEST(Wire, ClientFailuresAreClearSpanishErrors) {
    quint16 port;
    {
        auto svc = StartEchoService(ShortTimeoutOptions());
        port = svc->Port();
    }
    TNetAppServerClient c(QStringLiteral("127.0.0.1"), port, TNetClientOptions{false, {}, 2000, 2000});
    QString msg = messageOf<EDatabaseError>([&] { c.Connect(); });
    EXPECT_TRUE(
        msg.startsWith(QStringLiteral("No se pudo conectar con el servidor de aplicaciones 127.0.0.1:")))
        << msg.toStdString();
    EXPECT_TRUE(
        messageOf<EDatabaseError>([&] { call(c, "Echo"); }).startsWith(QStringLiteral("No hay conexión")));

    // A response beyond what the client accepts drops the connection instead of filling memory.
    TServiceOptions o = ShortTimeoutOptions();
    auto svc = StartEchoService(o);
    TNetClientOptions small;
    small.MaxResponse = 1000;
    auto tiny = connectTo(*svc, small);
    QString big =
        messageOf<EDatabaseError>([&] { call(*tiny, "Echo", {Variant::FromBytes(QByteArray(5000, 'x'))}); });
    EXPECT_TRUE(big.contains(QStringLiteral("tamaño"))) << big.toStdString();

    // A call that takes longer than the client waits.
    TNetClientOptions impatient;
    auto slow = connectTo(*svc, impatient);
    TNetAppServerClient quick(QStringLiteral("127.0.0.1"), svc->Port(),
                              TNetClientOptions{false, {}, 2000, 200});
    quick.Connect();
    QString late = messageOf<EDatabaseError>([&] { call(quick, "Sleep", {Variant(600)}); });
    EXPECT_TRUE(late.contains(QStringLiteral("no respondió a tiempo"))) << late.toStdString();
}

TEST(Wire, ServerAddresses) {
    const struct {
        const char* text;
        const char* host;
        quint16 port;
    } good[] = {
        {"srv01", "srv01", 211},     {"srv01:5000", "srv01", 5000}, {" 10.0.0.5 ", "10.0.0.5", 211},
        {"[::1]:7000", "::1", 7000}, {"[::1]", "::1", 211},         {"fe80::1", "fe80::1", 211},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.text);
        TServerAddress a = ParseServerAddress(QString::fromLatin1(g.text), 211);
        EXPECT_EQ(a.Host, QString::fromLatin1(g.host));
        EXPECT_EQ(a.Port, g.port);
    }
    for (const char* bad : {"", ":80", "srv:0", "srv:70000", "srv:x", "[::1", "[::1]x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseServerAddress(QString::fromLatin1(bad), 211), EConvertError);
    }
}

// ---- TLS ----

TEST(WireTls, PlainListeningIsRefusedOutsideLoopback) {
    TServiceOptions o = ShortTimeoutOptions();
    o.Address = QHostAddress::AnyIPv4;
    TAppServerService svc(o, [](const QString&) { return std::make_unique<TEchoSession>(); });
    QString msg = messageOf<Exception>([&] { svc.Start(); });
    EXPECT_TRUE(msg.contains(QStringLiteral("TLS"))) << msg.toStdString();
    o.Address = QHostAddress("192.168.1.10");
    TAppServerService svc2(o, [](const QString&) { return std::make_unique<TEchoSession>(); });
    EXPECT_THROW(svc2.Start(), Exception);
}

TEST(WireTls, SelfSignedCertificate) {
    QTemporaryDir dir;
    QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem"), why;
    if (!MakeSelfSignedCertificate(cert, key, why)) SKIP_WITHOUT_TOOL(why.toStdString());

    TServiceOptions o = ShortTimeoutOptions();
    o.CertFile = cert;
    o.KeyFile = key;
    auto svc = StartEchoService(o);

    TNetClientOptions tls;
    tls.UseTls = true;
    tls.CaFile = cert;
    auto c = connectTo(*svc, tls);
    EXPECT_EQ(call(*c, "Echo", {Variant("cifrado")}).AsString(), QStringLiteral("cifrado"));

    // Without the certificate among its trusted ones, the client refuses the server.
    TNetClientOptions untrusting;
    untrusting.UseTls = true;
    EXPECT_THROW(connectTo(*svc, untrusting), EDatabaseError);

    // A plain client gets nothing it can read from a TLS server, only an error.
    TNetAppServerClient plain(QStringLiteral("127.0.0.1"), svc->Port(),
                              TNetClientOptions{false, {}, 2000, 1500});
    plain.Connect();
    EXPECT_THROW(call(plain, "Echo"), EDatabaseError);
    EXPECT_EQ(call(*c, "Echo", {Variant(1)}).AsInteger(), 1);

    // Half a configuration is refused.
    TServiceOptions half = ShortTimeoutOptions();
    half.CertFile = cert;
    EXPECT_THROW(StartEchoService(half), Exception);
    half.KeyFile = dir.filePath("missing.pem");
    EXPECT_THROW(StartEchoService(half), Exception);
}
