// mirelo-host: signs the user on, leaves the launch token, loads CNmTesal.pvml and shows its screen.
//
//   mirelo-host --demo                       the embedded demo database, signed on as the demo user ADMIN
//   mirelo-host [--protocolo P] [--servidor S] [--usuario U] [--permisos X] [--filtro F]
//               [--version V] [--fecha D] [--dato-login L] [--password-stdin]
//
// The password comes from standard input (--password-stdin, one line), from MIRELO_PASSWORD, or from the
// sign-in window; --password on the command line is accepted but other users of the machine can read it.
#include "FileUtils.h"
#include "Forms.h"
#include "Graphics.h"
#include "HostSession.h"
#include "HostWindow.h"
#include "IniFiles.h"
#include "Paths.h"
#include "SignInDialog.h"
#include "SysUtils.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStyle>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <dlfcn.h>
#include <iostream>
#include <memory>
#include <thread>

namespace {

// The demo installation's sign-on; this user and password exist only in the demo data.
const char* const kDemoUsuario = "ADMIN";
const char* const kDemoClave = "Admin.2025";

// The demo's currency words for amounts written out in reports, unless the installation has its own.
void PrepararTextosDemo() {
    const QString archivo = QStringLiteral("c:\\Mirelo\\Version\\textos.ini");
    if (FileExists(archivo)) return;
    QDir().mkpath(QDir(MireloHome()).filePath(QStringLiteral("Version")));
    TIniFile ini(archivo);
    const QString seccion = QStringLiteral("MONTO0");
    ini.WriteString(seccion, QStringLiteral("unidad"), QStringLiteral("PESO"));
    ini.WriteString(seccion, QStringLiteral("unidades"), QStringLiteral("PESOS"));
    ini.WriteString(seccion, QStringLiteral("Centavos"), QStringLiteral("CENTAVOS"));
    ini.WriteString(seccion, QStringLiteral("terminal"), QStringLiteral("MCTE"));
    ini.WriteString(seccion, QStringLiteral("formato_centavo"), QStringLiteral("$U"));
}

// The demo data live in a library of their own, beside the host, loaded only here: the server core and the
// local server object carry no demo users. It makes the suite folder's demo database ready (created and
// filled on the first run) before the sign-on opens it. Empty when it is ready, else the reason.
QString PrepararBaseDemo() {
    const QString ruta =
        QCoreApplication::applicationDirPath() + QStringLiteral("/libmirelo_appserver_demo.so");
    void* lib = dlopen(QFile::encodeName(ruta).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!lib)
        return QStringLiteral("No se pudo cargar la biblioteca de demostración %1: %2")
            .arg(ruta, QString::fromLocal8Bit(dlerror()));
    using TPrepararDemo = const char* (*)();
    auto preparar = reinterpret_cast<TPrepararDemo>(dlsym(lib, "MireloPrepararDemo"));
    if (!preparar)
        return QStringLiteral("La biblioteca de demostración %1 no tiene MireloPrepararDemo").arg(ruta);
    const char* error = preparar();
    return error ? QString::fromUtf8(error) : QString();
}

// What the module's screen needs first, made while the sign-on runs: the module's library mapped (the host's
// own load of it then finds it loaded; its functions of other libraries are looked up as they are called),
// the font engines of its texts (the application's font, bold, and the larger sizes of its titles), the
// style's standard icons with the image plug-ins they load, and the glyphs the module brings (read once into
// the pixmap cache, where the forms' loads find them). Nothing here fails: a module that cannot be loaded is
// reported when the host loads it.
void PrepararPantalla(const QString& carpeta) {
    const QString modulo = QDir(carpeta).filePath(QStringLiteral("CNmTesal.pvml"));
    // Kept loaded for the process, as the host keeps the module.
    dlopen(QFile::encodeName(modulo).constData(), RTLD_LAZY | RTLD_LOCAL);
    const QString muestra = QStringLiteral("Parámetros Disponibles ÁÉÍÓÚÑáéíóúñ 0123456789");
    for (const int puntos : {0, 10, 12, 15})
        for (const bool negrita : {false, true}) {
            QFont f = QApplication::font();
            if (puntos) f.setPointSize(puntos);
            f.setBold(negrita);
            QFontMetrics(f).boundingRect(muestra);
        }
    QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16, 16);
    const QDir glifos(QStringLiteral(":/glyphs"));
    for (const QString& archivo : glifos.entryList(QDir::Files))
        FindResourceBitmap(archivo.section(QLatin1Char('.'), 0, 0));
}

QString LeerLineaEntrada() {
    QTextStream in(stdin);
    return in.readLine();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Mirelo QTV"));

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Menú Mirelo QTV: inicia sesión y abre Parámetros Disponibles."));
    p.addHelpOption();
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Base de demostración embebida, usuario de demostración."));
    const QCommandLineOption protocolo(QStringLiteral("protocolo"), QStringLiteral("DCOM, SQLITE, PG o TCP."),
                                       QStringLiteral("P"));
    const QCommandLineOption servidor(QStringLiteral("servidor"), QStringLiteral("Dirección del servidor."),
                                      QStringLiteral("S"));
    const QCommandLineOption usuario(QStringLiteral("usuario"), QStringLiteral("Código de usuario."),
                                     QStringLiteral("U"));
    const QCommandLineOption clave(QStringLiteral("password"),
                                   QStringLiteral("Contraseña (visible para otros usuarios del equipo)."),
                                   QStringLiteral("CLAVE"));
    const QCommandLineOption claveEntrada(QStringLiteral("password-stdin"),
                                          QStringLiteral("Lee la contraseña de la entrada estándar."));
    const QCommandLineOption permisos(QStringLiteral("permisos"), QStringLiteral("Cadena de permisos."),
                                      QStringLiteral("X"));
    const QCommandLineOption filtro(QStringLiteral("filtro"), QStringLiteral("Filtro externo."),
                                    QStringLiteral("F"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Versión del cliente."),
                                     QStringLiteral("V"));
    const QCommandLineOption fecha(QStringLiteral("fecha"), QStringLiteral("Fecha del cliente."),
                                   QStringLiteral("D"));
    const QCommandLineOption datoLogin(QStringLiteral("dato-login"),
                                       QStringLiteral("Dato de inicio de sesión."), QStringLiteral("L"));
    const QCommandLineOption captura(QStringLiteral("screenshot"),
                                     QStringLiteral("Guarda una imagen de la ventana y termina."),
                                     QStringLiteral("ARCHIVO"));
    p.addOptions({demo, protocolo, servidor, usuario, clave, claveEntrada, permisos, filtro, version, fecha,
                  datoLogin, captura});
    p.process(app);

    THostSession s;
    if (p.isSet(demo)) {
        s.Protocolo = QStringLiteral("SQLITE");
        s.Servidor = QDir(MireloHome()).filePath(QStringLiteral("Demo/mirelo-demo.db"));
        PrepararTextosDemo();
        // Another demo user brings its own password.
        if (!p.isSet(usuario) || p.value(usuario).trimmed().toUpper() == QLatin1String(kDemoUsuario)) {
            s.Usuario = QString::fromLatin1(kDemoUsuario);
            s.Clave = QString::fromLatin1(kDemoClave);
        }
    }
    if (p.isSet(protocolo)) s.Protocolo = p.value(protocolo).trimmed();
    if (p.isSet(servidor)) s.Servidor = p.value(servidor).trimmed();
    if (p.isSet(usuario)) s.Usuario = p.value(usuario).trimmed().toUpper();
    if (p.isSet(clave)) s.Clave = p.value(clave);
    if (p.isSet(claveEntrada))
        s.Clave = LeerLineaEntrada();
    else if (s.Clave.isEmpty() && qEnvironmentVariableIsSet("MIRELO_PASSWORD"))
        s.Clave = qEnvironmentVariable("MIRELO_PASSWORD");
    qunsetenv("MIRELO_PASSWORD");
    s.Permisos = p.value(permisos).trimmed();
    QString avisoFiltro;
    s.Filtro = FiltroParaModulo(p.value(filtro), avisoFiltro);
    s.DatoLogin = p.value(datoLogin);
    s.CliVersion = p.isSet(version) ? p.value(version) : QCoreApplication::applicationVersion();
    if (s.CliVersion.isEmpty()) s.CliVersion = QStringLiteral("1.0.0");
    s.CliFecha = p.isSet(fecha) ? p.value(fecha) : DateTimeToStr(Now());
    if (s.Protocolo.isEmpty()) s.Protocolo = QStringLiteral("SQLITE");

    // The demo database made ready, then the host's own check (with everything given on the command line no
    // window is shown), on a worker thread of the host: the one password verification takes most of a start,
    // and meanwhile this thread loads the module and makes the fonts and icons its screen needs first. The
    // worker has ended before the module signs on or anything else reads the session.
    const QString carpeta = QCoreApplication::applicationDirPath();
    const bool conClave = !s.Usuario.isEmpty() && !s.Clave.isEmpty();
    QString errorDemo, errorFirma;
    std::thread trabajador([&] {
        try {
            if (p.isSet(demo)) errorDemo = PrepararBaseDemo();
            if (errorDemo.isEmpty() && conClave) errorFirma = IniciarSesionHost(s);
        } catch (const std::exception& e) {
            errorFirma = QString::fromLocal8Bit(e.what());
        } catch (...) {
            errorFirma = QStringLiteral("El inicio de sesión falló por un error inesperado.");
        }
    });
    PrepararPantalla(carpeta);
    // The host's window too, so only the module's own start follows the sign-on.
    auto ventanaHost = std::make_unique<THostWindow>();
    trabajador.join();
    if (!errorDemo.isEmpty()) {
        std::cerr << "mirelo-host: " << errorDemo.toStdString() << std::endl;
        if (!p.isSet(captura)) QMessageBox::critical(nullptr, QStringLiteral("Mirelo QTV"), errorDemo);
        return 1;
    }
    bool firmado = false;
    if (conClave) {
        if (errorFirma.isEmpty()) {
            firmado = true;
        } else if (p.isSet(captura)) {
            std::cerr << "mirelo-host: " << errorFirma.toStdString() << std::endl;
            return 1;
        } else {
            s.Clave.clear();
            QMessageBox::warning(nullptr, QStringLiteral("Mirelo QTV"), errorFirma);
        }
    }
    if (!firmado) {
        TSignInDialog dlg(s);
        if (dlg.exec() != QDialog::Accepted) return 0;
    }

    if (!avisoFiltro.isEmpty()) {
        std::cerr << "mirelo-host: " << avisoFiltro.toStdString() << std::endl;
        if (!p.isSet(captura)) QMessageBox::warning(nullptr, QStringLiteral("Mirelo QTV"), avisoFiltro);
    }

    DejarTokenLanzamiento(carpeta);

    // The application object of the shared runtime is the module's as well.
    Application->SetTitle(QStringLiteral("Mirelo QTV"));
    int rc = 0;
    {
        THostWindow& ventana = *ventanaHost;
        QString error;
        const bool cargado = ventana.CargarModulo(carpeta, s, error);
        s.Clave.clear();
        if (!cargado) {
            std::cerr << "mirelo-host: " << error.toStdString() << std::endl;
            if (!p.isSet(captura)) QMessageBox::critical(nullptr, QStringLiteral("Mirelo QTV"), error);
            return 1;
        }
        // A failed user check inside the module's sign-on has already asked the application to end.
        if (!Application->Terminated()) {
            ventana.show();
            // For the start-up benchmark: end as soon as the signed-on screen is shown.
            if (qEnvironmentVariableIsSet("MIRELO_SALIR_AL_MOSTRAR"))
                QTimer::singleShot(0, &ventana, [&] { QCoreApplication::quit(); });
            if (p.isSet(captura)) {
                const QString archivo = p.value(captura);
                QTimer::singleShot(1500, &ventana, [&] {
                    std::cout << "mirelo-host: " << ventana.windowTitle().toStdString() << std::endl;
                    if (!ventana.grab().save(archivo)) {
                        std::cerr << "mirelo-host: no se pudo guardar " << archivo.toStdString() << std::endl;
                        rc = 1;
                    }
                    ventana.close();
                    QCoreApplication::quit();
                });
            }
            const int r = app.exec();
            if (rc == 0) rc = r;
        }
        ventana.DescargarModulo();
    }
    ventanaHost.reset();
    DestroyApplication();
    return rc;
}
