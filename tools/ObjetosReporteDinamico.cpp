#include "ObjetosReporteDinamico.h"

#include "BhFrxDBComponents.h"
#include "CamposAuditoria.h"
#include "DBClient.h"
#include "UDReport.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "frxDesgn.h"

namespace {

template <class T> T* nuevo(QObject* owner, const char* nombre) {
    auto* c = new T(owner);
    c->SetName(QString::fromLatin1(nombre));
    return c;
}

} // namespace

XClientDataSet* CrearConsultaReportes(QObject* pOwner) {
    auto* q = nuevo<XClientDataSet>(pOwner, "QrDRepo");
    PrepararConsultaReportes(*q);
    return q;
}

void AbrirReportesPrograma(XClientDataSet& pQuery, const QString& pStNombProg) {
    pQuery.Close();
    pQuery.Params().ParamByName(QStringLiteral("FORDREP")).SetValue(Variant(pStNombProg));
    pQuery.Open();
}

void TObjetosReporteDinamico::CrearObjetosReporte(QObject* pOwner) {
    CdsGnEmpre = nuevo<TClientDataSet>(pOwner, "CdsGnEmpre");
    CdsGnEmpre->ProviderName = QStringLiteral("DtsGnEmpre");
    CdsGnEmpre->Params().CreateParam(ftSmallint, QStringLiteral("PSM_COD_EMPR"), ptInput);
    DtsGnEmpre = nuevo<TDataSource>(pOwner, "DtsGnEmpre");
    DtsGnEmpre->SetDataSet(CdsGnEmpre);
    frxDBDtsGnEmpre = nuevo<TfrxDBDataset>(pOwner, "frxDBDtsGnEmpre");
    frxDBDtsGnEmpre->UserName = QStringLiteral("QryGnEmpre");
    frxDBDtsGnEmpre->SetDataSource(DtsGnEmpre);
    frxDBDtsDatos = nuevo<TfrxDBDataset>(pOwner, "frxDBDtsDatos");
    frxDBDtsDatos->UserName = QStringLiteral("QryDatos");
    frxRptDesign = nuevo<TfrxReport>(pOwner, "frxRptDesign");
    frxDesigner1 = nuevo<TfrxDesigner>(pOwner, "frxDesigner1");
    frxDesigner1->DefaultFont.Name = QStringLiteral("Arial");
    frxDesigner1->DefaultFont.SetPixels(13);
    BhFrxDBComponents1 = nuevo<TBhFrxDBComponents>(pOwner, "BhFrxDBComponents1");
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
