#pragma once
// The mail library: a mail composed from the screen, with the rows of the screen's statement attached as a
// tab-separated text file, handed to the desktop's mail client (xdg-email) or, when none is configured or the
// user prefers, saved as an .eml message that any mail program opens as a draft.
#include "PluginExports.h"
#include "WideStrings.h"

#include <cstdint>
#include <type_traits>

class XDCOMConnection;

#define MOPCORREO_EXPORT extern "C" __attribute__((visibility("default")))

// aplicacion: the application's window handle; conexion: the screen's connection, through which the
// statement (a SELECT, as the screen's main dataset holds it) is read again; programa, usuario: the program
// and user codes. clave is the session's password, which the mail never needs: it is neither used, nor kept,
// nor written anywhere. All texts are BSTRs owned by the caller. Returns 1 when the mail was handed over or
// saved, 0 when the user cancelled.
MOPCORREO_EXPORT int FGenerarCorreo(uint32_t aplicacion, XDCOMConnection* conexion, BSTR programa,
                                    BSTR usuario, BSTR clave, BSTR sentencia);

// The caller finds the exports by name; their types are the ones it casts them to.
static_assert(std::is_same_v<decltype(&FGenerarCorreo), TFGenerarCorreo>);
