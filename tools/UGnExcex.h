#pragma once
// The export field picker: the user chooses which fields of a dataset go to Excel or to the desktop database,
// and the picker hands the chosen fields and the dataset to the suite's exporter. It works only on the
// dataset it is given (no connection), and neither opens, moves nor closes it.
#include "Forms.h"

#include <QString>
#include <memory>

class TDataSet;
class TField;
class TMsListCodigo;
class TSpeedButton;
class TBitBtn;
class TLabel;
class TscExcelExport;
class TMAccessExport;
namespace Ui {
class TFrmExcelex;
}

class TFrmExcelex : public TForm {
    Q_OBJECT
public:
    explicit TFrmExcelex(QObject* owner = nullptr);
    ~TFrmExcelex() override;

    // Excel: offers every visible field the user type may see (calculated ones included) but plain blobs; on
    // "Aceptar" the chosen fields, in the chosen order, go to the Excel exporter with the dataset.
    void PStGn_CamposExp(TDataSet* FDataset, const QString& pStTipoUsuario);
    // The desktop database: the same with data fields only.
    void AccessExport(TDataSet* FDataset, const QString& pStTipoUsuario);

    // Move the item at index, label and code together, to the end of the other list.
    void AsociarCampo(int index);
    void DevolverCampo(int index);

    // Published handlers.
    void SpdBttnAsociaUnoClick(TObject* Sender);
    void SpdBttnAsociaTodoClick(TObject* Sender);
    void SpdBttnDisponerUnoClick(TObject* Sender);
    void SpdBttnDisponerTodoClick(TObject* Sender);
    void LstCdgDatosDblClick(TObject* Sender);
    void LstCdgSeleccionDblClick(TObject* Sender);

    TMsListCodigo* LstCdgDatos = nullptr;
    TMsListCodigo* LstCdgSeleccion = nullptr;
    TSpeedButton* SpdBttnAsociaUno = nullptr;
    TSpeedButton* SpdBttnAsociaTodo = nullptr;
    TSpeedButton* SpdBttnDisponerUno = nullptr;
    TSpeedButton* SpdBttnDisponerTodo = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    TscExcelExport* scExcelExport1 = nullptr;
    TMAccessExport* MAccessExport1 = nullptr;

private:
    // Whether the user type may see the field: audit columns and a hidden CAS_CONT are for auditors only.
    bool CampoPermitido(const TField* campo) const;
    static bool CampoSinAuditoria(const TField* campo);
    void CargarCamposExcel(TDataSet* ds);
    void CargarCamposAccess(TDataSet* ds);
    void Cargar(TDataSet* ds, bool soloDatos);

    QString FUsuario;
    std::unique_ptr<Ui::TFrmExcelex> ui;
};

// The picker of the export that is running (the master form creates, stores and frees it).
extern TFrmExcelex* FrmExcelex;
