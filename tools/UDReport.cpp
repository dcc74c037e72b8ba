#include "UDReport.h"

#include "Buttons.h"
#include "CamposAuditoria.h"
#include "DB.h"
#include "DBClient.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Graphics.h"
#include "ListasCampos.h"
#include "MontoEscrito.h"
#include "MsCodigo.h"
#include "SelectorCampos.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "frxDesgn.h"

#include "ui_UDReport.h"

#include <QBuffer>
#include <QStyle>

// Goes into RUT_DREP of the rows GuardarReporte adds, where the design itself travels in REP_PLAN.
// Changing the text would leave rows already stored with the old one.
const char* const kRutaPlantillaDinamica = "PLANTILLA DINAMICA FASTREPORTS";

namespace {

// Takes no parameter, unlike the query by company, so AbrirEmpresaReporte opens it without setting
// PSM_COD_EMPR.
const char kSqlEmpresaDefecto[] =
    " SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR  FROM GN_EMPRE  WHERE (EMP_DEFA='S')";

// Position and size are in report pixels relative to the band, and px is a font height in pixels.
// FormaQuickDesigner sets its column fonts through Font.Size instead, so the two figures can't be
// compared directly.
TfrxMemoView* memo(TfrxComponent* band, const char* name, const QString& text, double l, double t, double w,
                   double h, double px, int style = 0) {
    auto* m = new TfrxMemoView(band);
    m->SetName(QString::fromLatin1(name));
    m->Text = text;
    m->SetBounds(l, t, w, h);
    m->Font.Name = QStringLiteral("Arial");
    m->Font.SetPixels(px);
    m->Font.Style = style;
    return m;
}

// The width is what the margins leave of the paper, turned from millimetres into pixels by fr01cm.
// Paper size and margins must therefore be set on the page before the first call; with margins of
// 10 on both sides, 20 mm come off the paper width.
template <class Band> Band* band(TfrxReportPage* page, const char* name, double top, double height) {
    auto* b = new Band(page);
    b->SetName(QString::fromLatin1(name));
    b->SetBounds(0, top, (page->PaperWidth - page->LeftMargin - page->RightMargin) * fr01cm, height);
    return b;
}

QIcon icono(QWidget* w, QStyle::StandardPixmap p) {
    return w->style()->standardIcon(p);
}

} // namespace

namespace {

const char kDeclaracionValorEscrito[] = "Function ValorEscrito(pExValor:Extended):string;";
const char kCategoriaMirelo[] = "Funciones Mirelo";
const char kDescripcionValorEscrito[] = "Convierte un valor numérico a Letras";

} // namespace

Variant ValorEscrito(Variant& pParametros) {
    return Variant(MontoEnLetras(static_cast<long double>(pParametros[0].AsDouble())));
}

void RegistrarFuncionesReportes() {
    if (frxGlobalFunctionAnswer(QStringLiteral("ValorEscrito"))) return;
    frxAddGlobalFunction(QString::fromLatin1(kDeclaracionValorEscrito), QString::fromLatin1(kCategoriaMirelo),
                         QString::fromUtf8(kDescripcionValorEscrito),
                         [](Variant& parametros) { return ValorEscrito(parametros); });
}

void RegistrarValorEscrito(TfrxReport& report) {
    RegistrarFuncionesReportes();
    for (const TfrxFunctionInfo& f : report.Functions())
        if (f.Name == QLatin1String("ValorEscrito")) return;
    report.AddFunction(QString::fromLatin1(kDeclaracionValorEscrito), QString::fromLatin1(kCategoriaMirelo),
                       QString::fromUtf8(kDescripcionValorEscrito));
}

bool ValorVariableReporteDinamico(const QString& pStNombre, const TVariablesReporteDinamico& pVariables,
                                  Variant& pValor) {
    if (pStNombre == QLatin1String("gStCodUsua"))
        pValor = Variant(pVariables.Usuario);
    else if (pStNombre == QLatin1String("gStNomProg"))
        pValor = Variant(pVariables.Programa);
    else if (pStNombre == QLatin1String("gStTitulo"))
        pValor = Variant(QStringLiteral("Reporte Dinámico ") + pVariables.TituloForma);
    else if (pStNombre == QLatin1String("gStDefinicion"))
        pValor = Variant(QString());
    else
        return false;
    return true;
}

// Lays out the fixed part of the report: company heading, an empty title band, an empty data band
// and the footer. The names Page1, Header1 and MasterData1 are a contract with FormaQuickDesigner,
// which looks them up and throws when one is missing.
void CrearPlantillaReporteDinamico(TfrxReport& r) {
    r.Clear();
    r.ScriptLanguage = QStringLiteral("PascalScript");
    r.PrintOptions.Printer = QStringLiteral("Por defecto");
    using O = TfrxPreviewOptions;
    r.PreviewOptions.Buttons = O::pbPrint | O::pbLoad | O::pbSave | O::pbExport | O::pbZoom | O::pbFind |
                               O::pbOutline | O::pbPageSetup | O::pbTools | O::pbEdit | O::pbNavigator |
                               O::pbExportQuick;
    r.PreviewOptions.AllowEdit = false;
    // The same name as the UserName of frxDBDtsGnEmpre; the logo and the bracketed company fields
    // below find their data through it.
    r.DataSets().AddName(QStringLiteral("QryGnEmpre"));
    // The leading blank in " Globales" and " Reporte" marks the entry as a category in
    // FastReport's variable list. Values start empty; frxRptDesignGetValue answers for gStCodUsua,
    // gStNomProg, gStTitulo and gStDefinicion by these exact names, so a rename has to be made in
    // both places.
    for (const char* v : {"gStCodUsua", "gStDateFormat", "gStNomProg"})
        r.Variables().AddVariable(QStringLiteral(" Globales"), QLatin1String(v), Variant(QString()));
    for (const char* v : {"gSmCodEmpr", "gStTitulo", "gStDefinicion"})
        r.Variables().AddVariable(QStringLiteral(" Reporte"), QLatin1String(v), Variant(QString()));

    auto* page = new TfrxReportPage(&r);
    page->SetName(QStringLiteral("Page1"));
    page->SetPaperSize(1);
    // Set before the bands are created, because band() takes their width from these margins.
    page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 10;

    auto* ph = band<TfrxPageHeader>(page, "PageHeader1", 18.9, 94.49);
    // Without Stretched on the band, the StretchMode of the company name inside it would have no
    // effect.
    ph->Stretched = true;
    auto* logo = new TfrxPictureView(ph);
    logo->SetName(QStringLiteral("Picture1"));
    logo->SetBounds(0, 0, 151.18, 94.49);
    logo->DataSetName = QStringLiteral("QryGnEmpre");
    logo->DataField = QStringLiteral("BMP_REPO");
    logo->Center = true;
    auto* empresa = memo(ph, "MemoEmpresa", QStringLiteral("[QryGnEmpre.\"NOM_EMPR\"]"), 151.18, 11.34,
                         453.54, 18.9, 13, TfrxFont::fsBold);
    empresa->StretchMode = smMaxHeight;
    // The lines sit about 15 pixels apart, and the NIT line ends at the right edge of the company
    // name: 415.75 + 188.98 gives 604.73, against 151.18 + 453.54 = 604.72.
    for (auto [name, text, l, t, w] :
         {std::tuple{"MemoNit", "NIT: [QryGnEmpre.\"NIT_EMPR\"]", 415.75, 30.24, 188.98},
          std::tuple{"MemoTitulo", "[gStTitulo]", 151.18, 45.24, 453.54},
          std::tuple{"MemoDefinicion", "[gStDefinicion]", 151.18, 60.35, 453.54}}) {
        auto* m = memo(ph, name, QString::fromUtf8(text), l, t, w, 15.12, 11, TfrxFont::fsBold);
        // Lets the line move down when a company name that wraps grows over it, instead of being
        // printed on top of it.
        m->ShiftMode = smWhenOverlapped;
    }
    // This column starts at 642.52, right of the company block that ends near 604.72. The text
    // goes through fromUtf8 because of the accent in "Página".
    for (auto [name, text, t] :
         {std::tuple{"MemoPagina", "Página: [PAGE#]", 30.24}, std::tuple{"MemoFecha", "Fecha: [DATE]", 45.35},
          std::tuple{"MemoHora", "Hora: [TIME]", 60.47}}) {
        auto* m = memo(ph, name, QString::fromUtf8(text), 642.52, t, 98.27, 15.12, 8, TfrxFont::fsBold);
        m->VAlign = vaCenter;
    }

    auto* header = band<TfrxHeader>(page, "Header1", 136.06, 15.12);
    header->ReprintOnNewPage = true;
    // Grey background for the column titles. It is created before them, so the titles that
    // FormaQuickDesigner adds later lie on top of it.
    auto* caja = memo(header, "Memo7", QString(), 0, 0, header->Width, 16, 11);
    caja->Color = QColor(0xC0, 0xC0, 0xC0);
    caja->StretchMode = smMaxHeight;

    // Left without cells or dataset here; both depend on the chosen fields and are added by
    // FormaQuickDesigner.
    band<TfrxMasterData>(page, "MasterData1", 177.64, 15.12);

    auto* pf = band<TfrxPageFooter>(page, "PageFooter1", 249.45, 15.12);
    memo(pf, "MemoPrograma", QStringLiteral("Mirelo: [gStNomProg]"), 0, 0, 151.18, 15.12, 11)->HAlign =
        haRight;
    memo(pf, "MemoUsuario", QStringLiteral("Usuario: [gStCodUsua]"), 226.77, 0, 188.98, 15.12, 11);
    memo(pf, "MemoFirma", QStringLiteral("Reportes Dinámicos Mirelo"), 415.75, 0, 188.98, 15.12, 11);
    memo(pf, "MemoMarca", QStringLiteral("Brenholt"), 604.72, 0, 136.06, 15.12, 11, TfrxFont::fsItalic);
}

// Sets up the query over GN_DREPO that serves for listing, adding and reopening designs. Both
// sides of the condition go through UPPER, so the case of the program name doesn't matter, and
// there is no condition on the company.
void PrepararConsultaReportes(XClientDataSet& q) {
    q.ProviderName = QStringLiteral("DtsPTemporal");
    q.SQL()->SetText(
        QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA,\r\nFOR_DREP, RMT_DREP, NOM_DREP,\r\n"
                       "RUT_DREP, REP_PLAN\r\nFROM GN_DREPO\r\n"
                       "WHERE UPPER (FOR_DREP) = UPPER (:FORDREP)\r\n"));
    // Setting the SQL may already have produced the parameter, so it is created only when absent;
    // FormShow and AbrirReporteDinamico fetch it with ParamByName.
    if (!q.Params().FindParam(QStringLiteral("FORDREP")))
        q.Params().CreateParam(ftString, QStringLiteral("FORDREP"), ptInput);
    q.Company = 0;
    q.XAuditFields = false;
}

// Company 0 selects the company marked EMP_DEFA='S'; another number is passed as PSM_COD_EMPR, a
// parameter that must already exist on the dataset. The dataset is closed first so that the new
// command or value takes effect on Open.
void AbrirEmpresaReporte(TClientDataSet& cds, short company) {
    cds.Close();
    if (company == 0)
        cds.SetCommandText(QString::fromLatin1(kSqlEmpresaDefecto));
    else
        cds.Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).SetValue(Variant(company));
    cds.Open();
}

// Turns a loading error of the report engine into a message that tells the user the stored design
// is damaged, keeping the engine's text at the end. Exceptions of other types pass through
// unchanged.
void CargarDisenoReporte(TfrxReport& report, const QByteArray& blob) {
    try {
        report.LoadFromBytes(blob);
    } catch (const EfrxError& e) {
        throw EfrxError(QStringLiteral("El diseño guardado del reporte está dañado y no se puede abrir: ") +
                        e.Message);
    }
}

// ---------------------------------------------------------------------------------------------------------------

TFrmUDRepor::TFrmUDRepor(QObject* owner) : TForm(owner) {
    Ui::UDReport ui;
    SetupUi(ui);
    EdtNomRepo = ui.EdtNomRepo;
    BitBtn5 = ui.BitBtn5;
    BitBtnPreview = ui.BitBtnPreview;
    BitBtnDiseno = ui.BitBtnDiseno;
    BitBtnGuardar = ui.BitBtnGuardar;
    BitBtn2 = ui.BitBtn2;
    ImgLogo = ui.ImgLogo;

    TomarSelectorCampos(ui);
    // Pictures on the buttons; the product logo when the module carries it.
    BitBtn5->setIcon(icono(this, QStyle::SP_BrowserReload));
    BitBtnPreview->setIcon(icono(this, QStyle::SP_FileDialogContentsView));
    BitBtnDiseno->setIcon(icono(this, QStyle::SP_FileDialogDetailedView));
    BitBtnGuardar->setIcon(icono(this, QStyle::SP_DialogSaveButton));
    BitBtn2->setIcon(icono(this, QStyle::SP_DialogCloseButton));
    MostrarLogoMirelo(ImgLogo);

    QrDRepo = CrearConsultaReportes(this);
    QrTemporal = NuevoComponente<XClientDataSet>(this, "QrTemporal");
    QrTemporal->ProviderName = QStringLiteral("DtsPTemporal");
    QrTemporal->Company = 0;
    QrTemporal->XAuditFields = false;
    frxRptInicial = NuevoComponente<TfrxReport>(this, "frxRptInicial");
    crearPlantilla();
    CrearObjetosReporte(this);
    frxRptDesign->ScriptLanguage = QStringLiteral("PascalScript");
    frxRptDesign->PrintOptions.Printer = QStringLiteral("Por defecto");
    frxRptDesign->PreviewOptions = frxRptInicial->PreviewOptions;
    auto* vacia = new TfrxReportPage(frxRptDesign);
    vacia->SetName(QStringLiteral("Page1"));
    vacia->SetPaperSize(1);
    frxRptDesign->OnUserFunction = [this](const QString& name, Variant& params) {
        return frxRptDesignUserFunction(name, params);
    };
    frxDesigner1->DefaultPaperSize = 9;
    frxDesigner1->DefaultOrientation = poPortrait;
    frxDesigner1->DefaultScriptLanguage = QStringLiteral("PascalScript");
    frxDesigner1->TemplateExt = QStringLiteral("fr3");

    Publish("FormCreate", this, &TFrmUDRepor::FormCreate);
    Publish("FormShow", this, &TFrmUDRepor::FormShow);
    PublicarSelectorCampos(this);
    Publish("BitBtn5Click", this, &TFrmUDRepor::BitBtn5Click);
    Publish("BitBtnPreviewClick", this, &TFrmUDRepor::BitBtnPreviewClick);
    Publish("BitBtnDisenoClick", this, &TFrmUDRepor::BitBtnDisenoClick);
    Publish("BitBtnGuardarClick", this, &TFrmUDRepor::BitBtnGuardarClick);
    Publish("frxRptDesignGetValue", this, &TFrmUDRepor::frxRptDesignGetValue);
    Bind("", &TForm::OnCreate, "FormCreate");
    Bind("", &TForm::OnShow, "FormShow");
    Bind("BitBtn5", &TControlMixin::OnClick, "BitBtn5Click");
    Bind("BitBtnPreview", &TControlMixin::OnClick, "BitBtnPreviewClick");
    Bind("BitBtnDiseno", &TControlMixin::OnClick, "BitBtnDisenoClick");
    Bind("BitBtnGuardar", &TControlMixin::OnClick, "BitBtnGuardarClick");
    Bind("frxRptDesign", &TfrxReport::OnGetValue, "frxRptDesignGetValue");
}

TFrmUDRepor::~TFrmUDRepor() = default;

void TFrmUDRepor::crearPlantilla() {
    CrearPlantillaReporteDinamico(*frxRptInicial);
}

// Both reports get the declaration, as the layout is copied from one to the other.
void TFrmUDRepor::FormCreate(TObject*) {
    RegistrarValorEscrito(*frxRptInicial);
    RegistrarValorEscrito(*frxRptDesign);
}

Variant TFrmUDRepor::frxRptDesignUserFunction(const QString& MethodName, Variant& Params) {
    if (MethodName.toUpper() == QLatin1String("VALORESCRITO")) return ValorEscrito(Params);
    return Variant();
}

void TFrmUDRepor::frxRptDesignGetValue(const QString& VarName, Variant& Value) {
    ValorVariableReporteDinamico(VarName, {gStCodiUsua, gStNombProg, gStTituloForma}, Value);
}

void TFrmUDRepor::IniciarReporteDinamico(XDCOMConnection* pDCServidor, short pSmCodiEmpr,
                                         const QString& pStNombProg, const QString& pStCodiUsua,
                                         const QString& pStTituloForma, bool pBoUsuaAudi, TDataSet* pQr) {
    gStCodiUsua = pStCodiUsua;
    gStNombProg = pStNombProg;
    gBoUsuaAudi = pBoUsuaAudi;
    QrDRepo->SetRemoteServer(pDCServidor);
    QrDRepo->ProviderName = QStringLiteral("DtsPTemporal");
    QrTemporal->SetRemoteServer(pDCServidor);
    QrTemporal->ProviderName = QStringLiteral("DtsPTemporal");
    gSmCodiEmpr = pSmCodiEmpr;
    gStTituloForma = pStTituloForma;
    SetCreoReporte(false);
    ConectarObjetosReporte(pDCServidor, gSmCodiEmpr, pQr, pBoUsuaAudi);
    SetCaption(QStringLiteral("Mirelo - ") + pStTituloForma);
}

void TFrmUDRepor::CargarCampos(TDataSet* pDataset) {
    MLCDisp->Limpiar();
    MLCSele->Limpiar();
    if (!pDataset) return;
    for (int i = 0; i < pDataset->FieldCount(); ++i) {
        TField* f = pDataset->Fields()->Fields(i);
        const QString nombre = Trim(f->FieldName()).toUpper();
        if (nombre == QLatin1String("CAS_CONT") || !f->Visible()) continue;
        if (CampoAuditoriaOculto(nombre, gBoUsuaAudi) ||
            (!gBoUsuaAudi && nombre == QLatin1String("COD_EMPR")))
            continue;
        MLCDisp->Agregar(f->DisplayLabel(), f->FieldName());
    }
}

void TFrmUDRepor::FormShow(TObject*) {
    AbrirReportesPrograma(*QrDRepo, gStNombProg);
    int n = QrDRepo->RecordCount() + 1;
    while (QrDRepo->Locate(QStringLiteral("RMT_DREP"), Variant(n)))
        ++n;
    QrDRepo->First();
    EdtNomRepo->SetText(QStringLiteral("Reporte Dinámico ") + QString::number(n));
}

void TFrmUDRepor::BitBtn5Click(TObject*) {
    Screen->SetCursor(crHourGlass);
    // The destructor restores the cursor on every way out, including the exceptions thrown for an
    // empty list or a failed layout.
    struct Cursor {
        ~Cursor() { Screen->SetCursor(crDefault); }
    } restore;
    if (MLCSele->Count() == 0) throw Exception(QStringLiteral("No Ha Seleccionado ningún Campo."));
    FormaQuickDesigner();
    // Reached only when the layout was prepared without an exception, so the three buttons always
    // have a report to work on.
    BitBtnPreview->SetEnabled(true);
    BitBtnDiseno->SetEnabled(true);
    BitBtnGuardar->SetEnabled(true);
}

void TFrmUDRepor::FormaQuickDesigner() {
    const int n = MLCSele->Count();
    if (n > 13)
        throw Exception(QStringLiteral(
            "Para un correcto diseño automático del reporte, solo se permite seleccionar un máximo de 13 "
            "campos. "
            "Durante el diseño del mismo podrá modificar la presentación y cantidad de campos."));
    const TPrinterOrientation orientacion = n > 9 ? poLandscape : poPortrait;
    // Every layout starts again from the template.
    frxRptDesign->LoadFromBytes(frxRptInicial->SaveToBytes(true, false));
    frxRptDesign->DataSets().Add(frxDBDtsGnEmpre);
    frxRptDesign->DataSets().Add(frxDBDtsDatos);
    auto* page = dynamic_cast<TfrxReportPage*>(frxRptDesign->FindObject(QStringLiteral("Page1")));
    auto* header = dynamic_cast<TfrxBand*>(frxRptDesign->FindObject(QStringLiteral("Header1")));
    auto* master = dynamic_cast<TfrxMasterData*>(frxRptDesign->FindObject(QStringLiteral("MasterData1")));
    if (!page || !header || !master)
        throw EfrxError(QStringLiteral("La plantilla del reporte dinámico no tiene sus bandas."));
    header->Stretched = true;
    master->Stretched = true;
    master->SetDataSet(frxDBDtsDatos);
    page->SetOrientation(orientacion);
    const double ancho = (page->PaperWidth - page->LeftMargin - page->RightMargin) * fr01cm;
    // Every band spans the printable width: the page header and footer keep their places in proportion and
    // the grey strip behind the column titles runs to the right margin.
    for (TfrxBand* b : page->Bands()) {
        const double k = b->Width > 0 ? ancho / b->Width : 1.0;
        b->Width = ancho;
        if (b == header || b == master) continue;
        for (int i = 0; i < b->ObjectsCount(); ++i)
            if (auto* m = dynamic_cast<TfrxMemoView*>(b->Objects(i)))
                m->SetBounds(m->Left * k, m->Top, m->Width * k, m->Height);
    }
    if (auto* caja = dynamic_cast<TfrxMemoView*>(header->Objects(0))) caja->Width = ancho;
    master->Width = ancho;
    header->Width = ancho;
    const double w = master->Width / n;
    for (int i = 0; i < n; ++i) {
        auto* titulo = new TfrxMemoView(header);
        titulo->CreateUniqueName();
        titulo->Text = MLCSele->Items().Strings(i);
        titulo->Font.Name = QStringLiteral("Arial");
        titulo->Font.Size = 8;
        titulo->Font.Style = TfrxFont::fsBold;
        titulo->StretchMode = smMaxHeight;
        titulo->HAlign = haCenter;
        titulo->VAlign = vaCenter;
        titulo->SetBounds(i * w, 0, w, 15.12);
        auto* dato = new TfrxMemoView(master);
        dato->CreateUniqueName();
        dato->SetDataSet(frxDBDtsDatos);
        dato->DataField = MLCSele->Codigo(i).toUpper();
        dato->Font.Name = QStringLiteral("Arial");
        dato->Font.Size = 8;
        dato->StretchMode = smMaxHeight;
        dato->HAlign = haBlock;
        dato->VAlign = vaCenter;
        dato->SetBounds(i * w, 0, w, 15.12);
    }
    if (!frxRptDesign->PrepareReport(true))
        throw EfrxError(QStringLiteral("El reporte no se pudo preparar: ") +
                        frxRptDesign->Errors.join(QLatin1Char('\n')));
}

void TFrmUDRepor::BitBtnPreviewClick(TObject*) {
    // Shows the pages of the last PrepareReport without running the data again.
    frxRptDesign->ShowPreparedReport();
}

void TFrmUDRepor::BitBtnDisenoClick(TObject*) {
    frxRptDesign->DesignReport();
    // The pages prepared earlier reflect the design before the edit, so they are produced again
    // for the preview.
    if (!frxRptDesign->PrepareReport(true))
        throw EfrxError(QStringLiteral("El reporte no se pudo preparar: ") +
                        frxRptDesign->Errors.join(QLatin1Char('\n')));
}

void TFrmUDRepor::BitBtnGuardarClick(TObject*) {
    GuardarReporte();
    // An exception in GuardarReporte skips these lines, which leaves the selection and the buttons
    // in place for another attempt.
    MLCSele->Limpiar();
    BitBtnPreview->SetEnabled(false);
    BitBtnDiseno->SetEnabled(false);
    BitBtnGuardar->SetEnabled(false);
}

// Gives the number after the highest one stored for the program, so gaps aren't filled: rows 1, 2
// and 4 give 5. It uses QrTemporal to leave QrDRepo as it is.
int TFrmUDRepor::MaximoForma(const QString& pStForma) {
    QrTemporal->Close();
    QrTemporal->SetCommandText(QStringLiteral(
        "SELECT MAX(RMT_DREP) AS MAXIMO FROM GN_DREPO WHERE UPPER(FOR_DREP) = UPPER(:FORDREP) "));
    QrTemporal->Params().ParamByName(QStringLiteral("FORDREP")).SetValue(Variant(pStForma));
    QrTemporal->Open();
    TField* maximo = QrTemporal->FieldByName(QStringLiteral("MAXIMO"));
    // MAX over no rows is null, which makes the first design number 1.
    return (maximo->IsNull() ? 0 : maximo->AsInteger()) + 1;
}

void TFrmUDRepor::GuardarReporte() {
    // Any answer other than Yes leaves without writing and without changing the flag set by
    // SetCreoReporte.
    if (Application->MessageBox(QStringLiteral("Desea Guardar Este Diseño de Reporte?"), gStTituloForma,
                                MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const int n = MaximoForma(gStNombProg);
    try {
        // Serialised before the dataset is touched, so a failure here happens with no row half
        // added.
        const QByteArray diseno = frxRptDesign->SaveToBytes(true, false);
        QrDRepo->Close();
        // Opens with the FORDREP value left by FormShow.
        QrDRepo->Open();
        QrDRepo->Append();
        QrDRepo->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(gStCodiUsua);
        // The cast gives null when there is no server or it is of another class; the connection is
        // needed just below to ask for the date.
        auto* conexion = qobject_cast<XDCOMConnection*>(QrDRepo->RemoteServer());
        if (!conexion) throw EDatabaseError(QStringLiteral("El reporte no tiene conexión con el servidor."));
        // The time is the server's, so rows saved from workstations with different clocks stay
        // comparable.
        QrDRepo->FieldByName(QStringLiteral("ACT_HORA"))
            ->SetAsDateTime(conexion->AppServer().Call(QStringLiteral("BuscarFechaServidor")).AsDateTime());
        QrDRepo->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
        QrDRepo->FieldByName(QStringLiteral("FOR_DREP"))->SetAsString(gStNombProg);
        QrDRepo->FieldByName(QStringLiteral("RMT_DREP"))->SetAsInteger(n);
        QrDRepo->FieldByName(QStringLiteral("NOM_DREP"))->SetAsString(EdtNomRepo->Text());
        QrDRepo->FieldByName(QStringLiteral("RUT_DREP"))->SetAsString(QLatin1String(kRutaPlantillaDinamica));
        QrDRepo->FieldByName(QStringLiteral("REP_PLAN"))->SetAsBytes(diseno);
        QrDRepo->Post();
        SetCreoReporte(true);
    } catch (const EAbort&) {
        // EAbort is the silent exception, so it travels on unchanged instead of being wrapped in
        // an error message. Its handler must stay ahead of the one for Exception, its base class,
        // which would otherwise catch it.
        SetCreoReporte(false);
        throw;
    } catch (const Exception& e) {
        SetCreoReporte(false);
        // The new exception keeps the message but not the original type, so callers can't tell a
        // database error from a report error here.
        throw Exception(QStringLiteral("Error al guardar el Reporte Dinámico: ") + e.Message);
    }
}

void TFrmUDRepor::AbrirReporteDinamico(int pInRmt) {
    AbrirReportesPrograma(*QrDRepo, gStNombProg);
    if (!QrDRepo->Locate(QStringLiteral("RMT_DREP"), Variant(pInRmt))) return;
    TField* plan = QrDRepo->FieldByName(QStringLiteral("REP_PLAN"));
    if (plan->IsNull()) return;
    CargarDisenoReporte(*frxRptDesign, plan->GetAsBytes());
    frxRptDesign->ShowReport(true);
}
