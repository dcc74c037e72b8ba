// Notes and attachments kept by the server, on both engines: shared by the users of a company, checked
// against the session's rights and company, never reached as a table.
#include "PgCluster.h"
#include "ServerFixture.h"

namespace {

class Notas : public EngineTest {};

Variant Llamar(IAppServer& s, const char* metodo, TVariantArray args) {
    return s.Invoke(QString::fromLatin1(metodo), args);
}

TEST_P(Notas, SharedByTheCompanysUsersAndCheckedAgainstTheirRights) {
    if (IsSkipped()) return;
    auto admin = SignOn("ADMIN", "Admin.2025", 1);
    auto digita = SignOn("DIGITA", "Digita.2025", 1);
    auto consulta = SignOn("CONSULTA", "Consulta.2025", 1);
    const TVariantArray llave{Variant("FrmNmTesal"), Variant("5")};
    EXPECT_EQ(Llamar(*admin, "LeerNota", llave).AsString(), QString());
    TVariantArray guardar = llave;
    guardar.push_back(Variant("Revisar el porcentaje"));
    Llamar(*admin, "GuardarNota", guardar);
    EXPECT_EQ(Llamar(*digita, "LeerNota", llave).AsString(), QStringLiteral("Revisar el porcentaje"));
    EXPECT_EQ(Llamar(*consulta, "LeerNota", llave).AsString(), QStringLiteral("Revisar el porcentaje"));
    EXPECT_THROW(Llamar(*consulta, "GuardarNota", guardar), Exception);
    auto otra = SignOn("ADMIN", "Admin.2025", 2);
    EXPECT_EQ(Llamar(*otra, "LeerNota", llave).AsString(), QString()) << "another company";
    // The table is the server's: no client statement reaches it.
    QString error;
    EXPECT_EQ(EjecutarSQL(*admin, {Variant("SELECT * FROM SV_NOTAS")}, error), 1);
    TVariantArray borrar = llave;
    borrar.push_back(Variant(QString()));
    Llamar(*digita, "GuardarNota", borrar);
    EXPECT_EQ(Llamar(*admin, "LeerNota", llave).AsString(), QString());

    const Variant bytes = Variant::FromBytes(QByteArray("\x00\x01hola", 6));
    EXPECT_THROW(Llamar(*consulta, "GuardarAdjunto", {Variant("a.bin"), bytes}), Exception);
    Llamar(*admin, "GuardarAdjunto", {Variant("a.bin"), bytes});
    const Variant lista = Llamar(*digita, "ListarAdjuntos", {});
    ASSERT_EQ(lista.ArrayLength(), 1);
    EXPECT_EQ(lista[0].AsString(), QStringLiteral("a.bin"));
    EXPECT_EQ(Llamar(*consulta, "LeerAdjunto", {Variant("a.bin")}).AsBytes(), QByteArray("\x00\x01hola", 6));
    EXPECT_EQ(Llamar(*otra, "ListarAdjuntos", {}).ArrayLength(), 0);
    EXPECT_THROW(Llamar(*admin, "LeerAdjunto", {Variant("../a.bin")}), Exception);
    EXPECT_THROW(Llamar(*consulta, "EliminarAdjunto", {Variant("a.bin")}), Exception);
    Llamar(*digita, "EliminarAdjunto", {Variant("a.bin")});
    EXPECT_EQ(Llamar(*admin, "ListarAdjuntos", {}).ArrayLength(), 0);
}

INSTANTIATE_ENGINES(Notas);

} // namespace
