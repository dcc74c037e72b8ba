#pragma once
// A mail as the library builds it: the rows of a dataset as a tab-separated text, and an Internet message
// (RFC 5322 with MIME) holding the text and that attachment.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TDataSet;

namespace correo {

// A header line of field names, then one line per row, CR LF after each; a tab or line break inside a
// value becomes a blank so that every row stays one line. UTF-8. The audit columns go only to an auditor.
QByteArray TextoTabulado(TDataSet* datos, bool usuarioAuditor);

// The addresses of a "Para" or "CC" field, separated by commas or semicolons; EConvertError
// "La dirección de correo "x" no es válida." for one that is not an address.
QStringList Direcciones(const QString& texto);

struct TMensaje {
    QStringList Para, Copia;
    QString Asunto;
    QString Cuerpo;
    QString NombreAdjunto; // empty: no attachment
    QByteArray Adjunto;
    QDateTime Fecha = QDateTime::currentDateTime();
};

// The message, CR LF line ends, marked as not yet sent so that mail programs open it as a draft.
QByteArray Eml(const TMensaje& m);

} // namespace correo
