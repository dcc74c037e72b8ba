#pragma once
// "Combinación con Word": a mail merge over the master form's main dataset. The user names it, picks the
// fields in merge order, writes the tab-separated data file from the records (with the progress window),
// makes an empty template when there is none and opens it in the word processor, and stores the definition as
// a row of GN_CWORD for the program. The master form reuses GenerarListas, GenerarArchivoPlano and
// AbrirAplicacionWord without showing the dialog to run a stored merge again.
//
// Data file: UTF-8 without a byte-order mark, lines ending in CR LF (the last one too); the first line holds
// the titles, then one line per record, every value followed by a TAB. A TAB, CR or LF inside a value or
// title becomes a blank, so a record is always one line of the same columns. The file is replaced only once
// it is complete.
#include "Buttons.h"
#include "DB.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "MsCodigo.h"
#include "SelectorCampos.h"
#include "StdCtrls.h"
#include "StringList.h"
#include "UCarpetasWord.h"

class XClientDataSet;
class XDCOMConnection;
class TfrxReport;
class TImage;
class TfrxDOCXExport;

class TFrmCrearWord : public TForm, public TSelectorCampos, public TFilasCarpetasWord {
    Q_OBJECT
public:
    TFrmCrearWord(QObject* AOwner, XDCOMConnection* pServidor);
    ~TFrmCrearWord() override;

    // Set by the master form before use.
    QString gStForma;
    TDataSet* gQrPrinc = nullptr;
    QString gStCodiUsua;
    QString gStNombProg;
    bool gBoUsuaAudi = false;
    // Read back: a definition was stored by the last "&Guardar".
    bool gBoCreoReporte = false;

    void CargarCampos();
    void GenerarArchivoPlano(const QString& pStArchivo, const TStringList& pStlCodigos,
                             const TStringList& pStlTitulos);
    void GenerarListas(TStringList& pStlCodigos, TStringList& pStlTitulos, const QString& pStListaCampos);
    QString ListaCamposGenerados();
    int MaximoForma(const QString& pStForma);
    void GuardarReporte();
    void AbrirAplicacionWord(const QString& pStArchivoPlantilla);

    // Handlers bound by the form definition.
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void BitBtn5Click(TObject* Sender);
    void BitBtnCrearPClick(TObject* Sender);
    void BitBtnGuardarClick(TObject* Sender);
    void SBFileDataClick(TObject* Sender);
    void SBFilePlantillaClick(TObject* Sender);

    TEdit* EdtNomRepo;
    TBitBtn* BitBtn5;
    TBitBtn* BitBtnCrearP;
    TBitBtn* BitBtnGuardar;
    TBitBtn* BitBtn2;
    TImage* ImgLogo;
    XClientDataSet* CdsCWord;
    XClientDataSet* CdsTemporal;
    TfrxReport* frxReport1;
    TfrxDOCXExport* frxDOCXExport1;

private:
    QString gStDirectorio;
};

// The merge dialogs' CdsCWord: provider DtsPCWord, the program's rows by FORCWOR, the columns of GN_CWORD.
XClientDataSet* CrearCdsCWord(QObject* pOwner, XDCOMConnection* pServidor);
// Closes the dataset, points it at the program's definitions and opens it again.
void AbrirCWord(XClientDataSet* pCds, const QString& pStNombProg);
// One entry per row, in the dataset's order: the name shown, the sequence number as its code.
void LlenarListaCWord(TMsListCodigo* pMLC, TDataSet* pCds);
// A value of a fixed-width column without the blanks it comes back padded with (leading blanks are the
// value's).
QString SinRelleno(const QString& pStValor);
// A row's path as stored, without the blanks a fixed-width column pads it with.
QString RutaGuardada(TDataSet* pCds, const QString& pStCampo);
