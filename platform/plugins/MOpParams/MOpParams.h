#pragma once
// The launch-parameter library. The host menu leaves a one-time token with SetParams just before it starts a
// program; the program takes it with GetParams at sign-on and clears it with SetParams(""). The token is kept
// in a file of the current user (mode 0600) and is good for a short time only, so a program started by hand
// later finds none.
#include "PluginExports.h"
#include "WideStrings.h"

#include <type_traits>

#define MOPPARAMS_EXPORT extern "C" __attribute__((visibility("default")))

// Stores the current token in *value (freeing what the variable held): the empty string when there is none,
// when it has expired, or when the file is not the user's own. Never fails.
MOPPARAMS_EXPORT void GetParams(BSTR* value);
// Leaves value as the token; an empty or null value removes it. Never fails; a token that cannot be written
// is simply not there for the program.
MOPPARAMS_EXPORT void SetParams(BSTR value);

// The caller finds the exports by name; their types are the ones it casts them to.
static_assert(std::is_same_v<decltype(&GetParams), TGetParams>);
static_assert(std::is_same_v<decltype(&SetParams), TSetParams>);

// Seconds a token stays good after SetParams.
constexpr int MOpParamsVigenciaSegundos = 120;
