// The sign-on steps that need no database: the data array read, the company chosen, the result array built.
#include "AppServerIntf.h"
#include "SignOn.h"

#include <gtest/gtest.h>

TEST(appserverSignOn, TheCompanyIsTheAskedOneThenTheOwnThenTheFirstHeld) {
    struct Case {
        const char* Why;
        QList<int> Held;
        int Asked, Own, Chosen;
    };
    const Case cases[] = {
        {"asked and held", {1, 2, 3}, 2, 3, 2},
        {"asked not held, own held", {1, 2, 3}, 7, 3, 3},
        {"neither held: the first held", {2, 3}, 7, 9, 2},
        {"asked 0 is never held", {2, 3}, 0, 0, 2},
        {"nothing held: the asked one stands", {}, 7, 3, 7},
        {"nothing held, nothing asked", {}, 0, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseSignOnCompany(c.Held, c.Asked, c.Own), c.Chosen) << c.Why;
}

TEST(appserverSignOn, TheDataArrayIsReadByItsSlots) {
    auto data = SignOnDataArray("x", "  admin ", " clave ", "C", 3, " MNmTesal ",
                                QString(100, QLatin1Char('9')), QString(30, QLatin1Char('P')));
    auto r = ParseSignOnData(data);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->User, QStringLiteral("ADMIN"));
    EXPECT_EQ(r->Password, QStringLiteral(" clave ")); // a password is taken as typed
    EXPECT_EQ(r->AskedCompany, 3);
    EXPECT_EQ(r->Program, QStringLiteral("MNmTesal"));
    EXPECT_EQ(r->ClientAddress.size(), 80);
    EXPECT_EQ(r->Protocol.size(), 20);

    TVariantArray items(SignOnData::Count);
    items[SignOnData::Company] = Variant(QStringLiteral("no es número"));
    r = ParseSignOnData(VarArrayOf(items));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->AskedCompany, 0);

    EXPECT_FALSE(ParseSignOnData(VarArrayOf({Variant("x")})));
    EXPECT_FALSE(ParseSignOnData(Variant(QStringLiteral("texto"))));
}

TEST(appserverSignOn, ABlockedUserGetsItsMessageAndNoCompanies) {
    TSignOnReply reply;
    reply.BlockMessage = QStringLiteral("bloqueado");
    reply.CompanyCodes = {"1", "2"};
    reply.CompanyNames = {"Uno", "Dos, S.A."};
    reply.Permissions = QStringLiteral("1CSSSSSSSSS");

    TVariantArray open = SignOnResultArray(reply);
    ASSERT_EQ(int(open.size()), int(SignOnResult::Count));
    EXPECT_TRUE(open[SignOnResult::BlockMessage].AsString().isEmpty());
    EXPECT_TRUE(open[SignOnResult::HasCompanies].AsBoolean());
    EXPECT_EQ(open[SignOnResult::CompanyCodes].AsString(), QStringLiteral("1,2"));
    EXPECT_EQ(open[SignOnResult::CompanyNames].AsString(), QStringLiteral("Uno,\"Dos, S.A.\""));
    EXPECT_EQ(open[SignOnResult::Permissions].AsString(), QStringLiteral("1CSSSSSSSSS"));

    reply.Blocked = true;
    TVariantArray blocked = SignOnResultArray(reply);
    EXPECT_TRUE(blocked[SignOnResult::Blocked].AsBoolean());
    EXPECT_EQ(blocked[SignOnResult::BlockMessage].AsString(), QStringLiteral("bloqueado"));
    EXPECT_FALSE(blocked[SignOnResult::HasCompanies].AsBoolean());
    EXPECT_TRUE(blocked[SignOnResult::CompanyCodes].AsString().isEmpty());
    EXPECT_TRUE(blocked[SignOnResult::CompanyNames].AsString().isEmpty());
}
