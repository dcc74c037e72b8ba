// Queries over the selection: the screen's saved queries, the audit-date filter and the sum of a column.
// Both rewrites start from the main query as the last company change left it, so each replaces the previous
// one, and both keep the company condition first.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "ComCtrls.h"
#include "DB.h"
#include "DBCtrls.h"
#include "DBGrids.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "FileUtils.h"
#include "Graphics.h"
#include "ImgList.h"
#include "IniFiles.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "Paths.h"
#include "StdCtrls.h"
#include "StrUtils.h"
#include "StringList.h"
#include "SysUtils.h"
#include "TextoConsulta.h"
#include "XClientDataSet.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QString kCarpetaConsultas = QStringLiteral("c:\\Mirelo\\Consultas\\");

// The date panel: two edits, the apply button and the close button.
constexpr int kAnchoPanelFecha = 233;

XClientDataSet* Principal(TDataSource* fuente) {
    return qobject_cast<XClientDataSet*>(fuente ? fuente->DataSet() : nullptr);
}

QString CodigoEmpresa() {
    return QString::number(Application->Tag);
}

// The company condition the rewritten conditions start with, as the company change wrote it.
QString CondicionEmpresa(const QString& pStAlias) {
    return (pStAlias.isEmpty() ? QString() : pStAlias + QLatin1Char('.')) + QStringLiteral("COD_EMPR = ") +
           CodigoEmpresa();
}

// The part of the base text M the new conditions follow. False in pBoContinua when they open their own WHERE;
// true when they continue the conditions of M that stand before the company condition. A base with a WHERE
// but no company condition has no place for them: refused, rather than sending conditions without a head.
QString CabezaConsulta(const QString& M, const QString& K, bool& pBoTieneWhere, bool& pBoContinua) {
    const QString mayusculas = UpperCase(M);
    const qsizetype pWhere = mayusculas.indexOf(QLatin1String("WHERE"));
    pBoTieneWhere = pWhere >= 0;
    pBoContinua = false;
    if (!pBoTieneWhere) return M;
    QString R = M.mid(pWhere + 5);
    // "COD_EMPR =5" counts as the company condition too.
    R.replace(QLatin1Char('=') + CodigoEmpresa(), QStringLiteral("= ") + CodigoEmpresa());
    if (Trim(UpperCase(R)).startsWith(UpperCase(K))) return M.left(pWhere);
    const qsizetype pK = mayusculas.indexOf(UpperCase(K));
    if (pK < 0)
        throw Exception(
            QStringLiteral("La consulta principal no tiene la condición de la empresa (%1); consulte "
                           "de nuevo los registros de la empresa.")
                .arg(K));
    pBoContinua = true;
    return M.left(pK);
}

// Whole days typed in the process-wide short date format.
bool LeerFecha(const QString& pStTexto, TDateTime& pDtFecha) {
    if (!TryStrToDateTime(Trim(pStTexto), pDtFecha)) return false;
    pDtFecha = pDtFecha.DatePart();
    return true;
}

bool EsNombre(const QString& s) {
    static const QRegularExpression nombre(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    return nombre.match(s).hasMatch();
}

bool EsNumero(const QString& s) {
    static const QRegularExpression numero(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    return numero.match(s).hasMatch();
}

bool EsLiteral(const QString& s) {
    static const QRegularExpression literal(QStringLiteral("^'([^']|'')*'$"));
    return literal.match(s).hasMatch();
}

// A condition of a saved file stays one group of the statement: its parentheses close what they open, its
// literals end, and it holds no statement separator or comment that would end the group early.
bool CondicionCerrada(const QString& c) {
    int nivel = 0;
    QChar comilla;
    for (qsizetype i = 0; i < c.size(); ++i) {
        const QChar ch = c[i];
        if (!comilla.isNull()) {
            if (ch == comilla) comilla = QChar();
            continue;
        }
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            comilla = ch;
        } else if (ch == QLatin1Char('(')) {
            ++nivel;
        } else if (ch == QLatin1Char(')')) {
            if (--nivel < 0) return false;
        } else if (ch == QLatin1Char(';')) {
            return false;
        } else if ((ch == QLatin1Char('-') || ch == QLatin1Char('/')) && i + 1 < c.size() &&
                   c[i + 1] == (ch == QLatin1Char('-') ? QLatin1Char('-') : QLatin1Char('*'))) {
            return false;
        }
    }
    return nivel == 0 && comilla.isNull();
}

// A date typed in the writer's short format, in the form the server compares dates with.
QString FechaConsulta(const QString& pStValor) {
    TDateTime fecha;
    if (!TryStrToDateTime(pStValor, fecha)) return pStValor;
    return TextoConsulta::FechaServidor(fecha);
}

// One condition of section SQL, by the forms of the saved files; empty when the entry is skipped.
QString CondicionGuardada(TDataSet* pDsPrincipal, const QString& pStAlias, const QString& pStNombre,
                          const QString& pStValor, const QString& pStArchivo) {
    auto rechazar = [&]() -> QString {
        throw Exception(QStringLiteral("La consulta guardada \"%1\" tiene una condición no válida: %2=%3")
                            .arg(pStArchivo, pStNombre, pStValor));
    };
    if (pStValor.contains(QLatin1String("yyyy")) || pStValor.contains(QLatin1String("/yy")) ||
        pStValor.contains(QLatin1String("yy/")))
        return QString();
    if (!EsNombre(Trim(pStNombre))) return rechazar();
    const QString nombre = Trim(pStNombre);
    if (pStValor.isEmpty()) return rechazar();
    if (pStValor[0] == QLatin1Char('<') || pStValor[0] == QLatin1Char('>')) {
        static const QRegularExpression operador(QStringLiteral("^(<>|<=|>=|<|>)\\s*(.*)$"));
        const auto m = operador.match(pStValor);
        const QString resto = Trim(m.captured(2));
        if (resto.isEmpty()) return rechazar();
        // Figures and literals as written; anything else is a text to compare with, quoted.
        const QString literal = EsNumero(resto) || EsLiteral(resto) ? resto : QuotedStr(resto);
        return nombre + m.captured(1) + literal;
    }
    QString F = UpperCase(nombre);
    const QString marca = pStAlias.isEmpty() ? QStringLiteral(".") : UpperCase(pStAlias) + QLatin1Char('.');
    if (const qsizetype at = F.indexOf(marca); at >= 0) F.remove(at, marca.size());
    TField* campo = pDsPrincipal->FieldByName(F);
    const TFieldType tipo = campo->DataType();
    const bool esFecha = tipo == ftDate || tipo == ftDateTime;
    const bool esTexto = tipo == ftString || tipo == ftFixedChar || tipo == ftWideString;
    const bool between = pStValor.contains(QLatin1String("BETWEEN"), Qt::CaseInsensitive);
    QString c;
    if (esFecha && between)
        c = nombre + QLatin1Char(' ') + pStValor;
    else if (esFecha)
        c = nombre + QLatin1Char('=') + QuotedStr(FechaConsulta(pStValor));
    else if (pStValor.contains(QLatin1String("EXPR"), Qt::CaseInsensitive))
        c = pStValor.mid(4);
    else if (between)
        c = nombre + QLatin1Char(' ') + pStValor;
    else if (esTexto && pStValor.contains(QLatin1Char('%')))
        c = nombre + QStringLiteral(" like ") + QuotedStr(pStValor);
    else if (esTexto)
        c = F + QLatin1Char('=') + QuotedStr(pStValor);
    else
        c = nombre + QLatin1Char('=') + (EsNumero(Trim(pStValor)) ? Trim(pStValor) : QuotedStr(pStValor));
    if (!CondicionCerrada(c)) return rechazar();
    return c;
}

// One sort column of section ORDER: the column in characters 1 to 8, the direction from the twelfth.
QString OrdenGuardado(const QString& pStValor, const QString& pStArchivo) {
    const QString columna = Trim(pStValor.left(8));
    const QString sentido = Trim(pStValor.mid(11));
    if (!EsNombre(columna) ||
        !(sentido.isEmpty() || sentido.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0 ||
          sentido.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0))
        throw Exception(QStringLiteral("La consulta guardada \"%1\" tiene un orden no válido: %2")
                            .arg(pStArchivo, pStValor));
    return pStValor.left(8) + QLatin1Char(' ') + pStValor.mid(11);
}

// The values of one section in file order.
QStringList ValoresSeccion(const TIniFile& ini, const QString& pStSeccion,
                           QStringList* pLsNombres = nullptr) {
    TStringList lineas;
    ini.ReadSectionValues(pStSeccion, lineas);
    QStringList valores;
    for (int i = 0; i < lineas.Count(); ++i) {
        if (pLsNombres) pLsNombres->append(lineas.Names(i));
        valores.append(lineas.ValueFromIndex(i));
    }
    return valores;
}

// A parameter of the main query kept across the rewrite, with the type it is given back as.
struct TParamGuardado {
    Variant VAL_PARA;
    short TIP_DATO = varVariant;
};

short TipoVariante(TFieldType tipo) {
    switch (tipo) {
    case ftString:
        return varString;
    case ftSmallint:
        return varSmallint;
    case ftInteger:
        return varInteger;
    case ftBoolean:
        return varBoolean;
    case ftFloat:
    case ftDate:
    case ftTime:
    case ftDateTime:
        return varDouble;
    default:
        return varVariant;
    }
}

} // namespace

void TfrmFormaMaestro::PublicarConsultas() {
    Publish(QStringLiteral("TBtnFiltroClick"), this, &TfrmFormaMaestro::TBtnFiltroClick);
    Publish(QStringLiteral("PpFiltroPopup"), this, &TfrmFormaMaestro::PpFiltroPopup);
    Publish(QStringLiteral("MyPopupHandler"), this, &TfrmFormaMaestro::MyPopupHandler);
    Publish(QStringLiteral("SpFiltroFechaClick"), this, &TfrmFormaMaestro::SpFiltroFechaClick);
    Publish(QStringLiteral("SpFecFiltrClick"), this, &TfrmFormaMaestro::SpFecFiltrClick);
    Publish(QStringLiteral("EdtFecFiltKeyPress"), this, &TfrmFormaMaestro::EdtFecFiltKeyPress);
    Publish(QStringLiteral("EdtFecFiltExit"), this, &TfrmFormaMaestro::EdtFecFiltExit);
    Publish(QStringLiteral("SumatoriaColumna"), this, &TfrmFormaMaestro::SumatoriaColumna);
    Bind(QStringLiteral("TBtnFiltro"), &TControlMixin::OnClick, QStringLiteral("TBtnFiltroClick"));
    Bind(QStringLiteral("PpFiltro"), &TPopupMenu::OnPopup, QStringLiteral("PpFiltroPopup"));
    Bind(QStringLiteral("SpFiltroFecha"), &TControlMixin::OnClick, QStringLiteral("SpFiltroFechaClick"));
}

// ---- saved queries ----------------------------------------------------------------------------------------

void TfrmFormaMaestro::TBtnFiltroClick(TObject*) {
    gStCarpetaConsultas = kCarpetaConsultas + QLatin1Char('T') + objectName();
    PpFiltro->Items()->Clear();
    if (!DirectoryExists(gStCarpetaConsultas)) return;
    for (const QString& archivo : FindFiles(gStCarpetaConsultas + QStringLiteral("\\*.mqb"))) {
        auto* item = new TMenuItem(this);
        item->SetCaption(archivo.left(archivo.size() - 4));
        PpFiltro->Items()->Add(item);
    }
}

void TfrmFormaMaestro::PpFiltroPopup(TObject*) {
    for (int i = 0; i < PpFiltro->Items()->Count(); ++i)
        PpFiltro->Items()->Items(i)->OnClick = [this](TObject* s) { MyPopupHandler(s); };
}

void TfrmFormaMaestro::MyPopupHandler(TObject* Sender) {
    auto* item = qobject_cast<TMenuItem*>(Sender);
    XClientDataSet* ds = Principal(dtsFrm);
    if (!item || !dtsFrm->DataSet()) return;
    QString A;
    HallarAliasTabla(A);
    A = Trim(A);
    QString nombre = item->Caption();
    if (const qsizetype amp = nombre.indexOf(QLatin1Char('&')); amp >= 0) nombre.remove(amp, 1);
    const QString archivo = gStCarpetaConsultas + QLatin1Char('\\') + nombre + QStringLiteral(".mqb");
    // A file that cannot be read must not turn into a query of every row of the company.
    QString local;
    if (!TryMapSuitePath(archivo, local) || !QFileInfo(local).isFile() || !QFileInfo(local).isReadable())
        throw Exception(QStringLiteral("No fue posible leer la consulta guardada \"%1\".").arg(nombre));

    const TIniFile ini(archivo);
    const QString K = CondicionEmpresa(A);
    QStringList nombres;
    const QStringList valores = ValoresSeccion(ini, QStringLiteral("SQL"), &nombres);
    QStringList condiciones;
    for (int i = 0; i < valores.size(); ++i) {
        const QString c = CondicionGuardada(dtsFrm->DataSet(), A, nombres[i], valores[i], nombre);
        if (!c.isEmpty()) condiciones << c;
    }
    QString O;
    for (const QString& v : ValoresSeccion(ini, QStringLiteral("ORDER")))
        O += (O.isEmpty() ? QStringLiteral("ORDER BY ") : QStringLiteral(",")) + OrdenGuardado(v, nombre);

    bool tieneWhere = false, continua = false;
    const QString H = CabezaConsulta(gStSqlPrincipal, K, tieneWhere, continua);
    // Only a file that could be read whole replaces the query on the screen.
    dtsFrm->DataSet()->Close();
    // The saved conditions are one group after the company condition: whatever they say, they only narrow
    // the company's rows.
    QString W = (continua ? QString() : QStringLiteral("WHERE ")) + K;
    if (!condiciones.isEmpty())
        W += QStringLiteral(" AND (") + condiciones.join(QStringLiteral(" and ")) + QLatin1Char(')');
    if (ds) {
        ds->SQL()->Clear();
        ds->SetCommandText(H + QLatin1Char(' ') + W + QLatin1Char(' ') + O);
    }
    dtsFrm->DataSet()->Open();
    if (dtsFrm->DataSet()->AfterScroll) dtsFrm->DataSet()->AfterScroll(dtsFrm->DataSet());
    if (DBGFrm->isVisible()) DBGFrm->SetFocus();
}

// ---- audit-date filter -----------------------------------------------------------------------------------

void TfrmFormaMaestro::DarImagenBotonFiltro() {
    if (ImageList1) return;
    ImageList1 = new TImageList(this);
    ImageList1->SetName(QStringLiteral("ImageList1"));
    ImageList1->Height = 16;
    ImageList1->AddResource(QStringLiteral("EJECFILTRO"));
    ToolBar1->Flat = true;
    ToolBar1->SetShowHint(false);
    ToolBar1->SetImages(ImageList1);
    TBtnFiltro->SetImageIndex(0);
}

void TfrmFormaMaestro::CrearControlesFiltroFecha() {
    DarImagenBotonFiltro();

    // Made inside the date panel, which stays hidden until the button shows it, so that the form finds them
    // by name from the start.
    SpFecFiltr = new TBitBtn(PnlFecFilt);
    SpFecFiltr->SetName(QStringLiteral("SpFecFiltr"));
    SpFecFiltr->SetBounds(182, 2, 23, 22);
    SpFecFiltr->SetCaption(QString());
    SpFecFiltr->SetHint(QStringLiteral("Aplicar el filtro por fecha de auditoría"));
    SpFecFiltr->SetShowHint(true);
    SpFecFiltr->OnMouseEnter = [this](TObject* s) { ObjectMouseEnter(s); };
    SpFecFiltr->OnMouseLeave = [this](TObject* s) { ObjectMouseLeave(s); };
    EdtFecIfil = new TEdit(PnlFecFilt);
    EdtFecIfil->SetName(QStringLiteral("EdtFecIfil"));
    EdtFecIfil->SetBounds(2, 2, 87, 22);
    EdtFecFfil = new TEdit(PnlFecFilt);
    EdtFecFfil->SetName(QStringLiteral("EdtFecFfil"));
    EdtFecFfil->SetBounds(92, 2, 87, 22);
    auto* cerrar = new TBitBtn(PnlFecFilt);
    cerrar->SetName(QStringLiteral("SpFecCerrar"));
    cerrar->SetBounds(208, 2, 23, 22);
    cerrar->SetCaption(QStringLiteral("X"));
    cerrar->SetHint(QStringLiteral("Cerrar"));
    cerrar->SetShowHint(true);
    cerrar->OnClick = [this](TObject*) { CerrarFiltroFecha(); };
    for (TEdit* e : {EdtFecIfil, EdtFecFfil}) {
        e->SetMaxLength(10);
        e->OnKeyPress = [this](TObject* s, QChar& k) { EdtFecFiltKeyPress(s, k); };
        e->OnExit = [this](TObject* s) { EdtFecFiltExit(s); };
    }
}

void TfrmFormaMaestro::SpFiltroFechaClick(TObject*) {
    // Without the run-time controls (the sign-on stopped before it made them) there is nothing to show.
    if (!EdtFecIfil || !EdtFecFfil || !SpFecFiltr) return;
    const QString hoy = DateToStr(Now());
    for (TEdit* e : {EdtFecIfil, EdtFecFfil}) {
        e->SetEnabled(true);
        e->SetText(hoy);
    }
    SpFecFiltr->SetGlyph(LoadResourceBitmap(QStringLiteral("FECHA1")));
    SpFecFiltr->OnClick = [this](TObject* s) { SpFecFiltrClick(s); };
    // Beside its button in the tool panel, so that it covers none of the grid's column titles.
    PnlFecFilt->SetParent(PnlMenu);
    PnlFecFilt->SetBounds(SpFiltroFecha->Left() + SpFiltroFecha->Width() + 2, SpFiltroFecha->Top() - 1,
                          kAnchoPanelFecha, PnlFecFilt->Height());
    PnlFecFilt->SetVisible(true);
    PnlFecFilt->raise();
    SpFecFiltr->SetEnabled(true);
    EdtFecIfil->SetFocus();
}

void TfrmFormaMaestro::EdtFecFiltKeyPress(TObject*, QChar& Key) {
    const ushort k = Key.unicode();
    if (k == 27) {
        // Esc closes the panel and leaves the query as it is.
        Key = QChar();
        CerrarFiltroFecha();
        return;
    }
    if (k == 7 || k == 8 || k == 9 || k == 13 || (Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) ||
        Key == FormatSettings().DateSeparator)
        return;
    Key = QChar();
}

void TfrmFormaMaestro::CerrarFiltroFecha() {
    FBoFechaPendiente = false;
    const bool teniaFoco = PnlFecFilt->isAncestorOf(QApplication::focusWidget());
    PnlFecFilt->SetParent(PnlMenu);
    PnlFecFilt->SetVisible(false);
    if (teniaFoco && DBGFrm->isVisible() && DBGFrm->CanFocus()) DBGFrm->SetFocus();
}

void TfrmFormaMaestro::EdtFecFiltExit(TObject* Sender) {
    auto* edit = dynamic_cast<TEdit*>(Sender);
    TDateTime fecha;
    if (!edit || LeerFecha(edit->Text(), fecha)) return;
    // The focus also leaves when a window opens over the screen, when the screen is disabled for one or when
    // the panel closes: the date is checked only when the user moves on, and one wrong date is told once.
    if (FBoFechaPendiente || !isEnabled() || !edit->isEnabled() || !edit->isVisible() ||
        !PnlFecFilt->isVisible() || QApplication::activeModalWidget())
        return;
    FBoFechaPendiente = true;
    // The focus goes back and the message shows once the move under way has ended, over a screen in its
    // normal state.
    QPointer<TEdit> e(edit);
    QTimer::singleShot(0, this, [this, e] {
        if (!FBoFechaPendiente) return;
        if (e && e->CanFocus()) e->SetFocus();
        try {
            throw Exception(QStringLiteral("Formato de Fecha no Válido"));
        } catch (...) {
            Application->HandleException(this, std::current_exception());
        }
        FBoFechaPendiente = false;
    });
}

void TfrmFormaMaestro::SpFecFiltrClick(TObject*) {
    QString A;
    HallarAliasTabla(A);
    A = Trim(A);
    TDateTime inicio, fin;
    if (!LeerFecha(EdtFecIfil->Text(), inicio)) {
        EdtFecIfil->SetFocus();
        throw Exception(QStringLiteral("Formato de Fecha no válido"));
    }
    if (!LeerFecha(EdtFecFfil->Text(), fin)) {
        EdtFecFfil->SetFocus();
        throw Exception(QStringLiteral("Formato de Fecha no válido"));
    }
    if (inicio > fin)
        throw Exception(QStringLiteral(
            "Fechas de Auditoria inconsistentes: La fecha inicial no puede ser mayor a la final"));
    const TDateTime finExcluido(fin.DatePart() + 1.0);

    const QString p = A.isEmpty() ? QString() : A + QLatin1Char('.');
    QString W = QStringLiteral("WHERE ") + p + QStringLiteral("COD_EMPR = :P_COD_EMPR AND ") + p +
                QStringLiteral("ACT_HORA >= :PDT_ACT_HORA_INIC AND ") + p +
                QStringLiteral("ACT_HORA < :PDT_ACT_HORA_FINA");
    const QString O = QStringLiteral("ORDER BY ") + p + QStringLiteral("ACT_HORA");

    XClientDataSet* ds = Principal(dtsFrm);
    bool tieneWhere = false, continua = false;
    const QString H = CabezaConsulta(gStSqlPrincipal, CondicionEmpresa(A), tieneWhere, continua);
    if (continua) W.remove(0, 6);
    QHash<QString, TParamGuardado> guardados;
    if (tieneWhere && ds)
        for (int i = 0; i < ds->Params().Count(); ++i) {
            const TParam& prm = ds->Params()[i];
            guardados.insert(prm.Name, {prm.Value(), TipoVariante(prm.DataType)});
        }
    if (ds) {
        ds->Close();
        ds->SQL()->Clear();
        ds->SetCommandText(H + QLatin1Char(' ') + W + QLatin1Char(' ') + O);
        for (int i = 0; i < ds->Params().Count(); ++i) {
            TParam& prm = ds->Params()[i];
            auto it = guardados.constFind(prm.Name);
            if (it == guardados.constEnd()) continue;
            prm.SetValue(it->TIP_DATO == varVariant || it->VAL_PARA.IsNull() || it->VAL_PARA.IsEmpty()
                             ? it->VAL_PARA
                             : VarAsType(it->VAL_PARA, it->TIP_DATO));
        }
        ds->ParamByName(QStringLiteral("PDT_ACT_HORA_INIC")).SetAsDateTime(inicio.DatePart());
        ds->ParamByName(QStringLiteral("PDT_ACT_HORA_FINA")).SetAsDateTime(finExcluido);
        ds->ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(int(Application->Tag));
        ds->Open();
        if (ds->AfterScroll) ds->AfterScroll(ds);
    }
    CerrarFiltroFecha();
}

// ---- column sum ------------------------------------------------------------------------------------------

void TfrmFormaMaestro::SumatoriaColumna(TObject*) {
    TDataSet* ds = dtsFrm->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    QString prefijo;
    HallarAliasTabla(prefijo);
    prefijo = Trim(prefijo);
    if (!prefijo.isEmpty() && !prefijo.contains(QLatin1Char('.')))
        prefijo = UpperCase(prefijo) + QLatin1Char('.');

    TField* campo = nullptr;
    TControlMixin* activo = ActiveControl();
    if (auto* edit = dynamic_cast<TDBEdit*>(activo))
        campo = edit->Field();
    else if (auto* grilla = dynamic_cast<TDBGrid*>(activo))
        campo = grilla->SelectedField();
    else
        return;
    if (!campo) return;
    const TFieldType tipo = campo->DataType();
    if (tipo != ftSmallint && tipo != ftInteger && tipo != ftFloat)
        throw Exception(QStringLiteral("Funcionalidad No Aplica Para Este Tipo de Dato!!!"));
    if (campo->FieldKind() != fkData) return;

    // The tail keeps the letters of the main query: its literals must select the rows the grid shows.
    auto* cds = qobject_cast<TClientDataSet*>(ds);
    QString texto = cds ? Trim(cds->CommandText()) : QString();
    if (const qsizetype orden = UpperCase(texto).indexOf(QLatin1String("ORDER BY")); orden >= 0)
        texto = Trim(texto.left(orden));
    const qsizetype desde = UpperCase(texto).indexOf(QLatin1String("FROM"));
    const QString cola = desde >= 0 ? texto.mid(desde) : QString();

    CdsTemporal->Close();
    CdsTemporal->SQL()->Clear();
    CdsTemporal->SetCommandText(QStringLiteral(" SELECT SUM(") + prefijo + campo->FieldName().toUpper() +
                                QStringLiteral(")\r\n") + cola);
    if (cds)
        for (int i = 0; i < cds->Params().Count(); ++i)
            CdsTemporal->ParamByName(cds->Params()[i].Name).SetValue(cds->Params()[i].Value());
    CdsTemporal->Open();
    const Variant suma = CdsTemporal->Fields()->Fields(0)->Value();
    CdsTemporal->Close();
    if (suma.IsNull() || suma.IsEmpty()) return;
    Application->MessageBox(campo->DisplayLabel() + QStringLiteral(" : ") +
                                FormatFloat(QStringLiteral("#,###.##"), suma.AsDouble()),
                            Application->Title(), MB_OK | MB_ICONINFORMATION);
}
