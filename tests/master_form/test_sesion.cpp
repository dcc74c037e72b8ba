// The session values made from what the host handed over.
#include "MasterFormTestSupport.h"

#include "ExtCtrls.h"
#include "MNavegador.h"
#include "MNotas.h"
#include "MSDBQbe.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "StringList.h"
#include "System.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The form, built but not created: nothing of the sign-on runs, so each routine is driven alone.
std::unique_ptr<TFrmPrueba> FormaSinIniciar() {
    auto f = std::make_unique<TFrmPrueba>(nullptr);
    f->dtsFrm->SetDataSet(f->QryPrueba);
    f->DBQbe1->SetDataset(f->QryPrueba);
    return f;
}

struct CasoPermisos {
    const char* nombre;
    const char16_t* permisos;
    const char16_t* empresa;
    const char16_t* tipo;
    int posicion;
};

class PermisosHostTest : public ::testing::TestWithParam<CasoPermisos> {};

TEST_P(PermisosHostTest, CompanyAndUserTypeComeFromTheHostsString) {
    auto f = FormaSinIniciar();
    PrepararSesion(QStringLiteral("U100"), QStringLiteral("x"), QString::fromUtf16(GetParam().permisos));
    f->CargarParametrosSesion();
    EXPECT_EQ(gStEmpresaActual, QString::fromUtf16(GetParam().empresa));
    EXPECT_EQ(gStEmpresaUsuario, QString::fromUtf16(GetParam().empresa));
    EXPECT_EQ(gStTipoUsuario, QString::fromUtf16(GetParam().tipo));
    EXPECT_EQ(gSmPosTipoUsuario, GetParam().posicion);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PermisosHostTest,
    ::testing::Values(CasoPermisos{"CompanyTwelveTypeD", u"12DSSSSSSSSS", u"12", u"D", 3},
                      CasoPermisos{"CompanySevenTypeC", u"7CNNNNNNNNN", u"7", u"C", 2},
                      CasoPermisos{"OnlyA", u"3ANNNNNNNNN", u"3", u"A", 2},
                      CasoPermisos{"CAnywhereWinsOverEarlierD", u"5DSSSSCSSSS", u"5DSSSS", u"C", 7},
                      CasoPermisos{"DWinsOverEarlierA", u"4ASDSS", u"4AS", u"D", 4},
                      CasoPermisos{"LetterFirst", u"CSSSSSSSSS", u"", u"C", 1},
                      CasoPermisos{"EmptyString", u"", u"", u"", 0}),
    [](const ::testing::TestParamInfo<CasoPermisos>& i) { return std::string(i.param.nombre); });

TEST(SesionTest, StringWithoutTypeLetterIsInvalidAndConnectionUntouched) {
    auto f = FormaSinIniciar();
    PrepararSesion(QStringLiteral("U100"), QStringLiteral("x"), QStringLiteral("12NSNSNSNSN9"));
    f->DCOMCnction->ComputerName = QStringLiteral("antes");
    try {
        f->CargarParametrosSesion();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Tipo de Usuario Invalido"));
    }
    EXPECT_EQ(f->DCOMCnction->ComputerName, QStringLiteral("antes"));
    EXPECT_EQ(gStUsuarioActual, QStringLiteral("U100")) << "what came before the check stays";
}

TEST(SesionTest, StatusPanelShowsSystemUserAndUserCode) {
    auto f = FormaSinIniciar();
    const QString disenio = f->pnlUsuario->Caption();
    PrepararSesion(QStringLiteral("U100"), QStringLiteral("clave"), QStringLiteral("1CSSSSSSSSS"));
    f->CargarParametrosSesion();
    EXPECT_EQ(f->pnlUsuario->Caption(), GetUserName() + QStringLiteral(":U100"));
    EXPECT_EQ(gStUsuarioActual, QStringLiteral("U100"));
    EXPECT_EQ(gStClaveActual, QStringLiteral("clave"));

    auto g = FormaSinIniciar();
    PrepararSesion(QString(), QString(), QStringLiteral("1CSSSSSSSSS"));
    g->CargarParametrosSesion();
    EXPECT_EQ(g->pnlUsuario->Caption(), disenio) << "an empty user code keeps the design text";
    EXPECT_EQ(gStUsuarioActual, QString());
}

struct CasoFiltro {
    const char* nombre;
    const char16_t* filtro;
    bool nombraCampo;
};

class FiltroExternoTest : public ::testing::TestWithParam<CasoFiltro> {};

TEST_P(FiltroExternoTest, FlagSetWhenFilterNamesAFieldOfTheMainDataset) {
    auto f = FormaSinIniciar();
    PrepararSesion(QStringLiteral("U"), QString(), QStringLiteral("1CSSSSSSSSS"));
    gStFiltro = QString::fromUtf16(GetParam().filtro);
    gBoFiltroExterno = !GetParam().nombraCampo;
    f->CargarParametrosSesion();
    EXPECT_EQ(gBoFiltroExterno, GetParam().nombraCampo);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FiltroExternoTest,
    ::testing::Values(CasoFiltro{"LowerCaseField", u"AND cod_grut = 5", true},
                      CasoFiltro{"LongerWordContainingField", u"AND COD_EMPRESA_X = 1", true},
                      CasoFiltro{"NoField", u"AND XYZ = 1", false}, CasoFiltro{"Blanks", u"   ", false}),
    [](const ::testing::TestParamInfo<CasoFiltro>& i) { return std::string(i.param.nombre); });

struct CasoProtocolo {
    const char* nombre;
    const char16_t* protocolo;
    bool remoto;
};

class ProtocoloTest : public ::testing::TestWithParam<CasoProtocolo> {};

TEST_P(ProtocoloTest, OnlyExactDcomReachesTheRemoteDataModule) {
    auto f = FormaSinIniciar();
    PrepararSesion(QStringLiteral("U"), QString(), QStringLiteral("1CSSSSSSSSS"));
    gStProtocolo = QString::fromUtf16(GetParam().protocolo);
    gStServidor = QStringLiteral("srv01:2110");
    f->CargarParametrosSesion();
    XDCOMConnection* c = f->DCOMCnction;
    if (GetParam().remoto) {
        EXPECT_EQ(c->ComputerName, QStringLiteral("srv01:2110"));
        EXPECT_EQ(c->ServerName, QStringLiteral("MNmTesal.MNmTesalDmr"));
        EXPECT_EQ(c->ServerGUID, QStringLiteral("{08CFEBB9-87B9-4998-9339-3C5B5330E245}"));
        EXPECT_TRUE(c->OwnServerGUID().isEmpty());
        EXPECT_TRUE(c->PublicKeyToken.isEmpty());
        EXPECT_FALSE(c->UsesLocalServer());
    } else {
        EXPECT_EQ(c->ComputerName, QString());
        EXPECT_EQ(c->ServerName, QStringLiteral("MNmTesalBD.MNmTesal"));
        EXPECT_EQ(c->OwnServerGUID(), QStringLiteral("{F425D874-DA20-47CF-BF9C-CB4B81F28723}"));
        EXPECT_EQ(c->OwnServerName(), QStringLiteral("MNmTesalBD.MNmTesal"));
        EXPECT_EQ(c->PublicKeyToken, gStServerPublicT);
        EXPECT_TRUE(c->UsesLocalServer());
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, ProtocoloTest,
                         ::testing::Values(CasoProtocolo{"Dcom", u"DCOM", true},
                                           CasoProtocolo{"LowerCaseDcom", u"dcom", false},
                                           CasoProtocolo{"Sqlite", u"SQLITE", false}),
                         [](const ::testing::TestParamInfo<CasoProtocolo>& i) {
                             return std::string(i.param.nombre);
                         });

TEST(SesionTest, LocalAddressesAreDottedIPv4) {
    auto f = FormaSinIniciar();
    std::unique_ptr<TStringList> l(f->ObtenerDireccionesIP());
    for (int i = 0; i < l->Count(); ++i)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                        .match(l->Strings(i))
                        .hasMatch());
}

} // namespace
