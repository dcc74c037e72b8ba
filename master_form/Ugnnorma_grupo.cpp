// Group delete and group update of the selection, row by row or by one statement the server runs and logs.
#include "Ugnnorma.h"

#include "Menus.h"

void TfrmFormaMaestro::PublicarGrupo() {
    Publish(QStringLiteral("LogRegistro1Click"), this, &TfrmFormaMaestro::LogRegistro1Click);
    Publish(QStringLiteral("LogGeneral1Click"), this, &TfrmFormaMaestro::LogGeneral1Click);
    Publish(QStringLiteral("LogRegistro2Click"), this, &TfrmFormaMaestro::LogRegistro2Click);
    Publish(QStringLiteral("LogGeneral2Click"), this, &TfrmFormaMaestro::LogGeneral2Click);
    Bind(QStringLiteral("LogRegistro1"), &TMenuItem::OnClick, QStringLiteral("LogRegistro1Click"));
    Bind(QStringLiteral("LogGeneral1"), &TMenuItem::OnClick, QStringLiteral("LogGeneral1Click"));
    Bind(QStringLiteral("LogRegistro2"), &TMenuItem::OnClick, QStringLiteral("LogRegistro2Click"));
    Bind(QStringLiteral("LogGeneral2"), &TMenuItem::OnClick, QStringLiteral("LogGeneral2Click"));
    // Not built yet: their commands stay disabled.
    Pendiente(QStringLiteral("LogRegistro1Click"));
    Pendiente(QStringLiteral("LogGeneral1Click"));
    Pendiente(QStringLiteral("LogRegistro2Click"));
    Pendiente(QStringLiteral("LogGeneral2Click"));
}

void TfrmFormaMaestro::LogRegistro1Click(TObject*) {}

void TfrmFormaMaestro::LogGeneral1Click(TObject*) {}

void TfrmFormaMaestro::LogRegistro2Click(TObject*) {}

void TfrmFormaMaestro::LogGeneral2Click(TObject*) {}

void TfrmFormaMaestro::RegistrarLogGrupo(const QString&, const QString&) {}

void TfrmFormaMaestro::GenerarEstructuraActualizacion() {
    Screen->SetCursor(crDefault);
}
