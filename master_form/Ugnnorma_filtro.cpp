// The host's external filter applied at sign-on, the pair reader that takes it apart, and the query button's
// own click: the definition submenus on its first use, and the grid brought to the front.
#include "Ugnnorma.h"

#include "DB.h"
#include "ExtCtrls.h"
#include "MSDBQbe.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "UFiltroExterno.h"

void TfrmFormaMaestro::PublicarFiltro() {
    Publish(QStringLiteral("DBQbe1Click"), this, &TfrmFormaMaestro::DBQbe1Click);
    Bind(QStringLiteral("DBQbe1"), &TControlMixin::OnClick, QStringLiteral("DBQbe1Click"));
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

void TfrmFormaMaestro::HallarVariyValor(QString& pCadena, bool& pBoCade, QString& pStVari, QString& pStValo) {
    LeerParFiltro(pCadena, pBoCade, pStVari, pStValo);
}

void TfrmFormaMaestro::DBQbe1Click(TObject* Sender) {
    if (Bandera) {
        CrearMenuReportes();
        CrearMenuGraficas();
        CrearMenuWord();
        CrearMenuReglas();
        Bandera = false;
    }
    DBGFrm->SetTabStop(!DBGFrm->TabStop());
    ScBFrm->SetVisible(false);
    if (DBGFrm->isVisible()) DBGFrm->SetFocus();
    DBGFrm->Refresh();
}
