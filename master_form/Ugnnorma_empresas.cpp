// Company selection: the company combo, and the change of the current company for the whole module.
#include "Ugnnorma.h"

#include "AdjButton.h"
#include "DB.h"
#include "ExtCtrls.h"
#include "MListComponents.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MsCodigo.h"
#include "StringList.h"
#include "SysUtils.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

namespace {

// Leaves the ad-hoc dataset as every other user of it expects to find it.
void LimpiarTemporal(XClientDataSet* cds) {
    cds->Close();
    cds->SetFilter(QString());
    cds->SetFiltered(false);
    cds->SetCommandText(QString());
}

} // namespace

void TfrmFormaMaestro::PublicarEmpresas() {
    Publish(QStringLiteral("cmbEmpresaChange"), this, &TfrmFormaMaestro::cmbEmpresaChange);
    Bind(QStringLiteral("cmbEmpresa"), &TMsCmbCodigo::OnChange, QStringLiteral("cmbEmpresaChange"));
}

void TfrmFormaMaestro::LlenarEmpresas(const TStringList& pSlCodigos, const TStringList& pSlNombres) {
    cmbEmpresa->Limpiar();
    for (int i = 0; i < pSlCodigos.Count(); ++i)
        cmbEmpresa->Agregar(i < pSlNombres.Count() ? pSlNombres[i] : QString(), pSlCodigos[i]);
}

void TfrmFormaMaestro::ColorearBarraEstado(TColor pClColor) {
    for (TPanel* p : {Panel4, PD, pnlUsuario, pnlPrograma, pnlEmpresa})
        p->SetColor(pClColor);
}

void TfrmFormaMaestro::cmbEmpresaChange(TObject* Sender) {
    const QString codigo = cmbEmpresa->CodigoActual();
    DBQbe1->Empresa = codigo;

    CdsGnEmpre->Close();
    CdsGnEmpre->Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(StrToInt(codigo));
    CdsGnEmpre->Open();
    TField* iniciales = CdsGnEmpre->FindField(QStringLiteral("INI_EMPR"));
    pnlEmpresa->SetCaption(iniciales ? Trim(iniciales->AsString()) : QString());

    if (codigo == QLatin1String("0")) {
        Application->Tag = 0;
        // Without a company nothing can be added. The Tag remembers that it was us who hid the button, so a
        // button hidden by the insert permission is never shown again by a later company.
        if (MNvgdrFrm->Tag == 0) {
            MNvgdrFrm->Tag = MNvgdrFrm->IsButtonVisible(nbInsert) ? 1 : 0;
            MNvgdrFrm->SetVisibleButtons(MNvgdrFrm->VisibleButtons() & ~NavButton(nbInsert));
        }
        if (!gBoFiltroExterno)
            DBQbe1->Mquery(DBQbe1->Tag != 0 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
    } else {
        gStEmpresaActual = codigo;
        Application->Tag = static_cast<short>(StrToInt(codigo));
        if (MNvgdrFrm->Tag != 0) {
            MNvgdrFrm->SetVisibleButtons(MNvgdrFrm->VisibleButtons() | NavButton(nbInsert));
            MNvgdrFrm->Tag = 0;
        }
        // The button turns the clause into a valid empty query whether or not the statement has a WHERE.
        if (!gBoFiltroExterno) DBQbe1->Mquery(QStringLiteral(" AND 1=0"));
        ColorearBarraEstado(gStEmpresaActual == gStEmpresaUsuario ? clBtnFace : clInfoBk);
    }

    Variant arreglo = VarArrayOf({Variant(static_cast<int>(Application->Tag))});
    DCOMCnction->AppServer().Call(QStringLiteral("AsignaEmpresa"), {&arreglo});

    for (TAdjButton* adjunto : ComponentsOfType<TAdjButton>(this))
        adjunto->Empresa = static_cast<int>(Application->Tag);

    if (auto* cds = dynamic_cast<XClientDataSet*>(DBQbe1->DataSet())) gStSqlPrincipal = cds->CommandText();

    CargarVariablesFlags();
}

void TfrmFormaMaestro::CargarVariablesFlags() {
    if (!gSlVariablesFlags) gSlVariablesFlags = new TStringList();
    gSlVariablesFlags->Clear();
    LimpiarTemporal(CdsTemporal);
    try {
        CdsTemporal->SetCommandText(QStringLiteral(" SELECT COD_VARI FROM GN_DBREN ") +
                                    QStringLiteral("\r\n") +
                                    QStringLiteral(" WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG "));
        CdsTemporal->Params()
            .ParamByName(QStringLiteral("P_COD_PROG"))
            .SetAsString(Trim(gStCodigoPrograma).toUpper());
        CdsTemporal->Open();
        TField* variable = CdsTemporal->FieldByName(QStringLiteral("COD_VARI"));
        for (CdsTemporal->First(); !CdsTemporal->Eof(); CdsTemporal->Next())
            gSlVariablesFlags->Add(Trim(variable->AsString()).toUpper());
    } catch (...) {
        gSlVariablesFlags->Clear();
        LimpiarTemporal(CdsTemporal);
        throw;
    }
    LimpiarTemporal(CdsTemporal);
    if (gRntmComps)
        if (auto* flags = gRntmComps->ItemAs<TMenuItem>(QStringLiteral("MnuIGnBrenf")))
            flags->SetEnabled(gSlVariablesFlags->Count() > 0);
}
