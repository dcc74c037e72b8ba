#pragma once
// The charts library. Each program keeps its charts in GN_DGRAF (FOR_DGRA program, RMT_DGRA number,
// NOM_DGRA name, DEF_DGRA the definition); a chart is drawn over the rows of the screen's dataset. The
// create, edit and delete calls store every change before they return, so the caller may read GN_DGRAF
// again at once.
//
// Arguments: the application's window handle, the screen's connection, the program code (a BSTR owned by the
// caller), the user code and the screen's main dataset. Failures (the server's, a damaged definition) raise
// the runtime's exceptions with the Spanish message, for the caller's error display.
#include "PluginExports.h"
#include "WideStrings.h"

#include <cstdint>
#include <type_traits>

class XDCOMConnection;
class TDataSet;

#define MOPRGRAFICA_EXPORT extern "C" __attribute__((visibility("default")))

// New chart over the dataset's columns; 1 when one was stored, 0 when the user left without storing.
MOPRGRAFICA_EXPORT int FGenerarGrafica(uint32_t aplicacion, XDCOMConnection* conexion, TDataSet* datos,
                                       BSTR programa, BSTR usuario);
// The program's charts for editing; the number of charts changed.
MOPRGRAFICA_EXPORT int FEditarGraficaDinamica(uint32_t aplicacion, XDCOMConnection* conexion, BSTR programa);
// The program's charts for deleting; the number deleted.
MOPRGRAFICA_EXPORT int FEliminarGraficaDinamica(uint32_t aplicacion, XDCOMConnection* conexion,
                                                BSTR programa);
// Opens the program's chart number over the dataset's rows in a window of its own; 1 when it opened. The
// number is a full 32-bit value: stored numbers above 32767 open their own chart.
MOPRGRAFICA_EXPORT int FAbrirGraficaDinamica(uint32_t aplicacion, XDCOMConnection* conexion, int32_t numero,
                                             BSTR programa, TDataSet* datos);

// The caller finds the exports by name; their types are the ones it casts them to.
static_assert(std::is_same_v<decltype(&FGenerarGrafica), TFGenerarGrafica>);
static_assert(std::is_same_v<decltype(&FEditarGraficaDinamica), TFEditarGraficaDinamica>);
static_assert(std::is_same_v<decltype(&FEliminarGraficaDinamica), TFEliminarGraficaDinamica>);
static_assert(std::is_same_v<decltype(&FAbrirGraficaDinamica), TFAbrirGraficaDinamica>);
