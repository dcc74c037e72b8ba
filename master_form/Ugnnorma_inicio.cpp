// The sign-on and start-up sequence of the master form, run by its show handler while the screen is created.
#include "Ugnnorma.h"

#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Libraries.h"
#include "MNavegador.h"
#include "MNotas.h"
#include "MSDBQbe.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "PluginExports.h"
#include "Registry.h"
#include "StringList.h"
#include "System.h"
#include "WideStrings.h"
#include "XDCOMConnection.h"

#include "DB.h"

namespace {

// The token the launch-parameter library holds, cleared once read. No library or no exports: no token.
QString TomarTokenLibreria() {
    HMODULE h = LoadLibrary(QStringLiteral("MOpParams.dll"));
    if (!h) return QString();
    QString token;
    auto get = reinterpret_cast<TGetParams>(GetProcAddress(h, "GetParams"));
    auto set = reinterpret_cast<TSetParams>(GetProcAddress(h, "SetParams"));
    if (get && set) {
        BSTR valor = nullptr;
        get(&valor);
        token = BstrToQString(valor);
        SysFreeString(valor);
        set(nullptr);
    }
    FreeLibrary(h);
    return token;
}

// The token the menu leaves in the user's registry, cleared once read; the key is never created here.
QString TomarTokenRegistro() {
    TRegistry reg(KEY_ALL_ACCESS);
    reg.RootKey = HKEY_CURRENT_USER;
    QString token;
    if (reg.KeyExists(QStringLiteral("CoSymUndoAsq")) && reg.OpenKey(QStringLiteral("CoSymUndoAsq"), false)) {
        token = reg.ReadString(QStringLiteral("CusVerM"));
        reg.WriteString(QStringLiteral("CusVerM"), QString());
    }
    reg.CloseKey();
    return token;
}

} // namespace

void TfrmFormaMaestro::FormCreate(TObject* Sender) {
    if (FBoInicioEjecutado) return;
    FBoInicioEjecutado = true;
    Application->SetTitle(NotasMirelo->TituloForma);
    delete gSlVariablesFlags;
    gSlVariablesFlags = new TStringList();
    {
        std::unique_ptr<TStringList> direcciones(ObtenerDireccionesIP());
        gStDireccionIP = direcciones->Count() > 0 ? direcciones->Strings(0) : QString();
    }
    gStSqlExcel.clear();
    ConfigurarComponentes();
    CargarParametrosSesion();
    EncadenarEventosMaestro();

    QString error;
    DCOMCnction->SetConnected(true);
    if (gStProtocolo != QLatin1String("DCOM")) {
        QString protocolo = gStProtocolo, servidor = gStServidor;
        DCOMCnction->AppServer().Call(QStringLiteral("Set_Appserver"), {&protocolo, &servidor});
    }
    // The slots as AppServerIntf.h names them.
    // SignOnData: 0 LoginData, 1 User, 2 Password, 3 UserType, 4 Company, 5 Program, 6 ClientAddress,
    // 7 Protocol.
    // SignOnResult: 0 Engine, 1 Database, 2 DbServer, 3 BlockMessage, 4 Blocked, 6 HasCompanies,
    // 7 CompanyCodes, 8 CompanyNames, 9 ServerVersion, 10 ServerDate, 11 Permissions, 13 ShortDateFormat,
    // 15 Trace (5, 12 and 14 are not used).
    Variant datos = VarArrayOf({Variant(gStDatoLogin, varString), Variant(gStUsuarioActual, varString),
                                Variant(gStClaveActual, varString), Variant(gStTipoUsuario, varString),
                                Variant(StrToInt(gStEmpresaActual)), Variant(gStCodigoPrograma, varOleStr),
                                Variant(gStDireccionIP, varString), Variant(gStProtocolo, varString)});
    Variant resultado = VarArrayOf(TVariantArray{});
    const int inResultado = DCOMCnction->AppServer()
                                .Call(QStringLiteral("ProgramLogin"), {&datos, &resultado, &error})
                                .AsInteger();
    if (inResultado == 1) throw Exception(QStringLiteral("Error al iniciar sesión: ") + error);

    MostrarPrograma();
    TFrmGnUpdate::PLsGn_LiberarEstructura(Lista);
    gVrPortapapeles = VarArrayOf({Variant(), Variant()});
    Bandera = true;
    VerificarTokenLanzamiento(inResultado);

    if (!ValidarAccesoUsuario(resultado[3].AsString(), resultado[4].AsBoolean(), resultado[5].AsBoolean())) {
        Application->Terminate();
        return;
    }

    gStPermisos = resultado[11].AsString();
    InterpretarPermisos();
    AsignarServidorComponentes();

    if (resultado[6].AsBoolean()) {
        TStringList codigos, nombres;
        codigos.SetCommaText(resultado[7].AsString());
        nombres.SetCommaText(resultado[8].AsString());
        LlenarEmpresas(codigos, nombres);
        SeleccionarEmpresaInicial();
        gBoColoresModificados = false;
        AsignarFormatoFecha(resultado[13].AsString());
        AplicarFiltroInicial();
        CargarCursorAyuda();
        ActivarLogDataset();
        ActualizarImagenNotas();
        CargarImagenesMenu();
        CrearMenuHerramientas();
        Screen->SetCursor(crDefault);
        GenerarEstructuraActualizacion();
        CrearMenuColumnas();
        CrearControlesFiltroFecha();
        gStSvrVersion = resultado[9].AsString();
        gStSvrDate = resultado[10].AsString();
        if (VarArrayHighBound(resultado) >= 15) gBoTraza = resultado[15].AsBoolean();
        MostrarInfoConexion(resultado[0].AsString(), resultado[1].AsString(), resultado[2].AsString());
        TraducirFormas();
    } else {
        Application->MessageBox(QStringLiteral("El Usuario \"") + gStUsuarioActual +
                                    QStringLiteral("\" no tiene permisos para la(s) empresa(s) del sistema."),
                                Application->Title(), MB_ICONSTOP | MB_OK);
        BloquearSinEmpresa();
    }
}

void TfrmFormaMaestro::VerificarTokenLanzamiento(int pInResultado) {
    const QString tokenLibreria = TomarTokenLibreria();
    const QString tokenRegistro = TomarTokenRegistro();
    if (tokenLibreria.isEmpty() && tokenRegistro.isEmpty() && pInResultado == 2)
        throw Exception(
            QStringLiteral("No ha ejecutado el programa a través del Menú MIRELO QTV o el tiempo de "
                           "sesión ha sido superado."));
}

bool TfrmFormaMaestro::ValidarAccesoUsuario(const QString& pStMensaje, bool pBoBloqueado, bool) {
    if (gStUsuarioActual.isEmpty()) {
        MessageDlg(QStringLiteral("Mirelo") + QChar(13) +
                       QStringLiteral("No Existe Usuario de Conexión a Mirelo!!"),
                   mtError, {mbOK}, 0);
        return false;
    }
    if (!pBoBloqueado) return true;
    const QString titulo = NotasMirelo->TituloForma;
    try {
        Application->MessageBox(QStringLiteral("Mirelo") + QChar(13) + pStMensaje, titulo, MB_ICONSTOP);
    } catch (const Exception&) {
        Application->MessageBox(
            QStringLiteral("Mirelo") + QChar(13) +
                QStringLiteral("Verifique Permisos de Usuarios y Empresas. Bloqueado Acceso!"),
            titulo, MB_ICONSTOP);
    }
    return false;
}

void TfrmFormaMaestro::SeleccionarEmpresaInicial() {
    const TStringList& codigos = cmbEmpresa->Codigos;
    int indice = 0;
    for (int i = 0; i < codigos.Count(); ++i)
        if (codigos[i] == gStEmpresaActual) {
            indice = i;
            break;
        }
    // The company change runs later, once, from the initial filter; choosing the entry does not run it.
    cmbEmpresa->SetItemIndex(codigos.Count() > 0 ? indice : -1);
}

void TfrmFormaMaestro::AsignarFormatoFecha(const QString& pStFormato) {
    TDateTime fecha;
    if (!TryStrToDateTime(gStCliFecha, fecha)) fecha = TDateTime(0.0);
    // The runtime never reloads the format settings from the system, so the format stays for the host and
    // every module once set here.
    FormatSettings().ShortDateFormat = pStFormato;
    DBQbe1->DateFormat = pStFormato;
    if (fecha.Val != 0.0) gStCliFecha = DateTimeToStr(fecha);
    for (QObject* o : Application->Components()) {
        if (auto* qbe = qobject_cast<TMSDBQbe*>(o)) qbe->DateFormat = pStFormato;
        for (TMSDBQbe* qbe : ComponentsOfType<TMSDBQbe>(o))
            qbe->DateFormat = pStFormato;
    }
}
