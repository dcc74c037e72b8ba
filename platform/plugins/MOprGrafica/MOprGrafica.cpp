#include "MOprGrafica.h"

#include "CamposAuditoria.h"
#include "Dialogs.h"
#include "FrmGraficas.h"
#include "SysUtils.h"
#include "XDCOMConnection.h"

#include <memory>

using namespace grafica;

namespace {

QString Programa(BSTR programa) {
    const QString p = Trim(BstrToQString(programa));
    if (p.isEmpty()) throw Exception(QStringLiteral("No se indicó el programa de las gráficas."));
    return p;
}

// The program's charts to edit or delete; the number changed.
int MostrarLista(XDCOMConnection* conexion, BSTR programa, TFrmListaGraficas::TModo modo) {
    TAlmacen almacen(conexion, Programa(programa));
    std::unique_ptr<TFrmListaGraficas> lista(new TFrmListaGraficas(almacen, modo));
    lista->Cargar();
    if (lista->Vacia()) {
        ShowMessage(QStringLiteral("Este programa no tiene gráficas guardadas."));
        return 0;
    }
    lista->ShowModal();
    return lista->Cambios();
}

} // namespace

int FGenerarGrafica(uint32_t, XDCOMConnection* conexion, TDataSet* datos, BSTR programa, BSTR usuario) {
    TAlmacen almacen(conexion, Programa(programa), BstrToQString(usuario));
    int guardadas = 0;
    std::unique_ptr<TFrmDefGrafica> editor(
        new TFrmDefGrafica(ColumnasDe(datos, EsUsuarioAuditor(conexion)), datos));
    editor->SetCaption(QStringLiteral("Nueva gráfica"));
    editor->OnGuardar = [&](const QString& nombre, const TDefinicion& d) {
        almacen.Insertar(nombre, d);
        ++guardadas;
    };
    editor->ShowModal();
    return guardadas;
}

int FEditarGraficaDinamica(uint32_t, XDCOMConnection* conexion, BSTR programa) {
    return MostrarLista(conexion, programa, TFrmListaGraficas::Editar);
}

int FEliminarGraficaDinamica(uint32_t, XDCOMConnection* conexion, BSTR programa) {
    return MostrarLista(conexion, programa, TFrmListaGraficas::Eliminar);
}

int FAbrirGraficaDinamica(uint32_t, XDCOMConnection* conexion, int32_t numero, BSTR programa,
                          TDataSet* datos) {
    const QString prog = Programa(programa);
    TAlmacen almacen(conexion, prog);
    const std::optional<TAlmacen::TFila> fila = almacen.Buscar(numero);
    if (!fila)
        throw EDatabaseError(
            QStringLiteral("La gráfica número %1 no existe para el programa %2.").arg(numero).arg(prog));
    if (fila->Documento.trimmed().isEmpty()) // trim-ok: the stored document's bytes, not a text
        throw EDatabaseError(
            QStringLiteral("La gráfica \"%1\" no tiene definición guardada: complétela con Editar.")
                .arg(fila->Nombre));
    const TDefinicion d = Leer(fila->Documento);
    // The figures are taken now: the window keeps them and never reads the screen's dataset again.
    const TSerie serie = Calcular(d, datos, EsUsuarioAuditor(conexion));
    auto* ventana = new TFrmGrafica(fila->Nombre, d, serie);
    ventana->show();
    ventana->raise();
    return 1;
}
