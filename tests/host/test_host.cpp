// The host menu application: the sign-on it checks before loading the module, the launch token it leaves, and
// the program itself started on a fresh demo with the password from standard input.
#include "DemoDatabase.h"
#include "HostSession.h"
#include "TestSupport.h"
#include "WideStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

const QString kBin = QStringLiteral(MIRELO_BIN_DIR);

THostSession SesionDemo(const QString& usuario, const QString& clave) {
    THostSession s;
    s.Protocolo = QStringLiteral("SQLITE");
    s.Servidor = SharedDemo().Path();
    s.Usuario = usuario;
    s.Clave = clave;
    return s;
}

TEST(HostSesion, SignOnChecksThePasswordAndTakesThePermissionsFromTheServer) {
    THostSession bien = SesionDemo(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    EXPECT_EQ(IniciarSesionHost(bien), QString());
    EXPECT_FALSE(bien.Permisos.isEmpty()) << "the server's permission string";

    THostSession propios = SesionDemo(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    propios.Permisos = QStringLiteral("1CSSSSSSSSS");
    EXPECT_EQ(IniciarSesionHost(propios), QString());
    EXPECT_EQ(propios.Permisos, QStringLiteral("1CSSSSSSSSS")) << "a given string is kept";

    THostSession mal = SesionDemo(QStringLiteral("ADMIN"), QStringLiteral("otra"));
    EXPECT_FALSE(IniciarSesionHost(mal).isEmpty());
    EXPECT_TRUE(mal.Permisos.isEmpty());

    THostSession sinServidor = SesionDemo(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    sinServidor.Protocolo = QStringLiteral("XYZ");
    EXPECT_FALSE(IniciarSesionHost(sinServidor).isEmpty()) << "an unknown protocol is an error, not a crash";
}

TEST(HostSesion, LaunchTokenIsLeftForTheProgramInAFileOfTheUsersOwn) {
    TestSuiteEnvironment entorno;
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(DejarTokenLanzamiento(kBin));
    void* lib = dlopen(QFile::encodeName(kBin + QStringLiteral("/MOpParams.so")).constData(), RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    auto get = reinterpret_cast<void (*)(BSTR*)>(dlsym(lib, "GetParams"));
    ASSERT_NE(get, nullptr);
    BSTR valor = nullptr;
    get(&valor);
    const QString token = BstrToQString(valor);
    SysFreeString(valor);
    dlclose(lib);
    EXPECT_EQ(token.size(), 32);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(token).hasMatch())
        << token.toStdString();
    const QFileInfoList archivos = QDir(entorno.suiteFile(QStringLiteral("Run"))).entryInfoList(QDir::Files);
    ASSERT_EQ(archivos.size(), 1);
    EXPECT_EQ(archivos[0].permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                           QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions())
        << "only the user reads the token";

    TestTempDir vacia;
    EXPECT_FALSE(DejarTokenLanzamiento(vacia.path())) << "no library beside the host: no token";
}

TEST(HostSesion, ExternalFilterReachesTheModulePackedOrIsSaidUnusable) {
    struct Caso {
        const char* filtro;
        const char* paraModulo;
        bool aviso;
    } casos[] = {
        {"", "", false},
        {"AND COD_GRUT = 5", "\"AND COD_GRUT = 5\"", false},
        {"  and cod_grut = 7 AND POR_SALA = 10 ", "\"and cod_grut = 7 AND POR_SALA = 10\"", false},
        {"\"AND COD_GRUT = 5\"", "\"AND COD_GRUT = 5\"", false},
        {"MENU \"AND COD_GRUT = 5\" FIN", "MENU \"AND COD_GRUT = 5\" FIN", false},
        {"COD_GRUT = 5", "", true},
        {"AND", "", true},
        {"\"COD_GRUT = 5\"", "", true},
    };
    for (const Caso& c : casos) {
        QString aviso;
        EXPECT_EQ(FiltroParaModulo(QString::fromUtf8(c.filtro), aviso), QString::fromUtf8(c.paraModulo))
            << c.filtro;
        EXPECT_EQ(!aviso.isEmpty(), c.aviso) << c.filtro;
        if (c.aviso) {
            EXPECT_TRUE(aviso.contains(QStringLiteral("no se aplicó"))) << aviso.toStdString();
            EXPECT_TRUE(aviso.contains(QStringLiteral("--filtro \"AND COD_GRUT = 5\"")));
        }
    }
}

struct Corrida {
    int codigo;
    QString salida, errores;
};

// The host as a user starts it: a fresh demo folder, the password on standard input, a screenshot and out.
Corrida CorrerHost(const QStringList& argumentos, const QByteArray& entrada, const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRELO_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("MIRELO_PASSWORD"));
    p.setProcessEnvironment(env);
    p.start(kBin + QStringLiteral("/mirelo-host"), argumentos);
    if (!p.waitForStarted(10000)) return {-1, {}, QStringLiteral("not started")};
    p.write(entrada);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-2, {}, QStringLiteral("did not finish")};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(HostPrograma, PasswordFromStandardInputSignsOnAndShowsTheScreen) {
    TestTempDir home;
    const QString imagen = home.file(QStringLiteral("pantalla.png"));
    const Corrida r =
        CorrerHost({QStringLiteral("--demo"), QStringLiteral("--usuario"), QStringLiteral("CONSULTA"),
                    QStringLiteral("--password-stdin"), QStringLiteral("--screenshot"), imagen},
                   "Consulta.2025\n", home.path());
    ASSERT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.contains(QStringLiteral("Maestro Parametros Disponibilidad")))
        << r.salida.toStdString();
    EXPECT_GT(QFileInfo(imagen).size(), 0);
    EXPECT_FALSE(r.errores.contains(QStringLiteral("Consulta.2025"))) << "the password is never printed";
}

TEST(HostPrograma, FilterThatCannotBeUsedIsSaidAndTheScreenStillOpens) {
    TestTempDir home;
    const QString imagen = home.file(QStringLiteral("pantalla.png"));
    const Corrida r =
        CorrerHost({QStringLiteral("--demo"), QStringLiteral("--usuario"), QStringLiteral("CONSULTA"),
                    QStringLiteral("--password-stdin"), QStringLiteral("--filtro"),
                    QStringLiteral("COD_GRUT = 5"), QStringLiteral("--screenshot"), imagen},
                   "Consulta.2025\n", home.path());
    ASSERT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_TRUE(
        r.errores.contains(QStringLiteral("mirelo-host: El filtro externo \"COD_GRUT = 5\" no se aplicó")))
        << r.errores.toStdString();
    EXPECT_GT(QFileInfo(imagen).size(), 0);
}

TEST(HostPrograma, WrongPasswordIsRefusedWithTheServersReasonAndNoScreen) {
    TestTempDir home;
    const QString imagen = home.file(QStringLiteral("pantalla.png"));
    const Corrida r =
        CorrerHost({QStringLiteral("--demo"), QStringLiteral("--usuario"), QStringLiteral("CONSULTA"),
                    QStringLiteral("--password-stdin"), QStringLiteral("--screenshot"), imagen},
                   "equivocada\n", home.path());
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.errores.contains(QStringLiteral("mirelo-host: Usuario o contraseña incorrectos.")))
        << r.errores.toStdString();
    EXPECT_FALSE(r.errores.contains(QStringLiteral("equivocada")));
    EXPECT_FALSE(QFileInfo::exists(imagen));
}

} // namespace
