// startup_bench: wall time from process start to a shown window, for mirelo-host signing on to the demo and
// showing the module's screen (MIRELO_SALIR_AL_MOSTRAR makes it quit once the screen is up), beside this
// program showing a bare Qt main window with one label, both on the offscreen platform, best of --repeat runs
// each after one warm-up run (which also makes the demo database). The baseline shows a text so that it pays
// the font set-up a screen with text pays; a window without any text would skip it. The host verifies the
// password once (Argon2id), on a worker thread while its main thread loads the module and its fonts, icons
// and glyphs, and hands the module a one-time ticket in its place. The demo's preparation, the sign-on and
// the module share one server core on the demo file, and the sign-on's session makes no company fence (only
// the module's does). The hash's working memory comes in huge pages as it is written, not populated up
// front while the main thread waits on the memory map. A start on SQLite maps no libpq, and none maps
// libxlsxwriter or libzip before a workbook or a document is written. Both figures run to the process's
// end, so the host's teardown is counted as the bare window's is.
//
//   startup_bench [--repeat N]
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

double Lanzar(const QString& programa, const QStringList& argumentos, const QProcessEnvironment& entorno) {
    QProcess p;
    p.setProcessEnvironment(entorno);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(programa, argumentos);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (exit %d)\n", qPrintable(programa), p.exitCode());
        return -1;
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--ventana") {
        QApplication app(argc, argv);
        QMainWindow w;
        w.setCentralWidget(new QLabel(QStringLiteral("Parámetros disponibles")));
        w.resize(1000, 700);
        w.show();
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    int repeat = 5;
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); i += 2)
        if (a[i] == "--repeat") repeat = std::max(1, a[i + 1].toInt());

    QTemporaryDir home;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    entorno.insert(QStringLiteral("MIRELO_HOME"), home.path());
    entorno.insert(QStringLiteral("MIRELO_REGISTRY"), home.filePath(QStringLiteral("registry.ini")));
    entorno.insert(QStringLiteral("MIRELO_SALIR_AL_MOSTRAR"), QStringLiteral("1"));
    const QString host = QStringLiteral(MIRELO_HOST_FILE);
    const QString yo = QCoreApplication::applicationFilePath();

    Lanzar(host, {QStringLiteral("--demo")}, entorno);
    Lanzar(yo, {QStringLiteral("--ventana")}, entorno);
    double pantalla = 1e300, ventana = 1e300;
    for (int r = 0; r < repeat; ++r) {
        const double h = Lanzar(host, {QStringLiteral("--demo")}, entorno);
        const double v = Lanzar(yo, {QStringLiteral("--ventana")}, entorno);
        if (h < 0 || v < 0) return 1;
        pantalla = std::min(pantalla, h);
        ventana = std::min(ventana, v);
    }
    std::printf("bare Qt main window with one label shown: %.1f ms\n", ventana);
    std::printf("host signed on, screen shown: %.1f ms\n", pantalla);
    std::printf("RESULT startup ratio=%.2f screen_ms=%.1f\n", pantalla / ventana, pantalla);
    return 0;
}
