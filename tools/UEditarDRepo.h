#pragma once
// "Editar Reportes Dinámicos": the program's stored dynamic reports; the user renames them and, when the
// server offers the reports' own provider, reopens their designs in the report designer. Every change waits
// in the dataset until "Aceptar" applies all of them in one call; "Cancelar" or the close box drops them.
#include "Forms.h"
#include "ObjetosReporteDinamico.h"
#include "Variant.h"

class TImage;
class TBitBtn;
class TDBGrid;
class TDBEdit;
class TDataSet;
class TDataSource;
class XClientDataSet;
class XDCOMConnection;

class TFrmEditarDRepo : public TForm, public TObjetosReporteDinamico {
    Q_OBJECT
public:
    explicit TFrmEditarDRepo(QObject* owner = nullptr);
    ~TFrmEditarDRepo() override;

    TDBGrid* DBGrdDRepo = nullptr;
    TDBEdit* DBEdtNomDrep = nullptr;
    TBitBtn *BitBtnAceptar = nullptr, *BitBtnDiseno = nullptr, *BitBtnCancelar = nullptr;
    TImage* ImgLogo = nullptr;
    TDataSource* DtsDrepo = nullptr;
    XClientDataSet* QrDRepo = nullptr;

    // Shows the dialog modally; what was not applied when it closes is dropped.
    void EditarReporteDinamico(XDCOMConnection* pDCServidor, TDataSet* pCds, short pSmCodiEmpr,
                               const QString& pStNombProg, const QString& pStCodiUsua,
                               const QString& pStTituloForma);

    void BitBtnAceptarClick(TObject* Sender);
    void BitBtnCancelarClick(TObject* Sender);
    void BitBtnDisenoClick(TObject* Sender);
    void DBEdtNomDrepExit(TObject* Sender);
    void QrDRepoBeforePost(TDataSet* DataSet);
    void QrDRepoAfterScroll(TDataSet* DataSet);
    // Pending changes: posted rows waiting for "Aceptar", or a row being edited.
    bool CambiosPendientes() const;

private:
    void abrir(const QString& provider, const QString& program);
    QString gStCodiUsua, gStTituloForma, gStNombProg;
    short gSmCodiEmpr = 0;
};
