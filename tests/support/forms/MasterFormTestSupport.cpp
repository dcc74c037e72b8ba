#include "MasterFormTestSupport.h"

#include "DemoDatabase.h"
#include "Libraries.h"
#include "LocalServerRegistry.h"
#include "MNavegador.h"
#include "MNotas.h"
#include "MSDBQbe.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "ServerCore.h"
#include "ServerIdentities.h"
#include "StringList.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

QString DemoDatabasePath() {
    return SharedDemo().Path();
}

TFrmPrueba::TFrmPrueba(QObject* owner) : TfrmFormaMaestro(owner) {
    setObjectName(QStringLiteral("FrmPrueba"));
    NotasMirelo->TituloForma = QStringLiteral("Maestro Parametros Disponibilidad");
    QryPrueba = new XClientDataSet(this);
    QryPrueba->SetName(QStringLiteral("QryPrueba"));
    QryPrueba->ProviderName = QStringLiteral("DtsPNmTesal");
    QryPrueba->SetCommandText(QStringLiteral("SELECT * FROM NM_TESAL\r\n"));
    QryPrueba->SetRemoteServer(DCOMCnction);
    AddField(QryPrueba, ftSmallint, QStringLiteral("COD_EMPR"));
    AddField(QryPrueba, ftSmallint, QStringLiteral("COD_GRUT"));
    Publish(QStringLiteral("FormCreate"), this, &TFrmPrueba::FormCreate);
}

void TFrmPrueba::FormCreate(TObject* Sender) {
    if (FBoInicioEjecutado) return;
    dtsFrm->SetDataSet(QryPrueba);
    DBQbe1->SetDataset(QryPrueba);
    gStCodigoPrograma = QStringLiteral("MNmTesal");
    if (AntesDeIniciar) AntesDeIniciar(this);
    TfrmFormaMaestro::FormCreate(Sender);
}

TServidorDoble::TServidorDoble(const QString& dbPath) {
    TServerOptions o;
    o.DbSpec = QStringLiteral("sqlite:") + dbPath;
    m_core = TServerCore::Create(o);
    m_sesion = m_core->NewSession(QStringLiteral("prueba"));
}

namespace {

// The class under which a double serves, and what each connection to it gets: the calls go to the double,
// which stays the test's.
const QString kGuidDoble = QStringLiteral("{7E57D0B1-E000-4000-8000-00000000D0B1}");
const QString kNombreDoble = QStringLiteral("MireloPruebas.ServidorDoble");
const QString kTokenDoble = QStringLiteral("7e57d0b1e0004000");

class TAccesoDoble : public IAppServer {
public:
    explicit TAccesoDoble(TServidorDoble* doble) : m_doble(doble) {}
    Variant Invoke(const QString& method, TVariantArray& args) override {
        return m_doble->Invoke(method, args);
    }

private:
    TServidorDoble* m_doble;
};

} // namespace

TServidorDoble::~TServidorDoble() {
    if (m_registrado) UnregisterLocalServer(kGuidDoble);
    m_sesion.reset();
    m_core.reset();
}

void TServidorDoble::Registrar() {
    RegisterLocalServer(kGuidDoble, kNombreDoble, kTokenDoble, [this]() -> std::unique_ptr<IAppServer> {
        return std::make_unique<TAccesoDoble>(this);
    });
    m_registrado = true;
    gStServerGuidNet = kGuidDoble;
    gStServerNameNet = kNombreDoble;
    gStServerPublicT = kTokenDoble;
}

Variant TServidorDoble::Invoke(const QString& method, TVariantArray& args) {
    Llamadas << method;
    Registro.emplace_back(method, args);
    if (Variant propio; Responder && Responder(method, args, propio)) return propio;
    Variant r = m_sesion->Invoke(method, args);
    if (method == QLatin1String("ProgramLogin") && ReescribirLogin) {
        while (args.size() < SignOnArg::Count)
            args.emplace_back();
        QString error = args[SignOnArg::Error].AsString();
        ReescribirLogin(r, args[SignOnArg::Result], error);
        args[SignOnArg::Error] = Variant(error);
    }
    return r;
}

void PrepararSesion(const QString& usuario, const QString& clave, const QString& permisos) {
    LimpiarSesion();
    gStProtocolo = QStringLiteral("SQLITE");
    gStServidor = DemoDatabasePath();
    gStUsuario = usuario;
    gStClave = clave;
    gStPermisos = permisos;
    gStCliVersion = QStringLiteral("1.0.0");
    gStCliFecha = QStringLiteral("15/03/2024 10:20:00");
    gStServerGuid = QString::fromUtf16(ServerIdentities::RemoteClassGuid);
    gStServerName = QString::fromUtf16(ServerIdentities::RemoteServerName);
    gStServerGuidNet = QString::fromUtf16(ServerIdentities::LocalClassGuid);
    gStServerNameNet = QString::fromUtf16(ServerIdentities::LocalServerName);
    gStServerPublicT = QString::fromUtf16(ServerIdentities::LocalPublicKeyToken);
}

void PantallaTest::SetUp() {
    DemoDatabasePath();
    dialogos.AutoAcknowledge = true;
    SetPluginFolder(sinLibrerias.path());
}

void PantallaTest::TearDown() {
    if (forma) FreeComponent(forma);
    forma = nullptr;
    DestroyApplication();
    SetPluginFolder(QString());
    LimpiarSesion();
}

void PantallaTest::Crear(TServidorDoble* doble) {
    forma = new TFrmPrueba(Application.get());
    if (doble)
        forma->AntesDeIniciar = [doble](TFrmPrueba* f) { f->DCOMCnction->SetAppServerOverride(doble); };
    Application->AddOwned(forma);
    RunAfterConstruction(forma);
}

std::string PantallaTest::Textos() const {
    QStringList t;
    for (const TDialogRequest& r : dialogos.Dialogs())
        t << r.Text;
    return t.join(QStringLiteral(" | ")).toStdString();
}
