#include "HostSession.h"

#include "AppServerIntf.h"
#include "PluginExports.h"
#include "ServerIdentities.h"
#include "SysUtils.h"
#include "Variant.h"
#include "WideStrings.h"
#include "XDCOMConnection.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <dlfcn.h>

namespace {

// The program the host starts; the server checks the user's rights for it.
const QString kPrograma = QStringLiteral("MNmTesal");

void ApuntarServidor(XDCOMConnection& c, const THostSession& s) {
    if (s.Protocolo == QLatin1String("DCOM")) {
        c.ComputerName = s.Servidor;
        c.ServerGUID = QString::fromUtf16(ServerIdentities::RemoteClassGuid);
        c.ServerName = QString::fromUtf16(ServerIdentities::RemoteServerName);
        return;
    }
    c.ServerGUID = QString::fromUtf16(ServerIdentities::LocalClassGuid);
    c.ServerName = QString::fromUtf16(ServerIdentities::LocalServerName);
    c.SetServerGUID(c.ServerGUID);
    c.SetServerName(c.ServerName);
    c.PublicKeyToken = QString::fromUtf16(ServerIdentities::LocalPublicKeyToken);
}

} // namespace

QString IniciarSesionHost(THostSession& s) {
    try {
        XDCOMConnection conexion;
        ApuntarServidor(conexion, s);
        conexion.SetConnected(true);
        if (s.Protocolo != QLatin1String("DCOM")) {
            QString protocolo = s.Protocolo, servidor = s.Servidor;
            conexion.AppServer().Call(QStringLiteral("Set_Appserver"), {&protocolo, &servidor});
        }
        Variant datos =
            SignOnDataArray(s.DatoLogin, s.Usuario, s.Clave, QString(), 0, kPrograma, QString(), s.Protocolo);
        Variant resultado;
        QString error;
        const int r = conexion.AppServer()
                          .Call(QStringLiteral("ProgramLogin"), {&datos, &resultado, &error})
                          .AsInteger();
        if (r == 1)
            return error.isEmpty() ? QStringLiteral("El servidor rechazó el inicio de sesión.") : error;
        // A blocked user signs on here all the same: the module shows the server's message and ends.
        if (s.Permisos.isEmpty()) s.Permisos = resultado[SignOnResult::Permissions].AsString();
        // The module signs on with a one-time ticket in the password's place, so the password is verified
        // once per start; a server that issues none gets the password again.
        if (!resultado[SignOnResult::Blocked].AsBoolean()) {
            try {
                const Variant ticket = conexion.AppServer().Call(QStringLiteral("EmitirTicketInicio"), {});
                if (!VarToStr(ticket).isEmpty()) s.Clave = VarToStr(ticket);
            } catch (const Exception&) {
                // An older server: the module sends the password.
            }
        }
        // This session only checked the user; it ends here, and the server records its end as it does the
        // screen's own.
        try {
            QString programa = kPrograma;
            conexion.AppServer().Call(QStringLiteral("ActualizarSalidas"), {&programa});
        } catch (const Exception&) {
            // A blocked user has no session to end.
        }
        conexion.SetConnected(false);
        return QString();
    } catch (const Exception& e) {
        return e.Message;
    }
}

bool DejarTokenLanzamiento(const QString& carpeta) {
    const QByteArray ruta = QFile::encodeName(QDir(carpeta).filePath(QStringLiteral("MOpParams.so")));
    void* lib = dlopen(ruta.constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return false;
    auto set = reinterpret_cast<TSetParams>(dlsym(lib, "SetParams"));
    if (set) {
        quint32 bits[4];
        QRandomGenerator::system()->fillRange(bits);
        QString token;
        for (quint32 b : bits)
            token += QString::number(b, 16).rightJustified(8, QLatin1Char('0'));
        BSTR valor = QStringToBstr(token);
        set(valor);
        SysFreeString(valor);
    }
    dlclose(lib);
    return set != nullptr;
}

QString FiltroParaModulo(const QString& pStFiltro, QString& pStAviso) {
    pStAviso.clear();
    const QString filtro = pStFiltro.trimmed();
    if (filtro.isEmpty()) return QString();
    static const QRegularExpression condicion(QStringLiteral("^AND\\s"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!filtro.contains(QLatin1Char('"'))) {
        if (condicion.match(filtro).hasMatch()) return QLatin1Char('"') + filtro + QLatin1Char('"');
    } else {
        // Already packed: some quoted piece, or a piece outside the quotes, must begin with AND.
        static const QRegularExpression pieza(QStringLiteral("(^|\"|\\s)\\s*AND"),
                                              QRegularExpression::CaseInsensitiveOption);
        if (pieza.match(filtro).hasMatch()) return filtro;
    }
    pStAviso = QStringLiteral("El filtro externo \"%1\" no se aplicó: debe empezar con AND, por ejemplo "
                              "--filtro \"AND COD_GRUT = 5\". La pantalla se abre sin filtro.")
                   .arg(filtro);
    return QString();
}
