#include "TestSupport.h"

#include "Shell.h"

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
