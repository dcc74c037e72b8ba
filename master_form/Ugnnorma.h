#pragma once
// The general master maintenance form of the suite and the session of the signed-on user, which every screen
// built on it and every tool it opens reads from here.
#include "FrmCliAncestro.h"
#include "UGnUpdate.h"
#include "Variant.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class TDataSet;
class TField;
class TDataSource;
class TMainMenu;
class TMenuItem;
class TPanel;
class TSpeedButton;
class TScrollBox;
class TImage;
class TImageList;
class TBitBtn;
class TEdit;
class TToolBar;
class TToolButton;
class TPopupMenu;
class TSaveDialog;
class TColorDialog;
class TMDatasetLog;
class TDataModule;
class TControlMixin;
class XDCOMConnection;
class XClientDataSet;
class TMSDBQbe;
class TMNavegador;
class TMireloDBgrid;
class TMsCmbCodigo;
class TMNotas;
class TApplicationEvents;
class TStringList;
struct TMDatasetToExportItem;
namespace Ui {
class TfrmFormaMaestro;
}

// ---- session values, one set per loaded module ---------------------------------------------------------

// Handed over by the host through the load exports.
extern QString gStProtocolo, gStDatoLogin, gStServidor, gStUsuario, gStClave, gStPermisos, gStFiltro,
    gStCliVersion, gStCliFecha;
extern QString gStServerGuid, gStServerName, gStServerGuidNet, gStServerNameNet, gStServerPublicT;
// Derived by the master form.
extern QString gStCodigoPrograma, gStUsuarioActual, gStUsuarioWindows, gStClaveActual, gStEmpresaActual,
    gStEmpresaUsuario, gStTipoUsuario;
extern short gSmPosTipoUsuario;
extern bool gBoFiltroExterno, gBoUsuarioAuditor;
extern QString gStPermBorrar, gStPermEditar, gStPermInsertar, gStPermConsultar, gStPermImprimir;
extern QString gStDireccionIP, gStSqlPrincipal;
extern bool gBoColoresModificados;
extern TStringList* gSlVariablesFlags;
// The record clipboard: one value per field of the copied row.
extern Variant gVrPortapapeles;
// The Excel export's own select list; empty means every field.
extern QString gStSqlExcel;

// Clears every session value, as unloading the library does.
void LimpiarSesion();

// ---- the master form -------------------------------------------------------------------------------------
// One class, one file per capability: each Ugnnorma_<capability>.cpp implements the members of its section
// below and publishes and binds its own handlers in its Publicar<Capability>(), so that the capabilities grow
// without touching each other's code.
class TfrmFormaMaestro : public TFrmCliAncestro {
    Q_OBJECT
public:
    explicit TfrmFormaMaestro(QObject* owner = nullptr);
    ~TfrmFormaMaestro() override;

    // ---- lifecycle, resize, flags dialog, report-preview hook (Ugnnorma_ciclo.cpp) ----
    void GnNormaFormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void FormKeyPress(TObject* Sender, QChar& Key);
    void ApplicationEventsModalBegin(TObject* Sender);
    void ApplicationEventsModalEnd(TObject* Sender);
    void MostrarBrenFlags(TObject* Sender);
    void RestablecerBarraEstado();
    void BhAsignarRptPreview(const QList<TDataModule*>& pLsModulos);
    void BhRptPreview(TObject* Sender);
    void MostrarAdmonTareas(TObject* Sender);
    // Resize operations behind the host's exports.
    void CambiarAltura(int Alto);
    void CambiarTamano(int Alto, int Ancho);
    // Adopts the host's window as the application's and creates a bare master form.
    static void PFormCreate(HWND hostWindow);

    // ---- sign-on and start-up sequence (Ugnnorma_inicio.cpp, Ugnnorma_sesion.cpp) ----
    void FormCreate(TObject* Sender);
    void CargarParametrosSesion();
    // The local IPv4 addresses in dotted form, possibly none; the caller owns the list.
    TStringList* ObtenerDireccionesIP();
    bool ValidarAccesoUsuario(const QString& pStMensaje, bool pBoBloqueado, bool pBoIgnorado);
    void SeleccionarEmpresaInicial();
    void AsignarFormatoFecha(const QString& pStFormato);
    // The launch-token check of the sign-on; raises when a token was required and none was left.
    void VerificarTokenLanzamiento(int pInResultado);

    // ---- permissions (Ugnnorma_permisos.cpp) ----
    void InterpretarPermisos();
    void AplicarPermisos(const QString& pStEditar, const QString& pStInsertar, const QString& pStBorrar,
                         const QString& pStConsultar, const QString& pStImprimir,
                         const QString& pStBorrarRegistro, const QString& pStBorrarGeneral,
                         const QString& pStActualizarRegistro, const QString& pStActualizarGeneral);
    // Edit, insert, delete and consult, in that order, for every suite navigator inside the container.
    void AplicarPermisosNavegadores(TWinControl* pWcContenedor, const QStringList& pLsPermisos);
    // Only an explicit "S" allows: a permission never applied, or one the string did not give, refuses.
    static bool Permitido(const QString& pStPermiso);

    // ---- company selection (Ugnnorma_empresas.cpp) ----
    void cmbEmpresaChange(TObject* Sender);
    void LlenarEmpresas(const TStringList& pSlCodigos, const TStringList& pSlNombres);
    void ColorearBarraEstado(TColor pClColor);

    // ---- main-dataset hooks and guards (Ugnnorma_eventos.cpp) ----
    void EncadenarEventosMaestro();
    void AfterOpenMaestro(TDataSet* DataSet);
    void BeforeDeleteMaestro(TDataSet* DataSet);
    void BeforeEditMaestro(TDataSet* DataSet);
    void BeforeInsertMaestro(TDataSet* DataSet);
    void dtsFrmDataChange(TObject* Sender, TField* Field);
    void DBGFrmKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void AbrirConsultaPrincipal();
    // The record-count panel, for the main dataset as it is now (0 while it is closed).
    void MostrarConteoRegistros();
    // The current record of the main dataset, by its stored values, and back to it once the rows are read
    // anew (stays where it is when the record is no longer there).
    void RecordarRegistro();
    void VolverAlRegistro();

    // ---- component wiring, captions and translation (Ugnnorma_componentes.cpp) ----
    void ConfigurarComponentes();
    void MostrarPrograma();
    void AsignarServidorComponentes();
    void CargarCursorAyuda();
    void ActivarLogDataset();
    void ActualizarImagenNotas();
    void MostrarInfoConexion(const QString& pStMotor, const QString& pStBase, const QString& pStServidor);
    void TraducirFormas();
    int ExecRemoteFunction(const QString& FunctionName, const Variant& pDataIn, Variant& pDataOut,
                           QString& pStError);

    // ---- initial filter and query by example (Ugnnorma_filtro.cpp) ----
    void AplicarFiltroInicial();
    void HallarVariyValor(QString& pCadena, bool& pBoCade, QString& pStVari, QString& pStValo);
    void DBQbe1Click(TObject* Sender);
    // A user without companies: nothing can be queried or changed on the screen.
    void BloquearSinEmpresa();

    // ---- main-query text helpers (Ugnnorma_sql.cpp) ----
    bool ConsultaTablaUnica();
    void HallarAliasTabla(QString& Alias);
    void GenerarSqlBorrado(TStringList* pStSql);
    Variant CasCont() const { return Variant(); }
    void SetCasCont(const Variant&) {}

    // ---- saved queries, audit-date filter, column sum (Ugnnorma_consultas.cpp) ----
    void TBtnFiltroClick(TObject* Sender);
    void PpFiltroPopup(TObject* Sender);
    void MyPopupHandler(TObject* Sender);
    void CrearControlesFiltroFecha();
    void SpFiltroFechaClick(TObject* Sender);
    void SpFecFiltrClick(TObject* Sender);
    void EdtFecFiltKeyPress(TObject* Sender, QChar& Key);
    void EdtFecFiltExit(TObject* Sender);
    // Hides the date panel, leaving the query as it is.
    void CerrarFiltroFecha();
    // The saved-query button's picture, given once whatever the sign-on reached.
    void DarImagenBotonFiltro();
    void SumatoriaColumna(TObject* Sender);

    // ---- record clipboard and view switching (Ugnnorma_registro.cpp) ----
    void SpeedButton2Click(TObject* Sender);
    void SpeedButton4Click(TObject* Sender);
    void spCopiarClick(TObject* Sender);
    void SpbPegarClick(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);
    void Tabla1Click(TObject* Sender);
    void QBE1Click(TObject* Sender);
    void DBGFrmDblClick(TObject* Sender);
    void DBGFrmKeyPress(TObject* Sender, QChar& Key);
    // The navigator's and the tool panel's commands in "&Edición", each with its key.
    void CrearComandosTeclado();

    // ---- group delete and group update (Ugnnorma_grupo.cpp) ----
    void LogRegistro1Click(TObject* Sender);
    void LogGeneral1Click(TObject* Sender);
    void LogRegistro2Click(TObject* Sender);
    void LogGeneral2Click(TObject* Sender);
    void RegistrarLogGrupo(const QString& pStSentencia, const QString& pStTipo);
    void GenerarEstructuraActualizacion();

    // ---- data exports (Ugnnorma_exportar.cpp) ----
    void SpBExcelClick(TObject* Sender);
    void spAccessExportClick(TObject* Sender);
    void Texto1Click(TObject* Sender);
    void MnuIExportXMLClick(TObject* Sender);
    void ExportarArchivo(short pSmTipo, const QString& pStArchivo);
    bool CampoExportable(TField* pField);
    void ExpExcelOnCalcFields(TDataSet* DataSet);
    // Whether the user may take rows out of the screen (the print permission, granted explicitly).
    bool ExportacionPermitida() const;
    // The detail dataset of a detail export, its statement extended by the main query's conditions and order
    // and opened.
    TDataSet* PrepararDetalleExcel(TMDatasetToExportItem& pItem);
    // The Excel export over the screen's own select part (gStSqlExcel), on CdsTmpExpExcel.
    void ExportarSelectExcel();
    void AgregarCampoNivel(const QString& pStNombre, int pInTamano, const QString& pStEtiqueta);

    // ---- grid colours and column chooser (Ugnnorma_grilla.cpp) ----
    void ColorFoco1Click(TObject* Sender);
    void ColorFilaA1Click(TObject* Sender);
    void ColorFilaB1Click(TObject* Sender);
    void DesactivarColores1Click(TObject* Sender);
    void ColoresDefault1Click(TObject* Sender);
    void CustomColor(TObject* Sender);
    void GuardarColoresGrilla();
    void CrearMenuColumnas();
    void SetupColumnaGrilla(TObject* Sender);

private:
    // The colours kept by the last closing question, applied to the grid when the screen is made.
    void AplicarColoresGuardados();

public:
    // ---- help, hints and About box (Ugnnorma_ayuda.cpp) ----
    void MostrarAyuda(TObject* Sender);
    void ObjectMouseEnter(TObject* Sender);
    void ObjectMouseLeave(TObject* Sender);
    void MostrarHintControl(TControlMixin* pControl);
    void ImgMireloClick(TObject* Sender);
    void AcercadeMirelo1Click(TObject* Sender);
    void zzz1Click(TObject* Sender);
    void Ayuda1Click(TObject* Sender);
    void GenerarPaginaErrorAyuda(const QString& pStTexto);

    // ---- run-time tool menus (Ugnnorma_menus.cpp) ----
    void CargarImagenesMenu();
    void CrearMenuHerramientas();
    void CrearMenuReportes();
    void CrearMenuGraficas();
    void CrearMenuWord();
    void CrearMenuReglas();
    int ObtenerCodigoMenu(const QString& pStCaption);

private:
    // Rebuilds the definition submenu at that place of "Herramientas": the three fixed items with their
    // commands, then, when the program has stored definitions, a separator and one item per row.
    void LlenarSubmenuDefiniciones(int pInPosicion, const QString& pStSql, const QString& pStParametro,
                                   const QString& pStNumero, const QString& pStNombre,
                                   const QStringList& pLsFijos, const QString& pStFila);

public:
    // ---- plug-in libraries and the exception display (Ugnnorma_librerias.cpp) ----
    void AppException(TObject* Sender, Exception& E);
    void GenerarReportes1Click(TObject* Sender);
    void SpdBttnGraphClick(TObject* Sender);
    void EditarGraficaDinamicaClick(TObject* Sender);
    void Eliminar2Click(TObject* Sender);
    void ClickGraficaDinamica(TObject* Sender);
    void SpdBttnCorreoClick(TObject* Sender);
    void Correo2Click(TObject* Sender);
    quintptr gHMOpError = 0, gHMOpManRepo = 0, gHMOprGrafica = 0, gHMOpCorreo = 0;

private:
    // The error display's kind letter for an exception ("R", "D", "C", "X"; "G" without one); none for
    // running out of memory, which is never shown.
    static QChar LetraExcepcion(const Exception* E);
    // The export of a library kept in the handle, loading it first when the handle is zero; nullptr when the
    // library lacks it. A library that cannot be loaded raises the message.
    void* ExportacionLibreria(quintptr& pHandle, const char* pLibreria, const QString& pStMensaje,
                              const char* pExportacion);
    // The connection the main dataset names as its remote server.
    XDCOMConnection* ConexionLibrerias() const;
    // The charts library's edit or delete list (same arguments), then the charts submenu again.
    void ListaGraficas(const char* pExportacion);

public:
    // ---- dynamic-report commands (Ugnnorma_reportes.cpp) ----
    void SpdBttnReportesClick(TObject* Sender);
    void ClickReporteDinamico(TObject* Sender);
    void EditarReporteDinamicos1Click(TObject* Sender);
    void EliminarReportesDinamicos1Click(TObject* Sender);
    class TPosicionReporte;
    QString TituloReportes() const;

    // ---- Word-merge commands (Ugnnorma_word.cpp) ----
    void SpBAyudaClick(TObject* Sender);
    void ClickCombinacionWord(TObject* Sender);
    void EditarCombinacionWord1Click(TObject* Sender);
    void EliminarCombinacionWord1Click(TObject* Sender);

    // A run-time menu item bound to a published handler.
    TMenuItem* CrearItemComando(TMenuItem* pMiPadre, const QString& pStNombre, const QString& pStCaption,
                                const QString& pStManejador);

    bool TrazaActiva() const { return gBoTraza; }

    // Sign-on results kept for the About box.
    QString gStSvrVersion, gStSvrDate;
    // The folder of the screen's saved queries.
    QString gStCarpetaConsultas;

    // Components of the form definition, by their names.
    XDCOMConnection* DCOMCnction = nullptr;
    TDataSource* dtsFrm = nullptr;
    XClientDataSet* CdsTemporal = nullptr;
    XClientDataSet* CdsGnEmpre = nullptr;
    XClientDataSet* CdsTmpExpExcel = nullptr;
    TMDatasetLog* MDtstLgFrm = nullptr;
    TApplicationEvents* ApplicationEvents = nullptr;
    TSaveDialog* Exportar = nullptr;
    TColorDialog* ColorGrilla = nullptr;
    TPopupMenu *PpFiltro = nullptr, *PpMGrilla = nullptr;
    TMenuItem *ColorFoco1 = nullptr, *DesactivarColores1 = nullptr, *ColoresDefault1 = nullptr,
              *ColorFilaA1 = nullptr, *ColorFilaB1 = nullptr;
    TMainMenu* MMnFrm = nullptr;
    TMenuItem *Archivo1 = nullptr, *GenerarReportes1 = nullptr, *Imprimir3 = nullptr,
              *PrepararPgina1 = nullptr, *Imprimir1 = nullptr, *Edicion1 = nullptr, *Cortar1 = nullptr,
              *Copiar1 = nullptr, *Pegar1 = nullptr, *QBE1 = nullptr, *Tabla1 = nullptr,
              *BorradoenGrupo1 = nullptr, *LogRegistro1 = nullptr, *LogGeneral1 = nullptr,
              *ActualizacionenGrupo1 = nullptr, *LogRegistro2 = nullptr, *LogGeneral2 = nullptr,
              *Exportar1 = nullptr, *Texto1 = nullptr, *MnuIExportXML = nullptr, *Correo1 = nullptr,
              *N1 = nullptr, *Ayuda1 = nullptr, *N4 = nullptr, *zzz1 = nullptr, *N5 = nullptr,
              *AcercadeMirelo1 = nullptr, *InfoBde = nullptr;
    TMSDBQbe* DBQbe1 = nullptr;
    TMNavegador* MNvgdrFrm = nullptr;
    TMireloDBgrid* DBGFrm = nullptr;
    TMsCmbCodigo* cmbEmpresa = nullptr;
    TMNotas* NotasMirelo = nullptr;
    TScrollBox* ScBFrm = nullptr;
    TImage* ImgMirelo = nullptr;
    TPanel *PnlMenu = nullptr, *PnlEstado = nullptr, *Panel4 = nullptr, *PD = nullptr, *pnlUsuario = nullptr,
           *pnlPrograma = nullptr, *pnlEmpresa = nullptr, *pnlMotor = nullptr, *Panel2 = nullptr,
           *PnlGrdFrm = nullptr, *PnlFiltQbe = nullptr, *PnlFecFilt = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* TBtnFiltro = nullptr;
    TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton4 = nullptr,
                 *spbReporte = nullptr, *spbPreview = nullptr, *SpdBttnCorreo = nullptr,
                 *SpdBttnGraph = nullptr, *SpdBttnReportes = nullptr, *SpBAyuda = nullptr,
                 *SpExportaExcel = nullptr, *spAccessExport = nullptr, *SpFiltroFecha = nullptr;
    // Made at run time by CrearControlesFiltroFecha.
    TImageList* ImageList1 = nullptr;
    TBitBtn* SpFecFiltr = nullptr;
    TEdit *EdtFecIfil = nullptr, *EdtFecFfil = nullptr;

protected:
    // The show handler runs the start-up sequence once per screen: the form library shows the form again when
    // the host places it in its own window, and a second sign-on would chain the dataset hooks onto
    // themselves.
    bool FBoInicioEjecutado = false;
    // The form's updatable fields, built at sign-on for the group update; the form owns the records.
    TList<TArregloCampos> Lista;
    // True until the first query builds the definition submenus.
    bool Bandera = false;
    bool gBoTraza = false;
    bool gBoCopyPaste = false;
    // A wrong date of the date panel being told: other exits wait until the message is gone.
    bool FBoFechaPendiente = false;
    // The control that had the focus when a modal window disabled the screen.
    QPointer<QWidget> FWgFocoModal;
    // The record kept by RecordarRegistro.
    QStringList FLsCamposRegistro;
    Variant FVrValoresRegistro;

private:
    // Each capability publishes its handlers and binds the form definition's events to them.
    void PublicarManejadores();
    void PublicarCiclo();
    void PublicarEmpresas();
    void PublicarEventos();
    void PublicarFiltro();
    void PublicarConsultas();
    void PublicarRegistro();
    void PublicarGrupo();
    void PublicarExportar();
    void PublicarGrilla();
    void PublicarAyuda();
    void PublicarLibrerias();
    void PublicarReportes();
    void PublicarWord();
    void CrearMenuPrincipal();
    void CrearComponentes();
    // The grid and the form view share the data area: one shows (and takes the keys) at a time.
    void VincularVistas();
    // Gives the application and the main dataset back the handlers they had before the sign-on, so the
    // process never calls into a screen that no longer exists.
    void RestaurarEventosAplicacion();
    // The program's flag variables from GN_DBREN, and the flags menu item that follows them.
    void CargarVariablesFlags();
    // Automatic editing on while the main dataset has rows; without rows, off, and no edit button.
    void DeshabilitarSinRegistros(TDataSet* DataSet);

    std::unique_ptr<Ui::TfrmFormaMaestro> ui;
    bool FEventosAplicacion = false;
    QPointer<TDataSet> FDsMaestro;
    // The main dataset's own handlers, called after the master form's guards let an action through.
    std::function<void(TDataSet*)> FAfterOpen, FBeforeDelete, FBeforeEdit, FBeforeInsert;
};

// Set only by PFormCreate.
extern QPointer<TfrmFormaMaestro> frmFormaMaestro;
