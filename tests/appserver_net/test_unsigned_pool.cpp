// Strangers who connect and say nothing cannot keep users out: the connections that have not signed on share
// a small pool, and a new connection takes the place of the oldest of them, from the address holding most of
// them; signed-on connections keep their places.
#include "CallSignal.h"
#include "DemoDatabase.h"
#include "NetAppServerClient.h"
#include "NetTestSupport.h"
#include "ServerCore.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

namespace {

// A connection that never sends a byte, from the given loopback address.
std::unique_ptr<RawPeer> stranger(const QString& from, quint16 port) {
    return std::make_unique<RawPeer>(port, QHostAddress(from));
}

class UnsignedPool : public ::testing::Test {
protected:
    void SetUp() override { m_core = NewDemoCore(m_dir.filePath("server.db")); }
    void Start(TServiceOptions so) {
        // Long sign-on and idle times: the pool, not a time-out, must make the room.
        so.SignOnTimeoutMs = 60000;
        so.IdleTimeoutMs = 60000;
        m_service = StartEchoService(so, [this](const QString& peer) { return m_core->NewSession(peer); });
    }
    std::unique_ptr<TNetAppServerClient> SignedOn() { return SignedOnAdmin(m_service->Port()); }
    bool WaitActive(int n, int ms = 3000) {
        return WaitUntil([&] { return m_service->ActiveConnections() == n; }, ms);
    }
    static bool Answers(IAppServer& c) {
        TVariantArray none;
        return c.Invoke("BuscarFechaServidor", none).VarType() == varDate;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TServerCore> m_core;
    std::unique_ptr<TAppServerService> m_service;
};

} // namespace

TEST_F(UnsignedPool, ASignOnGetsThroughWhileStrangersFillEveryPlaceAndReconnect) {
    TServiceOptions so = ShortTimeoutOptions();
    so.MaxConnections = 16;
    so.MaxPerPeer = 4;
    so.MaxUnsigned = 16;
    Start(so);
    // Four addresses at their limit fill every place of the server.
    std::vector<std::unique_ptr<RawPeer>> idle;
    const QStringList addresses = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    for (const QString& a : addresses)
        for (int i = 0; i < 4; ++i)
            idle.push_back(stranger(a, m_service->Port()));
    ASSERT_TRUE(WaitActive(16));

    // Meanwhile the strangers reconnect as fast as they can.
    std::atomic<bool> stop{false};
    std::atomic<int> reconnects{0};
    std::thread attacker([&] {
        std::vector<std::unique_ptr<RawPeer>> mine;
        for (int i = 0; !stop.load() && i < 400; ++i) {
            mine.push_back(stranger(addresses[i % addresses.size()], m_service->Port()));
            ++reconnects;
            if (mine.size() > 16) mine.erase(mine.begin());
        }
    });
    // A user of a fifth address signs on in far less than the sign-on time, as many times as his address
    // may.
    std::vector<std::unique_ptr<TNetAppServerClient>> users;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 4; ++i) {
        users.push_back(SignedOn());
        EXPECT_TRUE(Answers(*users.back()));
    }
    const qint64 took = t.elapsed();
    stop = true;
    attacker.join();
    EXPECT_LT(took, 10000) << "four sign-ons took " << took << " ms";
    EXPECT_GT(reconnects.load(), 0);
    EXPECT_GT(m_service->DroppedConnections(), 0);
    for (auto& u : users)
        EXPECT_TRUE(Answers(*u));
}

TEST_F(UnsignedPool, AtMostThePoolWaitsAndTheOldestGoesFirst) {
    TServiceOptions so = ShortTimeoutOptions();
    so.MaxConnections = 64;
    so.MaxPerPeer = 16;
    so.MaxUnsigned = 3;
    Start(so);
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < 10; ++i) {
        idle.push_back(stranger("127.0.0.2", m_service->Port()));
        // Each one past the pool's size pushes out the oldest still waiting.
        if (i >= 3) {
            EXPECT_TRUE(idle[size_t(i - 3)]->WaitClosed(3000)) << i;
        }
    }
    for (size_t i = 7; i < 10; ++i)
        EXPECT_FALSE(idle[i]->WaitClosed(300)) << i;
    EXPECT_EQ(m_service->DroppedConnections(), 7);

    // A stranger of another address does not push out a user who is signing on: the pool's largest holder
    // loses its oldest first.
    auto user = SignedOn();
    EXPECT_TRUE(Answers(*user));
    EXPECT_TRUE(idle[7]->WaitClosed(3000));
}

TEST_F(UnsignedPool, SignedOnConnectionsKeepTheirPlaces) {
    TServiceOptions so = ShortTimeoutOptions();
    so.MaxConnections = 4;
    so.MaxPerPeer = 8;
    so.MaxUnsigned = 4;
    Start(so);
    std::vector<std::unique_ptr<TNetAppServerClient>> users;
    for (int i = 0; i < 3; ++i)
        users.push_back(SignedOn());
    // Strangers take turns in the one place left, never in a signed-on one.
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < 6; ++i) {
        idle.push_back(stranger(i % 2 ? "127.0.0.2" : "127.0.0.3", m_service->Port()));
        if (i > 0) {
            EXPECT_TRUE(idle[size_t(i - 1)]->WaitClosed(3000)) << i;
        }
    }
    for (auto& u : users)
        EXPECT_TRUE(Answers(*u));
    // With every place signed on there is none to take: the newcomer is told the server is busy.
    users.push_back(SignedOn());
    EXPECT_TRUE(idle.back()->WaitClosed(3000));
    TNetAppServerClient extra(QStringLiteral("127.0.0.1"), m_service->Port());
    extra.Connect();
    QString msg = messageOf<EDatabaseError>([&] { Answers(extra); });
    EXPECT_TRUE(msg.contains(QStringLiteral("ocupado"))) << msg.toStdString();
    for (auto& u : users)
        EXPECT_TRUE(Answers(*u));
}
