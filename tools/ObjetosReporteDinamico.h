#pragma once
// What the dynamic report dialogs share: the query of the program's stored reports (QrDRepo, in the create,
// edit and delete dialogs) and the report objects of the create and edit dialogs, which design and preview
// a report over the screen's rows with the company header.
#include <QString>

class QObject;
class TClientDataSet;
class TDataSet;
class TDataSource;
class TfrxDBDataset;
class TfrxDesigner;
class TfrxReport;
class TBhFrxDBComponents;
class XClientDataSet;
class XDCOMConnection;

// The dialog's QrDRepo: the program's stored reports as PrepararConsultaReportes reads them.
XClientDataSet* CrearConsultaReportes(QObject* pOwner);
// Reads the program's stored reports again, through the provider the query has.
void AbrirReportesPrograma(XClientDataSet& pQuery, const QString& pStNombProg);

// The report objects of a dialog that designs dynamic reports, under the names the dialogs give them: the
// company row (CdsGnEmpre through DtsGnEmpre) as the report's "QryGnEmpre", the screen's rows as "QryDatos",
// the report being designed, its designer and the holder of the report tools' connection.
class TObjetosReporteDinamico {
public:
    TClientDataSet* CdsGnEmpre = nullptr;
    TDataSource* DtsGnEmpre = nullptr;
    TfrxDBDataset* frxDBDtsGnEmpre = nullptr;
    TfrxDBDataset* frxDBDtsDatos = nullptr;
    TfrxReport* frxRptDesign = nullptr;
    TfrxDesigner* frxDesigner1 = nullptr;
    TBhFrxDBComponents* BhFrxDBComponents1 = nullptr;

protected:
    // Creates them, owned by the dialog.
    void CrearObjetosReporte(QObject* pOwner);
    // Puts them on the connection and the screen's rows (the audit columns only for an auditor) and opens
    // the company row: the default company for 0.
    void ConectarObjetosReporte(XDCOMConnection* pServidor, short pSmCodiEmpr, TDataSet* pDatos,
                                bool pBoUsuaAudi);
};
