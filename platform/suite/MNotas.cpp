#include "MNotas.h"

#include "Dialogs.h"
#include "Forms.h"
#include "IniFiles.h"
#include "Paths.h"
#include "XDCOMConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

TMNotas::TMNotas(QWidget* parent) : TSpeedButton(parent) {}

TMNotas::~TMNotas() = default;

XDCOMConnection* TMNotas::Servidor() const {
    return m_servidor.data();
}

QString TMNotas::archivo() const {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    QString forma = Forma.trimmed().isEmpty() ? Name() : Forma.trimmed();
    // The screen name becomes a file name: nothing that could reach another folder.
    if (!plain.match(forma).hasMatch())
        throw EInOutError(QStringLiteral("Nombre de forma no válido para las notas: \"%1\"").arg(forma));
    return QStringLiteral("c:\\Mirelo\\Notas\\%1.ini").arg(forma);
}

QString TMNotas::llave() const {
    QString registro = QStringLiteral("GENERAL");
    if (m_dataSet && !Campo.trimmed().isEmpty() && m_dataSet->Active() && !m_dataSet->IsEmpty())
        if (TField* f = m_dataSet->FindField(Campo.trimmed())) registro = f->AsString().trimmed();
    return QStringLiteral("E%1_%2").arg(qint64(Application->Tag)).arg(registro);
}

bool TMNotas::ExistenNotas() const {
    return !LeerNota().isEmpty();
}

QString TMNotas::LeerNota() const {
    TIniFile ini(archivo());
    return ini.ReadString(llave(), QStringLiteral("Texto"), QString())
        .replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

void TMNotas::GuardarNota(const QString& texto) {
    TIniFile ini(archivo());
    const QString seccion = llave();
    if (texto.trimmed().isEmpty()) {
        ini.EraseSection(seccion);
        return;
    }
    QDir().mkpath(QFileInfo(ini.Path()).absolutePath());
    QString linea = texto;
    linea.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    ini.WriteString(seccion, QStringLiteral("Texto"), linea);
    ini.WriteString(seccion, QStringLiteral("Usuario"), Usuario);
    ini.WriteString(seccion, QStringLiteral("Fecha"), DateTimeToStr(Now()));
}

void TMNotas::Click() {
    TSpeedButton::Click();
    QString texto = LeerNota();
    QString titulo = QStringLiteral("Notas ") + (TituloForma.isEmpty() ? Application->Title() : TituloForma);
    if (InputQuery(titulo, QStringLiteral("Nota del registro:"), texto)) GuardarNota(texto);
}
