#include "DLLUFORM.h"

#include "ui_DLLUFORM.h"

#include "Buttons.h"
#include "DB.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Graphics.h"
#include "MNavegador.h"
#include "MPField.h"
#include "MSDBQbe.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QShortcut>

#include <QDate>

QPointer<TCaptura> Captura;

namespace {

// The state of the run under way.
QPointer<TMPField> gMPFieldActual;
TStringList* gSlTitulos = nullptr;
bool gBoDobleClic = false;
QString gStBusquedaAnterior;
// Set while the search text is put back: that is no new search, so the grid stays where it is.
bool gBoRestaurando = false;

} // namespace

TCaptura::TCaptura(QObject* AOwner) : TForm(AOwner), ui(std::make_unique<Ui::TCaptura>()) {
    SetupUi(*ui);
    setObjectName(QStringLiteral("Captura"));
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    LblVersion = ui->LblVersion;
    CmbCampos = ui->CmbCampos;
    edtBusqueda = ui->edtBusqueda;
    edtValor = ui->edtValor;
    SpeedButton1 = ui->SpeedButton1;
    MSDBQbe1 = ui->MSDBQbe1;
    DBGrid1 = ui->DBGrid1;
    MNavegador1 = ui->MNavegador1;
    BitBtnAceptar = ui->BitBtnAceptar;
    BitBtn2 = ui->BitBtn2;
    ImgMirelo = ui->ImgMirelo;
    BitBtnAceptar->SetCaption(QStringLiteral("Aceptar"));
    BitBtn2->SetCaption(QStringLiteral("Cancelar"));
    CmbCampos->SetStyle(csDropDownList);
    SpeedButton1->SetNumGlyphs(2);
    SpeedButton1->SetGlyph(LoadResourceBitmap(QStringLiteral("MPFIELD")));
    MSDBQbe1->PermiteFiltro = false;
    MSDBQbe1->Refrescar = true;
    MSDBQbe1->SQLUpperCase = true;

    CdsTmp = new XClientDataSet(this);
    CdsTmp->SetName(QStringLiteral("CdsTmp"));
    CdsTmp->ProviderName = QStringLiteral("DtsPTemporal");
    Datos1 = new TDataSource(this);
    Datos1->SetName(QStringLiteral("Datos1"));
    Datos1->SetDataSet(CdsTmp);
    DBGrid1->SetDataSource(Datos1);
    DBGrid1->SetReadOnly(true);
    DBGrid1->SetColorFilaA(clWhite);
    DBGrid1->SetColorFilaB(clInfoBk);
    DBGrid1->SetColorFoco(clHighlight);
    MNavegador1->SetDataSource(Datos1);
    MNavegador1->SetVisibleButtons(NavButton(nbFirst) | NavButton(nbPrior) | NavButton(nbNext) |
                                   NavButton(nbLast));
    // Esc cancels the lookup from whichever of its controls has the focus, as its Cancelar button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { RtDispatch([this] { BitBtn2->Click(); }); });

    FVariables = new TStringList();
    FValores = new TStringList();
    FDestino = new TStringList();

    Publish(QStringLiteral("FormShow"), this, &TCaptura::FormShow);
    Publish(QStringLiteral("CdsTmpAfterOpen"), this, &TCaptura::CdsTmpAfterOpen);
    Publish(QStringLiteral("Datos1DataChange"), this, &TCaptura::Datos1DataChange);
    Publish(QStringLiteral("BitBtnAceptarClick"), this, &TCaptura::BitBtnAceptarClick);
    Publish(QStringLiteral("DBGrid1DblClick"), this, &TCaptura::DBGrid1DblClick);
    Publish(QStringLiteral("CmbCamposClick"), this, &TCaptura::CmbCamposClick);
    Publish(QStringLiteral("edtBusquedaKeyPress"), this, &TCaptura::edtBusquedaKeyPress);
    Publish(QStringLiteral("edtBusquedaChange"), this, &TCaptura::edtBusquedaChange);
    Publish(QStringLiteral("SpeedButton1Click"), this, &TCaptura::SpeedButton1Click);
    Bind(QString(), &TForm::OnShow, QStringLiteral("FormShow"));
    Bind(QStringLiteral("CdsTmp"), &TDataSet::AfterOpen, QStringLiteral("CdsTmpAfterOpen"));
    Bind(QStringLiteral("Datos1"), &TDataSource::OnDataChange, QStringLiteral("Datos1DataChange"));
    Bind(QStringLiteral("BitBtnAceptar"), &TControlMixin::OnClick, QStringLiteral("BitBtnAceptarClick"));
    Bind(QStringLiteral("DBGrid1"), &TControlMixin::OnDblClick, QStringLiteral("DBGrid1DblClick"));
    Bind(QStringLiteral("CmbCampos"), &TControlMixin::OnClick, QStringLiteral("CmbCamposClick"));
    Bind(QStringLiteral("edtBusqueda"), &TControlMixin::OnKeyPress, QStringLiteral("edtBusquedaKeyPress"));
    Bind(QStringLiteral("edtBusqueda"), &TEdit::OnChange, QStringLiteral("edtBusquedaChange"));
    Bind(QStringLiteral("SpeedButton1"), &TControlMixin::OnClick, QStringLiteral("SpeedButton1Click"));
}

TCaptura::~TCaptura() {
    delete FVariables;
    delete FValores;
    delete FDestino;
    if (Captura == this) gMPFieldActual = nullptr;
}

void TCaptura::FormShow(TObject*) {
    MSDBQbe1->SetFlat(false);
    const int anio = QDate::currentDate().year();
    LblVersion->SetCaption(QStringLiteral("Versión ") +
                           QString::number(anio % 100).rightJustified(2, QLatin1Char('0')) +
                           QStringLiteral(".0 ") + QString::number(anio));
    if (FBoAbrir)
        MSDBQbe1->Mquery(QString());
    else
        MSDBQbe1->Click();
    CmbCampos->Limpiar();
    for (int i = 0; i < CdsTmp->FieldCount(); ++i) {
        const QString nombre = CdsTmp->Fields()->Fields(i)->FieldName();
        const QString titulo = gSlTitulos && i < gSlTitulos->Count() ? gSlTitulos->Strings(i) : nombre;
        CmbCampos->Agregar(titulo, nombre);
    }
    if (CmbCampos->Items().Count() > 0) CmbCampos->SetItemIndex(0);
    edtBusqueda->SetText(QString());
    edtValor->SetText(QString());
}

void TCaptura::CdsTmpAfterOpen(TDataSet* DataSet) {
    if (gSlTitulos && gSlTitulos->Count() > 0) {
        if (gSlTitulos->Count() != DataSet->FieldCount())
            ShowMessage(QStringLiteral("[Error en TITULOS][Falta definicion de titulos]"));
        else
            for (int i = 0; i < DataSet->FieldCount(); ++i)
                DataSet->Fields()->Fields(i)->SetDisplayLabel(gSlTitulos->Strings(i));
    }
    // A width change makes the grid lay its columns out anew.
    DBGrid1->SetWidth(DBGrid1->Width() + 1);
    DBGrid1->SetWidth(DBGrid1->Width() - 1);
}

void TCaptura::Datos1DataChange(TObject*, TField*) {
    BitBtnAceptar->SetEnabled(CdsTmp->Active() && !CdsTmp->IsEmpty());
}

void TCaptura::BitBtnAceptarClick(TObject*) {
    // The dialog closes as accepted whatever stops the copy, a target field refusing its value included.
    if (Modal()) SetModalResult(mrOk);
    for (int i = 0; i < FVariables->Count(); ++i) {
        const QString variable = Trim(FVariables->Strings(i).toUpper());
        FVariables->SetStrings(i, variable);
        if (variable.isEmpty()) {
            ShowMessage(QStringLiteral("[Error en VARIABLES][Linea (") + QString::number(i + 1) +
                        QStringLiteral(") vacia ]"));
            return;
        }
        TField* origen = nullptr;
        for (int c = 0; c < CdsTmp->FieldCount(); ++c)
            if (Trim(CdsTmp->Fields()->Fields(c)->FieldName().toUpper()) == variable)
                origen = CdsTmp->Fields()->Fields(c);
        if (FDataSet && !origen) {
            ShowMessage(QStringLiteral("[Error en VARIABLES][no existe variable <") + variable +
                        QStringLiteral("> en Query ]"));
            return;
        }
        if (!origen) origen = CdsTmp->FieldByName(variable);
        const QString valor = origen->AsString();
        FValores->Add(valor);
        if (!FDataSet) continue;
        const QString destino = i < FDestino->Count() ? Trim(FDestino->Strings(i).toUpper()) : QString();
        if (i < FDestino->Count()) FDestino->SetStrings(i, destino);
        if (destino.isEmpty()) {
            ShowMessage(QStringLiteral("[Error en DESTINO][Linea (") + QString::number(i + 1) +
                        QStringLiteral(") vacia ]"));
            return;
        }
        // The dialog never starts an edit or an insert: outside them the value reaches the result list only.
        if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert) continue;
        if (gMPFieldActual) {
            const QString lookUp = Trim(gMPFieldActual->LookUpField);
            if (lookUp.isEmpty()) {
                gMPFieldActual->ValorLookUp.clear();
            } else if (TField* f = CdsTmp->FindField(lookUp)) {
                gMPFieldActual->ValorLookUp = f->AsString();
            } else {
                MessageDlg(QStringLiteral(" Error de parametrización de componente [") +
                               gMPFieldActual->Name() + QStringLiteral("] campo LookUpField [") +
                               gMPFieldActual->LookUpField +
                               QStringLiteral("] no encontrado en query de consulta "),
                           mtError, {mbOK}, 0);
            }
        }
        TField* campo = FDataSet->FieldByName(destino);
        const NativeInt tag = campo->Tag;
        campo->Tag = tag + 1000;
        try {
            campo->SetAsString(valor);
        } catch (...) {
            campo->Tag = tag;
            throw;
        }
        campo->Tag = tag;
    }
}

void TCaptura::DBGrid1DblClick(TObject*) {
    if (!CdsTmp->Active() || CdsTmp->IsEmpty()) return;
    BitBtnAceptarClick(BitBtnAceptar);
    Close();
    gBoDobleClic = true;
}

void TCaptura::CmbCamposClick(TObject*) {
    edtBusqueda->SetText(QString());
    edtValor->SetText(QString());
}

void TCaptura::edtBusquedaKeyPress(TObject*, QChar&) {
    gStBusquedaAnterior = edtBusqueda->Text();
}

void TCaptura::edtBusquedaChange(TObject*) {
    const QString texto = edtBusqueda->Text();
    if (gBoRestaurando || texto.isEmpty() || !CdsTmp->Active()) return;
    const QString columna = CmbCampos->CodigoActual();
    TField* campo = CdsTmp->FindField(columna);
    if (!campo) return;
    Variant valor;
    try {
        const Variant actual = campo->AsVariant();
        valor = actual.IsNull() || actual.IsEmpty() ? Variant(texto)
                                                    : VarAsType(Variant(texto), actual.VarType());
    } catch (const EVariantError&) {
        // A text the column cannot hold is undone, as if the key had not been typed.
        gBoRestaurando = true;
        edtBusqueda->SetText(gStBusquedaAnterior);
        gBoRestaurando = false;
        edtValor->SetText(QString());
        Abort();
    }
    CdsTmp->Locate(columna, valor, TLocateOptions(loCaseInsensitive) | loPartialKey);
}

void TCaptura::SpeedButton1Click(TObject*) {
    gStBusquedaAnterior = edtBusqueda->Text();
    edtBusqueda->SetText(edtValor->Text());
}

bool EjecutarCapturaCampo(TMPField* pMPField) {
    if (!Captura) {
        TCaptura* nuevo = nullptr;
        Application->CreateForm(nuevo);
        Captura = nuevo;
    }
    Captura->FBoAbrir = pMPField->Tag == 0;
    gMPFieldActual = pMPField;
    return EjecutarCaptura(pMPField->Servidor(), pMPField->DataSet(), pMPField->SQL, pMPField->Variables,
                           pMPField->Destino, pMPField->Resultado, &pMPField->Titulos, pMPField->Titulo);
}

bool EjecutarCaptura(XDCOMConnection* pConexion, TDataSet* pDataSet, const TStringList& pSql,
                     const TStringList& pVariables, const TStringList& pDestino, TStringList& pResultado,
                     TStringList* pTitulos, const QString& pTitulo) {
    if (!Captura) {
        TCaptura* nuevo = nullptr;
        Application->CreateForm(nuevo);
        Captura = nuevo;
    }
    TCaptura* c = Captura;
    bool resultado = false;
    gBoDobleClic = false;
    c->FVariables->Clear();
    c->FValores->Clear();
    c->FDestino->Clear();
    c->FVariables->Assign(pVariables);
    c->FDestino->Assign(pDestino);
    c->FDataSet = pDataSet;
    c->SetCaption(pTitulo);
    c->CdsTmp->Close();
    c->CdsTmp->SetRemoteServer(pConexion);
    c->CdsTmp->SetCommandText(QString());
    c->CdsTmp->SetCommandText(pSql.Text());
    c->MSDBQbe1->SetDataset(c->CdsTmp);
    gSlTitulos = pTitulos;
    struct TFinRun {
        ~TFinRun() { gSlTitulos = nullptr; }
    } finRun;
    bool conWhere = false;
    for (int i = 0; i < pSql.Count() && !conWhere; ++i)
        conWhere = pSql.Strings(i).toUpper().contains(QLatin1String("WHERE"));
    c->MSDBQbe1->Tag = conWhere ? 1 : 0;
    if (Trim(FormatSettings().ShortDateFormat).isEmpty())
        FormatSettings().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    c->MSDBQbe1->DateFormat = FormatSettings().ShortDateFormat;
    // Accepting the query dialog without conditions shows every row.
    c->MSDBQbe1->MostrarTodos = true;
    c->MSDBQbe1->Inicializar(false);
    c->MSDBQbe1->Mquery(conWhere ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
    c->DBGrid1->SetEnabled(true);
    resultado = c->ShowModal() == mrOk;
    if (gBoDobleClic) resultado = true;
    if (c->FValores->Count() > 0) pResultado.Assign(*c->FValores);
    c->CdsTmp->Close();
    return resultado;
}
