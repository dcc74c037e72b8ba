// The local server object's key token as the module hands it out: an installation may re-key it in
// "c:\Mirelo\Version\servidores.ini", section [MNmTesal], key ServerPublicT; anything but 16 hexadecimal
// characters there leaves the token the server is built with. The module reads the setting once per process,
// so each case runs in a process of its own.
#include "ModuleLibraryTest.h"

#include "ServerIdentities.h"
#include "WideStrings.h"

#include <cstdlib>

namespace {

using TIdentidadW = void (*)(PCWideChar*);
using TIdentidad = void (*)(BSTR*);

class TokenServidorTest : public ModuleLibraryTest {};

TEST_F(TokenServidorTest, SettingOverridesTheBuiltInTokenOnlyWhenValid) {
    const QString incorporado = QString::fromUtf16(ServerIdentities::LocalPublicKeyToken);
    const struct {
        const char* ini; // servidores.ini, or nullptr for none
        QString esperado;
    } casos[] = {
        {nullptr, incorporado},
        {"[MNmTesal]\nServerPublicT= 0123456789ABCDEF \n", QStringLiteral("0123456789abcdef")},
        {"[MNmTesal]\nServerPublicT=0123456789abcde\n", incorporado},   // 15 characters
        {"[MNmTesal]\nServerPublicT=0123456789abcdeg\n", incorporado},  // not hexadecimal
        {"[MNmTesal]\nServerPublicT=0123456789abcdef0\n", incorporado}, // 17 characters
        {"[MNmGrutr]\nServerPublicT=0123456789abcdef\n", incorporado},  // another program's section
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ini ? c.ini : "(no file)");
        EXPECT_EXIT(
            {
                if (c.ini) entorno.writeSuiteFile(QStringLiteral("Version/servidores.ini"), c.ini);
                PCWideChar w = nullptr;
                Sym<TIdentidadW>("getServerPublicTW")(&w);
                BSTR b = nullptr;
                Sym<TIdentidad>("getServerPublicT")(&b);
                const bool bien = w && WideToQString(w) == c.esperado && BstrToQString(b) == c.esperado;
                SysFreeString(b);
                std::_Exit(bien ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
