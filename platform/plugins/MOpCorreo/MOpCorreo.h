#pragma once
// The mail library: a mail composed from the screen, with the rows of the screen's statement attached as a
// tab-separated text file, handed to the desktop's mail client (xdg-email) or, when none is configured or the
// user prefers, saved as an .eml message that any mail program opens as a draft.
#include "WideStrings.h"

#include <cstdint>

class XDCOMConnection;

#define MOPCORREO_EXPORT extern "C" __attribute__((visibility("default")))

// aplicacion: the application's window handle; conexion: the screen's connection, through which the
// statement (a SELECT, as the screen's main dataset holds it) is read again; programa, usuario: the program
// and user codes. clave is the session's password, which the mail never needs: it is neither used, nor kept,
// nor written anywhere. All texts are BSTRs owned by the caller. Returns 1 when the mail was handed over or
// saved, 0 when the user cancelled.
MOPCORREO_EXPORT int FGenerarCorreo(uint32_t aplicacion, XDCOMConnection* conexion, BSTR programa,
                                    BSTR usuario, BSTR clave, BSTR sentencia);

using TFGenerarCorreo = int (*)(uint32_t, XDCOMConnection*, BSTR, BSTR, BSTR, BSTR);
