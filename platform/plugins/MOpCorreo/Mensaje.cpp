#include "Mensaje.h"

#include "CamposAuditoria.h"
#include "DB.h"
#include "SysUtils.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace correo {

namespace {

QString UnaLinea(QString s) {
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar c : {QChar(u'\t'), QChar(u'\r'), QChar(u'\n'), QChar(0x2028), QChar(0x2029)})
        s.replace(c, QLatin1Char(' '));
    return s;
}

// Header texts outside ASCII go as RFC 2047 encoded words.
QByteArray Encabezado(const QString& s) {
    const QString t = UnaLinea(s);
    bool ascii = true;
    for (QChar c : t)
        if (c.unicode() > 126 || c.unicode() < 32) ascii = false;
    if (ascii) return t.toLatin1();
    return "=?UTF-8?B?" + t.toUtf8().toBase64() + "?=";
}

QByteArray Base64EnLineas(const QByteArray& datos) {
    const QByteArray b = datos.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// A file name for the Content-Disposition parameter: plain characters only, quoted.
QByteArray NombreArchivo(const QString& nombre) {
    QString n = nombre;
    n.remove(QRegularExpression(QStringLiteral("[\"\\\\/\\r\\n\\t]")));
    return Encabezado(n);
}

} // namespace

QByteArray TextoTabulado(TDataSet* datos, bool usuarioAuditor) {
    QByteArray out;
    if (!datos || !datos->Active()) return out;
    QList<TField*> campos;
    for (TField* f : *datos->Fields())
        if (!CampoAuditoriaOculto(f->FieldName(), usuarioAuditor)) campos << f;
    QStringList nombres;
    for (TField* f : campos)
        nombres << UnaLinea(f->FieldName());
    out += nombres.join(QLatin1Char('\t')).toUtf8() + "\r\n";
    const int filas = datos->DisplayRowCount();
    for (int i = 0; i < filas; ++i)
        datos->WithDisplayRow(i, [&] {
            QStringList valores;
            for (TField* f : campos)
                valores << (f->IsNull() ? QString() : UnaLinea(f->AsString()));
            out += valores.join(QLatin1Char('\t')).toUtf8() + "\r\n";
        });
    return out;
}

QStringList Direcciones(const QString& texto) {
    static const QRegularExpression direccion(
        QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
    QStringList out;
    for (const QString& parte : texto.split(QRegularExpression(QStringLiteral("[,;]")))) {
        const QString d = Trim(parte);
        if (d.isEmpty()) continue;
        if (!direccion.match(d).hasMatch())
            throw EConvertError(QStringLiteral("La dirección de correo \"%1\" no es válida.").arg(d));
        out << d;
    }
    return out;
}

QByteArray Eml(const TMensaje& m) {
    const QByteArray limite =
        "----=_Mirelo_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray e;
    if (!m.Para.isEmpty()) e += "To: " + m.Para.join(QStringLiteral(", ")).toLatin1() + "\r\n";
    if (!m.Copia.isEmpty()) e += "Cc: " + m.Copia.join(QStringLiteral(", ")).toLatin1() + "\r\n";
    e += "Subject: " + Encabezado(m.Asunto) + "\r\n";
    e += "Date: " + m.Fecha.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    e += "MIME-Version: 1.0\r\n";
    e += "X-Unsent: 1\r\n";
    e += "Content-Type: multipart/mixed; boundary=\"" + limite + "\"\r\n";
    e += "\r\n";
    e += "--" + limite + "\r\n";
    e += "Content-Type: text/plain; charset=UTF-8\r\n";
    e += "Content-Transfer-Encoding: base64\r\n\r\n";
    QString cuerpo = m.Cuerpo;
    cuerpo.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    e += Base64EnLineas(cuerpo.toUtf8());
    if (!m.NombreAdjunto.isEmpty()) {
        const QByteArray nombre = NombreArchivo(m.NombreAdjunto);
        e += "--" + limite + "\r\n";
        e += "Content-Type: text/tab-separated-values; charset=UTF-8; name=\"" + nombre + "\"\r\n";
        e += "Content-Transfer-Encoding: base64\r\n";
        e += "Content-Disposition: attachment; filename=\"" + nombre + "\"\r\n\r\n";
        e += Base64EnLineas(m.Adjunto);
    }
    e += "--" + limite + "--\r\n";
    return e;
}

} // namespace correo
