// The project's own code: the exports the host calls and the objects they create and free.
#include "CNmTesal.h"

#include "DLLUFORM.h"
#include "DNmTesal.h"
#include "Forms.h"
#include "IniFiles.h"
#include "ServerIdentities.h"
#include "SysUtils.h"
#include "UNmTesal.h"
#include "Ugnnorma.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

// The lookup dialog, the data module and the screen are referenced from their units. Each may also be freed
// behind our back by the application object, hence the guards.
// The screen the load exports return and the resize exports act on.
QPointer<TFrmNmTesal> gFrmPantalla;

// The key token the local server object must carry. An installation may give it in the suite's settings, so a
// re-keyed server needs no new module; without a valid setting it is the one the server is built with.
const QString& TokenServidor() {
    static const QString token = [] {
        QString t;
        try {
            TIniFile ini(QStringLiteral("c:\\Mirelo\\Version\\servidores.ini"));
            t = Trim(ini.ReadString(QStringLiteral("MNmTesal"), QStringLiteral("ServerPublicT"), QString()))
                    .toLower();
        } catch (const Exception&) {
            t.clear();
        }
        static const QRegularExpression hex16(QStringLiteral("^[0-9a-f]{16}$"));
        return hex16.match(t).hasMatch() ? t : QString::fromUtf16(ServerIdentities::LocalPublicKeyToken);
    }();
    return token;
}

PCWideChar Texto(const QString& s) {
    return reinterpret_cast<PCWideChar>(s.utf16());
}

void AsignarBstr(BSTR* destino, const QString& texto) {
    if (!destino) return;
    SysFreeString(*destino);
    *destino = nullptr;
    *destino = QStringToBstr(texto);
}

// Whatever escapes an export goes to the application's exception handling, as it would from a message
// handler: the host is C code and must never see one.
template <class F> void Protegido(F&& f) {
    try {
        f();
    } catch (...) {
        Application->HandleException(nullptr, std::current_exception());
    }
}

void LiberarObjetos() {
    if (Captura) {
        TCaptura* c = Captura;
        Captura = nullptr;
        Protegido([&] { FreeComponent(c); });
    }
    if (FrmNmTesal) {
        TFrmNmTesal* f = FrmNmTesal;
        FrmNmTesal = nullptr;
        gFrmPantalla = nullptr;
        // A failure while closing (the grid colours cannot be written) is shown, and the screen is freed all
        // the same: the host is unloading the module and nothing may stay behind pointing into it.
        Protegido([&] { f->Close(); });
        Protegido([&] { FreeComponent(f); });
    }
    if (DtmNmTesal) {
        TDtmNmTesal* d = DtmNmTesal;
        DtmNmTesal = nullptr;
        Protegido([&] { FreeComponent(d); });
    }
    gFrmPantalla = nullptr;
}

HWND32 Cargar(const QString (&p)[9]) {
    // A second load without an unload would leave the first objects with the application object and the
    // references naming only the newest; free the first ones instead.
    LiberarObjetos();
    gStServidor = p[3];
    gStUsuario = p[4];
    gStClave = p[5];
    gStPermisos = p[6];
    gStFiltro = p[7];
    gStDatoLogin = p[2];
    if (!Trim(gStFiltro).isEmpty()) SepararFiltro(gStFiltro);
    gStProtocolo = p[1];
    gStServerGuid = QString::fromUtf16(ServerIdentities::RemoteClassGuid);
    gStServerName = QString::fromUtf16(ServerIdentities::RemoteServerName);
    gStServerGuidNet = QString::fromUtf16(ServerIdentities::LocalClassGuid);
    gStServerNameNet = QString::fromUtf16(ServerIdentities::LocalServerName);
    gStServerPublicT = TokenServidor();
    SepararVersionCliente(p[8], gStCliVersion, gStCliFecha);
    HWND32 handle = 0;
    Protegido([&] {
        gFrmPantalla = CrearFormas();
        if (gFrmPantalla) handle = gFrmPantalla->Handle();
    });
    return handle;
}

} // namespace

TFrmNmTesal* PantallaModulo() {
    return gFrmPantalla;
}

// ---- exports ---------------------------------------------------------------------------------------------

HWND32 MOpLoadDll(BSTR p1, BSTR pProtocolo, BSTR pDatoLogin, BSTR pServidor, BSTR pUsuario, BSTR pClave,
                  BSTR pPermisos, BSTR pFiltro, BSTR pVersionFecha) {
    const QString p[9] = {BstrToQString(p1),        BstrToQString(pProtocolo), BstrToQString(pDatoLogin),
                          BstrToQString(pServidor), BstrToQString(pUsuario),   BstrToQString(pClave),
                          BstrToQString(pPermisos), BstrToQString(pFiltro),    BstrToQString(pVersionFecha)};
    return Cargar(p);
}

HWND32 MOpLoadDllW(PCWideChar p1, PCWideChar pProtocolo, PCWideChar pDatoLogin, PCWideChar pServidor,
                   PCWideChar pUsuario, PCWideChar pClave, PCWideChar pPermisos, PCWideChar pFiltro,
                   PCWideChar pVersionFecha) {
    const QString p[9] = {WideToQString(p1),        WideToQString(pProtocolo), WideToQString(pDatoLogin),
                          WideToQString(pServidor), WideToQString(pUsuario),   WideToQString(pClave),
                          WideToQString(pPermisos), WideToQString(pFiltro),    WideToQString(pVersionFecha)};
    return Cargar(p);
}

void MOpUnLoadDll() {
    LiberarObjetos();
}

void getServerGuidNet(BSTR* result) {
    Protegido([&] { AsignarBstr(result, QString::fromUtf16(ServerIdentities::LocalClassGuid)); });
}
void getServerNameNet(BSTR* result) {
    Protegido([&] { AsignarBstr(result, QString::fromUtf16(ServerIdentities::LocalServerName)); });
}
void getServerPublicT(BSTR* result) {
    Protegido([&] { AsignarBstr(result, TokenServidor()); });
}

void getServerGuidNetW(PCWideChar* result) {
    if (result) *result = ServerIdentities::LocalClassGuid;
}
void getServerNameNetW(PCWideChar* result) {
    if (result) *result = ServerIdentities::LocalServerName;
}
void getServerPublicTW(PCWideChar* result) {
    if (!result) return;
    Protegido([&] { *result = Texto(TokenServidor()); });
}

void CambiarTamano(int32_t Alto, int32_t Ancho) {
    if (gFrmPantalla) Protegido([&] { gFrmPantalla->CambiarTamano(Alto, Ancho); });
}

void CambiarTamanoW(PWideChar Alto, PWideChar Ancho) {
    // The host's strings: one reference each for the length of the call.
    const UnicodeString alto = UnicodeString::FromRaw(Alto);
    const UnicodeString ancho = UnicodeString::FromRaw(Ancho);
    // The conversion error is the caller's to handle, and nothing changes before both numbers are good.
    const int h = StrToInt(alto.ToQString());
    const int w = StrToInt(ancho.ToQString());
    CambiarTamano(h, w);
}

void CambiarAltura(int32_t Alto) {
    if (gFrmPantalla) Protegido([&] { gFrmPantalla->CambiarAltura(Alto); });
}

void PFormCreate(HWND32 hostWindow) {
    Protegido([&] { TfrmFormaMaestro::PFormCreate(hostWindow); });
}
