// The master maintenance form: its components, the session values of the unit, creation, closing, destruction
// and the resize operations the host reaches through the module's exports.
#include "Ugnnorma.h"

#include "ui_Ugnnorma.h"

#include "Buttons.h"
#include "ComCtrls.h"
#include "DB.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "MDatasetLog.h"
#include "MListComponents.h"
#include "MLngDefi.h"
#include "MNavegador.h"
#include "MNotas.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "StringList.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

// ---- session values --------------------------------------------------------------------------------------
QString gStProtocolo, gStDatoLogin, gStServidor, gStUsuario, gStClave, gStPermisos, gStFiltro, gStCliVersion,
    gStCliFecha;
QString gStServerGuid, gStServerName, gStServerGuidNet, gStServerNameNet, gStServerPublicT;
QString gStCodigoPrograma, gStUsuarioActual, gStUsuarioWindows, gStClaveActual, gStEmpresaActual,
    gStEmpresaUsuario, gStTipoUsuario;
short gSmPosTipoUsuario = 0;
bool gBoFiltroExterno = false, gBoUsuarioAuditor = false;
QString gStPermBorrar, gStPermEditar, gStPermInsertar, gStPermConsultar, gStPermImprimir;
QString gStDireccionIP, gStSqlPrincipal;
bool gBoColoresModificados = false;
TStringList* gSlVariablesFlags = nullptr;
Variant gVrPortapapeles;
QString gStSqlExcel;

QPointer<TfrmFormaMaestro> frmFormaMaestro;

// The glyphs live in the library's resources; a static library keeps them only when something refers to them.
static void CargarGlyphs() {
    Q_INIT_RESOURCE(glyphs);
}

void LimpiarSesion() {
    for (QString* s :
         {&gStProtocolo,     &gStDatoLogin,      &gStServidor,      &gStUsuario,       &gStClave,
          &gStPermisos,      &gStFiltro,         &gStCliVersion,    &gStCliFecha,      &gStServerGuid,
          &gStServerName,    &gStServerGuidNet,  &gStServerNameNet, &gStServerPublicT, &gStCodigoPrograma,
          &gStUsuarioActual, &gStUsuarioWindows, &gStClaveActual,   &gStEmpresaActual, &gStEmpresaUsuario,
          &gStTipoUsuario,   &gStPermBorrar,     &gStPermEditar,    &gStPermInsertar,  &gStPermConsultar,
          &gStPermImprimir,  &gStDireccionIP,    &gStSqlPrincipal,  &gStSqlExcel})
        s->clear();
    gSmPosTipoUsuario = 0;
    gBoFiltroExterno = gBoUsuarioAuditor = gBoColoresModificados = false;
    gVrPortapapeles = Variant();
}

namespace {

// The unit's initialisation and finalisation. The Windows build initialised COM for the loading thread here;
// nothing on this platform needs it, so loading only starts with every value empty, and unloading clears them
// again (the password above all) before the library goes away.
struct TInicializacionUnidad {
    ~TInicializacionUnidad() { LimpiarSesion(); }
} gInicializacionUnidad;

} // namespace

// ---- construction ----------------------------------------------------------------------------------------
TfrmFormaMaestro::TfrmFormaMaestro(QObject* owner)
    : TFrmCliAncestro(owner), ui(std::make_unique<Ui::TfrmFormaMaestro>()) {
    CargarGlyphs();
    SetupUi(*ui);
    setObjectName(QStringLiteral("frmFormaMaestro"));
    PnlMenu = ui->PnlMenu;
    PnlEstado = ui->PnlEstado;
    Panel4 = ui->Panel4;
    PD = ui->PD;
    pnlUsuario = ui->pnlUsuario;
    pnlPrograma = ui->pnlPrograma;
    pnlEmpresa = ui->pnlEmpresa;
    pnlMotor = ui->pnlMotor;
    SpeedButton1 = ui->SpeedButton1;
    SpeedButton2 = ui->SpeedButton2;
    SpeedButton4 = ui->SpeedButton4;
    spbReporte = ui->spbReporte;
    spbPreview = ui->spbPreview;
    SpdBttnCorreo = ui->SpdBttnCorreo;
    SpdBttnGraph = ui->SpdBttnGraph;
    SpdBttnReportes = ui->SpdBttnReportes;
    SpBAyuda = ui->SpBAyuda;
    SpExportaExcel = ui->SpExportaExcel;
    spAccessExport = ui->spAccessExport;
    DBQbe1 = ui->DBQbe1;
    MNvgdrFrm = ui->MNvgdrFrm;
    DBGFrm = ui->DBGFrm;
    cmbEmpresa = ui->cmbEmpresa;
    NotasMirelo = ui->NotasMirelo;
    ScBFrm = ui->ScBFrm;
    ImgMirelo = ui->ImgMirelo;
    Panel2 = ui->Panel2;
    PnlGrdFrm = ui->PnlGrdFrm;
    PnlFiltQbe = ui->PnlFiltQbe;
    PnlFecFilt = ui->PnlFecFilt;
    ToolBar1 = ui->ToolBar1;
    TBtnFiltro = ui->TBtnFiltro;
    SpFiltroFecha = ui->SpFiltroFecha;

    CrearComponentes();
    CrearMenuPrincipal();
    VincularVistas();
    PublicarManejadores();
}

TfrmFormaMaestro::~TfrmFormaMaestro() {
    RestaurarEventosAplicacion();
    TFrmGnUpdate::PLsGn_LiberarEstructura(Lista);
}

namespace {

template <class T> T* Nuevo(QObject* owner, const char* nombre) {
    auto* c = new T(owner);
    c->SetName(QString::fromLatin1(nombre));
    return c;
}

} // namespace

// The form definition's non-visual components.
void TfrmFormaMaestro::CrearComponentes() {
    DCOMCnction = Nuevo<XDCOMConnection>(this, "DCOMCnction");
    dtsFrm = Nuevo<TDataSource>(this, "dtsFrm");
    CdsTemporal = Nuevo<XClientDataSet>(this, "CdsTemporal");
    CdsTemporal->ProviderName = QStringLiteral("DtsPTemporal");
    CdsTemporal->SetRemoteServer(DCOMCnction);
    CdsGnEmpre = Nuevo<XClientDataSet>(this, "CdsGnEmpre");
    CdsGnEmpre->ProviderName = QStringLiteral("DtsGnEmpre");
    CdsGnEmpre->SetRemoteServer(DCOMCnction);
    CdsGnEmpre->Params().CreateParam(ftSmallint, QStringLiteral("PSM_COD_EMPR"), ptInput);
    CdsTmpExpExcel = Nuevo<XClientDataSet>(this, "CdsTmpExpExcel");
    CdsTmpExpExcel->ProviderName = QStringLiteral("DtsPExpExcel");
    CdsTmpExpExcel->SetRemoteServer(DCOMCnction);
    CdsTmpExpExcel->Company = 0;
    CdsTmpExpExcel->XAuditFields = false;
    MDtstLgFrm = Nuevo<TMDatasetLog>(this, "MDtstLgFrm");
    MDtstLgFrm->SetActivo(true);
    MDtstLgFrm->TiempoCierre = 60000;
    ApplicationEvents = Nuevo<TApplicationEvents>(this, "ApplicationEvents");
    Exportar = Nuevo<TSaveDialog>(this, "Exportar");
    Exportar->Title = QStringLiteral("Mirelo - Exportar ");
    ColorGrilla = Nuevo<TColorDialog>(this, "ColorGrilla");
    PpFiltro = Nuevo<TPopupMenu>(this, "PpFiltro");
    PpMGrilla = Nuevo<TPopupMenu>(this, "PpMGrilla");
    auto item = [this](const char* nombre, const char* caption) {
        auto* i = Nuevo<TMenuItem>(this, nombre);
        i->SetCaption(QString::fromUtf8(caption));
        PpMGrilla->Items()->Add(i);
        return i;
    };
    ColorFoco1 = item("ColorFoco1", "Color Foco");
    DesactivarColores1 = item("DesactivarColores1", "Desactivar Colores");
    ColoresDefault1 = item("ColoresDefault1", "Colores Default");
    ColorFilaA1 = item("ColorFilaA1", "Color Fila A");
    ColorFilaB1 = item("ColorFilaB1", "Color Fila B");

    DBGFrm->SetDataSource(dtsFrm);
    DBGFrm->SetPopupMenu(PpMGrilla);
    MNvgdrFrm->SetDataSource(dtsFrm);
    TBtnFiltro->SetDropdownMenu(PpFiltro);
    NotasMirelo->TituloForma = QStringLiteral("Mirelo");
}

namespace {

TMenuItem* NuevoItem(QObject* owner, TMenuItem* padre, const char* nombre, const QString& caption) {
    auto* item = new TMenuItem(owner);
    item->SetName(QString::fromLatin1(nombre));
    item->SetCaption(caption);
    padre->Add(item);
    return item;
}

} // namespace

void TfrmFormaMaestro::CrearMenuPrincipal() {
    MMnFrm = new TMainMenu(this);
    MMnFrm->SetName(QStringLiteral("MMnFrm"));
    TMenuItem* raiz = MMnFrm->Items();
    Archivo1 = NuevoItem(this, raiz, "Archivo1", QStringLiteral("&Archivo"));
    GenerarReportes1 = NuevoItem(this, Archivo1, "GenerarReportes1", QStringLiteral("Generar Reportes"));
    NuevoItem(this, Archivo1, "N2", QStringLiteral("-"));
    Imprimir3 = NuevoItem(this, Archivo1, "Imprimir3", QStringLiteral("Presentacion Preliminar"));
    PrepararPgina1 = NuevoItem(this, Archivo1, "PrepararPgina1", QStringLiteral("Preparar Página ..."));
    Imprimir1 = NuevoItem(this, Archivo1, "Imprimir1", QStringLiteral("Imprimir ..."));

    Edicion1 = NuevoItem(this, raiz, "Edicion1", QStringLiteral("&Edición"));
    Cortar1 = NuevoItem(this, Edicion1, "Cortar1", QStringLiteral("Cortar Registro"));
    Cortar1->SetVisible(false); // there is no cut command
    Copiar1 = NuevoItem(this, Edicion1, "Copiar1", QStringLiteral("Copiar Registro"));
    Pegar1 = NuevoItem(this, Edicion1, "Pegar1", QStringLiteral("Pegar Registro"));
    NuevoItem(this, Edicion1, "N3", QStringLiteral("-"));
    QBE1 = NuevoItem(this, Edicion1, "QBE1", QStringLiteral("QBE"));
    Tabla1 = NuevoItem(this, Edicion1, "Tabla1", QStringLiteral("Tabla"));
    CrearComandosTeclado();
    NuevoItem(this, Edicion1, "N6", QStringLiteral("-"));
    BorradoenGrupo1 = NuevoItem(this, Edicion1, "BorradoenGrupo1", QStringLiteral("Borrado en Grupo"));
    LogRegistro1 = NuevoItem(this, BorradoenGrupo1, "LogRegistro1", QStringLiteral("Log Registro"));
    LogGeneral1 = NuevoItem(this, BorradoenGrupo1, "LogGeneral1", QStringLiteral("Log General"));
    ActualizacionenGrupo1 =
        NuevoItem(this, Edicion1, "ActualizacionenGrupo1", QStringLiteral("Actualizacion en Grupo"));
    LogRegistro2 = NuevoItem(this, ActualizacionenGrupo1, "LogRegistro2", QStringLiteral("Log Registro"));
    LogGeneral2 = NuevoItem(this, ActualizacionenGrupo1, "LogGeneral2", QStringLiteral("Log General"));

    Exportar1 = NuevoItem(this, raiz, "Exportar1", QStringLiteral("E&xportar"));
    Texto1 = NuevoItem(this, Exportar1, "Texto1", QStringLiteral("Texto"));
    MnuIExportXML = NuevoItem(this, Exportar1, "MnuIExportXML", QStringLiteral("XML"));

    Correo1 = NuevoItem(this, raiz, "Correo1", QStringLiteral("Herramientas"));

    N1 = NuevoItem(this, raiz, "N1", QStringLiteral("?"));
    Ayuda1 = NuevoItem(this, N1, "Ayuda1", QStringLiteral("Ayuda"));
    N4 = NuevoItem(this, N1, "N4", QStringLiteral("-"));
    zzz1 = NuevoItem(this, N1, "zzz1", QStringLiteral("Calculadora"));
    N5 = NuevoItem(this, N1, "N5", QStringLiteral("-"));
    AcercadeMirelo1 = NuevoItem(this, N1, "AcercadeMirelo1", QStringLiteral("Acerca de Mirelo"));

    InfoBde = NuevoItem(this, raiz, "InfoBde", QString());
}

void TfrmFormaMaestro::PublicarManejadores() {
    PublicarCiclo();
    PublicarEmpresas();
    PublicarEventos();
    PublicarFiltro();
    PublicarConsultas();
    PublicarRegistro();
    PublicarGrupo();
    PublicarExportar();
    PublicarGrilla();
    PublicarAyuda();
    PublicarLibrerias();
    PublicarReportes();
    PublicarWord();
}

TMenuItem* TfrmFormaMaestro::CrearItemComando(TMenuItem* pMiPadre, const QString& pStNombre,
                                              const QString& pStCaption, const QString& pStManejador) {
    auto* item = new TMenuItem(this);
    if (!pStNombre.isEmpty()) item->SetName(pStNombre);
    item->SetCaption(pStCaption);
    if (!pStManejador.isEmpty()) item->OnClick = Handler<void(TObject*)>(pStManejador);
    pMiPadre->Add(item);
    return item;
}

// ---- the two views of the data area -----------------------------------------------------------------------
namespace {

// The grid shows only while the form view is hidden: the form view lies over the grid in the same panel, and
// a grid left visible under it would still take keys and edits the user cannot see.
class TVistasExclusivas : public QObject {
public:
    TVistasExclusivas(QWidget* forma, QWidget* grilla) : QObject(forma), m_grilla(grilla) {
        forma->installEventFilter(this);
    }

protected:
    // Only the form view's own show and hide: hiding the whole window must not bring the grid up under it.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (m_grilla && (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent))
            m_grilla->setVisible(e->type() == QEvent::HideToParent);
        return QObject::eventFilter(o, e);
    }

private:
    QPointer<QWidget> m_grilla;
};

} // namespace

void TfrmFormaMaestro::VincularVistas() {
    new TVistasExclusivas(ScBFrm, DBGFrm);
    DBGFrm->setVisible(ScBFrm->isHidden());
}
