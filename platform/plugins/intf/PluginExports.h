#pragma once
// What the master form and the suite's plug-in libraries share: the type of every export the form looks up by
// name after loading a plug-in (MOpError, MOpManRepo, MOprGrafica, MOpCorreo, MOpParams). Each plug-in's own
// header declares its exports and checks them against these types, so the two sides cannot drift apart; the
// form reads nothing else of a plug-in.
#include "WideStrings.h"

#include <cstdint>

class Exception;
class TDataSet;
class XDCOMConnection;

// MOpError.so: PGnMostrarError(ventana, titulo, tipo, reservado, E).
using TPGnMostrarError = void (*)(uint32_t, BSTR, BSTR, intptr_t, Exception*);

// MOpManRepo.so: MostrarPantalla().
using TMostrarPantalla = void (*)();

// MOprGrafica.so: FGenerarGrafica(aplicacion, conexion, datos, programa, usuario), FEditarGraficaDinamica and
// FEliminarGraficaDinamica(aplicacion, conexion, programa), FAbrirGraficaDinamica(aplicacion, conexion,
// numero, programa, datos).
using TFGenerarGrafica = int (*)(uint32_t, XDCOMConnection*, TDataSet*, BSTR, BSTR);
using TFEditarGraficaDinamica = int (*)(uint32_t, XDCOMConnection*, BSTR);
using TFEliminarGraficaDinamica = int (*)(uint32_t, XDCOMConnection*, BSTR);
using TFAbrirGraficaDinamica = int (*)(uint32_t, XDCOMConnection*, int32_t, BSTR, TDataSet*);

// MOpCorreo.so: FGenerarCorreo(aplicacion, conexion, programa, usuario, clave, sentencia).
using TFGenerarCorreo = int (*)(uint32_t, XDCOMConnection*, BSTR, BSTR, BSTR, BSTR);

// MOpParams.so: GetParams(&valor), SetParams(valor).
using TGetParams = void (*)(BSTR*);
using TSetParams = void (*)(BSTR);
