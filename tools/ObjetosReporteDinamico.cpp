#include "ObjetosReporteDinamico.h"

#include "BhFrxDBComponents.h"
#include "CamposAuditoria.h"
#include "DBClient.h"
#include "ListasCampos.h"
#include "UDReport.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "frxDesgn.h"

XClientDataSet* CrearConsultaReportes(QObject* pOwner) {
    auto* q = NuevoComponente<XClientDataSet>(pOwner, "QrDRepo");
    PrepararConsultaReportes(*q);
    return q;
}

void AbrirReportesPrograma(XClientDataSet& pQuery, const QString& pStNombProg) {
    pQuery.Close();
    pQuery.Params().ParamByName(QStringLiteral("FORDREP")).SetValue(Variant(pStNombProg));
    pQuery.Open();
}

void TObjetosReporteDinamico::CrearObjetosReporte(QObject* pOwner) {
    CdsGnEmpre = NuevoComponente<TClientDataSet>(pOwner, "CdsGnEmpre");
    CdsGnEmpre->ProviderName = QStringLiteral("DtsGnEmpre");
    CdsGnEmpre->Params().CreateParam(ftSmallint, QStringLiteral("PSM_COD_EMPR"), ptInput);
    DtsGnEmpre = NuevoComponente<TDataSource>(pOwner, "DtsGnEmpre");
    DtsGnEmpre->SetDataSet(CdsGnEmpre);
    frxDBDtsGnEmpre = NuevoComponente<TfrxDBDataset>(pOwner, "frxDBDtsGnEmpre");
    frxDBDtsGnEmpre->UserName = QStringLiteral("QryGnEmpre");
    frxDBDtsGnEmpre->SetDataSource(DtsGnEmpre);
    frxDBDtsDatos = NuevoComponente<TfrxDBDataset>(pOwner, "frxDBDtsDatos");
    frxDBDtsDatos->UserName = QStringLiteral("QryDatos");
    frxRptDesign = NuevoComponente<TfrxReport>(pOwner, "frxRptDesign");
    frxDesigner1 = NuevoComponente<TfrxDesigner>(pOwner, "frxDesigner1");
    frxDesigner1->DefaultFont.Name = QStringLiteral("Arial");
    frxDesigner1->DefaultFont.SetPixels(13);
    BhFrxDBComponents1 = NuevoComponente<TBhFrxDBComponents>(pOwner, "BhFrxDBComponents1");
}

void TObjetosReporteDinamico::ConectarObjetosReporte(XDCOMConnection* pServidor, short pSmCodiEmpr,
                                                     TDataSet* pDatos, bool pBoUsuaAudi) {
    CdsGnEmpre->SetRemoteServer(pServidor);
    BhFrxDBComponents1->SetConnection(pServidor);
    frxDBDtsDatos->SetDataSet(pDatos);
    frxDBDtsDatos->FieldAllowed = [pBoUsuaAudi](const QString& campo) {
        return !CampoAuditoriaOculto(campo, pBoUsuaAudi);
    };
    AbrirEmpresaReporte(*CdsGnEmpre, pSmCodiEmpr);
}
