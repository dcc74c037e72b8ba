#pragma once
// The available-parameters screen: the master maintenance form over NM_TESAL, with its form view, the lookup
// buttons of the work group and the prototypes, the printed list and the help labels.
#include "Ugnnorma.h"

#include <memory>

class TPanel;
class TLabel;
class TDBEdit;
class TMPField;
class TMNotas;
class TMInfoAyuda;
class XClientDataSet;
namespace Ui {
class TFrmNmTesalForma;
}

class TFrmNmTesal : public TfrmFormaMaestro {
    Q_OBJECT
public:
    explicit TFrmNmTesal(QObject* owner = nullptr);
    ~TFrmNmTesal() override;

    void FormCreate(TObject* Sender);
    void cmbEmpresaChange(TObject* Sender);
    void MPFieldGrupoClick(TObject* Sender);
    void MPFieldProtoSalaClick(TObject* Sender);
    void MPFieldProtoNoSalaClick(TObject* Sender);
    void BtnReporteClick(TObject* Sender);
    void PrepararPgina1Click(TObject* Sender);
    // The user code of the sign-on, for the data module's stamps and report variables.
    QString CodiUsua() const { return gStUsuarioActual; }

    // The form view, inside the master form's scroll box.
    TPanel* PnlForma = nullptr;
    TLabel *LblGTrabajo = nullptr, *Label2 = nullptr, *Label3 = nullptr, *LblProSalarial = nullptr,
           *LblProNoSalarial = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr,
           *Label9 = nullptr;
    TDBEdit *DBEdit1 = nullptr, *DBEdit2 = nullptr, *DBEdit3 = nullptr, *DBEdit4 = nullptr,
            *DBEdit5 = nullptr, *DBEdit6 = nullptr, *DBEdit7 = nullptr, *DBEdit8 = nullptr,
            *DBEdit9 = nullptr, *DBEdit10 = nullptr, *DBEdit11 = nullptr, *DBEdit12 = nullptr;
    // The row's last user, as its audit stamp holds it: the field's own width is the only limit on its text.
    TDBEdit* DBEUsuario = nullptr;
    TMPField *MPFieldGrupo = nullptr, *MPFieldProtoSala = nullptr, *MPFieldProtoNoSala = nullptr;
    TMNotas* MNotas1 = nullptr;
    TMInfoAyuda* MInfoAyuda1 = nullptr;
    XClientDataSet* qryError = nullptr;
    XClientDataSet* QryGnUempr = nullptr;

private:
    // Fills a lookup button's statement for the current company and runs the lookup dialog.
    void BuscarCon(TMPField* pBoton, const QString& pStSelect, const QString& pStCondicion);
    std::unique_ptr<Ui::TFrmNmTesalForma> uiForma;
};

extern QPointer<TFrmNmTesal> FrmNmTesal;
