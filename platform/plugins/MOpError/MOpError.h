#pragma once
// The suite's error display: a window titled with the screen's title that shows the message, what kind of
// failure it was, and details (the exception's class, the time, the program) that the user can copy for a
// report. The kind letter is the one the master form chooses: "R" resources, "D" database, "C" conversion,
// "X" any other exception, "G" without an exception object. While another dialog service than the desktop's
// is installed (the tests' scripted one), the error goes to it as the application's own error message box.
#include "PluginExports.h"
#include "WideStrings.h"

#include <cstdint>
#include <type_traits>

class Exception;

#define MOPERROR_EXPORT extern "C" __attribute__((visibility("default")))

// ventana: the screen's window handle (the window goes with it); titulo and tipo: BSTRs owned by the caller;
// reservado: always 0; E: the exception being handled, or nullptr. Returns when the user closes the window.
MOPERROR_EXPORT void PGnMostrarError(uint32_t ventana, BSTR titulo, BSTR tipo, intptr_t reservado,
                                     Exception* E);

// The caller finds the exports by name; their types are the ones it casts them to.
static_assert(std::is_same_v<decltype(&PGnMostrarError), TPGnMostrarError>);
