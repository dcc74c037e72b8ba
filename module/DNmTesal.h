#pragma once
// The data side of the available-parameters screen: the main dataset of NM_TESAL, its lookups and the
// company header row.
#include "Forms.h"

class XClientDataSet;
class XDCOMConnection;

class TDtmNmTesal : public TDataModule {
    Q_OBJECT
public:
    explicit TDtmNmTesal(QObject* owner = nullptr);
    ~TDtmNmTesal() override;

    // Every dataset reaches the server through the screen's connection, which exists only once the screen is
    // created after this module.
    void AsignarConexion(XDCOMConnection* conexion);

    XClientDataSet* QryNmTesal = nullptr;
    XClientDataSet* QryNmTesalChk = nullptr;
    XClientDataSet* QryNmGrutr = nullptr;
    XClientDataSet* QryNmTprot = nullptr;
    XClientDataSet* QryGnEmpre = nullptr;
};

extern QPointer<TDtmNmTesal> DtmNmTesal;
