#include "AvisosExportacion.h"

#include "Dialogs.h"
#include "StringList.h"
#include "SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString MotivoArchivoNoCreado(const QString& pStArchivo) {
    const QFileInfo archivo(MapPathForFile(pStArchivo));
    const QFileInfo carpeta(archivo.absolutePath());
    if (pStArchivo.isEmpty()) return QStringLiteral("no se indicó el nombre del archivo");
    if (!carpeta.exists())
        return QStringLiteral("la carpeta %1 no existe").arg(QDir::toNativeSeparators(carpeta.filePath()));
    if (!carpeta.isDir())
        return QStringLiteral("%1 no es una carpeta").arg(QDir::toNativeSeparators(carpeta.filePath()));
    if (archivo.isDir()) return QStringLiteral("ya existe una carpeta con ese nombre");
    if (archivo.exists() && !archivo.isWritable())
        return QStringLiteral("el archivo existente está protegido contra escritura");
    if (!carpeta.isWritable())
        return QStringLiteral("no tiene permiso para escribir en la carpeta %1")
            .arg(QDir::toNativeSeparators(carpeta.filePath()));
    return QStringLiteral("el sistema no permitió escribirlo (revise el espacio libre del disco)");
}

void TraducirFallaArchivo(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const EFCreateError& e) {
        // The exporters name the file between quotes; the reason after it may be the system's own text.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\"([^\"]+)\"")).match(e.Message);
        const QString archivo = m.hasMatch() ? m.captured(1) : QString();
        throw EFCreateError(QStringLiteral("No se pudo crear el archivo \"%1\": %2.")
                                .arg(archivo, MotivoArchivoNoCreado(archivo)));
    }
}

void ExportarConAviso(int pInRegistros, const std::function<QString()>& pExportar) {
    QString archivo;
    TraducirFallaArchivo([&] { archivo = pExportar(); });
    if (archivo.isEmpty()) return;
    MessageDlg(
        QStringLiteral("Exportación terminada: %1 %2 en \"%3\".")
            .arg(pInRegistros)
            .arg(pInRegistros == 1 ? QStringLiteral("registro") : QStringLiteral("registros"), archivo),
        mtInformation, TMsgDlgButtons{mbOK}, 0);
}
