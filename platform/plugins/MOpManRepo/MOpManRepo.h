#pragma once
// The report manager: the dynamic reports stored in GN_DREPO, of every program, listed with their program,
// number and name, and opened in the report engine's preview over the screen in front (its connection, its
// main dataset as "QryDatos", the current company's header as "QryGnEmpre").
#include "PluginExports.h"

#include <type_traits>

#define MOPMANREPO_EXPORT extern "C" __attribute__((visibility("default")))

// Takes nothing: the manager works on the screen in front. Returns when the user closes it.
MOPMANREPO_EXPORT void MostrarPantalla();

// The caller finds the exports by name; their types are the ones it casts them to.
static_assert(std::is_same_v<decltype(&MostrarPantalla), TMostrarPantalla>);
