#pragma once
// The lookup dialog that the screens' lookup buttons open: the rows of one server query, searched by column
// and chosen by the user, whose chosen columns go into the button's result list and, while the target
// dataset is being edited or inserted, into the target fields. One instance per module, reused by every run.
#include "Forms.h"
#include "StringList.h"

#include <QPointer>
#include <memory>

class TDataSet;
class TDataSource;
class TField;
class TLabel;
class TEdit;
class TImage;
class TSpeedButton;
class TBitBtn;
class TMPField;
class TMSDBQbe;
class TMNavegador;
class TMireloDBgrid;
class TMsCmbCodigo;
class XClientDataSet;
class XDCOMConnection;
namespace Ui {
class TCaptura;
}

class TCaptura : public TForm {
    Q_OBJECT
public:
    explicit TCaptura(QObject* AOwner = nullptr);
    ~TCaptura() override;

    // Handlers bound by name.
    void FormShow(TObject* Sender);
    void CdsTmpAfterOpen(TDataSet* DataSet);
    void Datos1DataChange(TObject* Sender, TField* Field);
    void BitBtnAceptarClick(TObject* Sender);
    void DBGrid1DblClick(TObject* Sender);
    void CmbCamposClick(TObject* Sender);
    void edtBusquedaKeyPress(TObject* Sender, QChar& Key);
    void edtBusquedaChange(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);

    // True: every row of the statement at once; false: the query-by-example dialog first.
    bool FBoAbrir = true;
    TStringList* FValores = nullptr;
    TStringList* FVariables = nullptr;
    TStringList* FDestino = nullptr;
    QPointer<TDataSet> FDataSet;

    TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *LblVersion = nullptr;
    TMsCmbCodigo* CmbCampos = nullptr;
    TEdit *edtBusqueda = nullptr, *edtValor = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TMSDBQbe* MSDBQbe1 = nullptr;
    TMireloDBgrid* DBGrid1 = nullptr;
    TMNavegador* MNavegador1 = nullptr;
    TBitBtn *BitBtnAceptar = nullptr, *BitBtn2 = nullptr;
    TImage* ImgMirelo = nullptr;
    TDataSource* Datos1 = nullptr;
    XClientDataSet* CdsTmp = nullptr;

private:
    std::unique_ptr<Ui::TCaptura> ui;
};

// The single dialog of the module, made by the load export and freed by the unload export.
extern QPointer<TCaptura> Captura;

// Runs the dialog for one lookup button: its server, target dataset, statement, columns, target fields,
// result list, titles and title. True when the user accepted a row.
bool EjecutarCapturaCampo(TMPField* pMPField);
// The same run with every value given apart; the title list is the caller's and is read during the run.
bool EjecutarCaptura(XDCOMConnection* pConexion, TDataSet* pDataSet, const TStringList& pSql,
                     const TStringList& pVariables, const TStringList& pDestino, TStringList& pResultado,
                     TStringList* pTitulos, const QString& pTitulo);
