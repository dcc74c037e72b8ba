// The host's sign-on hands the module a one-time ticket in the password's place: the host's session verifies
// the password, the module's own sign-on (a second connection, as the module makes) is accepted with the
// ticket once, and a wrong password gives no ticket.
#include "AppServerIntf.h"
#include "DemoDatabase.h"
#include "HostSession.h"
#include "ServerIdentities.h"
#include "SignOn.h"
#include "XDCOMConnection.h"

#include <gtest/gtest.h>

namespace {

THostSession SesionDemo(const QString& clave) {
    THostSession s;
    s.Protocolo = QStringLiteral("SQLITE");
    s.Servidor = SharedDemo().Path();
    s.Usuario = QStringLiteral("ADMIN");
    s.Clave = clave;
    return s;
}

// The module's sign-on on a connection of its own: ProgramLogin's result and error text.
int IniciarComoModulo(const THostSession& s, QString& error) {
    XDCOMConnection c;
    c.SetServerGUID(QString::fromUtf16(ServerIdentities::LocalClassGuid));
    c.SetServerName(QString::fromUtf16(ServerIdentities::LocalServerName));
    c.PublicKeyToken = QString::fromUtf16(ServerIdentities::LocalPublicKeyToken);
    c.SetConnected(true);
    QString protocolo = s.Protocolo, servidor = s.Servidor;
    c.AppServer().Call(QStringLiteral("Set_Appserver"), {&protocolo, &servidor});
    Variant datos = SignOnDataArray(QString(), s.Usuario, s.Clave, QStringLiteral("C"), 1,
                                    QStringLiteral("MNmTesal"), QString(), s.Protocolo);
    Variant resultado;
    error.clear();
    return c.AppServer().Call(QStringLiteral("ProgramLogin"), {&datos, &resultado, &error}).AsInteger();
}

TEST(HostTicket, TheModuleSignsOnWithTheHostsTicketOnce) {
    THostSession s = SesionDemo(QStringLiteral("Admin.2025"));
    ASSERT_EQ(IniciarSesionHost(s), QString());
    EXPECT_TRUE(TSignOnTickets::LooksLikeTicket(s.Clave)) << "the password is gone from the session";
    QString error;
    EXPECT_NE(IniciarComoModulo(s, error), 1) << error.toStdString();
    EXPECT_EQ(IniciarComoModulo(s, error), 1) << "used once";
    EXPECT_EQ(error, QStringLiteral("Usuario o contraseña incorrectos."));

    THostSession mal = SesionDemo(QStringLiteral("otra"));
    EXPECT_FALSE(IniciarSesionHost(mal).isEmpty());
    EXPECT_EQ(mal.Clave, QStringLiteral("otra")) << "no ticket for a wrong password";
}

} // namespace
