// One-time sign-on tickets: a session that verified the password gets one ticket for its program; the ticket
// signs the same user on to the same program from the same address once, within its life, in the password's
// place; any other use is refused as a wrong password is, and uses the ticket up.
#include "AppServerIntf.h"
#include "ServerFixture.h"
#include "SignOn.h"

#include <functional>

namespace {

const QString kRefused = QStringLiteral("Usuario o contraseña incorrectos.");

class SignOnTicket : public EngineTest {
protected:
    // A fresh ticket from a session signed on with the password.
    QString Ticket(const QString& user = QStringLiteral("ADMIN"),
                   const QString& password = QStringLiteral("Admin.2025"),
                   const QString& program = QStringLiteral("MNmTesal")) {
        auto s = SignOn(user, password, 1, program);
        TVariantArray none;
        const QString t = s->Invoke(QStringLiteral("EmitirTicketInicio"), none).AsString();
        EXPECT_TRUE(TSignOnTickets::LooksLikeTicket(t)) << t.toStdString();
        return t;
    }
    // ProgramLogin from a new session at peer; the error text in error.
    int LoginFrom(const QString& peer, const QString& user, const QString& password, const QString& program,
                  QString& error) {
        auto s = Core->NewSession(peer);
        TVariantArray args;
        const int r = Login(*s, user, password, 1, args, program);
        error = args[SignOnArg::Error].AsString();
        return r;
    }
    static constexpr const char* kPeer = "127.0.0.1:40000"; // the fixture's sign-on address
};

TEST_P(SignOnTicket, ATicketSignsOnOnceAndNeverAgain) {
    const QString t = Ticket();
    QString error;
    EXPECT_EQ(LoginFrom(QStringLiteral("127.0.0.1:40001"), "ADMIN", t, "MNmTesal", error), 0)
        << error.toStdString();
    EXPECT_EQ(LoginFrom(QStringLiteral("127.0.0.1:40002"), "ADMIN", t, "MNmTesal", error), 1);
    EXPECT_EQ(error, kRefused);
    // The session signed on with it works as a password session does.
    auto s = Core->NewSession(QString::fromLatin1(kPeer));
    TVariantArray args;
    const QString t2 = Ticket();
    ASSERT_EQ(Login(*s, "admin", t2, 1, args, QStringLiteral("mnmtesal")), 0)
        << args[SignOnArg::Error].AsString().toStdString();
    EXPECT_TRUE(s->SignedOn());
    EXPECT_EQ(s->UserCode(), QStringLiteral("ADMIN"));
    EXPECT_FALSE(Open(*s, "DtsPNmTesal", "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1").Rows.empty());
}

TEST_P(SignOnTicket, AnyOtherUseIsRefusedAndUsesTheTicketUp) {
    struct TCase {
        const char* Why;
        const char* Peer;
        const char* User;
        const char* Program;
        qint64 Later; // milliseconds after the ticket was issued
    } cases[] = {
        {"another user", kPeer, "CONSULTA", "MNmTesal", 0},
        {"another program", kPeer, "ADMIN", "MNmGrutr", 0},
        {"another address", "10.1.2.3:40000", "ADMIN", "MNmTesal", 0},
        {"after it expired", kPeer, "ADMIN", "MNmTesal", TSignOnTickets::kLifeMs},
    };
    for (const TCase& c : cases) {
        const QString t = Ticket();
        FakeNow += c.Later;
        QString error;
        EXPECT_EQ(LoginFrom(QString::fromLatin1(c.Peer), QString::fromLatin1(c.User), t,
                            QString::fromLatin1(c.Program), error),
                  1)
            << c.Why;
        EXPECT_EQ(error, kRefused) << c.Why;
        // Used up: not even its own user, program and address may sign on with it now.
        EXPECT_EQ(LoginFrom(QString::fromLatin1(kPeer), "ADMIN", t, "MNmTesal", error), 1) << c.Why;
    }
    // Just inside its life it is still good.
    const QString t = Ticket();
    FakeNow += TSignOnTickets::kLifeMs - 1;
    QString error;
    EXPECT_EQ(LoginFrom(QString::fromLatin1(kPeer), "ADMIN", t, "MNmTesal", error), 0) << error.toStdString();
}

TEST_P(SignOnTicket, WrongPasswordsForgedTicketsAndChainsAreRefused) {
    QString error;
    EXPECT_EQ(LoginFrom(QString::fromLatin1(kPeer), "ADMIN", "Admin.2024", "MNmTesal", error), 1);
    EXPECT_EQ(error, kRefused);
    // A text of a ticket's form that the server never issued.
    const QString forged = TSignOnTickets::Prefix() + QString(64, QLatin1Char('a'));
    ASSERT_TRUE(TSignOnTickets::LooksLikeTicket(forged));
    EXPECT_EQ(LoginFrom(QString::fromLatin1(kPeer), "ADMIN", forged, "MNmTesal", error), 1);
    EXPECT_EQ(error, kRefused);

    // One ticket per password sign-on, and none for a session that signed on with a ticket.
    auto s = SignOn("ADMIN", "Admin.2025");
    TVariantArray none;
    EXPECT_TRUE(
        TSignOnTickets::LooksLikeTicket(s->Invoke(QStringLiteral("EmitirTicketInicio"), none).AsString()));
    EXPECT_THROW(s->Invoke(QStringLiteral("EmitirTicketInicio"), none), EDatabaseError);
    auto conTicket = SignOn("ADMIN", Ticket());
    EXPECT_THROW(conTicket->Invoke(QStringLiteral("EmitirTicketInicio"), none), EDatabaseError);
    // Nor for a session that has not signed on.
    auto nadie = Core->NewSession(QString::fromLatin1(kPeer));
    EXPECT_THROW(nadie->Invoke(QStringLiteral("EmitirTicketInicio"), none), EDatabaseError);
}

INSTANTIATE_ENGINES(SignOnTicket);

TEST(appserverSignOnTickets, TheStoreKeepsOnlyHashesAndDropsTheOldestBeyondItsBound) {
    TSignOnTickets store;
    const TSignOnTickets::TBinding b{QStringLiteral("ADMIN"), QStringLiteral("MNMTESAL"),
                                     QStringLiteral("local"), QStringLiteral("sqlite:/x.db")};
    const QString first = store.Issue(b, 0);
    for (int i = 1; i < TSignOnTickets::kMaxTickets; ++i)
        store.Issue(b, i);
    const QString last = store.Issue(b, TSignOnTickets::kMaxTickets);
    EXPECT_FALSE(store.Redeem(first, b, TSignOnTickets::kMaxTickets)) << "the oldest made room";
    EXPECT_TRUE(store.Redeem(last, b, TSignOnTickets::kMaxTickets));
    TSignOnTickets::TBinding otherDb = b;
    otherDb.Database = QStringLiteral("sqlite:/y.db");
    const QString t = store.Issue(b, 0);
    EXPECT_FALSE(store.Redeem(t, otherDb, 1)) << "bound to its database";
    EXPECT_NE(store.Issue(b, 0), store.Issue(b, 0));
    EXPECT_FALSE(TSignOnTickets::LooksLikeTicket(QStringLiteral("Admin.2025")));
}

} // namespace
