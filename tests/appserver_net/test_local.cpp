// The local server object MNmTesalBD.MNmTesal: created from the registry with its identity, refusing calls
// until Set_Appserver, and choosing its back end by protocol.
#include "DataPacket.h"
#include "DemoData.h"
#include "DemoDatabase.h"
#include "LocalAppServer.h"
#include "LocalServerRegistry.h"
#include "NetTestSupport.h"
#include "PacketCompare.h"
#include "PgCluster.h"
#include "ServerCore.h"
#include "ServerIdentities.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// With no length given, fromUtf16 reads up to the terminating zero, so these constants have to be
// zero-terminated.
const QString kGuid = QString::fromUtf16(ServerIdentities::LocalClassGuid);
const QString kName = QString::fromUtf16(ServerIdentities::LocalServerName);
const QString kToken = QString::fromUtf16(ServerIdentities::LocalPublicKeyToken);

// The caller owns the object, which has no back end yet: setAppserver has to come before any other
// call.
std::unique_ptr<IAppServer> create() {
    return CreateLocalServer(kGuid, kName, kToken);
}

void setAppserver(IAppServer& s, const QString& protocol, const QString& address) {
    // Invoke takes the arguments by reference and may write results into them, so they need a
    // named array and not a temporary.
    TVariantArray args{Variant(protocol), Variant(address)};
    s.Invoke(QStringLiteral("Set_Appserver"), args);
}

// Returns the result code of ProgramLogin. The tests below expect 1 where the database has no such
// user, and anything else where the demo users exist.
int signOnAdmin(IAppServer& s) {
    TVariantArray args{SignOnDataArray("", "ADMIN", "Admin.2025", "C", 1, "MNmTesal", "127.0.0.1", "PG"),
                       Variant(), Variant(QString())};
    return s.Invoke(QStringLiteral("ProgramLogin"), args).AsInteger();
}

// Asks the DtsPNmTesal provider for its records without parameters and counts the rows in the
// packet. Call it after a successful sign-on.
qint64 tesalRows(IAppServer& s) {
    TVariantArray args{Variant("DtsPNmTesal"), Variant(QString()), ParamsToVariant({})};
    return qint64(PacketFromVariant(s.Invoke(QStringLiteral("AS_GetRecords"), args)).Rows.size());
}

// The host's old demo flag (MIRELO_DEMO), which nothing reads any longer, set for the life of the object.
struct DemoWanted {
    // The environment belongs to the whole process, so the in-process server sees the flag. The
    // destructor also runs when a failed ASSERT returns early, which keeps the flag out of later
    // tests.
    DemoWanted() { qputenv("MIRELO_DEMO", "1"); }
    ~DemoWanted() { qunsetenv("MIRELO_DEMO"); }
};

} // namespace

TEST(LocalServer, RegisteredUnderItsIdentityOnly) {
    EXPECT_NE(create(), nullptr);
    EXPECT_TRUE(messageOf<EOleException>([] {
                    CreateLocalServer(kGuid, kName, "0000000000000000");
                }).contains(QStringLiteral("token de clave pública")));
    // This guid and name belong together, but to the network module. The refusal is therefore
    // about the class and not about a mismatch between the two.
    EXPECT_TRUE(messageOf<EOleException>([] {
                    CreateLocalServer(QString::fromUtf16(ServerIdentities::RemoteClassGuid),
                                      QString::fromUtf16(ServerIdentities::RemoteServerName), kToken);
                }).contains(QStringLiteral("Clase no registrada")));
    // Guid and token are right here and only the name differs, which has a message of its own.
    EXPECT_TRUE(messageOf<EOleException>([] {
                    CreateLocalServer(kGuid, "MNmTesal.MNmTesalDmr", kToken);
                }).contains(QStringLiteral("no corresponde")));
}

TEST(LocalServer, RefusesCallsUntilSetAppserverAndUnknownProtocols) {
    auto s = create();
    TVariantArray none;
    QString before =
        messageOf<EDatabaseError>([&] { s->Invoke(QStringLiteral("BuscarFechaServidor"), none); });
    EXPECT_TRUE(before.contains(QStringLiteral("Set_Appserver"))) << before.toStdString();

    // SQLITE3 shows that the whole name must match and not just its beginning. The message is
    // compared in full, so it has to repeat the protocol as the caller spelled it.
    const struct {
        const char* protocol;
        const char* address;
    } unknown[] = {{"XYZ", "srv01"}, {"dcom", "srv01"}, {"", ""}, {"SQLITE3", "/tmp/x.db"}};
    for (const auto& u : unknown) {
        SCOPED_TRACE(u.protocol);
        QString msg = messageOf<EOleException>([&] { setAppserver(*s, u.protocol, u.address); });
        EXPECT_EQ(
            msg,
            QStringLiteral("Protocolo de conexión desconocido: %1").arg(QString::fromLatin1(u.protocol)));
    }
    // A failed choice leaves the object refusing calls, not half-connected.
    EXPECT_TRUE(messageOf<EDatabaseError>([&] {
                    s->Invoke(QStringLiteral("BuscarFechaServidor"), none);
                }).contains(QStringLiteral("Set_Appserver")));
    TVariantArray oneArg{Variant("SQLITE")};
    // With one argument missing, the call must raise instead of reading past the end of the list.
    EXPECT_THROW(s->Invoke(QStringLiteral("Set_Appserver"), oneArg), EOleException);
}

TEST(LocalServer, SqliteCreatesTheDatabaseAndForwardsCalls) {
    QTemporaryDir dir;
    // Neither sub nor folder exists in the new directory, so Set_Appserver has to create the
    // parents as well as the file.
    QString path = dir.filePath("sub/folder/local.db");
    auto s = create();
    setAppserver(*s, "SQLITE", path);
    EXPECT_TRUE(QFileInfo::exists(path));
    // Protocol is read through the concrete class. The cast relies on CreateLocalServer building a
    // TLocalAppServer for this identity.
    EXPECT_EQ(static_cast<TLocalAppServer&>(*s).Protocol(), QStringLiteral("SQLITE"));
    // The session answers now (before a sign-on it refuses, but it is the session that refuses).
    TVariantArray none;
    QString msg = messageOf<EDatabaseError>([&] { s->Invoke(QStringLiteral("BuscarFechaServidor"), none); });
    EXPECT_FALSE(msg.contains(QStringLiteral("Set_Appserver"))) << msg.toStdString();

    // A directory cannot be opened as a database. The protocol is known in these three calls, so
    // the failure is an EDatabaseError and not the EOleException of an unknown protocol.
    EXPECT_THROW(setAppserver(*s, "SQLITE", dir.path()), EDatabaseError);
    EXPECT_THROW(setAppserver(*s, "PG", ""), EDatabaseError);
    // The address cannot override the protocol: PG with a sqlite spec is refused even though that
    // file exists.
    EXPECT_THROW(setAppserver(*s, "PG", "sqlite:" + path), EDatabaseError);
}

TEST(LocalServer, ConnectionsToOneSqliteFileShareItsCoreUntilTheFileIsReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.db");
    auto refusal = [](IAppServer& s, const char* user) {
        TVariantArray args{SignOnDataArray("", user, "Nadie.2025", "C", 1, "MNmTesal", "", "SQLITE"),
                           Variant(), Variant(QString())};
        EXPECT_EQ(s.Invoke(QStringLiteral("ProgramLogin"), args).AsInteger(), 1) << user;
        return VarToStr(args[2]);
    };
    const QString wrong = QStringLiteral("Usuario o contraseña incorrectos.");
    auto a = create();
    setAppserver(*a, "SQLITE", path);
    auto b = create();
    setAppserver(*b, "SQLITE", path);
    // One core, so one count of failures: the third, whichever connection made it, locks the pair.
    EXPECT_EQ(refusal(*a, "NADIE"), wrong);
    EXPECT_EQ(refusal(*b, "NADIE"), wrong);
    EXPECT_EQ(refusal(*a, "NADIE"), wrong);
    EXPECT_TRUE(refusal(*b, "NADIE").startsWith(QStringLiteral("Demasiados intentos fallidos")));

    // Another file at the same path, while the first core is still held: its own core, its own schema.
    for (const char* sufijo : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(sufijo));
    auto c = create();
    setAppserver(*c, "SQLITE", path);
    EXPECT_EQ(refusal(*c, "NADIE"), wrong);
    EXPECT_TRUE(refusal(*b, "NADIE").startsWith(QStringLiteral("Demasiados intentos fallidos")));
}

TEST(LocalServer, TcpRelaysToANetworkServerThatServesTheModule) {
    auto svc = StartEchoService(ShortTimeoutOptions());
    auto s = create();
    // Lower case is accepted here and upper case below, so the case of the protocol does not
    // matter.
    setAppserver(*s, "tcp", QStringLiteral("127.0.0.1:%1").arg(svc->Port()));
    TVariantArray args{Variant(21)};
    // Twice returns its input, 21, and writes the double, 42, into the argument. Both have to come
    // back through the relay.
    EXPECT_EQ(s->Invoke(QStringLiteral("Twice"), args).AsInteger(), 21);
    EXPECT_EQ(args[0].AsInteger(), 42);

    TServiceOptions other = ShortTimeoutOptions();
    other.ClassGuid = QStringLiteral("{00000000-0000-0000-0000-000000000001}");
    other.ServerName = QStringLiteral("Otro.Modulo");
    auto wrong = StartEchoService(other);
    // This service is reachable but serves another module. The identity is checked inside
    // Set_Appserver, so the error appears there and not at the first real call.
    QString msg = messageOf<EOleException>(
        [&] { setAppserver(*s, "TCP", QStringLiteral("127.0.0.1:%1").arg(wrong->Port())); });
    EXPECT_TRUE(msg.contains(QStringLiteral("no sirve"))) << msg.toStdString();

    quint16 closed;
    {
        // The service ends with this block. Its port number was valid a moment ago and now has no
        // listener behind it.
        auto gone = StartEchoService(ShortTimeoutOptions());
        closed = gone->Port();
    }
    EXPECT_THROW(setAppserver(*s, "TCP", QStringLiteral("127.0.0.1:%1").arg(closed)), EDatabaseError);
    // A port that is not a number fails in conversion, which keeps a mistyped address apart from a
    // server that is down.
    EXPECT_THROW(setAppserver(*s, "TCP", "127.0.0.1:notaport"), EConvertError);
}

TEST(LocalServer, AClientStatementsOutputIsTheSameInProcessAndThroughTheRelay) {
    QTemporaryDir dir;
    const QString path = dir.filePath("local.db");
    auto core = NewDemoCore(path);
    // Pieces of a kilobyte: the relay's statements come in several.
    TServiceOptions so = ShortTimeoutOptions();
    so.StreamPieceBytes = 1024;
    auto svc = StartEchoService(so, [&core](const QString& peer) { return core->NewSession(peer); });
    auto inProcess = create();
    setAppserver(*inProcess, "SQLITE", path);
    auto relay = create();
    setAppserver(*relay, "TCP", QStringLiteral("127.0.0.1:%1").arg(svc->Port()));
    ASSERT_EQ(signOnAdmin(*inProcess), 0);
    ASSERT_EQ(signOnAdmin(*relay), 0);
    for (const char* sql : {"SELECT * FROM NM_TESAL ORDER BY COD_EMPR, COD_GRUT",
                            "SELECT COD_EMPR, NOM_EMPR, BMP_REPO FROM GN_EMPRE ORDER BY COD_EMPR",
                            "SELECT * FROM NM_TESAL WHERE COD_EMPR = 99", "SELECT * FROM NO_EXISTE"}) {
        SCOPED_TRACE(sql);
        TVariantArray here{VarArrayOf({Variant(sql)}), Variant(), Variant(QString())};
        TVariantArray there = here;
        const int r = inProcess->Invoke(QStringLiteral("EjecutarSQL"), here).AsInteger();
        EXPECT_EQ(relay->Invoke(QStringLiteral("EjecutarSQL"), there).AsInteger(), r);
        EXPECT_EQ(VarToStr(there[2]), VarToStr(here[2]));
        if (r == 0) ExpectSamePacket(PacketFromVariant(here[1]), PacketFromVariant(there[1]));
    }
}

TEST(LocalServer, DemoUsersComeOnlyFromTheDemoLibraryAndOnlyIntoTheDemoFile) {
    TestSuiteEnvironment entorno;
    // The demo users' passwords are well known: the local object never makes them, on any file and whatever
    // the old demo flag says.
    DemoWanted demo;
    for (const char* archivo : {"plain.db", "other.db", "Demo/mirelo-demo.db"}) {
        auto s = create();
        setAppserver(*s, "SQLITE", entorno.suiteFile(archivo));
        EXPECT_EQ(signOnAdmin(*s), 1) << archivo; // schema only: no users
    }
    // The host's --demo prepares its file through the demo library, once: a second call changes nothing.
    qint64 filas = 0;
    for (int vez = 1; vez <= 2; ++vez) {
        const char* error = MireloPrepararDemo();
        ASSERT_EQ(error, nullptr) << error;
        auto s = create();
        setAppserver(*s, "SQLITE", DemoDatabasePath());
        ASSERT_NE(signOnAdmin(*s), 1) << "call " << vez;
        if (vez == 1) filas = tesalRows(*s);
        EXPECT_GT(filas, 0);
        EXPECT_EQ(tesalRows(*s), filas) << "call " << vez;
    }
    EXPECT_EQ(QFileInfo(DemoDatabasePath()).absoluteFilePath(),
              QFileInfo(entorno.suiteFile("Demo/mirelo-demo.db")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(entorno.suiteFile("Word/MNmTesal01.docx")));
    auto other = create();
    setAppserver(*other, "SQLITE", entorno.suiteFile("other.db"));
    EXPECT_EQ(signOnAdmin(*other), 1) << "another file is never filled";
}

TEST(LocalServer, DemoLibrarySaysWhyTheDemoCannotBePrepared) {
    // The demo folder's place, or the database file's, is taken: the host is told why, and nothing is made.
    struct {
        const char* ocupado;
        bool carpeta;
        const char* comienzo;
    } casos[] = {
        {"Demo", false, "No se pudo crear la carpeta de la demostración: "},
        {"Demo/mirelo-demo.db", true, "No se pudo preparar la base de demostración: "},
    };
    for (const auto& c : casos) {
        TestSuiteEnvironment entorno;
        if (c.carpeta)
            QDir().mkpath(entorno.suiteFile(c.ocupado));
        else
            entorno.writeSuiteFile(c.ocupado, "no es una carpeta");
        const char* error = MireloPrepararDemo();
        ASSERT_NE(error, nullptr) << c.ocupado;
        EXPECT_TRUE(QString::fromUtf8(error).startsWith(QString::fromUtf8(c.comienzo))) << error;
        EXPECT_FALSE(QFileInfo::exists(entorno.suiteFile("Word/MNmTesal01.docx"))) << c.ocupado;
    }
}

TEST(LocalServer, PostgreSqlInProcess) {
    PgCluster* pg = PgCluster::Get();
    if (!pg) SKIP_WITHOUT_TOOL("PostgreSQL not available: " + PgCluster::SkipReason().toStdString());
    DemoWanted demo;
    auto s = create();
    const QString spec = pg->CreateDatabase();
    setAppserver(*s, "PG", spec);
    EXPECT_EQ(static_cast<TLocalAppServer&>(*s).Protocol(), QStringLiteral("PG"));
    EXPECT_EQ(signOnAdmin(*s), 1); // the demo flag never puts the demo users on a PostgreSQL database
    {
        TServerOptions o;
        o.DbSpec = spec;
        FillDemo(*TServerCore::Create(o));
    }
    setAppserver(*s, "PG", spec);
    ASSERT_NE(signOnAdmin(*s), 1);
    EXPECT_GT(tesalRows(*s), 0);
}
