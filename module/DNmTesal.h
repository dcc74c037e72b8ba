#pragma once
// The data side of the available-parameters screen: the main dataset of NM_TESAL with its audit stamps,
// validations and calculated names, its lookups, the company header row and the printed list.
#include "DBClient.h"
#include "Forms.h"
#include "Variant.h"
#include "XDCOMConnection.h"

#include <QPointer>

class TDataSet;
class TField;
class XClientDataSet;
class TfrxReport;
class TfrxDBDataset;
class TfrxPDFExport;
class TfrxDesigner;

class TDtmNmTesal : public TDataModule {
    Q_OBJECT
public:
    explicit TDtmNmTesal(QObject* owner = nullptr);
    ~TDtmNmTesal() override;

    // Every dataset reaches the server through the screen's connection, which exists only once the screen is
    // created after this module.
    void AsignarConexion(XDCOMConnection* conexion);
    XDCOMConnection* Conexion() const { return FConexion; }

    // Handlers bound by name.
    void QryNmTesalAfterEdit(TDataSet* DataSet);
    void QryNmTesalNewRecord(TDataSet* DataSet);
    void QryNmTesalCOD_GRUTValidate(TField* Sender);
    void QryNmTesalBeforePost(TDataSet* DataSet);
    void QryNmTesalCalcFields(TDataSet* DataSet);
    void QryNmTesalReconcileError(TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
                                  TReconcileAction& Action);
    void frxRNmTesalGetValue(const QString& VarName, Variant& Value);

    XClientDataSet* QryNmTesal = nullptr;
    XClientDataSet* QryNmTesalChk = nullptr;
    XClientDataSet* QryNmGrutr = nullptr;
    XClientDataSet* QryNmTprot = nullptr;
    XClientDataSet* QryGnEmpre = nullptr;
    TfrxReport* frxRNmTesal = nullptr;
    TfrxDBDataset* frxDBQryGnEmpre = nullptr;
    TfrxDBDataset* frxDBQryNmTesal = nullptr;
    TfrxPDFExport* frxPDFExport1 = nullptr;
    TfrxDesigner* frxDesigner1 = nullptr;

private:
    void CrearCampos();
    void CrearReporte();
    // The user code of the sign-on, as the stamps and the report print it.
    QString Usuario() const;
    void Estampar(TDataSet* DataSet, const char* estado);

    QPointer<XDCOMConnection> FConexion;
};

extern QPointer<TDtmNmTesal> DtmNmTesal;
