#include "ModuleLibraryTest.h"

#include "DemoDatabase.h"
#include "Forms.h"

#include <dlfcn.h>

const char* ModuleLibraryTest::LibraryFile() {
    return CNMTESAL_FILE;
}

void ModuleLibraryTest::SetUpTestSuite() {
    if (!lib) lib = dlopen(CNMTESAL_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
}

void ModuleLibraryTest::SetUp() {
    ASSERT_NE(lib, nullptr);
    dialogos.AutoAcknowledge = true;
}

void ModuleLibraryTest::TearDown() {
    if (lib) Sym<TVoid>("MOpUnLoadDll")();
    DestroyApplication();
}

void* ModuleLibraryTest::Export(const char* name) {
    void* f = lib ? dlsym(lib, name) : nullptr;
    EXPECT_NE(f, nullptr) << name;
    return f;
}

uint32_t ModuleLibraryTest::CargarW(const QString& usuario, const QString& clave) {
    const QString protocolo = QStringLiteral("SQLITE"), servidor = SharedDemo().Path(),
                  permisos = QStringLiteral("1CSSSSSSSSS"), vacio,
                  version = QStringLiteral("1.0.0;15/03/2024 10:20:00");
    return Sym<TLoadW>("MOpLoadDllW")(W(vacio), W(protocolo), W(vacio), W(servidor), W(usuario), W(clave),
                                      W(permisos), W(vacio), W(version));
}
