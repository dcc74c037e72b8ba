// The one rule for the audit columns: which names are audit columns and who may see them, and the mark a
// screen leaves on the connection it hands the suite's libraries.
#include "CamposAuditoria.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

TEST(CamposAuditoria, TheAuditColumnsWhateverTheirCaseAndWhoSeesThem) {
    struct Caso {
        const char* nombre;
        bool auditoria;
    } casos[] = {
        {"ACT_USUA", true},     {"act_hora", true},   {"Act_Esta", true},  {" ACT_USUA ", true},
        {"ACT_USUARIO", false}, {"XACT_HORA", false}, {"COD_EMPR", false}, {"CAS_CONT", false},
        {"ADJ_GUID", false},    {"", false},          {"ACT_", false},     {"NOM_TESAL", false},
    };
    for (const Caso& c : casos) {
        const QString nombre = QString::fromLatin1(c.nombre);
        EXPECT_EQ(EsCampoAuditoria(nombre), c.auditoria) << c.nombre;
        EXPECT_EQ(CampoAuditoriaOculto(nombre, false), c.auditoria) << c.nombre;
        EXPECT_FALSE(CampoAuditoriaOculto(nombre, true)) << c.nombre;
    }
}

TEST(CamposAuditoria, TheConnectionCarriesTheAuditorMark) {
    QObject conexion;
    EXPECT_FALSE(EsUsuarioAuditor(&conexion)) << "never marked: no auditor";
    MarcarUsuarioAuditor(&conexion, true);
    EXPECT_TRUE(EsUsuarioAuditor(&conexion));
    MarcarUsuarioAuditor(&conexion, false);
    EXPECT_FALSE(EsUsuarioAuditor(&conexion));
    EXPECT_FALSE(EsUsuarioAuditor(nullptr));
    MarcarUsuarioAuditor(nullptr, true); // nothing to mark, nothing happens
}

} // namespace
