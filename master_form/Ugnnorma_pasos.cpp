// The steps of the start-up sequence that prepare the components, apply the permissions and the company, and
// build the run-time parts of the screen. Some are not complete yet (the glyphs, the tool menus' definition
// submenus, the group-update list, the date filter, translation); they do what the sign-on needs of them.
#include "Ugnnorma.h"

#include "AdjButton.h"
#include "Buttons.h"
#include "DB.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "MNavegador.h"
#include "MNotas.h"
#include "MPField.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "StringList.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

void TfrmFormaMaestro::ConfigurarComponentes() {
    // The suite components' glyphs come with the form's images; here the navigator gets its size, its hints
    // and the hover handlers of its buttons.
    for (TMNavegador* nav : ComponentsOfType<TMNavegador>(this)) {
        nav->SetHeight(28);
        if (nav->Hints().isEmpty()) nav->SetHints(BtnHintOpcion);
        for (TNavButton* b : nav->findChildren<TNavButton*>()) {
            if (b->metaObject() != &TNavButton::staticMetaObject) continue;
            b->OnMouseEnter = [this](TObject* s) { ObjectMouseEnter(s); };
            b->OnMouseLeave = [this](TObject* s) { ObjectMouseLeave(s); };
        }
    }
}

void TfrmFormaMaestro::EncadenarEventosMaestro() {
    if (!FEventosAplicacion) {
        FOnHintAnterior = Application->OnHint;
        FOnExceptionAnterior = Application->OnException;
        FEventosAplicacion = true;
    }
    Application->OnHint = [this](TObject* s) { MostrarAyuda(s); };
    Application->OnException = [this](TObject* s, Exception& e) { AppException(s, e); };
    TDataSet* ds = DBQbe1->DataSet();
    if (!ds) return;
    // The screen's own handlers run after the guards have let the action through.
    FAfterOpen = ds->AfterOpen;
    FBeforeDelete = ds->BeforeDelete;
    FBeforeEdit = ds->BeforeEdit;
    FBeforeInsert = ds->BeforeInsert;
    ds->AfterOpen = [this](TDataSet* d) { AfterOpenMaestro(d); };
    ds->BeforeDelete = [this](TDataSet* d) { BeforeDeleteMaestro(d); };
    ds->BeforeEdit = [this](TDataSet* d) { BeforeEditMaestro(d); };
    ds->BeforeInsert = [this](TDataSet* d) { BeforeInsertMaestro(d); };
}

void TfrmFormaMaestro::AfterOpenMaestro(TDataSet* DataSet) {
    dtsFrm->AutoEdit = true;
    const int cuenta = DataSet->RecordCount();
    if (cuenta == 0) dtsFrm->AutoEdit = false;
    Panel4->SetCaption(QString::number(cuenta));
    if (FAfterOpen) FAfterOpen(DataSet);
}

void TfrmFormaMaestro::BeforeDeleteMaestro(TDataSet* DataSet) {
    if (gStPermBorrar == QLatin1String("N")) Abort();
    if (Application->MessageBox(QStringLiteral("Eliminar Registro ?"), Application->Title(),
                                MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
        Abort();
    if (FBeforeDelete) FBeforeDelete(DataSet);
}

void TfrmFormaMaestro::BeforeEditMaestro(TDataSet* DataSet) {
    if (gStPermEditar == QLatin1String("N")) Abort();
    if (FBeforeEdit) FBeforeEdit(DataSet);
}

void TfrmFormaMaestro::BeforeInsertMaestro(TDataSet* DataSet) {
    if (gStPermInsertar == QLatin1String("N")) Abort();
    if (FBeforeInsert) FBeforeInsert(DataSet);
}

void TfrmFormaMaestro::ObjectMouseEnter(TObject* Sender) {
    if (TControlMixin* c = AsControl(Sender)) PD->SetCaption(GetShortHint(c->Hint()));
}

void TfrmFormaMaestro::ObjectMouseLeave(TObject*) {
    PD->SetCaption(QStringLiteral("Brenholt - Mirelo QTV"));
}

void TfrmFormaMaestro::MostrarAyuda(TObject*) {
    if (!Application->Hint().isEmpty()) PD->SetCaption(GetLongHint(Application->Hint()));
}

void TfrmFormaMaestro::AppException(TObject* Sender, Exception& E) {
    // Until the suite's error display library is wired in, the application's default display shows the
    // message. Running out of memory is never displayed.
    if (dynamic_cast<EOutOfMemory*>(&E) && !dynamic_cast<EOutOfResources*>(&E)) throw EOutOfMemory(E.Message);
    Application->ShowException(E);
}

void TfrmFormaMaestro::MostrarPrograma() {
    pnlPrograma->SetCaption(gStCodigoPrograma);
}

void TfrmFormaMaestro::InterpretarPermisos() {
    gBoUsuarioAuditor = false;
    const int pos = gSmPosTipoUsuario;
    // Without a letter found in the host's string there is no position to read the server's string at.
    if (pos <= 0) return;
    auto caracter = [&](int n) { return gStPermisos.mid(pos - 1 + n, 1); };
    const QString letra = caracter(0);
    QString flags[9];
    bool completos = true;
    for (int i = 0; i < 9; ++i) {
        flags[i] = caracter(i + 1);
        completos = completos && !flags[i].isEmpty();
    }
    if (!completos && (letra.isEmpty() || letra == QLatin1String("C"))) return;
    QString v[9];
    for (QString& x : v)
        x = QStringLiteral("N");
    const QString S = QStringLiteral("S");
    if (letra == QLatin1String("C")) {
        for (int i = 0; i < 9; ++i)
            v[i] = flags[i];
    } else if (letra == QLatin1String("D")) {
        for (int i = 0; i < 5; ++i)
            v[i] = S;
        for (int i = 5; i < 9; ++i)
            v[i] = flags[i] == S ? S : QStringLiteral("N");
    } else if (letra == QLatin1String("A")) {
        v[3] = v[4] = S;
        gBoUsuarioAuditor = true;
    }
    AplicarPermisos(v[0], v[1], v[2], v[3], v[4], v[7], v[8], v[5], v[6]);
}

void TfrmFormaMaestro::AplicarPermisos(const QString& pStEditar, const QString& pStInsertar,
                                       const QString& pStBorrar, const QString& pStConsultar,
                                       const QString& pStImprimir, const QString& pStBorrarRegistro,
                                       const QString& pStBorrarGeneral, const QString& pStActualizarRegistro,
                                       const QString& pStActualizarGeneral) {
    const QString N = QStringLiteral("N"), S = QStringLiteral("S");
    auto OcultarBoton = [this](TNavigateBtn b) {
        MNvgdrFrm->SetVisibleButtons(MNvgdrFrm->VisibleButtons() & ~NavButton(b));
    };
    QString editar = pStEditar, imprimir = pStImprimir;
    if (pStConsultar == N) {
        for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast})
            OcultarBoton(b);
        editar = imprimir = N;
        DBQbe1->SetEnabled(false);
    }
    if (editar == N) {
        dtsFrm->AutoEdit = false;
        OcultarBoton(nbEdit);
    }
    if (pStInsertar == N) OcultarBoton(nbInsert);
    if (pStBorrar == N) OcultarBoton(nbDelete);
    if (imprimir == N) {
        for (TSpeedButton* b : {spbReporte, spbPreview, SpdBttnGraph, SpdBttnReportes, SpBAyuda,
                                SpExportaExcel, spAccessExport})
            b->SetEnabled(false);
        Imprimir3->SetEnabled(false);
        Imprimir1->SetEnabled(false);
    }
    if (editar == N && pStInsertar == N && pStBorrar == N) {
        OcultarBoton(nbPost);
        OcultarBoton(nbCancel);
        if (TDataSet* ds = dtsFrm->DataSet()) ds->SetReadOnly(true);
    }
    BorradoenGrupo1->SetVisible(pStBorrarRegistro == S || pStBorrarGeneral == S);
    LogRegistro1->SetVisible(pStBorrarRegistro == S);
    LogGeneral1->SetVisible(pStBorrarGeneral == S);
    ActualizacionenGrupo1->SetVisible(pStActualizarRegistro == S || pStActualizarGeneral == S);
    LogRegistro2->SetVisible(pStActualizarRegistro == S);
    LogGeneral2->SetVisible(pStActualizarGeneral == S);
    gStPermBorrar = pStBorrar;
    gStPermEditar = editar;
    gStPermInsertar = pStInsertar;
    gStPermConsultar = pStConsultar;
    gStPermImprimir = imprimir;
}

void TfrmFormaMaestro::AsignarServidorComponentes() {
    for (QObject* o : Components()) {
        if (auto* c = dynamic_cast<TMPField*>(o)) c->SetServidor(DCOMCnction);
        if (auto* c = dynamic_cast<TMPQuery*>(o)) {
            c->SetServidor(DCOMCnction);
            c->CodigoPrograma = gStCodigoPrograma;
            c->Usuario = gStUsuarioActual;
        }
        if (auto* c = dynamic_cast<TAdjButton*>(o)) {
            c->SetRemoteServer(DCOMCnction);
            c->Usuario = gStUsuarioActual;
            c->CodigoPrograma = gStCodigoPrograma;
            c->TipoUsuario = gStTipoUsuario;
            // Granted only on an explicit "S": a permission never applied grants nothing here.
            c->PermiteCambiar = gStPermEditar == QLatin1String("S") || gStPermInsertar == QLatin1String("S");
            c->PermiteInsertar = gStPermInsertar == QLatin1String("S");
            c->PermiteBorrar = gStPermBorrar == QLatin1String("S");
        }
        if (auto* c = dynamic_cast<TMNotas*>(o)) {
            c->SetServidor(DCOMCnction);
            c->Usuario = gStUsuarioActual;
            c->Forma = objectName();
            c->SetHint(QStringLiteral("Notas ") + Application->Title());
            c->SetShowHint(true);
        }
    }
}

void TfrmFormaMaestro::LlenarEmpresas(const TStringList& pSlCodigos, const TStringList& pSlNombres) {
    cmbEmpresa->Limpiar();
    for (int i = 0; i < pSlCodigos.Count(); ++i)
        cmbEmpresa->Agregar(i < pSlNombres.Count() ? pSlNombres[i] : QString(), pSlCodigos[i]);
}

void TfrmFormaMaestro::cmbEmpresaChange(TObject* Sender) {
    const QString codigo = cmbEmpresa->CodigoActual();
    DBQbe1->Empresa = codigo;
    const int empresa = static_cast<short>(StrToInt(codigo));
    if (codigo == QLatin1String("0")) {
        Application->Tag = 0;
        if (!gBoFiltroExterno)
            DBQbe1->Mquery(DBQbe1->Tag != 0 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
    } else {
        gStEmpresaActual = codigo;
        Application->Tag = empresa;
        if (!gBoFiltroExterno) DBQbe1->Mquery(QStringLiteral(" AND 1=0"));
    }
    Variant arreglo = VarArrayOf({Variant(static_cast<int>(Application->Tag))});
    DCOMCnction->AppServer().Call(QStringLiteral("AsignaEmpresa"), {&arreglo});
    if (auto* cds = dynamic_cast<XClientDataSet*>(DBQbe1->DataSet())) gStSqlPrincipal = cds->CommandText();
}

void TfrmFormaMaestro::AplicarFiltroInicial() {
    DBQbe1->Inicializar(gBoUsuarioAuditor);
    if (cmbEmpresa->OnChange) cmbEmpresa->OnChange(cmbEmpresa);
    if (!gBoFiltroExterno) {
        AbrirConsultaPrincipal();
        return;
    }
    // Applying the host's filter to the main query is not built yet. Meanwhile the screen opens empty, as
    // without a filter: the company change left the query untouched, and opening it as it stands would show
    // every company's rows.
    DBQbe1->Mquery(QStringLiteral(" AND 1=0"));
    AbrirConsultaPrincipal();
    gBoFiltroExterno = false;
}

void TfrmFormaMaestro::AbrirConsultaPrincipal() {
    if (TDataSet* ds = DBGFrm->DataSource() ? DBGFrm->DataSource()->DataSet() : nullptr)
        if (!ds->Active()) ds->Open();
    Screen->SetCursor(crDefault);
}

void TfrmFormaMaestro::CargarCursorAyuda() {
    Screen->SetCursor(crDefault);
    gBoCopyPaste = false;
}

void TfrmFormaMaestro::ActivarLogDataset() {}
void TfrmFormaMaestro::ActualizarImagenNotas() {}
void TfrmFormaMaestro::CargarImagenesMenu() {}

void TfrmFormaMaestro::CrearMenuHerramientas() {
    zzz1->SetVisible(false);
    N4->SetVisible(false);
}

void TfrmFormaMaestro::GenerarEstructuraActualizacion() {
    Screen->SetCursor(crDefault);
}
void TfrmFormaMaestro::CrearMenuColumnas() {}
void TfrmFormaMaestro::CrearControlesFiltroFecha() {}

void TfrmFormaMaestro::MostrarInfoConexion(const QString& pStMotor, const QString& pStBase,
                                           const QString& pStServidor) {
    QString caption = QStringLiteral("    Motor :") + pStMotor;
    if (pStMotor != QLatin1String("ORA"))
        caption += QStringLiteral("  Base :") + pStBase + QStringLiteral("  Servidor : ") + pStServidor;
    else
        caption += QStringLiteral("  Base :") + QStringLiteral("  Servidor : ") + pStBase;
    caption += QStringLiteral("     Protocolo: ") + gStProtocolo;
    if (pStMotor == QLatin1String("ORA"))
        pnlMotor->SetColor(TColor(0x000000FF));
    else if (pStMotor == QLatin1String("MSSQL"))
        pnlMotor->SetColor(TColor(0x00FF0000));
    else if (pStMotor == QLatin1String("PG"))
        pnlMotor->SetColor(TColor(0x00008000));
    if (gBoTraza) pnlMotor->SetColor(TColor(0x0006FFFF));
    InfoBde->SetCaption(caption);
}

void TfrmFormaMaestro::TraducirFormas() {}
