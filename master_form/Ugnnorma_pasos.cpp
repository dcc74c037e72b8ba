// The steps of the start-up sequence that prepare the components, hand them the session and build the
// run-time parts of the screen; permissions, companies and the dataset hooks have files of their own. Some
// are not complete yet (the glyphs, the tool menus' definition submenus, the group-update list, the date
// filter, translation); they do what the sign-on needs of them.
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

void TfrmFormaMaestro::MostrarPrograma() {
    pnlPrograma->SetCaption(gStCodigoPrograma);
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
