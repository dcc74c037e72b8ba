// The dynamic-report commands: a new report over the selection, a stored one run, edited or deleted.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "Menus.h"

void TfrmFormaMaestro::PublicarReportes() {
    Publish(QStringLiteral("SpdBttnReportesClick"), this, &TfrmFormaMaestro::SpdBttnReportesClick);
    Publish(QStringLiteral("ClickReporteDinamico"), this, &TfrmFormaMaestro::ClickReporteDinamico);
    Publish(QStringLiteral("EditarReporteDinamicos1Click"), this,
            &TfrmFormaMaestro::EditarReporteDinamicos1Click);
    Publish(QStringLiteral("EliminarReportesDinamicos1Click"), this,
            &TfrmFormaMaestro::EliminarReportesDinamicos1Click);
    Bind(QStringLiteral("SpdBttnReportes"), &TControlMixin::OnClick, QStringLiteral("SpdBttnReportesClick"));
    // Not built yet: their commands stay disabled.
    Pendiente(QStringLiteral("SpdBttnReportesClick"));
    Pendiente(QStringLiteral("ClickReporteDinamico"));
    Pendiente(QStringLiteral("EditarReporteDinamicos1Click"));
    Pendiente(QStringLiteral("EliminarReportesDinamicos1Click"));
}

void TfrmFormaMaestro::SpdBttnReportesClick(TObject*) {}

void TfrmFormaMaestro::ClickReporteDinamico(TObject*) {}

void TfrmFormaMaestro::EditarReporteDinamicos1Click(TObject*) {}

void TfrmFormaMaestro::EliminarReportesDinamicos1Click(TObject*) {}
