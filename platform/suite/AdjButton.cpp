#include "AdjButton.h"

#include "Dialogs.h"
#include "Shell.h"
#include "XDCOMConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

TAdjButton::TAdjButton(QWidget* parent) : TSpeedButton(parent) {}

TAdjButton::~TAdjButton() = default;

XDCOMConnection* TAdjButton::RemoteServer() const {
    return m_servidor.data();
}

XDCOMConnection* TAdjButton::conectado() const {
    XDCOMConnection* c = RemoteServer();
    if (!c || !c->Connected())
        throw EInOutError(QStringLiteral("Los adjuntos se guardan en el servidor y no hay conexión con él."));
    return c;
}

namespace {

bool NombreValido(const QString& nombre) {
    return !nombre.isEmpty() && !nombre.contains(QLatin1Char('/')) && !nombre.contains(QLatin1Char('\\')) &&
           !nombre.startsWith(QLatin1Char('.'));
}

} // namespace

QStringList TAdjButton::Adjuntos() const {
    const Variant v = conectado()->AppServer().Call(QStringLiteral("ListarAdjuntos"));
    QStringList nombres;
    if (v.IsArray() && !v.IsBytes())
        for (const Variant& n : v.Items())
            nombres << n.AsString();
    return nombres;
}

void TAdjButton::Agregar(const QString& archivo) {
    QFileInfo origen(archivo);
    QFile f(archivo);
    if (!origen.isFile() || !f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("No existe el archivo \"%1\"").arg(archivo));
    const bool existe = Adjuntos().contains(origen.fileName());
    if (existe ? !PermiteCambiar : !PermiteInsertar)
        throw EInOutError(
            QStringLiteral("No tiene permiso para %1 adjuntos").arg(existe ? "cambiar" : "agregar"));
    QString nombre = origen.fileName();
    Variant contenido = Variant::FromBytes(f.readAll());
    conectado()->AppServer().Call(QStringLiteral("GuardarAdjunto"), {&nombre, &contenido});
}

void TAdjButton::Eliminar(const QString& nombre) {
    if (!PermiteBorrar) throw EInOutError(QStringLiteral("No tiene permiso para eliminar adjuntos"));
    if (!NombreValido(nombre))
        throw EInOutError(QStringLiteral("Nombre de adjunto no válido: \"%1\"").arg(nombre));
    QString n = nombre;
    conectado()->AppServer().Call(QStringLiteral("EliminarAdjunto"), {&n});
}

QString TAdjButton::Descargar(const QString& nombre) const {
    if (!NombreValido(nombre))
        throw EInOutError(QStringLiteral("Nombre de adjunto no válido: \"%1\"").arg(nombre));
    QString n = nombre;
    const QByteArray bytes = conectado()->AppServer().Call(QStringLiteral("LeerAdjunto"), {&n}).AsBytes();
    // A folder of this user's only, under a fresh name, so no other user of the machine reads or swaps it.
    auto* carpeta = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/mirelo-adjunto-XXXXXX"));
    carpeta->setAutoRemove(false);
    const QString destino = QDir(carpeta->path()).filePath(nombre);
    delete carpeta;
    QFile f(destino);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("No se pudo abrir el adjunto \"%1\"").arg(nombre));
    return destino;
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
        ShellExecute(0, QStringLiteral("open"), Descargar(adjuntos.at(cual)), QString(), QString(), 1);
}
