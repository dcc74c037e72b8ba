// The suite's plug-in libraries the screen loads on first use (error display, report manager, charts, mail),
// and the screen's exception handler.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "CamposAuditoria.h"
#include "DBClient.h"
#include "Libraries.h"
#include "MNotas.h"
#include "Menus.h"
#include "PluginExports.h"
#include "SysUtils.h"
#include "UDReport.h"
#include "WideStrings.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <cstdio>

namespace {

// Every command that calls a library ends with the default cursor, also when an exception leaves it.
struct TCursorAlSalir {
    ~TCursorAlSalir() { Screen->SetCursor(crDefault); }
};

const char* kLibErrores = "MOpError.dll";
const char* kLibReportes = "MOpManRepo.dll";
const char* kLibGraficas = "MOprGrafica.dll";
const char* kLibCorreo = "MOpCorreo.dll";

} // namespace

void TfrmFormaMaestro::PublicarLibrerias() {
    Publish(QStringLiteral("GenerarReportes1Click"), this, &TfrmFormaMaestro::GenerarReportes1Click);
    Publish(QStringLiteral("SpdBttnGraphClick"), this, &TfrmFormaMaestro::SpdBttnGraphClick);
    Publish(QStringLiteral("EditarGraficaDinamicaClick"), this,
            &TfrmFormaMaestro::EditarGraficaDinamicaClick);
    Publish(QStringLiteral("Eliminar2Click"), this, &TfrmFormaMaestro::Eliminar2Click);
    Publish(QStringLiteral("ClickGraficaDinamica"), this, &TfrmFormaMaestro::ClickGraficaDinamica);
    Publish(QStringLiteral("SpdBttnCorreoClick"), this, &TfrmFormaMaestro::SpdBttnCorreoClick);
    Publish(QStringLiteral("Correo2Click"), this, &TfrmFormaMaestro::Correo2Click);
    Bind(QStringLiteral("GenerarReportes1"), &TMenuItem::OnClick, QStringLiteral("GenerarReportes1Click"));
    Bind(QStringLiteral("SpdBttnGraph"), &TControlMixin::OnClick, QStringLiteral("SpdBttnGraphClick"));
    Bind(QStringLiteral("SpdBttnCorreo"), &TControlMixin::OnClick, QStringLiteral("SpdBttnCorreoClick"));
}

QChar TfrmFormaMaestro::LetraExcepcion(const Exception* E) {
    // The order matters: running out of resources is a kind of running out of memory.
    if (!E) return QLatin1Char('G');
    if (dynamic_cast<const EOutOfResources*>(E)) return QLatin1Char('R');
    if (dynamic_cast<const EOutOfMemory*>(E)) return QChar();
    if (dynamic_cast<const EDatabaseError*>(E)) return QLatin1Char('D');
    if (dynamic_cast<const EConvertError*>(E)) return QLatin1Char('C');
    return QLatin1Char('X');
}

void* TfrmFormaMaestro::ExportacionLibreria(quintptr& pHandle, const char* pLibreria,
                                            const QString& pStMensaje, const char* pExportacion) {
    if (!pHandle) pHandle = LoadLibrary(QString::fromLatin1(pLibreria));
    // A failed load leaves the handle at zero, so the next command tries again.
    if (!pHandle) throw Exception(pStMensaje);
    return GetProcAddress(pHandle, pExportacion);
}

XDCOMConnection* TfrmFormaMaestro::ConexionLibrerias() const {
    XDCOMConnection* conexion = DCOMCnction;
    if (auto* cds = qobject_cast<TClientDataSet*>(dtsFrm ? dtsFrm->DataSet() : nullptr))
        if (auto* c = qobject_cast<XDCOMConnection*>(cds->RemoteServer())) conexion = c;
    // The libraries learn from the connection whether they may show the audit columns.
    MarcarUsuarioAuditor(conexion, gBoUsuarioAuditor);
    return conexion;
}

void TfrmFormaMaestro::AppException(TObject* Sender, Exception& E) {
    const QChar letra = LetraExcepcion(&E);
    // Running out of memory is never shown: it is raised again.
    if (letra.isNull()) throw EOutOfMemory(E.Message);
    TCursorAlSalir cursor;
    TPGnMostrarError mostrar = nullptr;
    try {
        mostrar = reinterpret_cast<TPGnMostrarError>(ExportacionLibreria(
            gHMOpError, kLibErrores,
            QStringLiteral("No se ha sido posible cargar la librería de Errores: MOpError.dll."),
            "PGnMostrarError"));
    } catch (const Exception& falla) {
        // Without the error library the failure must not vanish: the application's own display shows it, and
        // the missing library is reported where an administrator looks.
        std::fprintf(stderr, "%s\n", falla.Message.toLocal8Bit().constData());
    }
    if (!mostrar) {
        Application->ShowException(E);
        return;
    }
    OwnedBstr titulo{NotasMirelo->TituloForma}, tipo{QString(letra)};
    mostrar(Handle(), titulo, tipo, 0, &E);
}

void TfrmFormaMaestro::GenerarReportes1Click(TObject*) {
    // The report manager prints and exports the screen's rows: the print right, as the exports.
    if (!ExportacionPermitida()) return;
    TCursorAlSalir cursor;
    auto mostrar = reinterpret_cast<TMostrarPantalla>(ExportacionLibreria(
        gHMOpManRepo, kLibReportes,
        QStringLiteral("No se ha sido posible cargar la librería de Reportes: MOpManRepo.dll."),
        "MostrarPantalla"));
    if (!mostrar) return;
    // The stored designs the manager runs call the suite's report functions.
    RegistrarFuncionesReportes();
    mostrar();
}

namespace {

const QString kFallaGraficas =
    QStringLiteral("No se ha sido posible cargar la librería Gráficos: MOprGrafica.dll.");

} // namespace

void TfrmFormaMaestro::SpdBttnGraphClick(TObject*) {
    TCursorAlSalir cursor;
    auto generar = reinterpret_cast<TFGenerarGrafica>(
        ExportacionLibreria(gHMOprGrafica, kLibGraficas, kFallaGraficas, "FGenerarGrafica"));
    if (!generar) return;
    OwnedBstr programa(gStCodigoPrograma), usuario(gStUsuarioActual);
    generar(Application->Handle(), ConexionLibrerias(), dtsFrm->DataSet(), programa, usuario);
    CrearMenuGraficas();
}

void TfrmFormaMaestro::EditarGraficaDinamicaClick(TObject*) {
    ListaGraficas("FEditarGraficaDinamica");
}

void TfrmFormaMaestro::Eliminar2Click(TObject*) {
    ListaGraficas("FEliminarGraficaDinamica");
}

void TfrmFormaMaestro::ListaGraficas(const char* pExportacion) {
    TCursorAlSalir cursor;
    auto lista = reinterpret_cast<TFEditarGraficaDinamica>(
        ExportacionLibreria(gHMOprGrafica, kLibGraficas, kFallaGraficas, pExportacion));
    if (!lista) return;
    OwnedBstr programa(gStCodigoPrograma);
    lista(Application->Handle(), ConexionLibrerias(), programa);
    CrearMenuGraficas();
}

void TfrmFormaMaestro::ClickGraficaDinamica(TObject* Sender) {
    TCursorAlSalir cursor;
    auto abrir = reinterpret_cast<TFAbrirGraficaDinamica>(
        ExportacionLibreria(gHMOprGrafica, kLibGraficas, kFallaGraficas, "FAbrirGraficaDinamica"));
    if (!abrir) return;
    auto* item = qobject_cast<TMenuItem*>(Sender);
    if (!item) return;
    // The stored number travels whole: a chart numbered above 32767 opens its own chart.
    const int numero = ObtenerCodigoMenu(item->Caption());
    OwnedBstr programa(gStCodigoPrograma);
    abrir(Application->Handle(), ConexionLibrerias(), numero, programa, dtsFrm->DataSet());
}

void TfrmFormaMaestro::SpdBttnCorreoClick(TObject*) {
    // The mail carries the screen's rows: the print right, as the exports.
    if (!ExportacionPermitida()) return;
    TCursorAlSalir cursor;
    auto generar = reinterpret_cast<TFGenerarCorreo>(ExportacionLibreria(
        gHMOpCorreo, kLibCorreo,
        QStringLiteral("No se ha sido posible cargar la librería de Correos: MOpCorreo.dll."),
        "FGenerarCorreo"));
    if (!generar) return;
    // The statement as it is now: the company condition and the user's query conditions.
    QString sentencia;
    if (auto* x = qobject_cast<XClientDataSet*>(dtsFrm->DataSet()))
        sentencia = x->CommandText();
    else if (auto* cds = qobject_cast<TClientDataSet*>(dtsFrm->DataSet()))
        sentencia = cds->CommandText();
    OwnedBstr programa(gStCodigoPrograma), usuario(gStUsuarioActual), clave(gStClaveActual), texto(sentencia);
    generar(Application->Handle(), ConexionLibrerias(), programa, usuario, clave, texto);
}

void TfrmFormaMaestro::Correo2Click(TObject*) {
    SpdBttnCorreo->Click();
}
