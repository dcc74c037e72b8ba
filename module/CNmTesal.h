#pragma once
// The module's boundary with the host menu application: the thirteen C exports, and the two routines of the
// project behind the load exports.
#include "WideStrings.h"

#include <QString>
#include <cstdint>

#define CNMTESAL_EXPORT extern "C" __attribute__((visibility("default")))

using HWND32 = uint32_t;

// Load: the session in, the screen's window handle out. Parameter 1 is not read.
CNMTESAL_EXPORT HWND32 MOpLoadDll(BSTR p1, BSTR pProtocolo, BSTR pDatoLogin, BSTR pServidor, BSTR pUsuario,
                                  BSTR pClave, BSTR pPermisos, BSTR pFiltro, BSTR pVersionFecha);
CNMTESAL_EXPORT HWND32 MOpLoadDllW(PCWideChar p1, PCWideChar pProtocolo, PCWideChar pDatoLogin,
                                   PCWideChar pServidor, PCWideChar pUsuario, PCWideChar pClave,
                                   PCWideChar pPermisos, PCWideChar pFiltro, PCWideChar pVersionFecha);
// Frees what a load created; harmless twice or without a load.
CNMTESAL_EXPORT void MOpUnLoadDll();

// Server identity of the local server object. The plain forms store a new BSTR, which the caller frees, in
// *result (freeing what the variable held); the W forms store the address of the module's own text, which
// stays valid while the module is loaded and is never freed by the caller.
CNMTESAL_EXPORT void getServerGuidNet(BSTR* result);
CNMTESAL_EXPORT void getServerNameNet(BSTR* result);
CNMTESAL_EXPORT void getServerPublicT(BSTR* result);
CNMTESAL_EXPORT void getServerGuidNetW(PCWideChar* result);
CNMTESAL_EXPORT void getServerNameNetW(PCWideChar* result);
CNMTESAL_EXPORT void getServerPublicTW(PCWideChar* result);

// Resize limits of the screen. CambiarTamanoW takes the host's reference-counted strings and raises
// EConvertError to the caller, changing nothing, when either is not a whole number.
CNMTESAL_EXPORT void CambiarTamano(int32_t Alto, int32_t Ancho);
CNMTESAL_EXPORT void CambiarTamanoW(PWideChar Alto, PWideChar Ancho);
CNMTESAL_EXPORT void CambiarAltura(int32_t Alto);

// Adopts the host's window as the application's and creates a bare master form.
CNMTESAL_EXPORT void PFormCreate(HWND32 hostWindow);

// Keeps, of the host's external filter, the first token that begins with "AND" (quoted tokens keep their
// blanks); empty when there is none.
void SepararFiltro(QString& pStFiltro);
// Splits load parameter 9, "version;date", into its two parts; a third part is dropped.
void SepararVersionCliente(const QString& pStParametro, QString& pStCliVersion, QString& pStCliFecha);
class TFrmNmTesal;
// Creates the data module, the screen and the lookup dialog, in that order, and returns the screen for the
// exports to record. The tests create the module's objects with it too, as the load export does.
TFrmNmTesal* CrearFormas();
