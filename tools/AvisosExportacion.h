#pragma once
// What every export of the screen tells its user: that it finished, with the rows and the file, and, when the
// file cannot be made, why, in Spanish.
#include <QString>
#include <functional>

// Runs the export; the file it wrote comes back from it (empty when the user cancelled at the save dialog,
// and then nothing is said). A file that cannot be created raises EFCreateError with the reason in Spanish.
void ExportarConAviso(int pInRegistros, const std::function<QString()>& pExportar);

// Why a file cannot be created there, in Spanish ("la carpeta no existe", ...).
QString MotivoArchivoNoCreado(const QString& pStArchivo);

// Runs fn; an EFCreateError it raises comes out with the file's name and the reason in Spanish.
void TraducirFallaArchivo(const std::function<void()>& fn);
