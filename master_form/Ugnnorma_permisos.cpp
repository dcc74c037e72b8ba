// The permission model: the user type and the nine flags of the sign-on's permission string, the effective
// permissions derived from them and their effect on the navigators, buttons, menus and the main dataset.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "CamposAuditoria.h"
#include "DB.h"
#include "ExtCtrls.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "XDCOMConnection.h"

namespace {

const QString kSi = QStringLiteral("S");
const QString kNo = QStringLiteral("N");

void OcultarBotones(TDBNavigator* nav, std::initializer_list<TNavigateBtn> botones) {
    TButtonSet visibles = nav->VisibleButtons();
    for (TNavigateBtn b : botones)
        visibles &= ~NavButton(b);
    nav->SetVisibleButtons(visibles);
}

// What the permissions leave of one navigator and of the data source it edits: the grid's own navigator and
// each navigator of the form view follow the same rules.
void AplicarANavegador(TDBNavigator* nav, TDataSource* fuente, bool editar, bool insertar, bool borrar,
                       bool consultar) {
    if (!consultar) OcultarBotones(nav, {nbFirst, nbPrior, nbNext, nbLast});
    if (!editar) {
        if (fuente) fuente->AutoEdit = false;
        OcultarBotones(nav, {nbEdit});
    }
    if (!insertar) OcultarBotones(nav, {nbInsert});
    if (!borrar) OcultarBotones(nav, {nbDelete});
    if (!editar && !insertar && !borrar) {
        OcultarBotones(nav, {nbPost, nbCancel});
        if (fuente && fuente->DataSet()) fuente->DataSet()->SetReadOnly(true);
    }
}

void RecorrerNavegadores(QWidget* contenedor, const QStringList& permisos) {
    for (QObject* hijo : contenedor->children()) {
        auto* control = qobject_cast<QWidget*>(hijo);
        if (!control) continue;
        // Only the suite's navigator itself: a descendant class has navigation rules of its own.
        if (control->metaObject() == &TMNavegador::staticMetaObject) {
            // Edit, insert, delete and consult, in that order.
            auto* nav = static_cast<TMNavegador*>(control);
            AplicarANavegador(nav, nav->DataSource(), permisos.value(0) != kNo, permisos.value(1) != kNo,
                              permisos.value(2) != kNo, permisos.value(3) != kNo);
            continue;
        }
        try {
            RecorrerNavegadores(control, permisos);
        } catch (const std::exception&) {
            // A panel that cannot be handled keeps the rest of the form view from being left unmasked.
        }
    }
}

} // namespace

void TfrmFormaMaestro::InterpretarPermisos() {
    gBoUsuarioAuditor = false;
    MarcarUsuarioAuditor(DCOMCnction, false);
    const int pos = gSmPosTipoUsuario;
    // Without a letter in the host's string there is no position to read the server's string at; the string
    // counts as unusable, and the guards refuse every change until permissions are applied.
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
    // The server grants a flag only on "S"; anything else counts as refused here too.
    auto flag = [&](int i) { return flags[i] == kSi ? kSi : kNo; };
    QString v[9];
    for (QString& x : v)
        x = kNo;
    if (letra == QLatin1String("C")) {
        for (int i = 0; i < 9; ++i)
            v[i] = flag(i);
    } else if (letra == QLatin1String("D")) {
        for (int i = 0; i < 5; ++i)
            v[i] = kSi;
        for (int i = 5; i < 9; ++i)
            v[i] = flag(i);
    } else if (letra == QLatin1String("A")) {
        v[3] = v[4] = kSi;
        gBoUsuarioAuditor = true;
    }
    AplicarPermisos(v[0], v[1], v[2], v[3], v[4], v[7], v[8], v[5], v[6]);
    // What the tools and libraries the screen hands its connection may show of the audit columns.
    MarcarUsuarioAuditor(DCOMCnction, gBoUsuarioAuditor);
}

void TfrmFormaMaestro::AplicarPermisos(const QString& pStEditar, const QString& pStInsertar,
                                       const QString& pStBorrar, const QString& pStConsultar,
                                       const QString& pStImprimir, const QString& pStBorrarRegistro,
                                       const QString& pStBorrarGeneral, const QString& pStActualizarRegistro,
                                       const QString& pStActualizarGeneral) {
    QString editar = pStEditar, imprimir = pStImprimir;
    // Without consult there is nothing to look at, so nothing to change or print either.
    if (pStConsultar == kNo) {
        editar = imprimir = kNo;
        DBQbe1->SetEnabled(false);
    }
    AplicarANavegador(MNvgdrFrm, dtsFrm, editar != kNo, pStInsertar != kNo, pStBorrar != kNo,
                      pStConsultar != kNo);
    if (imprimir == kNo) {
        for (TSpeedButton* b : {spbReporte, spbPreview, SpdBttnGraph, SpdBttnReportes, SpBAyuda,
                                SpExportaExcel, spAccessExport, SpdBttnCorreo})
            b->SetEnabled(false);
        GenerarReportes1->SetEnabled(false);
        Imprimir3->SetEnabled(false);
        Imprimir1->SetEnabled(false);
        // The text and XML files take the same rows out as the exports above.
        Texto1->SetEnabled(false);
        MnuIExportXML->SetEnabled(false);
    }
    AplicarPermisosNavegadores(ScBFrm, {editar, pStInsertar, pStBorrar, pStConsultar});
    BorradoenGrupo1->SetVisible(pStBorrarRegistro == kSi || pStBorrarGeneral == kSi);
    LogRegistro1->SetVisible(pStBorrarRegistro == kSi);
    LogGeneral1->SetVisible(pStBorrarGeneral == kSi);
    ActualizacionenGrupo1->SetVisible(pStActualizarRegistro == kSi || pStActualizarGeneral == kSi);
    LogRegistro2->SetVisible(pStActualizarRegistro == kSi);
    LogGeneral2->SetVisible(pStActualizarGeneral == kSi);
    gStPermBorrar = pStBorrar;
    gStPermEditar = editar;
    gStPermInsertar = pStInsertar;
    gStPermConsultar = pStConsultar;
    gStPermImprimir = imprimir;
}

void TfrmFormaMaestro::AplicarPermisosNavegadores(TWinControl* pWcContenedor,
                                                  const QStringList& pLsPermisos) {
    if (pWcContenedor) RecorrerNavegadores(pWcContenedor->Widget(), pLsPermisos);
}

bool TfrmFormaMaestro::Permitido(const QString& pStPermiso) {
    return pStPermiso == kSi;
}
