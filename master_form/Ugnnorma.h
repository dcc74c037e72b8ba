#pragma once
// The general master maintenance form of the suite and the session of the signed-on user, which every screen
// built on it and every tool it opens reads from here.
#include "FrmCliAncestro.h"
#include "Variant.h"

#include <QList>
#include <QPointer>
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
class XDCOMConnection;
class XClientDataSet;
class TMSDBQbe;
class TMNavegador;
class TMireloDBgrid;
class TMsCmbCodigo;
class TMNotas;
class TApplicationEvents;
class TStringList;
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

// One updatable field of the main dataset, as the group update offers it.
struct TArregloCampos {
    QString Campo;
    QString Titulo;
    int Tipo = 0;
    int Tamano = 0;
};

// ---- the master form -------------------------------------------------------------------------------------
class TfrmFormaMaestro : public TFrmCliAncestro {
    Q_OBJECT
public:
    explicit TfrmFormaMaestro(QObject* owner = nullptr);
    ~TfrmFormaMaestro() override;

    // Published handlers (the form definition binds them by these names).
    void GnNormaFormCreate(TObject* Sender);
    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void cmbEmpresaChange(TObject* Sender);
    void AfterOpenMaestro(TDataSet* DataSet);
    void BeforeDeleteMaestro(TDataSet* DataSet);
    void BeforeEditMaestro(TDataSet* DataSet);
    void BeforeInsertMaestro(TDataSet* DataSet);
    void dtsFrmDataChange(TObject* Sender, TField* Field);
    void DBGFrmKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void ObjectMouseEnter(TObject* Sender);
    void ObjectMouseLeave(TObject* Sender);
    void MostrarAyuda(TObject* Sender);
    void AppException(TObject* Sender, Exception& E);

    // Session and sign-on.
    void CargarParametrosSesion();
    // The local IPv4 addresses in dotted form, possibly none; the caller owns the list.
    TStringList* ObtenerDireccionesIP();
    bool ValidarAccesoUsuario(const QString& pStMensaje, bool pBoBloqueado, bool pBoIgnorado);
    void SeleccionarEmpresaInicial();
    void AsignarFormatoFecha(const QString& pStFormato);
    // The launch-token check of the sign-on; raises when a token was required and none was left.
    void VerificarTokenLanzamiento(int pInResultado);

    // Steps of the start-up sequence.
    void ConfigurarComponentes();
    void EncadenarEventosMaestro();
    void MostrarPrograma();
    void InterpretarPermisos();
    void AplicarPermisos(const QString& pStEditar, const QString& pStInsertar, const QString& pStBorrar,
                         const QString& pStConsultar, const QString& pStImprimir,
                         const QString& pStBorrarRegistro, const QString& pStBorrarGeneral,
                         const QString& pStActualizarRegistro, const QString& pStActualizarGeneral);
    // Edit, insert, delete and consult, in that order, for every suite navigator inside the container.
    void AplicarPermisosNavegadores(TWinControl* pWcContenedor, const QStringList& pLsPermisos);
    // Only an explicit "S" allows: a permission never applied, or one the string did not give, refuses.
    static bool Permitido(const QString& pStPermiso);
    void AsignarServidorComponentes();
    void LlenarEmpresas(const TStringList& pSlCodigos, const TStringList& pSlNombres);
    void ColorearBarraEstado(TColor pClColor);
    void AplicarFiltroInicial();
    void AbrirConsultaPrincipal();
    void CargarCursorAyuda();
    void ActivarLogDataset();
    void ActualizarImagenNotas();
    void CargarImagenesMenu();
    void CrearMenuHerramientas();
    void GenerarEstructuraActualizacion();
    void CrearMenuColumnas();
    void CrearControlesFiltroFecha();
    void MostrarInfoConexion(const QString& pStMotor, const QString& pStBase, const QString& pStServidor);
    void TraducirFormas();

    // Resize operations behind the host's exports.
    void CambiarAltura(int Alto);
    void CambiarTamano(int Alto, int Ancho);

    // Adopts the host's window as the application's and creates a bare master form.
    static void PFormCreate(HWND hostWindow);

    bool TrazaActiva() const { return gBoTraza; }

    // Sign-on results kept for the About box.
    QString gStSvrVersion, gStSvrDate;

    // Components of the form definition, by their names.
    XDCOMConnection* DCOMCnction = nullptr;
    TDataSource* dtsFrm = nullptr;
    XClientDataSet* CdsTemporal = nullptr;
    XClientDataSet* CdsGnEmpre = nullptr;
    TApplicationEvents* ApplicationEvents = nullptr;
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
    TPanel *PnlMenu = nullptr, *PnlEstado = nullptr, *Panel4 = nullptr, *PD = nullptr, *pnlUsuario = nullptr,
           *pnlPrograma = nullptr, *pnlEmpresa = nullptr, *pnlMotor = nullptr;
    TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton4 = nullptr,
                 *spbReporte = nullptr, *spbPreview = nullptr, *SpdBttnCorreo = nullptr,
                 *SpdBttnGraph = nullptr, *SpdBttnReportes = nullptr, *SpBAyuda = nullptr,
                 *SpExportaExcel = nullptr, *spAccessExport = nullptr;

protected:
    // The show handler runs the start-up sequence once per screen: the form library shows the form again when
    // the host places it in its own window, and a second sign-on would chain the dataset hooks onto
    // themselves.
    bool FBoInicioEjecutado = false;
    // The form's updatable fields, built at sign-on for the group update.
    QList<TArregloCampos>* Lista = nullptr;
    // True until the first query builds the definition submenus.
    bool Bandera = false;
    bool gBoTraza = false;
    bool gBoCopyPaste = false;

private:
    void CrearMenuPrincipal();
    void PublicarManejadores();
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
