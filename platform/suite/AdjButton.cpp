#include "AdjButton.h"

#include "Dialogs.h"
#include "Paths.h"
#include "Shell.h"
#include "XDCOMConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

TAdjButton::TAdjButton(QWidget* parent) : TSpeedButton(parent) {}

TAdjButton::~TAdjButton() = default;

XDCOMConnection* TAdjButton::RemoteServer() const {
    return m_servidor.data();
}

QString TAdjButton::Carpeta() const {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QString programa =
        CodigoPrograma.trimmed().isEmpty() ? QStringLiteral("GENERAL") : CodigoPrograma.trimmed();
    if (!plain.match(programa).hasMatch())
        throw EInOutError(
            QStringLiteral("Código de programa no válido para los adjuntos: \"%1\"").arg(programa));
    return MapSuitePath(QStringLiteral("c:\\Mirelo\\Adjuntos\\%1\\%2").arg(programa).arg(Empresa));
}

QStringList TAdjButton::Adjuntos() const {
    return QDir(Carpeta()).entryList(QDir::Files, QDir::Name);
}

void TAdjButton::Agregar(const QString& archivo) {
    QFileInfo origen(archivo);
    if (!origen.isFile()) throw EInOutError(QStringLiteral("No existe el archivo \"%1\"").arg(archivo));
    const QString destino = QDir(Carpeta()).filePath(origen.fileName());
    const bool existe = QFileInfo::exists(destino);
    if (existe ? !PermiteCambiar : !PermiteInsertar)
        throw EInOutError(
            QStringLiteral("No tiene permiso para %1 adjuntos").arg(existe ? "cambiar" : "agregar"));
    QDir().mkpath(Carpeta());
    if (existe) QFile::remove(destino);
    if (!QFile::copy(origen.absoluteFilePath(), destino))
        throw EInOutError(QStringLiteral("No se pudo adjuntar el archivo \"%1\"").arg(archivo));
}

void TAdjButton::Eliminar(const QString& nombre) {
    if (!PermiteBorrar) throw EInOutError(QStringLiteral("No tiene permiso para eliminar adjuntos"));
    if (nombre.contains(QLatin1Char('/')) || nombre.contains(QLatin1Char('\\')) ||
        nombre.startsWith(QLatin1Char('.')))
        throw EInOutError(QStringLiteral("Nombre de adjunto no válido: \"%1\"").arg(nombre));
    const QString path = QDir(Carpeta()).filePath(nombre);
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw EInOutError(QStringLiteral("No se pudo eliminar el adjunto \"%1\"").arg(nombre));
}

void TAdjButton::Click() {
    TSpeedButton::Click();
    QStringList acciones{QStringLiteral("Abrir un adjunto")};
    if (PermiteInsertar || PermiteCambiar) acciones << QStringLiteral("Agregar un archivo");
    if (PermiteBorrar) acciones << QStringLiteral("Eliminar un adjunto");
    const int eleccion = ChooseOption(QStringLiteral("Adjuntos"), acciones, 0);
    if (eleccion < 0) return;
    const QString accion = acciones.at(eleccion);
    if (accion == QLatin1String("Agregar un archivo")) {
        TOpenDialog abrir(this);
        abrir.Title = QStringLiteral("Adjuntar archivo");
        abrir.Options |= ofFileMustExist;
        if (abrir.Execute()) Agregar(abrir.FileName);
        return;
    }
    const QStringList adjuntos = Adjuntos();
    if (adjuntos.isEmpty()) {
        ShowMessage(QStringLiteral("No hay adjuntos"));
        return;
    }
    const int cual = ChooseOption(accion, adjuntos, 0);
    if (cual < 0) return;
    if (accion == QLatin1String("Eliminar un adjunto"))
        Eliminar(adjuntos.at(cual));
    else
        ShellExecute(0, QStringLiteral("open"), QDir(Carpeta()).filePath(adjuntos.at(cual)), QString(),
                     QString(), 1);
}
