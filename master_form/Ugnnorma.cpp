// The master maintenance form: its components, the session values of the unit, creation, closing, destruction
// and the resize operations the host reaches through the module's exports.
#include "Ugnnorma.h"

#include "ui_Ugnnorma.h"

#include "Buttons.h"
#include "DB.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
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

    DCOMCnction = new XDCOMConnection(this);
    DCOMCnction->SetName(QStringLiteral("DCOMCnction"));
    dtsFrm = new TDataSource(this);
    dtsFrm->SetName(QStringLiteral("dtsFrm"));
    CdsTemporal = new XClientDataSet(this);
    CdsTemporal->SetName(QStringLiteral("CdsTemporal"));
    CdsTemporal->ProviderName = QStringLiteral("DtsPTemporal");
    CdsTemporal->SetRemoteServer(DCOMCnction);
    CdsGnEmpre = new XClientDataSet(this);
    CdsGnEmpre->SetName(QStringLiteral("CdsGnEmpre"));
    CdsGnEmpre->ProviderName = QStringLiteral("DtsGnEmpre");
    CdsGnEmpre->SetRemoteServer(DCOMCnction);
    CdsGnEmpre->Params().CreateParam(ftSmallint, QStringLiteral("PSM_COD_EMPR"), ptInput);
    ApplicationEvents = new TApplicationEvents(this);
    ApplicationEvents->SetName(QStringLiteral("ApplicationEvents"));
    DBGFrm->SetDataSource(dtsFrm);
    MNvgdrFrm->SetDataSource(dtsFrm);
    NotasMirelo->TituloForma = QStringLiteral("Mirelo");
    CrearMenuPrincipal();
    PublicarManejadores();
}

TfrmFormaMaestro::~TfrmFormaMaestro() {
    RestaurarEventosAplicacion();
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
    Publish(QStringLiteral("GnNormaFormCreate"), this, &TfrmFormaMaestro::GnNormaFormCreate);
    Publish(QStringLiteral("FormCreate"), this, &TfrmFormaMaestro::FormCreate);
    Publish(QStringLiteral("FormClose"), this, &TfrmFormaMaestro::FormClose);
    Publish(QStringLiteral("FormDestroy"), this, &TfrmFormaMaestro::FormDestroy);
    Publish(QStringLiteral("cmbEmpresaChange"), this, &TfrmFormaMaestro::cmbEmpresaChange);
    Publish(QStringLiteral("dtsFrmDataChange"), this, &TfrmFormaMaestro::dtsFrmDataChange);
    Publish(QStringLiteral("DBGFrmKeyDown"), this, &TfrmFormaMaestro::DBGFrmKeyDown);
    Bind(QString(), &TForm::OnCreate, QStringLiteral("GnNormaFormCreate"));
    Bind(QString(), &TForm::OnShow, QStringLiteral("FormCreate"));
    Bind(QString(), &TForm::OnClose, QStringLiteral("FormClose"));
    Bind(QString(), &TForm::OnDestroy, QStringLiteral("FormDestroy"));
    Bind(QStringLiteral("cmbEmpresa"), &TMsCmbCodigo::OnChange, QStringLiteral("cmbEmpresaChange"));
    Bind(QStringLiteral("dtsFrm"), &TDataSource::OnDataChange, QStringLiteral("dtsFrmDataChange"));
    Bind(QStringLiteral("DBGFrm"), &TControlMixin::OnKeyDown, QStringLiteral("DBGFrmKeyDown"));
}

// ---- lifecycle -------------------------------------------------------------------------------------------
void TfrmFormaMaestro::GnNormaFormCreate(TObject* Sender) {
    delete gRntmComps;
    gRntmComps = new TMListComponents();
    // Run-time menu "&Parámetros", placed where "?" stands so that "?" moves one place to the right.
    auto* parametros = new TMenuItem(this);
    parametros->SetName(QStringLiteral("MnuParametros"));
    parametros->SetCaption(QStringLiteral("&Parámetros"));
    gRntmComps->Add(parametros);
    MMnFrm->Items()->Add(parametros);
    parametros->SetMenuIndex(N1->MenuIndex());
    // The flags dialog is enabled by the company change once the program has flag variables.
    TMenuItem* flags = NuevoItem(this, parametros, "MnuIGnBrenf", QStringLiteral("Bren&Flags"));
    gRntmComps->Add(flags);
    TMenuItem* dependencias =
        NuevoItem(this, parametros, "MnuParametrosDependInfo", QStringLiteral("Librerías Vinculadas"));
    dependencias->OnClick = [this](TObject* s) { verDlgDependInfo(s); };
    gRntmComps->Add(dependencias);
    auto* lengua = new TMLngDefi(this);
    lengua->SetName(QStringLiteral("MLngDefiMirelo"));
    gRntmComps->Add(lengua);
}

void TfrmFormaMaestro::FormClose(TObject* Sender, TCloseAction& Action) {
    if (gBoColoresModificados &&
        MessageDlg(QStringLiteral("Desea Guardar La Nueva Configuración de Colores de La Grilla"),
                   mtConfirmation, mbYesNo, 0) == mrYes) {
        // Writing the grid colours (GuardarColoresGrilla) is not built yet.
    }
    try {
        if (DCOMCnction->Connected()) {
            QString programa = gStCodigoPrograma;
            DCOMCnction->AppServer().Call(QStringLiteral("ActualizarSalidas"), {&programa});
        }
    } catch (...) {
        // The exit bookkeeping never keeps the screen from closing.
    }
}

void TfrmFormaMaestro::FormDestroy(TObject* Sender) {
    delete Lista;
    Lista = nullptr;
    delete gSlVariablesFlags;
    gSlVariablesFlags = nullptr;
    delete gRntmComps;
    gRntmComps = nullptr;
    RestaurarEventosAplicacion();
}

// ---- resize ----------------------------------------------------------------------------------------------

// A limit of zero or less is no limit.
void TfrmFormaMaestro::CambiarAltura(int Alto) {
    Constraints().SetMaxHeight(qMax(0, Alto - 18));
}

void TfrmFormaMaestro::CambiarTamano(int Alto, int Ancho) {
    Constraints().SetMaxHeight(qMax(0, Alto - 18));
    Constraints().SetMaxWidth(qMax(0, Ancho - 2));
}

void TfrmFormaMaestro::PFormCreate(HWND hostWindow) {
    Application->SetHandle(hostWindow);
    TfrmFormaMaestro* f = nullptr;
    Application->CreateForm(f);
    frmFormaMaestro = f;
}
