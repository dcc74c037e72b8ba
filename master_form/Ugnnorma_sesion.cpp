// The session of the signed-on user: what the host handed over turned into user, password, company and user
// type, and the connection pointed at the right application server.
#include "Ugnnorma.h"

#include "ExtCtrls.h"
#include "Libraries.h"
#include "MNavegador.h"
#include "MNotas.h"
#include "MSDBQbe.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "StringList.h"
#include "System.h"
#include "XDCOMConnection.h"

#include "DB.h"

namespace {

// Position (from 1) of the user-type letter: a "C" anywhere wins over a "D", and a "D" over an "A".
int PosicionTipoUsuario(const QString& pStPermisos) {
    for (const char* letra : {"C", "D", "A"}) {
        const int pos = Pos(QString::fromLatin1(letra), pStPermisos);
        if (pos > 0) return pos;
    }
    return 0;
}

} // namespace

void TfrmFormaMaestro::CargarParametrosSesion() {
    // The system's user name call has room for 255 characters with the terminator.
    gStUsuarioWindows = GetUserName().left(254);

    gBoFiltroExterno = false;
    const QString filtro = UpperCase(Trim(gStFiltro));
    if (!filtro.isEmpty() && DBQbe1 && DBQbe1->DataSet()) {
        TFields& campos = *DBQbe1->DataSet()->Fields();
        for (int i = 0; i < campos.Count(); ++i) {
            const QString nombre = campos[i]->FieldName().toUpper();
            if (!nombre.isEmpty() && filtro.contains(nombre)) {
                gBoFiltroExterno = true;
                break;
            }
        }
    }

    gStUsuarioActual.clear();
    gStClaveActual.clear();
    gStEmpresaActual.clear();
    // Also what a previous load left: with an empty permission string nothing of it may stay in force.
    gStEmpresaUsuario.clear();
    gStTipoUsuario.clear();
    gSmPosTipoUsuario = 0;

    if (!gStUsuario.isEmpty()) {
        gStUsuarioActual = gStUsuario;
        pnlUsuario->SetCaption(gStUsuarioWindows + QLatin1Char(':') + gStUsuarioActual);
        NotasMirelo->Usuario = gStUsuarioActual;
    }
    if (!gStClave.isEmpty()) gStClaveActual = gStClave;

    if (!gStPermisos.isEmpty()) {
        const int pos = PosicionTipoUsuario(gStPermisos);
        if (pos == 0) throw Exception(QStringLiteral("Tipo de Usuario Invalido"));
        gSmPosTipoUsuario = static_cast<short>(pos);
        gStEmpresaActual = gStPermisos.left(pos - 1);
        gStEmpresaUsuario = gStEmpresaActual;
        gStTipoUsuario = gStPermisos.mid(pos - 1, 1);
    }

    DCOMCnction->ComputerName = gStServidor;
    DCOMCnction->ServerGUID = gStServerGuid;
    DCOMCnction->ServerName = gStServerName;
    DCOMCnction->SetServerGUID(QString());
    DCOMCnction->SetServerName(QString());
    DCOMCnction->PublicKeyToken.clear();
    // Only the exact text selects the remote data module; anything else creates the local server object.
    if (gStProtocolo != QLatin1String("DCOM")) {
        DCOMCnction->ComputerName.clear();
        DCOMCnction->ServerGUID = gStServerGuidNet;
        DCOMCnction->ServerName = gStServerNameNet;
        DCOMCnction->SetServerGUID(gStServerGuidNet);
        DCOMCnction->SetServerName(gStServerNameNet);
        DCOMCnction->PublicKeyToken = gStServerPublicT;
    }
}

TStringList* TfrmFormaMaestro::ObtenerDireccionesIP() {
    auto* lista = new TStringList();
    for (const QString& direccion : GetLocalIPv4Addresses())
        lista->Add(direccion);
    return lista;
}
