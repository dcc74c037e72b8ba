// Queries over the selection: the screen's saved queries, the audit-date filter and the sum of a column.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "ComCtrls.h"
#include "ImgList.h"
#include "Menus.h"

void TfrmFormaMaestro::PublicarConsultas() {
    Publish(QStringLiteral("TBtnFiltroClick"), this, &TfrmFormaMaestro::TBtnFiltroClick);
    Publish(QStringLiteral("PpFiltroPopup"), this, &TfrmFormaMaestro::PpFiltroPopup);
    Publish(QStringLiteral("MyPopupHandler"), this, &TfrmFormaMaestro::MyPopupHandler);
    Publish(QStringLiteral("SpFiltroFechaClick"), this, &TfrmFormaMaestro::SpFiltroFechaClick);
    Publish(QStringLiteral("SpFecFiltrClick"), this, &TfrmFormaMaestro::SpFecFiltrClick);
    Publish(QStringLiteral("SumatoriaColumna"), this, &TfrmFormaMaestro::SumatoriaColumna);
    Bind(QStringLiteral("TBtnFiltro"), &TControlMixin::OnClick, QStringLiteral("TBtnFiltroClick"));
    Bind(QStringLiteral("PpFiltro"), &TPopupMenu::OnPopup, QStringLiteral("PpFiltroPopup"));
    Bind(QStringLiteral("SpFiltroFecha"), &TControlMixin::OnClick, QStringLiteral("SpFiltroFechaClick"));
    // Not built yet: their commands stay disabled.
    Pendiente(QStringLiteral("TBtnFiltroClick"));
    Pendiente(QStringLiteral("SpFiltroFechaClick"));
    Pendiente(QStringLiteral("SumatoriaColumna"));
}

void TfrmFormaMaestro::TBtnFiltroClick(TObject*) {}

void TfrmFormaMaestro::PpFiltroPopup(TObject*) {}

void TfrmFormaMaestro::MyPopupHandler(TObject*) {}

void TfrmFormaMaestro::CrearControlesFiltroFecha() {
    ImageList1 = new TImageList(this);
    ImageList1->SetName(QStringLiteral("ImageList1"));
    ImageList1->Height = 16;
    ImageList1->AddResource(QStringLiteral("EJECFILTRO"));
    ToolBar1->Flat = true;
    ToolBar1->SetShowHint(false);
    ToolBar1->SetImages(ImageList1);
    TBtnFiltro->SetImageIndex(0);
}

void TfrmFormaMaestro::SpFiltroFechaClick(TObject*) {}

void TfrmFormaMaestro::SpFecFiltrClick(TObject*) {}

void TfrmFormaMaestro::EdtFecFiltKeyPress(TObject*, QChar&) {}

void TfrmFormaMaestro::EdtFecFiltExit(TObject*) {}

void TfrmFormaMaestro::SumatoriaColumna(TObject*) {}
