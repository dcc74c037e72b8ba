#include "MPField.h"

#include "XClientDataSet.h"
#include "XDCOMConnection.h"

TMPField::TMPField(QWidget* parent) : TSpeedButton(parent) {}

TMPField::~TMPField() = default;

XDCOMConnection* TMPField::Servidor() const {
    return m_servidor.data();
}

TMPQuery::TMPQuery(QWidget* parent) : TSpeedButton(parent) {}

TMPQuery::~TMPQuery() = default;

XDCOMConnection* TMPQuery::Servidor() const {
    return m_servidor.data();
}

void TMPQuery::Click() {
    TSpeedButton::Click();
    auto* cds = qobject_cast<TClientDataSet*>(m_dataSet.data());
    if (!cds)
        DatabaseError(QStringLiteral("El botón de consulta no tiene un conjunto de datos de cliente"), this);
    XDCOMConnection* c = Servidor();
    if (!c) DatabaseError(QStringLiteral("El botón de consulta no tiene servidor asignado"), this);
    if (SQL.Text().trimmed().isEmpty()) return;
    cds->Close();
    cds->SetRemoteServer(c);
    if (cds->ProviderName.isEmpty()) cds->ProviderName = QStringLiteral("DtsPTemporal");
    cds->SetCommandText(SQL.Text());
    cds->Open();
}
