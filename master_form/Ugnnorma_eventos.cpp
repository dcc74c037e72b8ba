// The master form's hooks on the main dataset (record count, permission guards, delete question), the grid's
// guard against appending rows, and the hint and exception handlers the screen puts on the application.
#include "Ugnnorma.h"

#include "CamposAuditoria.h"
#include "DB.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "MireloDBgrid.h"
#include "SysUtils.h"

namespace {

// The application object outlives every screen (the host shares it), so what a screen puts there must not
// reach the screen once it is gone: a handler of a freed screen hands the call to the one it replaced.
struct TManejadorHint {
    QPointer<TfrmFormaMaestro> Forma;
    const TfrmFormaMaestro* Dueno;
    TNotifyEvent Anterior;
    void operator()(TObject* s) const {
        if (Forma)
            Forma->MostrarAyuda(s);
        else if (Anterior)
            Anterior(s);
    }
};

struct TManejadorExcepcion {
    QPointer<TfrmFormaMaestro> Forma;
    const TfrmFormaMaestro* Dueno;
    TExceptionEvent Anterior;
    void operator()(TObject* s, Exception& e) const {
        if (Forma)
            Forma->AppException(s, e);
        else if (Anterior)
            Anterior(s, e);
        else
            Application->ShowException(e);
    }
};

// The main dataset belongs to the screen's data module, which is freed after the screen: its events likewise
// fall back to the screen's own handlers once the master form is gone.
struct TGanchoDataset {
    QPointer<TfrmFormaMaestro> Forma;
    const TfrmFormaMaestro* Dueno;
    void (TfrmFormaMaestro::*Gancho)(TDataSet*);
    std::function<void(TDataSet*)> Anterior;
    void operator()(TDataSet* ds) const {
        if (Forma)
            (Forma.data()->*Gancho)(ds);
        else if (Anterior)
            Anterior(ds);
    }
};

template <class F, class E> void Devolver(E& evento, const TfrmFormaMaestro* dueno) {
    if (const F* f = evento.template target<F>(); f && f->Dueno == dueno) evento = f->Anterior;
}

template <class E> bool EsGanchoDe(const E& evento, const TfrmFormaMaestro* dueno) {
    const TGanchoDataset* g = evento.template target<TGanchoDataset>();
    return g && g->Dueno == dueno;
}

// The navigator button that makes no sense without rows: editing an empty dataset would start a new row.
constexpr TNavigateBtn kBotonSinRegistros = nbEdit;

} // namespace

void TfrmFormaMaestro::EncadenarEventosMaestro() {
    if (!FEventosAplicacion) {
        FEventosAplicacion = true;
        Application->OnHint = TManejadorHint{this, this, Application->OnHint};
        Application->OnException = TManejadorExcepcion{this, this, Application->OnException};
    }
    // The only question before a delete is the master form's own.
    MNvgdrFrm->ConfirmDelete = false;
    // A refresh brings the rows anew and keeps the record the user was on, not its position.
    MNvgdrFrm->BeforeAction = [this, anterior = MNvgdrFrm->BeforeAction](TObject* s, TNavigateBtn b) {
        if (anterior) anterior(s, b);
        if (b == nbRefresh) RecordarRegistro();
    };
    MNvgdrFrm->OnNavClick = [this, anterior = MNvgdrFrm->OnNavClick](TObject* s, TNavigateBtn b) {
        if (b == nbRefresh) VolverAlRegistro();
        if (anterior) anterior(s, b);
    };
    DBGFrm->SetOptions(DBGFrm->Options() & ~TDBGridOptions(dgConfirmDelete));
    TDataSet* ds = DBQbe1->DataSet();
    if (!ds) return;
    FDsMaestro = ds;
    auto encadenar = [&](std::function<void(TDataSet*)>& evento, std::function<void(TDataSet*)>& ranura,
                         void (TfrmFormaMaestro::*gancho)(TDataSet*)) {
        // Installed twice, the hook must not become its own previous handler.
        if (EsGanchoDe(evento, this)) return;
        ranura = evento;
        evento = TGanchoDataset{this, this, gancho, evento};
    };
    encadenar(ds->AfterOpen, FAfterOpen, &TfrmFormaMaestro::AfterOpenMaestro);
    encadenar(ds->BeforeDelete, FBeforeDelete, &TfrmFormaMaestro::BeforeDeleteMaestro);
    encadenar(ds->BeforeEdit, FBeforeEdit, &TfrmFormaMaestro::BeforeEditMaestro);
    encadenar(ds->BeforeInsert, FBeforeInsert, &TfrmFormaMaestro::BeforeInsertMaestro);
}

void TfrmFormaMaestro::RestaurarEventosAplicacion() {
    if (FDsMaestro) {
        Devolver<TGanchoDataset>(FDsMaestro->AfterOpen, this);
        Devolver<TGanchoDataset>(FDsMaestro->BeforeDelete, this);
        Devolver<TGanchoDataset>(FDsMaestro->BeforeEdit, this);
        Devolver<TGanchoDataset>(FDsMaestro->BeforeInsert, this);
        FDsMaestro = nullptr;
    }
    if (!FEventosAplicacion || !Application.Exists()) return;
    FEventosAplicacion = false;
    // Only our own handlers are taken back; one that another screen put over them keeps its place and
    // reaches ours only to be passed on.
    Devolver<TManejadorHint>(Application->OnHint, this);
    Devolver<TManejadorExcepcion>(Application->OnException, this);
}

void TfrmFormaMaestro::DeshabilitarSinRegistros(TDataSet* DataSet) {
    dtsFrm->AutoEdit = true;
    if (DataSet && DataSet->RecordCount() == 0) {
        MNvgdrFrm->Buttons(kBotonSinRegistros)->SetEnabled(false);
        dtsFrm->AutoEdit = false;
    }
}

void TfrmFormaMaestro::RecordarRegistro() {
    FLsCamposRegistro.clear();
    FVrValoresRegistro = Variant();
    TDataSet* ds = dtsFrm->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    // The record by its stored values: rows read anew have other bookmarks.
    TVariantArray valores;
    for (TField* f : *ds->Fields())
        if (f->FieldKind() == fkData && !f->IsBlob() && !f->IsNull()) {
            FLsCamposRegistro << f->FieldName();
            valores.push_back(f->Value());
        }
    FVrValoresRegistro = VarArrayOf(valores);
}

void TfrmFormaMaestro::VolverAlRegistro() {
    TDataSet* ds = dtsFrm->DataSet();
    const QStringList campos = FLsCamposRegistro;
    FLsCamposRegistro.clear();
    if (!ds || !ds->Active() || campos.isEmpty()) return;
    ds->Locate(campos.join(QLatin1Char(';')),
               campos.size() == 1 ? FVrValoresRegistro[0] : FVrValoresRegistro);
}

void TfrmFormaMaestro::MostrarConteoRegistros() {
    TDataSet* ds = dtsFrm->DataSet();
    Panel4->SetCaption(QString::number(ds && ds->Active() ? ds->RecordCount() : 0));
}

void TfrmFormaMaestro::AfterOpenMaestro(TDataSet* DataSet) {
    DeshabilitarSinRegistros(DataSet);
    Panel4->SetCaption(QString::number(DataSet->RecordCount()));
    if (FAfterOpen) FAfterOpen(DataSet);
}

void TfrmFormaMaestro::BeforeDeleteMaestro(TDataSet* DataSet) {
    if (!Permitido(gStPermBorrar)) Abort();
    if (Application->MessageBox(QStringLiteral("Eliminar Registro ?"), Application->Title(),
                                MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
        Abort();
    if (FBeforeDelete) FBeforeDelete(DataSet);
}

void TfrmFormaMaestro::BeforeEditMaestro(TDataSet* DataSet) {
    if (!Permitido(gStPermEditar)) Abort();
    if (FBeforeEdit) FBeforeEdit(DataSet);
}

void TfrmFormaMaestro::BeforeInsertMaestro(TDataSet* DataSet) {
    if (!Permitido(gStPermInsertar)) Abort();
    if (FBeforeInsert) FBeforeInsert(DataSet);
}

void TfrmFormaMaestro::PublicarEventos() {
    Publish(QStringLiteral("dtsFrmDataChange"), this, &TfrmFormaMaestro::dtsFrmDataChange);
    Publish(QStringLiteral("DBGFrmKeyDown"), this, &TfrmFormaMaestro::DBGFrmKeyDown);
    Bind(QStringLiteral("dtsFrm"), &TDataSource::OnDataChange, QStringLiteral("dtsFrmDataChange"));
    Bind(QStringLiteral("DBGFrm"), &TControlMixin::OnKeyDown, QStringLiteral("DBGFrmKeyDown"));
}

void TfrmFormaMaestro::dtsFrmDataChange(TObject* Sender, TField* Field) {
    DeshabilitarSinRegistros(dtsFrm->DataSet());
    // The count follows every insert, paste, delete and refresh, not only the opening.
    if (!Field) MostrarConteoRegistros();
}

void TfrmFormaMaestro::DBGFrmKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
    if (Permitido(gStPermInsertar)) return;
    const bool ultimaColumna = DBGFrm->SelectedIndex() >= DBGFrm->FieldCount() - 1;
    if (Key != VK_DOWN && !(Key == VK_TAB && ultimaColumna)) return;
    TDataSet* ds = dtsFrm->DataSet();
    if (!ds || !ds->Active()) return;
    ds->DisableControls();
    try {
        ds->Next();
        if (ds->Eof())
            Key = 0;
        else
            ds->Prior();
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

void TfrmFormaMaestro::AbrirConsultaPrincipal() {
    TDataSet* ds = DBGFrm->DataSource() ? DBGFrm->DataSource()->DataSet() : nullptr;
    if (ds && !ds->Active()) ds->Open();
    if (gBoUsuarioAuditor) {
        // Titled for the reader, the time wide enough for a whole date and time.
        for (const char* campo : {"act_usua", "act_hora", "act_esta"}) {
            TColumn* columna = DBGFrm->Columns().Add();
            columna->SetFieldName(QString::fromLatin1(campo));
            columna->Title.SetCaption(TituloCampoAuditoria(QString::fromLatin1(campo)));
            if (qstrcmp(campo, "act_hora") == 0)
                columna->SetWidth(DBGFrm->fontMetrics().horizontalAdvance(FormatDateTime(
                                      FormatSettings().ShortDateFormat + QStringLiteral(" hh:mm:ss"),
                                      TDateTime(36888.99))) +
                                  16);
        }
    }
    Screen->SetCursor(crDefault);
}
