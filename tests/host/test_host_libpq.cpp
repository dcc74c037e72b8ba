// A start on SQLite never maps PostgreSQL's client library: the host's sign-on on the demo database (the
// local server object and the server core loaded, the database opened and the password verified) leaves libpq
// out of the process.
#include "DemoDatabase.h"
#include "HostSession.h"

#include <gtest/gtest.h>
#include <link.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> BibliotecasCargadas() {
    std::vector<std::string> nombres;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* datos) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(datos)->push_back(info->dlpi_name);
            return 0;
        },
        &nombres);
    return nombres;
}

bool Cargada(const char* parte) {
    for (const std::string& n : BibliotecasCargadas())
        if (n.find(parte) != std::string::npos) return true;
    return false;
}

TEST(HostLibpq, ASqliteSignOnNeverMapsLibpq) {
    ASSERT_FALSE(Cargada("libpq.so")) << "the test program itself maps no libpq";
    THostSession s;
    s.Protocolo = QStringLiteral("SQLITE");
    s.Servidor = SharedDemo().Path();
    s.Usuario = QStringLiteral("ADMIN");
    s.Clave = QStringLiteral("Admin.2025");
    ASSERT_EQ(IniciarSesionHost(s), QString());
    EXPECT_TRUE(Cargada("MNmTesalBD.so")) << "the sign-on went through the local server object";
    EXPECT_FALSE(Cargada("libpq.so"));
}

} // namespace
