#include "MNotas.h"

#include "Dialogs.h"
#include "Forms.h"
#include "XDCOMConnection.h"

#include <QRegularExpression>

TMNotas::TMNotas(QWidget* parent) : TSpeedButton(parent) {}

TMNotas::~TMNotas() = default;

XDCOMConnection* TMNotas::Servidor() const {
    return m_servidor.data();
}

QString TMNotas::forma() const {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QString f = Forma.trimmed().isEmpty() ? Name() : Forma.trimmed();
    if (!plain.match(f).hasMatch())
        throw EInOutError(QStringLiteral("Nombre de forma no válido para las notas: \"%1\"").arg(f));
    return f;
}

QString TMNotas::registro() const {
    if (m_dataSet && !Campo.trimmed().isEmpty() && m_dataSet->Active() && !m_dataSet->IsEmpty())
        if (TField* f = m_dataSet->FindField(Campo.trimmed()))
            if (!f->AsString().trimmed().isEmpty()) return f->AsString().trimmed();
    return QStringLiteral("GENERAL");
}

XDCOMConnection* TMNotas::conectado() const {
    XDCOMConnection* c = Servidor();
    return c && c->Connected() ? c : nullptr;
}

bool TMNotas::ExistenNotas() const {
    const QString f = forma();
    if (!conectado()) return false;
    // Only the button's picture depends on it: notes the server does not let this user read show as none.
    try {
        return !LeerNota().isEmpty();
    } catch (const Exception&) {
        return false;
    }
}

QString TMNotas::LeerNota() const {
    QString f = forma(), r = registro();
    XDCOMConnection* c = conectado();
    if (!c)
        throw EInOutError(QStringLiteral("Las notas se guardan en el servidor y no hay conexión con él."));
    return c->AppServer().Call(QStringLiteral("LeerNota"), {&f, &r}).AsString();
}

void TMNotas::GuardarNota(const QString& texto) {
    QString f = forma(), r = registro(), t = texto;
    t.replace(QLatin1Char('\r'), QString());
    XDCOMConnection* c = conectado();
    if (!c)
        throw EInOutError(QStringLiteral("Las notas se guardan en el servidor y no hay conexión con él."));
    c->AppServer().Call(QStringLiteral("GuardarNota"), {&f, &r, &t});
}

void TMNotas::Click() {
    TSpeedButton::Click();
    QString texto = LeerNota();
    QString titulo = QStringLiteral("Notas ") + (TituloForma.isEmpty() ? Application->Title() : TituloForma);
    if (InputQueryLines(titulo, QStringLiteral("Nota del registro:"), texto)) GuardarNota(texto);
}
