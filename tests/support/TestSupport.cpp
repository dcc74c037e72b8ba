#include "TestSupport.h"

#include "Shell.h"

bool OutsideToolsRequired() {
    const QByteArray ci =
        qgetenv("CI").trimmed().toLower(); // trim-ok: an environment flag, not a user's text
    return ci == "true" || ci == "1" || qgetenv("MIRELO_REQUIRE_TOOLS") == "1";
}

TestAperturas::TestAperturas() {
    TProgramLauncher l;
    l.OpenUrl = [this](const QUrl& u) {
        abiertos << u;
        return true;
    };
    SetProgramLauncher(l);
}

TestAperturas::~TestAperturas() {
    SetProgramLauncher({});
}
