// The group-update dialog and the field list it shows.
#include "UGnUpdate.h"

#include "CamposAuditoria.h"
#include "ui_UGnUpdate.h"

#include "Buttons.h"
#include "DB.h"
#include "DBClient.h"
#include "ExtCtrls.h"
#include "Graphics.h"
#include "Grids.h"
#include "StdCtrls.h"
#include "StrUtils.h"
#include "SysUtils.h"
#include "TDateTime.h"
#include "TextoConsulta.h"

#include <QKeySequence>
#include <QRegularExpression>

QPointer<TFrmGnUpdate> FrmGnUpdate;

namespace {

enum { kColDescripcion = 0, kColCampo = 1, kColTipo = 2, kColValor = 3 };

QString LetraTipo(TFieldType tipo) {
    switch (tipo) {
    case ftString:
    case ftFixedChar:
        return QStringLiteral("S");
    case ftSmallint:
    case ftInteger:
    case ftFloat:
        return QStringLiteral("N");
    case ftDateTime:
        return QStringLiteral("D");
    default:
        return QString();
    }
}

} // namespace

TFrmGnUpdate::TFrmGnUpdate(QObject* owner) : TForm(owner), ui(std::make_unique<Ui::TFrmGnUpdate>()) {
    SetupUi(*ui);
    StrngGrdUpdate = ui->StrngGrdUpdate;
    EdtCampos = ui->EdtCampos;
    Label1 = ui->Label1;
    SpeedButton1 = ui->SpeedButton1;
    SpeedButton2 = ui->SpeedButton2;
    Image1 = ui->Image1;

    SpeedButton1->SetGlyph(StockGlyph(sgYes));
    SpeedButton2->SetGlyph(StockGlyph(sgNo));
    SpeedButton1->setShortcut(QKeySequence(QStringLiteral("Alt+S")));
    SpeedButton2->setShortcut(QKeySequence(QStringLiteral("Alt+N")));
    Image1->SetPicture(StockGlyph(sgQuestion, 32));
    Image1->SetCenter(true);

    Publish("FormShow", this, &TFrmGnUpdate::FormShow);
    Publish("StrngGrdUpdateSelectCell", this, &TFrmGnUpdate::StrngGrdUpdateSelectCell);
    Publish("EdtCamposChange", this, &TFrmGnUpdate::EdtCamposChange);
    Publish("SpeedButton1Click", this, &TFrmGnUpdate::SpeedButton1Click);
    Publish("SpeedButton2Click", this, &TFrmGnUpdate::SpeedButton2Click);

    Bind("", &TForm::OnShow, "FormShow");
    Bind("StrngGrdUpdate", &TStringGrid::OnSelectCell, "StrngGrdUpdateSelectCell");
    Bind("EdtCampos", &TEdit::OnChange, "EdtCamposChange");
    Bind("SpeedButton1", &TControl::OnClick, "SpeedButton1Click");
    Bind("SpeedButton2", &TControl::OnClick, "SpeedButton2Click");
}

TFrmGnUpdate::~TFrmGnUpdate() = default;

// ---- the field list ---------------------------------------------------------------------------------------

void TFrmGnUpdate::PLsGn_GenerarEstructura(TDataSet* pQuery, TList<TArregloCampos>& pLstCampos) {
    if (!pQuery) return;
    for (TField* campo : *pQuery->Fields()) {
        const QString nombre = campo->FieldName().toUpper();
        // The company and the audit and technical columns are never the user's to set: the company is the
        // selection's scope and the audit columns are stamped by the update itself.
        if (nombre == QLatin1String("COD_EMPR")) continue;
        if (campo->FieldKind() == fkCalculated) continue;
        if (campo->FieldKind() == fkLookup) continue;
        if (EsCampoAuditoria(nombre) || nombre == QLatin1String("ADJ_GUID") ||
            nombre == QLatin1String("CAS_CONT"))
            continue;
        auto* registro = new TArregloCampos;
        registro->lStNombCampo = campo->FieldName();
        registro->lStDescCampo = campo->DisplayLabel();
        registro->lStTipoCampo = LetraTipo(campo->DataType());
        pLstCampos.append(registro);
    }
}

void TFrmGnUpdate::PLsGn_LiberarEstructura(TList<TArregloCampos>& pLstCampos) {
    for (TArregloCampos* registro : pLstCampos)
        delete registro;
    pLstCampos.clear();
}

// ---- showing the dialog -----------------------------------------------------------------------------------

void TFrmGnUpdate::MostrarGrillaCambios(const TList<TArregloCampos>& pArCamposUpdate) {
    StrngGrdUpdate->SetOptions(StrngGrdUpdate->Options() | goEditing);
    StrngGrdUpdate->SetRowCount(int(pArCamposUpdate.size()) + 1);
    StrngGrdUpdate->SetCells(kColDescripcion, 0, QStringLiteral("DESCRIPCION"));
    StrngGrdUpdate->SetCells(kColCampo, 0, QStringLiteral("CAMPO"));
    StrngGrdUpdate->SetCells(kColTipo, 0, QStringLiteral("TIPO"));
    StrngGrdUpdate->SetCells(kColValor, 0, QStringLiteral("VALOR"));
    int fila = 1;
    for (const TArregloCampos* registro : pArCamposUpdate) {
        StrngGrdUpdate->SetCells(kColDescripcion, fila, registro->lStDescCampo);
        StrngGrdUpdate->SetCells(kColCampo, fila, registro->lStNombCampo);
        StrngGrdUpdate->SetCells(kColTipo, fila, registro->lStTipoCampo);
        StrngGrdUpdate->SetCells(kColValor, fila, registro->lStValoCampo);
        ++fila;
    }
    // The user starts typing in the first VALOR cell.
    if (pArCamposUpdate.size() > 0) {
        StrngGrdUpdate->SetCol(kColValor);
        StrngGrdUpdate->SetRow(1);
    }
}

bool TFrmGnUpdate::FboGn_EstructurarCambios(const TList<TArregloCampos>& pArCamposUpdate,
                                            QString& pArCamposCambio) {
    FCAmposBloqueo.clear();
    FParesCambio.clear();
    MostrarGrillaCambios(pArCamposUpdate);
    const bool confirmado = ShowModal() == mrYes;
    pArCamposCambio = confirmado ? FCAmposBloqueo : QString();
    if (!confirmado) FParesCambio.clear();
    return confirmado;
}

bool TFrmGnUpdate::FboGn_EstructurarUpdate(const TList<TArregloCampos>& pArCamposUpdate,
                                           TClientDataSet* pQuery, QString& pSQL) {
    pSQL.clear();
    FCAmposBloqueo.clear();
    FParesCambio.clear();
    MostrarGrillaCambios(pArCamposUpdate);
    if (ShowModal() != mrYes) {
        FParesCambio.clear();
        return false;
    }
    pSQL = ConstruirUpdate(pQuery);
    return !pSQL.isEmpty();
}

// ---- handlers ---------------------------------------------------------------------------------------------

void TFrmGnUpdate::FormShow(TObject*) {
    SetCaption(QStringLiteral("Mirelo ") + FormatDateTime(QStringLiteral("yyyy"), Now()) +
               QStringLiteral(" - Actualización en Grupo."));
}

void TFrmGnUpdate::StrngGrdUpdateSelectCell(TObject*, int ACol, int, bool& CanSelect) {
    if (ACol == kColCampo || ACol == kColTipo) CanSelect = false;
}

void TFrmGnUpdate::EdtCamposChange(TObject*) {
    const QString buscado = EdtCampos->Text().toLower();
    if (buscado.isEmpty()) return;
    for (int fila = 1; fila < StrngGrdUpdate->RowCount(); ++fila) {
        if (!StrngGrdUpdate->Cells(kColDescripcion, fila).toLower().contains(buscado)) continue;
        StrngGrdUpdate->SetTopRow(fila);
        StrngGrdUpdate->SetCol(kColValor);
        StrngGrdUpdate->SetRow(fila);
        return;
    }
}

void TFrmGnUpdate::SpeedButton1Click(TObject*) {
    // What is being typed in a cell counts: leaving the grid ends its editing.
    StrngGrdUpdate->SetEditorMode(false);
    if (EdtCampos->isVisible() && EdtCampos->isEnabled()) EdtCampos->SetFocus();
    QStringList pares;
    QList<TParCampoValor> lista;
    for (int fila = 1; fila < StrngGrdUpdate->RowCount(); ++fila) {
        const QString valor = StrngGrdUpdate->Cells(kColValor, fila);
        if (valor.isEmpty()) continue;
        const QString campo = Trim(StrngGrdUpdate->Cells(kColCampo, fila));
        pares << campo + QLatin1Char('=') + Trim(valor);
        lista.append({campo, Trim(valor)});
    }
    if (pares.isEmpty()) throw Exception(QStringLiteral("No Existen Modificaciones Para Actualizar!!!"));
    FCAmposBloqueo = pares.join(QLatin1Char(','));
    FParesCambio = lista;
    SetModalResult(mrYes);
}

void TFrmGnUpdate::SpeedButton2Click(TObject*) {
    SetModalResult(mrCancel);
}

// ---- the statement ----------------------------------------------------------------------------------------

QString TFrmGnUpdate::ConstruirSet() {
    static const QRegularExpression numero(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    static const QRegularExpression nombre(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QString set;
    for (int fila = 1; fila < StrngGrdUpdate->RowCount(); ++fila) {
        const QString texto = StrngGrdUpdate->Cells(kColValor, fila);
        if (texto.isEmpty()) continue;
        const QString campo = Trim(StrngGrdUpdate->Cells(kColCampo, fila));
        const QString tipo = StrngGrdUpdate->Cells(kColTipo, fila);
        const QString valor = Trim(texto);
        // The names come from the dataset's fields; one that is not a plain name is not written into SQL.
        if (!nombre.match(campo).hasMatch())
            throw Exception(QStringLiteral("El campo \"%1\" no puede actualizarse en grupo.").arg(campo));
        QString literal;
        if (tipo == QLatin1String("S")) {
            literal = QuotedStr(valor);
        } else if (tipo == QLatin1String("N")) {
            if (!numero.match(valor).hasMatch())
                throw Exception(
                    QStringLiteral("El valor \"%1\" del campo %2 no es un número válido; escríbalo "
                                   "con cifras y, si tiene decimales, con punto (12.5).")
                        .arg(valor, campo));
            literal = valor;
        } else if (tipo == QLatin1String("D")) {
            TDateTime fecha;
            if (!TryStrToDateTime(valor, fecha))
                throw Exception(
                    QStringLiteral("El valor \"%1\" del campo %2 no es una fecha válida.").arg(valor, campo));
            literal = QuotedStr(TextoConsulta::FechaServidor(fecha));
        } else {
            throw Exception(
                QStringLiteral("El campo %1 es de un tipo que no puede actualizarse en grupo por sentencia.")
                    .arg(campo));
        }
        set += set.isEmpty() ? QStringLiteral("set ") : QStringLiteral(", ");
        set += QLatin1Char(' ') + campo + QStringLiteral(" = ") + literal;
    }
    return set;
}

void TFrmGnUpdate::AnalizarSentencia(const QString& pStSentencia, QString& pStTabla, QString& pStAlias,
                                     QString& pStCondicion) {
    QString texto;
    for (const QString& linea : pStSentencia.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        texto += Trim(linea) + QLatin1Char(' ');
    const QString mayusculas = UpperCase(texto);
    const qsizetype pFrom = mayusculas.indexOf(QLatin1String("FROM"));
    const qsizetype pWhere = mayusculas.indexOf(QLatin1String("WHERE"));
    pStTabla.clear();
    pStAlias.clear();
    pStCondicion.clear();
    if (pFrom >= 0) {
        const qsizetype inicio = pFrom + 4;
        pStTabla = pWhere >= inicio ? texto.mid(inicio, pWhere - inicio)
                                    : texto.mid(inicio, std::max<qsizetype>(0, texto.size() - inicio - 1));
        pStTabla = UpperCase(Trim(pStTabla));
    }
    const qsizetype blanco = pStTabla.indexOf(QLatin1Char(' '));
    if (blanco >= 0) {
        pStAlias = Trim(pStTabla.mid(blanco + 1));
        pStTabla = Trim(pStTabla.left(blanco));
    }
    if (pWhere >= 0) {
        const qsizetype pOrden = mayusculas.indexOf(QLatin1String("ORDER BY"), pWhere);
        pStCondicion = Trim(texto.mid(pWhere, (pOrden >= 0 ? pOrden : texto.size()) - pWhere));
    }
    if (!pStAlias.isEmpty() && !Trim(UpperCase(pStCondicion)).contains(QLatin1String("SELECT")))
        pStCondicion = TextoConsulta::QuitarAlias(pStCondicion, pStAlias);
}

QString TFrmGnUpdate::ConstruirUpdate(TClientDataSet* pQuery) {
    QString set = ConstruirSet();
    if (set.isEmpty()) return QString();
    QString tabla, alias, condicion;
    AnalizarSentencia(pQuery ? pQuery->CommandText() : QString(), tabla, alias, condicion);
    // The update acts on the selection the user sees; a query without conditions would reach every row of
    // the table.
    if (condicion.isEmpty() || tabla.isEmpty())
        throw Exception(
            QStringLiteral("La consulta principal no tiene condiciones: la actualización en grupo "
                           "no se aplica a toda la tabla. Consulte primero los registros."));
    set += QStringLiteral(", ACT_USUA = :PST_COD_USUA");
    set += QStringLiteral(", ACT_HORA = :PDT_ACT_HORA");
    set += QStringLiteral(", ACT_ESTA = :PST_ACT_ESTA");
    return QStringLiteral("Update ") + tabla + QLatin1Char(' ') + set + QLatin1Char(' ') + condicion;
}
