// The printed list of the available parameters, built in code as the data module's definition lays it out:
// a letter page with the company's header, one three-line block per row and the count of rows.
#include "DNmTesal.h"

#include "XClientDataSet.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "frxDesgn.h"
#include "frxExportPDF.h"

namespace {

constexpr double mm = fr01cm;

struct TColumna {
    const char* Campo;
    const char* Titulo;
    double Izquierda, Ancho; // mm
    bool Numero;
};

// The first line of a row's block, under the two-line headings.
const TColumna kColumnas[] = {
    {"COD_GRUT", "Código", 0, 14, false},
    {"DtfNmbGrupoTipo", "Nombre Grupo de Trabajo", 14, 56, false},
    {"POR_SALA", "Porc.\nSalarial", 70, 20.9, true},
    {"POR_NSAL", "Porc. No\nSalarial", 90.9, 20.9, true},
    {"VAL_SEHO", "V/r ServiC.\nHora", 111.8, 20.9, true},
    {"PRO_DOME", "Prom.Dotación\nMensual", 132.7, 22.3, true},
    {"POR_INEM", "Porcent.\nIncapac.", 155, 20.45, true},
    {"NUM_HOME", "Nro Hras\nMensual", 175.45, 20.45, true},
};

TfrxMemoView* Texto(TfrxBand* banda, const QString& texto, double x, double y, double ancho, double alto,
                    double puntos = 8, int estilo = 0, TfrxHAlign alineado = haLeft) {
    auto* m = new TfrxMemoView(banda);
    m->CreateUniqueName();
    m->SetBounds(x * mm, y * mm, ancho * mm, alto * mm);
    m->Text = texto;
    m->Font.Size = puntos;
    m->Font.Style = estilo;
    m->HAlign = alineado;
    m->WordWrap = false;
    return m;
}

TfrxMemoView* Campo(TfrxBand* banda, const char* dataset, const char* campo, double x, double y, double ancho,
                    double alto, bool numero) {
    TfrxMemoView* m = Texto(banda, QString(), x, y, ancho, alto, 8, 0, numero ? haRight : haLeft);
    m->DataSetName = QString::fromLatin1(dataset);
    m->DataField = QString::fromLatin1(campo);
    if (numero) {
        m->DisplayFormat.Kind = fkNumeric;
        m->DisplayFormat.FormatStr = QStringLiteral("#,##0.00");
    }
    return m;
}

void Raya(TfrxBand* banda, double y, double ancho) {
    auto* l = new TfrxLineView(banda);
    l->CreateUniqueName();
    l->SetBounds(0, y * mm, ancho * mm, 0);
    l->Frame.Width = 1;
}

} // namespace

void TDtmNmTesal::CrearReporte() {
    frxDBQryGnEmpre = new TfrxDBDataset(this);
    frxDBQryGnEmpre->SetName(QStringLiteral("frxDBQryGnEmpre"));
    frxDBQryGnEmpre->UserName = QStringLiteral("QryGnEmpre");
    frxDBQryGnEmpre->SetDataSet(QryGnEmpre);
    frxDBQryGnEmpre->CloseDataSource = false;
    frxDBQryNmTesal = new TfrxDBDataset(this);
    frxDBQryNmTesal->SetName(QStringLiteral("frxDBQryNmTesal"));
    frxDBQryNmTesal->UserName = QStringLiteral("QryNmTesal");
    frxDBQryNmTesal->SetDataSet(QryNmTesal);
    frxDBQryNmTesal->CloseDataSource = false;
    frxPDFExport1 = new TfrxPDFExport(this);
    frxPDFExport1->SetName(QStringLiteral("frxPDFExport1"));
    frxDesigner1 = new TfrxDesigner(this);
    frxDesigner1->SetName(QStringLiteral("frxDesigner1"));

    frxRNmTesal = new TfrxReport(this);
    frxRNmTesal->SetName(QStringLiteral("frxRNmTesal"));
    frxRNmTesal->PrintOptions.Printer = QStringLiteral("Por defecto");
    frxRNmTesal->ReportOptions.Name = QStringLiteral("Reporte Maestro parámetros disponibles");
    frxRNmTesal->DataSets().Add(frxDBQryGnEmpre);
    frxRNmTesal->DataSets().Add(frxDBQryNmTesal);
    TfrxVariables& variables = frxRNmTesal->Variables();
    variables.AddVariable(QStringLiteral(" Globales"), QStringLiteral("gStCodUsua"), Variant());
    variables.AddVariable(QStringLiteral(" Globales"), QStringLiteral("gStDateFormat"), Variant());
    variables.AddVariable(QStringLiteral(" Globales"), QStringLiteral("gStNomProg"), Variant());
    variables.AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gSmCodEmpr"), Variant());

    auto* pagina = new TfrxReportPage(frxRNmTesal);
    pagina->SetName(QStringLiteral("Page1"));
    pagina->SetPaperSize(256);
    pagina->PaperWidth = 215.9;
    pagina->PaperHeight = 279.4;
    pagina->LeftMargin = pagina->RightMargin = pagina->TopMargin = pagina->BottomMargin = 10;
    const double ancho = pagina->PaperWidth - pagina->LeftMargin - pagina->RightMargin;

    auto* cabecera = new TfrxPageHeader(pagina);
    cabecera->SetName(QStringLiteral("PageHeader1"));
    cabecera->SetBounds(0, 0, ancho * mm, 36 * mm);
    auto* logo = new TfrxPictureView(cabecera);
    logo->SetName(QStringLiteral("Picture1"));
    logo->SetBounds(0, 0, 30 * mm, 20 * mm);
    logo->DataSetName = QStringLiteral("QryGnEmpre");
    logo->DataField = QStringLiteral("BMP_REPO");
    TfrxMemoView* nombre = Texto(cabecera, QString(), 34, 0, 112, 6, 11, TfrxFont::fsBold);
    nombre->DataSetName = QStringLiteral("QryGnEmpre");
    nombre->DataField = QStringLiteral("NOM_EMPR");
    Texto(cabecera, QStringLiteral("NIT: [QryGnEmpre.\"NIT_EMPR\"]"), 34, 6, 112, 5, 9);
    Texto(cabecera, QStringLiteral("Nómina - Maestro parámetros disponibles"), 34, 11, 112, 5, 9);
    Texto(cabecera, QStringLiteral("Reporte Maestro parámetros disponibles"), 34, 16, 112, 5, 9,
          TfrxFont::fsBold);
    Texto(cabecera, QStringLiteral("Página: [PAGE#]"), ancho - 46, 0, 46, 5, 8, 0, haRight);
    Texto(cabecera, QStringLiteral("Fecha: [DATE]"), ancho - 46, 5, 46, 5, 8, 0, haRight);
    Texto(cabecera, QStringLiteral("Hora: [TIME]"), ancho - 46, 10, 46, 5, 8, 0, haRight);
    Raya(cabecera, 23, ancho);
    for (const TColumna& c : kColumnas)
        Texto(cabecera, QString::fromUtf8(c.Titulo), c.Izquierda, 24, c.Ancho, 9, 8, TfrxFont::fsBold,
              c.Numero ? haRight : haLeft)
            ->WordWrap = true;
    Raya(cabecera, 34, ancho);

    auto* datos = new TfrxMasterData(pagina);
    datos->SetName(QStringLiteral("MasterData1"));
    datos->SetBounds(0, 40 * mm, ancho * mm, 15 * mm);
    datos->SetDataSet(frxDBQryNmTesal);
    datos->DataSetName = QStringLiteral("QryNmTesal");
    for (const TColumna& c : kColumnas)
        Campo(datos, "QryNmTesal", c.Campo, c.Izquierda, 0, c.Ancho, 5, c.Numero);
    Texto(datos, QStringLiteral("Prototipo Base Salarial:"), 14, 5, 40, 5);
    Texto(datos, QStringLiteral("[QryNmTesal.\"PRO_SALA\"] [QryNmTesal.\"DtfNmbProSalarial\"]"), 54, 5, 120,
          5);
    Texto(datos, QStringLiteral("Prototipo NO Salarial:"), 14, 10, 40, 5);
    Texto(datos, QStringLiteral("[QryNmTesal.\"PRO_NSAL\"] [QryNmTesal.\"DtfProNoSalarial\"]"), 54, 10, 120,
          5);

    auto* resumen = new TfrxReportSummary(pagina);
    resumen->SetName(QStringLiteral("ReportSummary1"));
    resumen->SetBounds(0, 60 * mm, ancho * mm, 8 * mm);
    Raya(resumen, 0.5, ancho);
    Texto(resumen, QStringLiteral("Número de Registros de Detalle: [COUNT(MasterData1,0)]"), 0, 1.5, ancho, 5,
          8, TfrxFont::fsBold, haRight);

    auto* pie = new TfrxPageFooter(pagina);
    pie->SetName(QStringLiteral("PageFooter1"));
    pie->SetBounds(0, 75 * mm, ancho * mm, 8 * mm);
    Raya(pie, 0.5, ancho);
    Texto(pie, QStringLiteral("Mirelo: [gStNomProg]"), 0, 1.5, 50, 5);
    Texto(pie, QStringLiteral("Usuario: [gStCodUsua]"), 50, 1.5, 50, 5);
    Texto(pie, QStringLiteral("Mirelo QTV - Gestión y Admón. de Recursos Humanos"), 100, 1.5, ancho - 122, 5,
          8, 0, haRight);
    Texto(pie, QStringLiteral("Brenholt"), ancho - 22, 1.5, 22, 5, 8, TfrxFont::fsItalic, haRight);
}
