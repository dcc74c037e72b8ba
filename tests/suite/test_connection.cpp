// The connection: local server object and remote data module, refusals, late-bound calls with by-reference
// arguments, and the provider calls the client datasets make through it.
#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "ServerIdentities.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

class SuiteConnection : public ::testing::Test {
protected:
};

// What a sign-on answers, minus what depends on the moment.
QStringList SignOnSummary(XDCOMConnection& c, const QString& user, const QString& password, QChar type,
                          int company, const QString& protocol) {
    Variant result;
    QString error;
    int r = SignOn(c, user, password, type, company, result, error, protocol);
    QStringList out{QString::number(r), error};
    if (result.IsArray())
        for (int i = 0; i <= result.ArrayHighBound(); ++i)
            if (i != 10) out << QStringLiteral("%1=%2").arg(i).arg(VarToStr(result[i]));
    return out;
}

} // namespace

TEST_F(SuiteConnection, LocalObjectSignsOnAndWritesByReferenceArgumentsBack) {
    XDCOMConnection c;
    ConnectLocal(c, SharedDemo().Path());
    ASSERT_TRUE(c.Connected());

    Variant result;
    QString error = QStringLiteral("left over");
    ASSERT_EQ(SignOn(c, "ADMIN", "Admin.2025", 'C', 1, result, error), 0) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    ASSERT_TRUE(result.IsArray());
    ASSERT_GE(result.ArrayHighBound(), SignOnResult::ShortDateFormat);
    EXPECT_TRUE(result[SignOnResult::HasCompanies].AsBoolean());
    EXPECT_EQ(result[SignOnResult::CompanyCodes].AsString(), "1,2,3");
    EXPECT_TRUE(result[SignOnResult::Permissions].AsString().startsWith("1C"))
        << result[SignOnResult::Permissions].AsString().toStdString();

    // By-reference text and integers come back typed; a by-value argument stays the caller's.
    Variant empresa = VarArrayOf({Variant(2)});
    c.AppServer().Call("AsignaEmpresa", {&empresa});
    Variant when = c.AppServer().Call("BuscarFechaServidor");
    EXPECT_EQ(when.VarType(), varDate);

    Variant stmt = VarArrayOf({Variant("SELECT COUNT(*) FROM NM_TESAL WHERE COD_EMPR = :E"), Variant(2)});
    Variant output;
    QString sqlError;
    int r = c.AppServer().Call("EjecutarSQL", {&stmt, &output, &sqlError}).AsInteger();
    EXPECT_NE(r, 1) << sqlError.toStdString();

    c.SetConnected(false);
    EXPECT_FALSE(c.Connected());
}

TEST_F(SuiteConnection, WrongPasswordIsRefusedWithTheServersTextWrittenBack) {
    XDCOMConnection c;
    ConnectLocal(c, SharedDemo().Path());
    Variant result;
    QString error;
    EXPECT_EQ(SignOn(c, "DIGITA", "wrong", 'D', 1, result, error), 1);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SuiteConnection, RefusalsLeaveTheConnectionClosedWithASpanishReason) {
    const QString guid = QString::fromUtf16(ServerIdentities::LocalClassGuid);
    const QString name = QString::fromUtf16(ServerIdentities::LocalServerName);
    const QString token = QString::fromUtf16(ServerIdentities::LocalPublicKeyToken);
    const struct {
        const char* what;
        QString guid, name, token;
        const char* expect;
    } cases[] = {
        {"wrong key token", guid, name, "0000000000000000", "token de clave pública"},
        {"empty key token", guid, name, "", "token de clave pública"},
        {"wrong name", guid, "MNmTesalBD.Otro", token, "no corresponde a la clase"},
        {"unknown class", "{00000000-0000-0000-0000-000000000001}", name, token, "Clase no registrada"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        XDCOMConnection c;
        c.SetServerGUID(k.guid);
        c.SetServerName(k.name);
        c.PublicKeyToken = k.token;
        try {
            c.SetConnected(true);
            ADD_FAILURE() << "connected";
        } catch (const EOleException& e) {
            EXPECT_TRUE(e.Message.contains(QString::fromUtf8(k.expect))) << e.Message.toStdString();
        }
        EXPECT_FALSE(c.Connected());
        EXPECT_THROW(c.AppServer(), EOleException);
    }
}

TEST_F(SuiteConnection, UnknownProtocolFailsWithASpanishMessage) {
    XDCOMConnection c;
    SetLocalIdentity(c);
    c.SetConnected(true);
    QString protocol = "FTP", address = "x";
    try {
        c.AppServer().Call("Set_Appserver", {&protocol, &address});
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message.contains("Protocolo de conexión desconocido")) << e.Message.toStdString();
    }
    // Nothing is served until a known protocol is given.
    Variant result;
    QString error;
    EXPECT_THROW(SignOn(c, "ADMIN", "Admin.2025", 'C', 1, result, error), EDatabaseError);
}

TEST_F(SuiteConnection, DcomProtocolGivesTheSameAnswersAsTheLocalObject) {
    auto service = StartRemoteService(SharedDemo().Path());
    XDCOMConnection remote;
    SetRemoteIdentity(remote, QStringLiteral("127.0.0.1:%1").arg(service->Port()));
    remote.SetConnected(true);
    XDCOMConnection local;
    ConnectLocal(local, SharedDemo().Path());

    EXPECT_EQ(SignOnSummary(remote, "ADMIN", "Admin.2025", 'C', 1, "DCOM"),
              SignOnSummary(local, "ADMIN", "Admin.2025", 'C', 1, "DCOM"));
    EXPECT_EQ(SignOnSummary(remote, "SINEMPR", "Sinempr.2025", 'C', 0, "DCOM"),
              SignOnSummary(local, "SINEMPR", "Sinempr.2025", 'C', 0, "DCOM"));

    // The same provider rows through both.
    for (XDCOMConnection* c : {&remote, &local}) {
        Variant result;
        QString error;
        ASSERT_EQ(SignOn(*c, "ADMIN", "Admin.2025", 'C', 1, result, error), 0);
        Variant empresa = VarArrayOf({Variant(1)});
        c->AppServer().Call("AsignaEmpresa", {&empresa});
    }
    TDataPacket a = remote.ProviderOpen("DtsPNmTesal", "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1", {});
    TDataPacket b = local.ProviderOpen("DtsPNmTesal", "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1", {});
    ASSERT_FALSE(a.Rows.empty());
    ASSERT_EQ(a.Rows.size(), b.Rows.size());
    ASSERT_EQ(a.Fields.size(), b.Fields.size());
    for (size_t i = 0; i < a.Fields.size(); ++i) {
        EXPECT_EQ(a.Fields[i].Name, b.Fields[i].Name);
        EXPECT_EQ(a.Fields[i].DataType, b.Fields[i].DataType);
    }
    for (size_t r = 0; r < a.Rows.size(); ++r)
        for (size_t f = 0; f < a.Fields.size(); ++f)
            EXPECT_EQ(VarToStr(a.Rows[r][f]), VarToStr(b.Rows[r][f])) << "row " << r << " field " << f;
}

TEST_F(SuiteConnection, DcomProtocolChecksTheServersIdentity) {
    auto service = StartRemoteService(SharedDemo().Path());
    const QString where = QStringLiteral("127.0.0.1:%1").arg(service->Port());
    {
        XDCOMConnection c;
        SetRemoteIdentity(c, where);
        c.ServerGUID = QStringLiteral("{00000000-0000-0000-0000-000000000002}");
        EXPECT_THROW(c.SetConnected(true), EOleException);
        EXPECT_FALSE(c.Connected());
    }
    {
        XDCOMConnection c;
        SetRemoteIdentity(c, where);
        c.ServerName.clear();
        EXPECT_THROW(c.SetConnected(true), EOleException);
    }
    {
        // Nobody listens there: the connection's own error, and still closed.
        XDCOMConnection c;
        SetRemoteIdentity(c, QStringLiteral("127.0.0.1:1"));
        EXPECT_THROW(c.SetConnected(true), EDatabaseError);
        EXPECT_FALSE(c.Connected());
    }
}

TEST_F(SuiteConnection, ConnectEventsAndTheOverrideHook) {
    class Fake : public IAppServer {
    public:
        Variant Invoke(const QString& method, TVariantArray& args) override {
            if (method == "Twice") {
                Variant old = args.at(0);
                args[0] = Variant(old.AsInteger() * 2);
                args[1] = Variant(QStringLiteral("hecho"));
                return old;
            }
            return Variant(method);
        }
    } fake;
    XDCOMConnection c;
    QStringList events;
    c.BeforeConnect = [&](TObject*) { events << "before connect"; };
    c.AfterConnect = [&](TObject*) { events << "after connect"; };
    c.BeforeDisconnect = [&](TObject*) { events << "before disconnect"; };
    c.AfterDisconnect = [&](TObject*) { events << "after disconnect"; };
    c.SetAppServerOverride(&fake);

    int n = 21;
    QString text;
    double untouched = 1.5;
    Variant r = c.AppServer().Call("Twice", {&n, &text, untouched});
    EXPECT_EQ(r.AsInteger(), 21);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(text, "hecho");
    c.SetConnected(false);
    EXPECT_EQ(events,
              QStringList({"before connect", "after connect", "before disconnect", "after disconnect"}));

    // A refused connect does not leave a half-made connection behind.
    c.SetAppServerOverride(nullptr);
    c.SetServerGUID(QStringLiteral("{00000000-0000-0000-0000-000000000003}"));
    c.SetServerName("X.Y");
    c.PublicKeyToken = "0123456789abcdef";
    EXPECT_THROW(c.SetConnected(true), EOleException);
    EXPECT_FALSE(c.Connected());
}
