// The suite's plug-in libraries the screen loads on first use (error display, report manager, charts, mail),
// and the screen's exception handler.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "Menus.h"
#include "SysUtils.h"

void TfrmFormaMaestro::PublicarLibrerias() {
    Publish(QStringLiteral("GenerarReportes1Click"), this, &TfrmFormaMaestro::GenerarReportes1Click);
    Publish(QStringLiteral("SpdBttnGraphClick"), this, &TfrmFormaMaestro::SpdBttnGraphClick);
    Publish(QStringLiteral("EditarGraficaDinamicaClick"), this,
            &TfrmFormaMaestro::EditarGraficaDinamicaClick);
    Publish(QStringLiteral("Eliminar2Click"), this, &TfrmFormaMaestro::Eliminar2Click);
    Publish(QStringLiteral("ClickGraficaDinamica"), this, &TfrmFormaMaestro::ClickGraficaDinamica);
    Publish(QStringLiteral("SpdBttnCorreoClick"), this, &TfrmFormaMaestro::SpdBttnCorreoClick);
    Publish(QStringLiteral("Correo2Click"), this, &TfrmFormaMaestro::Correo2Click);
    Bind(QStringLiteral("GenerarReportes1"), &TMenuItem::OnClick, QStringLiteral("GenerarReportes1Click"));
    Bind(QStringLiteral("SpdBttnGraph"), &TControlMixin::OnClick, QStringLiteral("SpdBttnGraphClick"));
    Bind(QStringLiteral("SpdBttnCorreo"), &TControlMixin::OnClick, QStringLiteral("SpdBttnCorreoClick"));
    // Not built yet: their commands stay disabled.
    Pendiente(QStringLiteral("GenerarReportes1Click"));
    Pendiente(QStringLiteral("SpdBttnGraphClick"));
    Pendiente(QStringLiteral("EditarGraficaDinamicaClick"));
    Pendiente(QStringLiteral("Eliminar2Click"));
    Pendiente(QStringLiteral("ClickGraficaDinamica"));
    Pendiente(QStringLiteral("SpdBttnCorreoClick"));
    Pendiente(QStringLiteral("Correo2Click"));
}

void TfrmFormaMaestro::GenerarReportes1Click(TObject*) {}

void TfrmFormaMaestro::SpdBttnGraphClick(TObject*) {}

void TfrmFormaMaestro::EditarGraficaDinamicaClick(TObject*) {}

void TfrmFormaMaestro::Eliminar2Click(TObject*) {}

void TfrmFormaMaestro::ClickGraficaDinamica(TObject*) {}

void TfrmFormaMaestro::SpdBttnCorreoClick(TObject*) {}

void TfrmFormaMaestro::Correo2Click(TObject*) {}

void TfrmFormaMaestro::AppException(TObject* Sender, Exception& E) {
    // Until the suite's error display library is wired in, the application's default display shows the
    // message. Running out of memory is never displayed.
    if (dynamic_cast<EOutOfMemory*>(&E) && !dynamic_cast<EOutOfResources*>(&E)) throw EOutOfMemory(E.Message);
    Application->ShowException(E);
}
