#pragma once
// "Editar": the user picks one stored Word merge of the program, renames it and points it at other folders
// and file names for its data file and template; each confirmed change is written at once. The field list,
// the audit columns and the files themselves stay as they are.
#include "Buttons.h"
#include "Forms.h"
#include "MsCodigo.h"
#include "StdCtrls.h"
#include "UCarpetasWord.h"

class XClientDataSet;
class XDCOMConnection;

class TFrmEditarWord : public TForm, public TFilasCarpetasWord {
    Q_OBJECT
public:
    TFrmEditarWord(QObject* AOwner, XDCOMConnection* pServidor);
    ~TFrmEditarWord() override;

    // The change handlers enable "&Actualizar" only while it is true (false while the edits are filled).
    bool gBoEnabled = false;

    void MLCClick(TObject* Sender);
    void EdtNomRepoChange(TObject* Sender);
    void EdtFileDatosChange(TObject* Sender);
    void EdtFilePlantillaChange(TObject* Sender);
    void SBFileDataClick(TObject* Sender);
    void SBFilePlantillaClick(TObject* Sender);
    void BitBtnAceptarClick(TObject* Sender);

    TMsListCodigo* MLC;
    TEdit* EdtNomRepo;
    TBitBtn* BitBtnAceptar;
    TBitBtn* BitBtn2;
    XClientDataSet* CdsCWord;

private:
    void Cambio();
    bool UbicarFila(const QString& pStCodigo);
    // The chosen row's folders as stored.
    QString m_carpetaDatos, m_carpetaPlantilla;
};
