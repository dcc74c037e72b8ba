// Exports of the selection: Excel and the desktop database through the field picker, text and XML files.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "DB.h"
#include "Menus.h"

void TfrmFormaMaestro::PublicarExportar() {
    Publish(QStringLiteral("SpBExcelClick"), this, &TfrmFormaMaestro::SpBExcelClick);
    Publish(QStringLiteral("spAccessExportClick"), this, &TfrmFormaMaestro::spAccessExportClick);
    Publish(QStringLiteral("Texto1Click"), this, &TfrmFormaMaestro::Texto1Click);
    Publish(QStringLiteral("MnuIExportXMLClick"), this, &TfrmFormaMaestro::MnuIExportXMLClick);
    Publish(QStringLiteral("ExpExcelOnCalcFields"), this, &TfrmFormaMaestro::ExpExcelOnCalcFields);
    Bind(QStringLiteral("SpExportaExcel"), &TControlMixin::OnClick, QStringLiteral("SpBExcelClick"));
    Bind(QStringLiteral("spAccessExport"), &TControlMixin::OnClick, QStringLiteral("spAccessExportClick"));
    Bind(QStringLiteral("Texto1"), &TMenuItem::OnClick, QStringLiteral("Texto1Click"));
    Bind(QStringLiteral("MnuIExportXML"), &TMenuItem::OnClick, QStringLiteral("MnuIExportXMLClick"));
    // Not built yet: their commands stay disabled.
    Pendiente(QStringLiteral("SpBExcelClick"));
    Pendiente(QStringLiteral("spAccessExportClick"));
    Pendiente(QStringLiteral("Texto1Click"));
    Pendiente(QStringLiteral("MnuIExportXMLClick"));
}

void TfrmFormaMaestro::SpBExcelClick(TObject*) {}

void TfrmFormaMaestro::spAccessExportClick(TObject*) {}

void TfrmFormaMaestro::Texto1Click(TObject*) {}

void TfrmFormaMaestro::MnuIExportXMLClick(TObject*) {}

void TfrmFormaMaestro::ExportarArchivo(short, const QString&) {}

void TfrmFormaMaestro::ExpExcelOnCalcFields(TDataSet*) {}

bool TfrmFormaMaestro::CampoExportable(TField*) {
    return false;
}
