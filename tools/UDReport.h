#pragma once
// "Reportes Dinámicos": a list report over the screen's main dataset. The user names it, picks and orders the
// fields, lets the dialog lay out a column report from the built-in template, previews it, refines it in the
// report designer and stores it under its name as a row of GN_DREPO for the program. The master form runs a
// stored report through AbrirReporteDinamico without showing the dialog. Every report built or run here can
// call ValorEscrito, the amount in Spanish words.
#include "Forms.h"
#include "ObjetosReporteDinamico.h"
#include "SelectorCampos.h"
#include "Variant.h"

#include <QPointer>

class TEdit;
class TLabel;
class TImage;
class TBitBtn;
class TDataSet;
class TClientDataSet;
class XClientDataSet;
class XDCOMConnection;
class TfrxReport;

// The stored design's fixed path column, and the report function every dynamic report is offered.
extern const char* const kRutaPlantillaDinamica;

class TFrmUDRepor : public TForm, public TSelectorCampos, public TObjetosReporteDinamico {
    Q_OBJECT
public:
    explicit TFrmUDRepor(QObject* owner = nullptr);
    ~TFrmUDRepor() override;

    TEdit* EdtNomRepo = nullptr;
    TBitBtn *BitBtn5 = nullptr, *BitBtnPreview = nullptr, *BitBtnDiseno = nullptr, *BitBtnGuardar = nullptr,
            *BitBtn2 = nullptr;
    TImage* ImgLogo = nullptr;

    XClientDataSet *QrDRepo = nullptr, *QrTemporal = nullptr;
    TfrxReport* frxRptInicial = nullptr;

    void IniciarReporteDinamico(XDCOMConnection* pDCServidor, short pSmCodiEmpr, const QString& pStNombProg,
                                const QString& pStCodiUsua, const QString& pStTituloForma, bool pBoUsuaAudi,
                                TDataSet* pQr);
    void CargarCampos(TDataSet* pDataset);
    void FormaQuickDesigner();
    int MaximoForma(const QString& pStForma);
    void GuardarReporte();
    void AbrirReporteDinamico(int pInRmt);
    bool CreoReporte() const { return gBoCreoReporte; }
    void SetCreoReporte(bool value) { gBoCreoReporte = value; }

    // Handlers of the form definition.
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void BitBtn5Click(TObject* Sender);
    void BitBtnPreviewClick(TObject* Sender);
    void BitBtnDisenoClick(TObject* Sender);
    void BitBtnGuardarClick(TObject* Sender);
    void frxRptDesignGetValue(const QString& VarName, Variant& Value);
    Variant frxRptDesignUserFunction(const QString& MethodName, Variant& Params);

private:
    void crearPlantilla();
    QString gStCodiUsua, gStNombProg, gStTituloForma;
    short gSmCodiEmpr = 0;
    bool gBoUsuaAudi = false;
    bool gBoCreoReporte = false;
};

// The template's page: Letter with 10 mm margins, the company header, a column header, the data band and
// the page footer (exposed for the tests and for the stored demo design).
void CrearPlantillaReporteDinamico(TfrxReport& report);
// Registers ValorEscrito on a report, as every dynamic report has it, and for the whole process.
void RegistrarValorEscrito(TfrxReport& report);
// ValorEscrito for every report of the process, answered by MontoEnLetras: whatever runs, previews or designs
// a stored design (the report manager of the suite's libraries too) prints the amount in words.
void RegistrarFuncionesReportes();
// ValorEscrito's answer: the first parameter in words.
Variant ValorEscrito(Variant& pParametros);
// What the variables of a dynamic report print, wherever it runs.
struct TVariablesReporteDinamico {
    QString Usuario, Programa, TituloForma;
};
// gStCodUsua, gStNomProg, gStTitulo and gStDefinicion (names compared exactly); false for any other name,
// whose value is left as it was.
bool ValorVariableReporteDinamico(const QString& pStNombre, const TVariablesReporteDinamico& pVariables,
                                  Variant& pValor);
// Opens the company row the reports print in their header: the default company for 0, else that company.
void AbrirEmpresaReporte(TClientDataSet& cds, short company);
// The program's stored reports as the dialogs read them: provider DtsPTemporal, parameter FORDREP.
void PrepararConsultaReportes(XClientDataSet& q);
// A stored design into a report: the whole blob or nothing; a damaged one is refused with a clear message.
void CargarDisenoReporte(TfrxReport& report, const QByteArray& blob);
