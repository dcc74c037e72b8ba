// The dynamic-report commands: a new report over the selection, a stored one run, edited or deleted.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "DB.h"
#include "MNotas.h"
#include "Menus.h"
#include "UDReport.h"
#include "UEditarDRepo.h"
#include "UEliminarDRepo.h"
#include "XDCOMConnection.h"

void TfrmFormaMaestro::PublicarReportes() {
    Publish(QStringLiteral("SpdBttnReportesClick"), this, &TfrmFormaMaestro::SpdBttnReportesClick);
    Publish(QStringLiteral("ClickReporteDinamico"), this, &TfrmFormaMaestro::ClickReporteDinamico);
    Publish(QStringLiteral("EditarReporteDinamicos1Click"), this,
            &TfrmFormaMaestro::EditarReporteDinamicos1Click);
    Publish(QStringLiteral("EliminarReportesDinamicos1Click"), this,
            &TfrmFormaMaestro::EliminarReportesDinamicos1Click);
    Bind(QStringLiteral("SpdBttnReportes"), &TControlMixin::OnClick, QStringLiteral("SpdBttnReportesClick"));
}

// Around the new and run commands: the main dataset's controls stay still while the report reads the rows
// from the first one, and the row that was current comes back afterwards, also when the dialog fails.
class TfrmFormaMaestro::TPosicionReporte {
public:
    explicit TPosicionReporte(TDataSet* ds) : FDs(ds) {
        if (!FDs) return;
        FDs->DisableControls();
        if (FDs->Active()) FMarca = FDs->GetBookmark();
    }
    ~TPosicionReporte() {
        if (!FDs) return;
        RtDispatch([this] {
            if (FDs->Active() && !FMarca.isEmpty() && FDs->BookmarkValid(FMarca)) FDs->GotoBookmark(FMarca);
        });
        FDs->FreeBookmark(FMarca);
        FDs->EnableControls();
    }
    void Primero() {
        if (FDs && FDs->Active()) FDs->First();
    }

private:
    TDataSet* FDs;
    TBookmark FMarca;
};

namespace {

// Frees a tool dialog and puts back the default cursor when the command ends, whichever way it ends.
template <class Dlg> struct TDialogoComando {
    Dlg* Forma;
    ~TDialogoComando() {
        Forma->Free();
        Screen->SetCursor(crDefault);
    }
    Dlg* operator->() const { return Forma; }
};

template <class Dlg> Dlg* NuevoDialogo(QObject* owner) {
    auto* d = new Dlg(owner);
    d->AfterConstruction();
    return d;
}

} // namespace

QString TfrmFormaMaestro::TituloReportes() const {
    return NotasMirelo ? NotasMirelo->TituloForma : QString();
}

void TfrmFormaMaestro::SpdBttnReportesClick(TObject*) {
    // Declared before the dialog, so the dialog goes first and the row comes back after it.
    TDataSet* principal = dtsFrm ? dtsFrm->DataSet() : nullptr;
    TPosicionReporte posicion(principal);
    TDialogoComando<TFrmUDRepor> dlg{NuevoDialogo<TFrmUDRepor>(this)};
    posicion.Primero();
    dlg->IniciarReporteDinamico(DCOMCnction, static_cast<short>(Application->Tag), gStCodigoPrograma,
                                gStUsuarioActual, TituloReportes(), gBoUsuarioAuditor, principal);
    dlg->CargarCampos(principal);
    dlg->ShowModal();
    if (dlg->CreoReporte()) CrearMenuReportes();
}

void TfrmFormaMaestro::ClickReporteDinamico(TObject* Sender) {
    Screen->SetCursor(crSQLWait);
    // Declared before the dialog, so the dialog goes first and the row comes back after it.
    TDataSet* principal = dtsFrm ? dtsFrm->DataSet() : nullptr;
    TPosicionReporte posicion(principal);
    TDialogoComando<TFrmUDRepor> dlg{NuevoDialogo<TFrmUDRepor>(this)};
    posicion.Primero();
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    const short numero = static_cast<short>(ObtenerCodigoMenu(item ? item->Caption() : QString()));
    dlg->IniciarReporteDinamico(DCOMCnction, static_cast<short>(Application->Tag), gStCodigoPrograma,
                                gStUsuarioActual, TituloReportes(), gBoUsuarioAuditor, principal);
    dlg->AbrirReporteDinamico(numero);
}

void TfrmFormaMaestro::EditarReporteDinamicos1Click(TObject*) {
    TDialogoComando<TFrmEditarDRepo> dlg{NuevoDialogo<TFrmEditarDRepo>(this)};
    dlg->EditarReporteDinamico(DCOMCnction, dtsFrm ? dtsFrm->DataSet() : nullptr,
                               static_cast<short>(Application->Tag), gStCodigoPrograma, gStUsuarioActual,
                               TituloReportes());
    CrearMenuReportes();
}

void TfrmFormaMaestro::EliminarReportesDinamicos1Click(TObject*) {
    TDialogoComando<TFrmEliminarDRepo> dlg{NuevoDialogo<TFrmEliminarDRepo>(this)};
    bool elimino = false;
    dlg->EliminarReporteDinamico(DCOMCnction, gStCodigoPrograma, TituloReportes(), elimino);
    if (elimino) CrearMenuReportes();
}
