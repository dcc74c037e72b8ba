#include "MOpParams.h"

#include "SuiteFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The installation root when one is set explicitly; else the session's private runtime folder, which is
// emptied at logout; else the default root.
QString CarpetaToken() {
    if (MireloHomeIsSet()) return MireloHome() + QStringLiteral("/Run");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("mirelo"));
    return MireloHome() + QStringLiteral("/Run");
}

QByteArray ArchivoToken() {
    return QFile::encodeName(CarpetaToken() + QStringLiteral("/launch-token"));
}

bool CrearCarpeta() {
    const QByteArray carpeta = QFile::encodeName(CarpetaToken());
    if (!QDir().mkpath(CarpetaToken())) return false;
    ::chmod(carpeta.constData(), 0700);
    return true;
}

void Asignar(BSTR* destino, const QString& texto) {
    if (!destino) return;
    SysFreeString(*destino);
    *destino = nullptr;
    *destino = QStringToBstr(texto);
}

// The file holds the expiry (seconds since the epoch) on its first line and the token on the second.
QString LeerToken() {
    const QByteArray ruta = ArchivoToken();
    const int fd = ::open(ruta.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return QString();
    struct stat st {};
    QByteArray datos;
    // A file someone else could have written is no token of ours.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0 &&
        st.st_size < 4096) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            datos.append(buffer, n);
    }
    ::close(fd);
    const int salto = datos.indexOf('\n');
    if (salto < 0) return QString();
    bool ok = false;
    const qint64 vence = datos.left(salto).toLongLong(&ok);
    if (!ok || QDateTime::currentSecsSinceEpoch() > vence) {
        ::unlink(ruta.constData());
        return QString();
    }
    return QString::fromUtf8(datos.mid(salto + 1));
}

void EscribirToken(const QString& token) {
    const QByteArray ruta = ArchivoToken();
    if (token.isEmpty()) {
        ::unlink(ruta.constData());
        return;
    }
    if (!CrearCarpeta()) return;
    QByteArray temporal = ruta + ".XXXXXX";
    const int fd = ::mkstemp(temporal.data()); // created 0600
    if (fd < 0) return;
    const QByteArray datos =
        QByteArray::number(QDateTime::currentSecsSinceEpoch() + MOpParamsVigenciaSegundos) + '\n' +
        token.toUtf8();
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, datos.constData(), datos.size()) == datos.size();
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporal.constData(), ruta.constData()) != 0) ::unlink(temporal.constData());
}

} // namespace

void GetParams(BSTR* value) {
    try {
        Asignar(value, LeerToken());
    } catch (...) {
    }
}

void SetParams(BSTR value) {
    try {
        EscribirToken(BstrToQString(value));
    } catch (...) {
    }
}
