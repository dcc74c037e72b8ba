#pragma once
// The built module as the host sees it: CNmTesal.pvml loaded with dlopen and reached only through its C
// exports, on the shared demo database, with scripted dialogs (a lone OK answered by itself) and a temporary
// suite folder. The test programs that use it link none of the module's code, so nothing of it is reached
// but through the library.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QString>
#include <cstdint>
#include <gtest/gtest.h>

using PW = const char16_t*;
using TLoadW = uint32_t (*)(PW, PW, PW, PW, PW, PW, PW, PW, PW);
using TVoid = void (*)();

// A text as the wide-string exports take it; valid while s lives.
inline PW W(const QString& s) {
    return reinterpret_cast<PW>(s.utf16());
}

class ModuleLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    // Unloads (MOpUnLoadDll) and drops the application's objects.
    void TearDown() override;
    // An export by name; fails the test when the library lacks it.
    template <class F> static F Sym(const char* name) { return reinterpret_cast<F>(Export(name)); }
    static void* Export(const char* name);
    // MOpLoadDllW for the user on the shared demo database ("SQLITE", permissions "1CSSSSSSSSS", no filter);
    // the screen's handle.
    static uint32_t CargarW(const QString& usuario, const QString& clave);
    static const char* LibraryFile();

    static inline void* lib = nullptr;
    TestSuiteEnvironment entorno;
    TTestDialogs dialogos;
};
