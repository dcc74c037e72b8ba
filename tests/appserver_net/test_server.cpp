// The network service in front of the real server core on a temporary SQLite database with the demo data:
// sign-on over the wire, sessions that belong to their connection, rights enforced on the server whatever the
// client sends, and a network client and the local server object answering the same calls identically.
#include "DemoDatabase.h"
#include "LocalServerRegistry.h"
#include "NetAppServerClient.h"
#include "NetTestSupport.h"
#include "ServerCore.h"
#include "ServerIdentities.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

struct SignOn {
    int result;
    Variant output;
    QString error;
};

SignOn signOn(IAppServer& s, const char* user, const char* password, int company = 1) {
    TVariantArray args{SignOnDataArray("", user, password, "C", company, "MNmTesal", "127.0.0.1", "DCOM"),
                       Variant(), Variant(QString())};
    int r = s.Invoke("ProgramLogin", args).AsInteger();
    return {r, args[SignOnArg::Result], VarToStr(args[SignOnArg::Error])};
}

Variant call(IAppServer& s, const char* method, TVariantArray args = {}) {
    return s.Invoke(method, args);
}

TDataPacket openTesal(IAppServer& s, const QString& where = {}) {
    QString sql = QStringLiteral("SELECT * FROM NM_TESAL") + where;
    return PacketFromVariant(
        call(s, "AS_GetRecords", {Variant("DtsPNmTesal"), Variant(sql), ParamsToVariant({})}));
}

int fieldIndex(const TDataPacket& p, const char* name) {
    for (size_t i = 0; i < p.Fields.size(); ++i)
        if (p.Fields[i].Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// A change of NUM_HOME on the first row of the packet.
TDelta changeHours(const TDataPacket& p, double hours) {
    TDelta d;
    d.Fields = p.Fields;
    TDeltaRecord r;
    r.Kind = ukModify;
    r.OldValues = p.Rows.at(0);
    r.NewValues.assign(p.Fields.size(), Variant());
    r.NewValues[size_t(fieldIndex(p, "NUM_HOME"))] = Variant(hours);
    d.Records.push_back(r);
    return d;
}

class Server : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = m_dir.filePath("server.db");
        m_core = NewDemoCore(m_db);
        TServiceOptions so = ShortTimeoutOptions();
        so.MaxFrame = 8 * 1024 * 1024;
        m_service = StartEchoService(so, [this](const QString& peer) { return m_core->NewSession(peer); });
    }
    void TearDown() override {
        m_service.reset();
        m_core.reset();
    }
    std::unique_ptr<TNetAppServerClient> client() {
        auto c = std::make_unique<TNetAppServerClient>(QStringLiteral("127.0.0.1"), m_service->Port());
        c->Connect();
        return c;
    }

    QTemporaryDir m_dir;
    QString m_db;
    std::unique_ptr<TServerCore> m_core;
    std::unique_ptr<TAppServerService> m_service;
};

} // namespace

TEST_F(Server, SignOnOverTheWire) {
    auto c = client();
    SignOn bad = signOn(*c, "ADMIN", "equivocada");
    EXPECT_EQ(bad.result, 1);
    EXPECT_FALSE(bad.error.isEmpty());
    SignOn ok = signOn(*c, "ADMIN", "Admin.2025");
    ASSERT_NE(ok.result, 1) << ok.error.toStdString();
    ASSERT_TRUE(ok.output.IsArray());
    EXPECT_GE(ok.output.ArrayLength(), 14);
    EXPECT_TRUE(ok.output[SignOnResult::HasCompanies].AsBoolean());
    EXPECT_FALSE(openTesal(*c).Rows.empty());
}

TEST_F(Server, ASecondConnectionCannotUseTheFirstOnesSession) {
    auto first = client();
    ASSERT_NE(signOn(*first, "ADMIN", "Admin.2025").result, 1);
    auto second = client();
    EXPECT_THROW(openTesal(*second), EDatabaseError);
    EXPECT_THROW(call(*second, "BuscarFechaServidor"), EDatabaseError);
    // A failed sign-on on the second touches nothing of the first.
    EXPECT_EQ(signOn(*second, "ADMIN", "equivocada").result, 1);
    EXPECT_FALSE(openTesal(*first).Rows.empty());
}

TEST_F(Server, AConsultOnlyUsersApplyIsRefusedEvenWhenSentRaw) {
    auto reader = client();
    ASSERT_NE(signOn(*reader, "CONSULTA", "Consulta.2025").result, 1);
    call(*reader, "AsignaEmpresa", {VarArrayOf({Variant(1)})});
    TDataPacket before = openTesal(*reader, " WHERE COD_EMPR = 1");
    ASSERT_FALSE(before.Rows.empty());
    const int hoursCol = fieldIndex(before, "NUM_HOME");
    const Variant oldHours = before.Rows[0][size_t(hoursCol)];
    TDelta delta = changeHours(before, 123);

    // The client's own checks are skipped: the change log goes to the server as it is.
    bool refused = false;
    try {
        Variant errs = call(*reader, "AS_ApplyUpdates",
                            {Variant("DtsPNmTesal"), Variant(QString()), DeltaToVariant(delta), Variant(-1)});
        refused = !ErrorsFromVariant(errs).empty();
    } catch (const EDatabaseError&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    TVariantArray sql{VarArrayOf({"UPDATE NM_TESAL SET NUM_HOME = 1 WHERE COD_EMPR = 1"}), Variant(),
                      Variant(QString())};
    EXPECT_EQ(reader->Invoke("EjecutarSQL", sql).AsInteger(), 1);

    TDataPacket after = openTesal(*reader, " WHERE COD_EMPR = 1");
    EXPECT_TRUE(after.Rows[0][size_t(hoursCol)] == oldHours);

    // The same change log from a user with the right goes through, so the refusal was the right's.
    auto writer = client();
    ASSERT_NE(signOn(*writer, "ADMIN", "Admin.2025").result, 1);
    call(*writer, "AsignaEmpresa", {VarArrayOf({Variant(1)})});
    Variant errs = call(*writer, "AS_ApplyUpdates",
                        {Variant("DtsPNmTesal"), Variant(QString()), DeltaToVariant(delta), Variant(-1)});
    EXPECT_TRUE(ErrorsFromVariant(errs).empty());
    EXPECT_EQ(openTesal(*writer, " WHERE COD_EMPR = 1").Rows[0][size_t(hoursCol)].AsDouble(), 123.0);
}

TEST_F(Server, NetworkClientAndLocalObjectGiveIdenticalResults) {
    auto net = client();
    net->CheckIdentity(QString::fromUtf16(ServerIdentities::RemoteClassGuid),
                       QString::fromUtf16(ServerIdentities::RemoteServerName));
    auto local = CreateLocalServer(QString::fromUtf16(ServerIdentities::LocalClassGuid),
                                   QString::fromUtf16(ServerIdentities::LocalServerName),
                                   QString::fromUtf16(ServerIdentities::LocalPublicKeyToken));
    call(*local, "Set_Appserver", {Variant("SQLITE"), Variant(m_db)});

    TPacketParams chk{{"COD_EMPR", ftInteger, ptInput, Variant(1)},
                      {"COD_GRUT", ftInteger, ptInput, Variant(2)}};
    const struct {
        const char* name;
        const char* method;
        TVariantArray args;
        bool raises = false;
    } calls[] = {
        {"wrong password",
         "ProgramLogin",
         {SignOnDataArray("", "ADMIN", "mal", "C", 1, "MNmTesal", "127.0.0.1", "DCOM"), Variant(),
          Variant(QString())}},
        {"sign-on",
         "ProgramLogin",
         {SignOnDataArray("", "ADMIN", "Admin.2025", "C", 1, "MNmTesal", "127.0.0.1", "DCOM"), Variant(),
          Variant(QString())}},
        {"company", "AsignaEmpresa", {VarArrayOf({Variant(1)})}},
        {"foreign company", "AsignaEmpresa", {VarArrayOf({Variant(999)})}, true},
        {"main rows", "AS_GetRecords", {Variant("DtsPNmTesal"), Variant(QString()), ParamsToVariant({})}},
        {"check rows",
         "AS_GetRecords",
         {Variant("DtsPNmTesalChk"), Variant(QString()), ParamsToVariant(chk)}},
        {"company header",
         "AS_GetRecords",
         {Variant("DtsGnEmpre"), Variant(QString()),
          ParamsToVariant({{"PSM_COD_EMPR", ftInteger, ptInput, Variant(1)}})}},
        {"unknown provider",
         "AS_GetRecords",
         {Variant("DtsNoExiste"), Variant(QString()), ParamsToVariant({})},
         true},
        {"statement",
         "EjecutarSQL",
         {VarArrayOf(
              {"SELECT COD_GRUT, POR_SALA, ACT_HORA FROM NM_TESAL WHERE COD_EMPR = :E ORDER BY COD_GRUT",
               Variant(1)}),
          Variant(), Variant(QString())}},
        {"refused statement",
         "EjecutarSQL",
         {VarArrayOf({"DELETE FROM GN_EMPRE"}), Variant(), Variant(QString())}},
        {"help paths",
         "BuscarPathProgramaArreglo",
         {VarArrayOf({"MNmTesal,MNoExiste"}), Variant("sesion"), Variant("C"), Variant("ADMIN"), Variant()}},
        {"exit", "ActualizarSalidas", {Variant("MNmTesal")}},
        {"unknown method", "NoExiste", {}, true},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        TVariantArray a1 = c.args, a2 = c.args;
        QByteArray r1, r2;
        QString e1 = "-", e2 = "-";
        try {
            r1 = EncodeVariant(net->Invoke(c.method, a1));
        } catch (const Exception& e) {
            e1 = QString::fromLatin1(e.ClassName()) + ": " + e.Message;
        }
        try {
            r2 = EncodeVariant(local->Invoke(c.method, a2));
        } catch (const Exception& e) {
            e2 = QString::fromLatin1(e.ClassName()) + ": " + e.Message;
        }
        EXPECT_EQ(c.raises, e1 != "-") << e1.toStdString();
        EXPECT_EQ(e1.toStdString(), e2.toStdString());
        // Byte for byte: the same values with the same type codes.
        EXPECT_EQ(r1.toHex().toStdString(), r2.toHex().toStdString());
        EXPECT_EQ(EncodeVariant(VarArrayOf(a1)).toHex().toStdString(),
                  EncodeVariant(VarArrayOf(a2)).toHex().toStdString());
    }
    Variant t1 = call(*net, "BuscarFechaServidor"), t2 = call(*local, "BuscarFechaServidor");
    EXPECT_EQ(t1.VarType(), varDate);
    EXPECT_EQ(t2.VarType(), varDate);
    EXPECT_LT(std::abs(t1.AsDouble() - t2.AsDouble()), 1.0 / 1440);
}
