// The grid's colours, kept in the suite's settings, and its column chooser.
#include "Ugnnorma.h"

#include "Menus.h"

void TfrmFormaMaestro::PublicarGrilla() {
    Publish(QStringLiteral("ColorFoco1Click"), this, &TfrmFormaMaestro::ColorFoco1Click);
    Publish(QStringLiteral("ColorFilaA1Click"), this, &TfrmFormaMaestro::ColorFilaA1Click);
    Publish(QStringLiteral("ColorFilaB1Click"), this, &TfrmFormaMaestro::ColorFilaB1Click);
    Publish(QStringLiteral("DesactivarColores1Click"), this, &TfrmFormaMaestro::DesactivarColores1Click);
    Publish(QStringLiteral("ColoresDefault1Click"), this, &TfrmFormaMaestro::ColoresDefault1Click);
    Publish(QStringLiteral("SetupColumnaGrilla"), this, &TfrmFormaMaestro::SetupColumnaGrilla);
    Bind(QStringLiteral("ColorFoco1"), &TMenuItem::OnClick, QStringLiteral("ColorFoco1Click"));
    Bind(QStringLiteral("ColorFilaA1"), &TMenuItem::OnClick, QStringLiteral("ColorFilaA1Click"));
    Bind(QStringLiteral("ColorFilaB1"), &TMenuItem::OnClick, QStringLiteral("ColorFilaB1Click"));
    Bind(QStringLiteral("DesactivarColores1"), &TMenuItem::OnClick,
         QStringLiteral("DesactivarColores1Click"));
    Bind(QStringLiteral("ColoresDefault1"), &TMenuItem::OnClick, QStringLiteral("ColoresDefault1Click"));
    // Not built yet: their commands stay disabled.
    Pendiente(QStringLiteral("ColorFoco1Click"));
    Pendiente(QStringLiteral("ColorFilaA1Click"));
    Pendiente(QStringLiteral("ColorFilaB1Click"));
    Pendiente(QStringLiteral("DesactivarColores1Click"));
    Pendiente(QStringLiteral("ColoresDefault1Click"));
}

void TfrmFormaMaestro::ColorFoco1Click(TObject*) {}

void TfrmFormaMaestro::ColorFilaA1Click(TObject*) {}

void TfrmFormaMaestro::ColorFilaB1Click(TObject*) {}

void TfrmFormaMaestro::DesactivarColores1Click(TObject*) {}

void TfrmFormaMaestro::ColoresDefault1Click(TObject*) {}

void TfrmFormaMaestro::CustomColor(TObject*) {}

void TfrmFormaMaestro::GuardarColoresGrilla() {}

void TfrmFormaMaestro::CrearMenuColumnas() {}

void TfrmFormaMaestro::SetupColumnaGrilla(TObject*) {}
