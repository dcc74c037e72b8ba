// One client cannot pin the network service: a call is interrupted when its client leaves and when the
// service stops, connections that never sign on hold a place briefly and send small frames only, one address
// holds a bounded number of places, and whatever a connection throws closes only that connection.
#include "CallSignal.h"
#include "DemoDatabase.h"
#include "NetAppServerClient.h"
#include "NetTestSupport.h"
#include "ServerCore.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <thread>

namespace {

const char* kEndless =
    "WITH RECURSIVE N(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM N) SELECT COUNT(*) FROM N";

class Hardening : public ::testing::Test {
protected:
    void SetUp() override {
        TServerOptions o;
        o.StatementTimeoutMs = 120000; // only an interrupt ends the endless statement in time
        m_core = NewDemoCore(m_dir.filePath("server.db"), o);
    }
    // Sessions on the core; with a signal, each one reports its calls to it.
    void Start(TServiceOptions so, std::shared_ptr<TCallSignal> signal = nullptr) {
        m_service = StartEchoService(so, [this, signal](const QString& peer) -> std::unique_ptr<IAppServer> {
            if (!signal) return m_core->NewSession(peer);
            return std::make_unique<TSignallingSession>(m_core->NewSession(peer), signal);
        });
    }
    std::unique_ptr<TNetAppServerClient> SignedOn(int callTimeoutMs = 0) {
        return SignedOnAdmin(m_service->Port(), callTimeoutMs);
    }
    bool WaitIdle(int ms) {
        return WaitUntil([this] { return m_service->ActiveConnections() == 0; }, ms);
    }
    static int Run(IAppServer& c, const char* sql, QString& error) {
        TVariantArray a{VarArrayOf({Variant(sql)}), Variant(), Variant(QString())};
        int r = c.Invoke("EjecutarSQL", a).AsInteger();
        error = VarToStr(a[2]);
        return r;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TServerCore> m_core;
    std::unique_ptr<TAppServerService> m_service;
};

} // namespace

TEST_F(Hardening, AStatementEndsWhenItsClientLeaves) {
    Start(ShortTimeoutOptions());
    {
        auto c = SignedOn(500); // the client gives up after half a second and closes
        QString error;
        EXPECT_THROW(Run(*c, kEndless, error), EDatabaseError);
    }
    // The server notices the close and interrupts the statement instead of running it for two minutes.
    EXPECT_TRUE(WaitIdle(5000));
    auto again = SignedOn();
    QString error;
    EXPECT_EQ(Run(*again, "SELECT COUNT(*) FROM NM_TESAL", error), 0) << error.toStdString();
}

TEST_F(Hardening, StopInterruptsWhatOutlastsTheGraceTime) {
    TServiceOptions so = ShortTimeoutOptions();
    so.StopGraceMs = 200;
    auto begun = std::make_shared<TCallSignal>(QStringLiteral("EjecutarSQL"));
    Start(so, begun);
    auto c = SignedOn();
    QString error;
    int result = -1;
    std::thread caller([&] {
        try {
            result = Run(*c, kEndless, error);
        } catch (const EDatabaseError& e) {
            error = e.Message;
        }
    });
    // Stop comes while the statement is on the server; the grace time lets it start running.
    EXPECT_TRUE(begun->Wait(5000));
    QElapsedTimer t;
    t.start();
    m_service->Stop();
    EXPECT_LT(t.elapsed(), 5000);
    caller.join();
    EXPECT_NE(result, 0);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(Hardening, BeforeSignOnAConnectionGetsLittleTimeAndSmallFrames) {
    TServiceOptions so = ShortTimeoutOptions();
    so.IdleTimeoutMs = 60000;
    so.SignOnTimeoutMs = 300;
    so.MaxFrame = 1024 * 1024;
    so.SignOnMaxFrame = 4096;
    Start(so);
    RawPeer idle(m_service->Port());
    ASSERT_TRUE(idle.Connected());
    EXPECT_TRUE(idle.WaitClosed(3000)) << "a connection that never signs on kept its place";

    // A frame of empty arrays, small enough for a signed-on client, is refused before the sign-on.
    RawPeer big(m_service->Port());
    TWireRequest r;
    r.Id = 1;
    r.Method = "ProgramLogin";
    r.Args.assign(3000, Variant::Array({}));
    big.SendFrame(EncodeRequest(r));
    EXPECT_TRUE(big.WaitClosed(3000));

    // A signed-on connection stays past the sign-on time: the time itself is what is tested here.
    auto c = SignedOn();
    QThread::msleep(so.SignOnTimeoutMs + 200);
    QString error;
    EXPECT_EQ(Run(*c, "SELECT COUNT(*) FROM NM_TESAL", error), 0) << error.toStdString();
}

TEST_F(Hardening, OneAddressHoldsABoundedNumberOfPlaces) {
    TServiceOptions so = ShortTimeoutOptions();
    so.MaxPerPeer = 2;
    Start(so);
    auto a = SignedOn();
    auto b = SignedOn();
    TNetClientOptions co;
    TNetAppServerClient extra(QStringLiteral("127.0.0.1"), m_service->Port(), co);
    extra.Connect();
    TVariantArray none;
    QString msg;
    try {
        extra.Invoke("BuscarFechaServidor", none);
    } catch (const EDatabaseError& e) {
        msg = e.Message;
    }
    EXPECT_TRUE(msg.contains("misma dirección")) << msg.toStdString();
    // The place is given back once the server has seen the close: the next client from there is served.
    a.reset();
    EXPECT_TRUE(WaitUntil([this] { return m_service->ActiveConnections() < 2; }, 5000));
    EXPECT_NO_THROW(SignedOn());
}

TEST_F(Hardening, WhateverASessionThrowsClosesOnlyItsConnection) {
    int made = 0;
    m_service =
        StartEchoService(ShortTimeoutOptions(), [&](const QString& peer) -> std::unique_ptr<IAppServer> {
            if (made++ == 0) throw std::bad_alloc();
            return m_core->NewSession(peer);
        });
    RawPeer first(m_service->Port());
    EXPECT_TRUE(first.WaitClosed(3000));
    auto c = SignedOn();
    QString error;
    EXPECT_EQ(Run(*c, "SELECT COUNT(*) FROM NM_TESAL", error), 0) << error.toStdString();
}
