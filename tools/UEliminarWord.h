#pragma once
// "Eliminar": the user picks stored Word merges of the program and confirms; the master form fills the list
// before showing the dialog and deletes the confirmed ones with their files after it closes.
#include "Buttons.h"
#include "Forms.h"
#include "MsCodigo.h"
#include "StdCtrls.h"

class XClientDataSet;
class XDCOMConnection;

class TFrmEliminarWord : public TForm {
    Q_OBJECT
public:
    TFrmEliminarWord(QObject* AOwner, XDCOMConnection* pServidor);
    ~TFrmEliminarWord() override;

    // True when the user confirmed the deletion.
    bool EliminoPlantilla() const { return gBoEliminoPlantilla; }
    void SetEliminoPlantilla(bool v) { gBoEliminoPlantilla = v; }

    void BitBtn1Click(TObject* Sender);
    void BitBtn2Click(TObject* Sender);
    void MLCDblClick(TObject* Sender);

    TMsListCodigo* MLC;
    TBitBtn* BitBtn1;
    TBitBtn* BitBtn2;
    XClientDataSet* CdsCWord;

private:
    bool gBoEliminoPlantilla = false;
};
