// The connection brings the local server object into the process only when it is asked for: its library is
// loaded from the plug-in folder and registers its class, and every way that can fail leaves the connection
// closed with the reason in Spanish.
#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "Libraries.h"
#include "LocalAppServer.h"
#include "LocalServerRegistry.h"
#include "ServerIdentities.h"

#include <gtest/gtest.h>

namespace {

const QString kGuid = QString::fromUtf16(ServerIdentities::LocalClassGuid);

class LocalLoad : public ::testing::Test {
protected:
    void SetUp() override {
        SharedDemo(); // made first: the demo registers the class itself
        UnregisterLocalServer(kGuid);
    }
    void TearDown() override {
        SetPluginFolder(QString());
        RegisterNmTesalLocalServer();
    }

    static QString ConnectRefusal(XDCOMConnection& c) {
        try {
            c.SetConnected(true);
        } catch (const EOleException& e) {
            return e.Message;
        }
        return QStringLiteral("<connected>");
    }
};

} // namespace

TEST_F(LocalLoad, TheLibraryIsLoadedFromThePluginFolderAndItsClassServes) {
    SetPluginFolder(QStringLiteral(MIRELO_BIN_DIR));
    XDCOMConnection c;
    ConnectLocal(c, SharedDemo().Path());
    ASSERT_TRUE(c.Connected());
    EXPECT_TRUE(IsLocalServerRegistered(kGuid));
    Variant result;
    QString error;
    EXPECT_EQ(SignOn(c, "ADMIN", "Admin.2025", 'C', 1, result, error), 0) << error.toStdString();

    // Once registered the class no longer depends on the folder.
    SetPluginFolder(QString(QStringLiteral(MIRELO_BIN_DIR)) + QStringLiteral("/no-such-folder"));
    XDCOMConnection otra;
    ConnectLocal(otra, SharedDemo().Path());
    EXPECT_TRUE(otra.Connected());
}

TEST_F(LocalLoad, EveryFailureLeavesTheConnectionClosedWithItsReason) {
    QTemporaryDir empty;
    const struct {
        const char* guid;
        const char* name;
        const char* says;
    } cases[] = {
        // The library is not in the plug-in folder.
        {nullptr, "MNmTesalBD.MNmTesal", "No se pudo cargar el servidor MNmTesalBD.MNmTesal"},
        // A name with no library part names no library to load.
        {nullptr, "MNmTesal", "Clase no registrada"},
        // A library that is there but is no server library.
        {"{11111111-2222-3333-4444-555555555555}", "MOpError.Servidor", "no registró el servidor"},
        // A name that would reach outside the plug-in folder.
        {"{11111111-2222-3333-4444-555555555555}", "sub/MNmTesalBD.MNmTesal", "no es un nombre simple"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetPluginFolder(k.guid ? QStringLiteral(MIRELO_BIN_DIR) : empty.path());
        XDCOMConnection c;
        SetLocalIdentity(c);
        if (k.guid) c.SetServerGUID(QString::fromUtf8(k.guid));
        c.SetServerName(QString::fromUtf8(k.name));
        const QString why = ConnectRefusal(c);
        EXPECT_TRUE(why.contains(QString::fromUtf8(k.says))) << why.toStdString();
        EXPECT_FALSE(c.Connected());
    }
    EXPECT_FALSE(IsLocalServerRegistered(kGuid));
}
