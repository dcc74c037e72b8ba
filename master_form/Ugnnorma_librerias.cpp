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

// A text handed to a library travels as a BSTR that lives for the length of the call; the rest as it is.
OwnedBstr ArgumentoLibreria(const QString& pStTexto) {
    return OwnedBstr(pStTexto);
}
template <class T> const T& ArgumentoLibreria(const T& pValor) {
    return pValor;
}

// Calls an export of a library loaded by ExportacionLibreria with the given arguments. False when the library
// does not have it: the command then does nothing.
template <class TFuncion, class... TArgs> bool LlamarExportacion(void* pExportacion, const TArgs&... pArgs) {
    const auto funcion = reinterpret_cast<TFuncion>(pExportacion);
    if (!funcion) return false;
    funcion(ArgumentoLibreria(pArgs)...);
    return true;
}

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
    void* mostrar = nullptr;
    try {
        mostrar = ExportacionLibreria(
            gHMOpError, kLibErrores,
            QStringLiteral("No se ha sido posible cargar la librería de Errores: MOpError.dll."),
            "PGnMostrarError");
    } catch (const Exception& falla) {
        // Without the error library the failure must not vanish: the application's own display shows it, and
        // the missing library is reported where an administrator looks.
        std::fprintf(stderr, "%s\n", falla.Message.toLocal8Bit().constData());
    }
    if (!LlamarExportacion<TPGnMostrarError>(mostrar, Handle(), NotasMirelo->TituloForma, QString(letra),
                                             intptr_t(0), &E))
        Application->ShowException(E);
}

void TfrmFormaMaestro::GenerarReportes1Click(TObject*) {
    // The report manager prints and exports the screen's rows: the print right, as the exports.
    if (!ExportacionPermitida()) return;
    TCursorAlSalir cursor;
    void* mostrar = ExportacionLibreria(
        gHMOpManRepo, kLibReportes,
        QStringLiteral("No se ha sido posible cargar la librería de Reportes: MOpManRepo.dll."),
        "MostrarPantalla");
    if (!mostrar) return;
    // The stored designs the manager runs call the suite's report functions.
    RegistrarFuncionesReportes();
    LlamarExportacion<TMostrarPantalla>(mostrar);
}

namespace {

const QString kFallaGraficas =
    QStringLiteral("No se ha sido posible cargar la librería Gráficos: MOprGrafica.dll.");

} // namespace

void TfrmFormaMaestro::SpdBttnGraphClick(TObject*) {
    TCursorAlSalir cursor;
    void* generar = ExportacionLibreria(gHMOprGrafica, kLibGraficas, kFallaGraficas, "FGenerarGrafica");
    if (LlamarExportacion<TFGenerarGrafica>(generar, Application->Handle(), ConexionLibrerias(),
                                            dtsFrm->DataSet(), gStCodigoPrograma, gStUsuarioActual))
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
    void* lista = ExportacionLibreria(gHMOprGrafica, kLibGraficas, kFallaGraficas, pExportacion);
    if (LlamarExportacion<TFEditarGraficaDinamica>(lista, Application->Handle(), ConexionLibrerias(),
                                                   gStCodigoPrograma))
        CrearMenuGraficas();
}

void TfrmFormaMaestro::ClickGraficaDinamica(TObject* Sender) {
    TCursorAlSalir cursor;
    void* abrir = ExportacionLibreria(gHMOprGrafica, kLibGraficas, kFallaGraficas, "FAbrirGraficaDinamica");
    auto* item = qobject_cast<TMenuItem*>(Sender);
    if (!item) return;
    // The stored number travels whole: a chart numbered above 32767 opens its own chart.
    LlamarExportacion<TFAbrirGraficaDinamica>(abrir, Application->Handle(), ConexionLibrerias(),
                                              int32_t(ObtenerCodigoMenu(item->Caption())), gStCodigoPrograma,
                                              dtsFrm->DataSet());
}

void TfrmFormaMaestro::SpdBttnCorreoClick(TObject*) {
    // The mail carries the screen's rows: the print right, as the exports.
    if (!ExportacionPermitida()) return;
    TCursorAlSalir cursor;
    void* generar = ExportacionLibreria(
        gHMOpCorreo, kLibCorreo,
        QStringLiteral("No se ha sido posible cargar la librería de Correos: MOpCorreo.dll."),
        "FGenerarCorreo");
    // The statement as it is now: the company condition and the user's query conditions.
    QString sentencia;
    if (auto* x = qobject_cast<XClientDataSet*>(dtsFrm->DataSet()))
        sentencia = x->CommandText();
    else if (auto* cds = qobject_cast<TClientDataSet*>(dtsFrm->DataSet()))
        sentencia = cds->CommandText();
    LlamarExportacion<TFGenerarCorreo>(generar, Application->Handle(), ConexionLibrerias(), gStCodigoPrograma,
                                       gStUsuarioActual, gStClaveActual, sentencia);
}

void TfrmFormaMaestro::Correo2Click(TObject*) {
    SpdBttnCorreo->Click();
}
