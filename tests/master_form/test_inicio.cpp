// The sign-on and start-up sequence, against the demo server and, for answers it does not give, a double.
#include "MasterFormTestSupport.h"

#include "ExtCtrls.h"
#include "Libraries.h"
#include "MNavegador.h"
#include "MNotas.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "Registry.h"
#include "WideStrings.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <gtest/gtest.h>

namespace {

// Runs the sign-on that takes place while the form is created and checks what it leaves in the
// form, the application object, the registry and the session globals. Each test prepares a user, a
// password and a permission string, then calls Crear, either against the demo server or with a
// TServidorDoble. The double records the calls by name, and its ReescribirLogin can change the
// result, the array or the error text before the form reads them. Session, tokens and rewrites
// must therefore be in place before Crear.
class InicioTest : public PantallaTest {
protected:
    // The combo's code list is filled late in the sign-on, so 0 shows that the sequence stopped
    // before the companies were loaded.
    int Empresas() const { return forma->cmbEmpresa->Codigos.Count(); }
    // Creates the key when it is missing. This has to run before Crear, which reads the value and
    // clears it.
    void DejarRegistro(const QString& valor) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("CoSymUndoAsq"), true));
        reg.WriteString(QStringLiteral("CusVerM"), valor);
    }
    // Returns a marker when the key does not exist, so that a missing key is not mistaken for a
    // value that was emptied.
    QString LeerRegistro() {
        TRegistry reg;
        if (!reg.OpenKey(QStringLiteral("CoSymUndoAsq"), false)) return QStringLiteral("<sin clave>");
        return reg.ReadString(QStringLiteral("CusVerM"));
    }
};

TEST_F(InicioTest, SignsOnWithCompaniesAndShowsProgramAndUser) {
    PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    Crear();
    EXPECT_EQ(Textos(), "");
    EXPECT_EQ(Application->Title(), QStringLiteral("Maestro Parametros Disponibilidad"));
    EXPECT_EQ(forma->pnlPrograma->Caption(), QStringLiteral("MNmTesal"));
    EXPECT_TRUE(forma->pnlUsuario->Caption().endsWith(QStringLiteral(":ADMIN")));
    EXPECT_EQ(Empresas(), 3);
    EXPECT_EQ(Application->Tag, 1);
    EXPECT_EQ(gStPermEditar, QStringLiteral("S"));
    EXPECT_FALSE(forma->zzz1->Visible()) << "the calculator moves to the tools menu";
    EXPECT_FALSE(Application->Terminated());
}

// The double has no rewrite here and serves only to count calls to ProgramLogin.
TEST_F(InicioTest, ShowingTheScreenAgainDoesNotSignOnAgain) {
    PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    TServidorDoble doble(DemoDatabasePath());
    Crear(&doble);
    // What the host does when it places the screen in its window.
    auto* huesped = new QWidget();
    // Changing the parent hides a Qt widget, so the form has to be shown again, which repeats its
    // show event.
    forma->setParent(huesped, Qt::Widget);
    huesped->show();
    forma->show();
    forma->QryPrueba->Close();
    forma->QryPrueba->Open();
    EXPECT_EQ(doble.Llamadas.count(QStringLiteral("ProgramLogin")), 1);
    EXPECT_EQ(forma->Panel4->Caption(), QStringLiteral("0"));
    // A QWidget deletes its children, so the form is detached first; otherwise deleting the host
    // would destroy it while the fixture still points to it.
    forma->setParent(nullptr);
    delete huesped;
}

TEST_F(InicioTest, RefusedSignOnShowsServerTextAndStops) {
    PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    TServidorDoble doble(DemoDatabasePath());
    // Result 1 means refused, with the reason in the error text. The array is left as the server
    // filled it, yet none of it may be used.
    doble.ReescribirLogin = [](Variant& r, Variant&, QString& error) {
        r = Variant(1);
        error = QStringLiteral("Usuario inactivo");
    };
    Crear(&doble);
    // The default display ends a message with a full stop.
    EXPECT_EQ(Textos(), "Error al iniciar sesión: Usuario inactivo.");
    EXPECT_NE(forma->pnlPrograma->Caption(), QStringLiteral("MNmTesal")) << "later steps must not run";
    EXPECT_EQ(Empresas(), 0);
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(InicioTest, WrongPasswordOnTheRealServerIsRefused) {
    PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("equivocada"), QStringLiteral("1CSSSSSSSSS"));
    Crear();
    ASSERT_EQ(dialogos.Count(), 1);
    // Only the prefix is checked, since the rest of the text comes from the server.
    EXPECT_TRUE(dialogos.Last().Text.startsWith(QStringLiteral("Error al iniciar sesión: ")))
        << dialogos.Last().Text.toStdString();
    EXPECT_EQ(Empresas(), 0);
}

// registro and libreria say where a token is left before the start, and sigue whether the sign-on
// is expected to go on.
struct CasoToken {
    const char* nombre;
    bool registro;
    bool libreria;
    bool sigue;
};

class TokenTest : public InicioTest, public ::testing::WithParamInterface<CasoToken> {};

TEST_P(TokenTest, ResultTwoNeedsALaunchTokenAndClearsBoth) {
    PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    if (GetParam().registro) DejarRegistro(QStringLiteral("cualquier texto"));
    if (GetParam().libreria) {
        SetPluginFolder(QStringLiteral(MIRELO_BIN_DIR));
        HMODULE h = LoadLibrary(QStringLiteral("MOpParams.dll"));
        ASSERT_NE(h, 0u) << LibraryLastError().toStdString();
        BSTR t = QStringToBstr(QStringLiteral("token-del-menu"));
        GetProcAddressAs<void (*)(BSTR)>(h, "SetParams")(t);
        SysFreeString(t);
        FreeLibrary(h);
    }
    TServidorDoble doble(DemoDatabasePath());
    doble.ReescribirLogin = [](Variant& r, Variant&, QString&) { r = Variant(2); };
    Crear(&doble);
    // The clipboard, the field list and the program panel exist before the check.
    EXPECT_EQ(forma->pnlPrograma->Caption(), QStringLiteral("MNmTesal"));
    EXPECT_EQ(VarArrayHighBound(gVrPortapapeles), 1);
    if (GetParam().sigue) {
        EXPECT_EQ(Textos(), "");
        EXPECT_EQ(Empresas(), 3);
    } else {
        EXPECT_EQ(Textos(),
                  "No ha ejecutado el programa a través del Menú MIRELO QTV o el tiempo de sesión ha "
                  "sido superado.");
        EXPECT_EQ(Empresas(), 0);
    }
    if (GetParam().registro) {
        EXPECT_EQ(LeerRegistro(), QString());
    }
    if (GetParam().libreria) {
        HMODULE h = LoadLibrary(QStringLiteral("MOpParams.dll"));
        BSTR v = nullptr;
        GetProcAddressAs<void (*)(BSTR*)>(h, "GetParams")(&v);
        EXPECT_EQ(BstrToQString(v), QString()) << "the token is good for one sign-on";
        SysFreeString(v);
        FreeLibrary(h);
    }
}

// Either source is enough alone; with neither, the sign-on stops with the session message.
INSTANTIATE_TEST_SUITE_P(Casos, TokenTest,
                         ::testing::Values(CasoToken{"RegistryToken", true, false, true},
                                           CasoToken{"LibraryToken", false, true, true},
                                           CasoToken{"NoToken", false, false, false}),
                         [](const ::testing::TestParamInfo<CasoToken>& i) {
                             return std::string(i.param.nombre);
                         });

// The server answers 0 here, so the token is not checked, but it is still used up and cannot serve
// a later start.
TEST_F(InicioTest, NoTokenNeededForResultZeroAndRegistryClearedAnyway) {
    PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    DejarRegistro(QStringLiteral("x"));
    Crear();
    EXPECT_EQ(Textos(), "");
    EXPECT_EQ(LeerRegistro(), QString());
}

TEST_F(InicioTest, EmptyUserCodeShowsErrorAndTerminatesEvenWhenServerAccepts) {
    PrepararSesion(QString(), QString(), QStringLiteral("1CSSSSSSSSS"));
    TServidorDoble doble(DemoDatabasePath());
    // The rewrite captures this array by reference, so it must live until Crear has returned.
    TVariantArray aceptado(SignOnResult::Count);
    // Builds an answer that would pass every later step, with one company to load. Only the empty
    // user code is left to stop the sign-on.
    doble.ReescribirLogin = [&](Variant& r, Variant& arreglo, QString& error) {
        // What the server would answer a known user: signed on, not blocked, with companies.
        for (int i = 0; i < SignOnResult::Count; ++i)
            aceptado[i] = Variant(QString());
        aceptado[SignOnResult::Blocked] = Variant(false);
        aceptado[SignOnResult::Unused5] = Variant(false);
        aceptado[SignOnResult::HasCompanies] = Variant(true);
        aceptado[SignOnResult::CompanyCodes] = Variant(QStringLiteral("1"));
        aceptado[SignOnResult::CompanyNames] = Variant(QStringLiteral("Empresa"));
        aceptado[SignOnResult::Permissions] = Variant(QStringLiteral("1CSSSSSSSSS"));
        aceptado[SignOnResult::Trace] = Variant(false);
        arreglo = Variant::Array(aceptado);
        r = Variant(0);
        error.clear();
    };
    Crear(&doble);
    ASSERT_EQ(dialogos.Count(), 1);
    EXPECT_EQ(dialogos.Last().Kind, TDialogKind::MessageDlg);
    EXPECT_EQ(dialogos.Last().Icon, TDialogIcon::Error);
    EXPECT_EQ(dialogos.Last().Text, QStringLiteral("Mirelo\rNo Existe Usuario de Conexión a Mirelo!!"));
    EXPECT_TRUE(Application->Terminated());
    // The answer offered one company, so 0 shows that the list was not read after the error.
    EXPECT_EQ(Empresas(), 0);
}

// Unlike a refused sign-on, which leaves the application running, a blocked user also ends it.
TEST_F(InicioTest, BlockedUserSeesServerMessageAndApplicationEnds) {
    PrepararSesion(QStringLiteral("BLOQUEO"), QStringLiteral("Bloqueo.2025"), QStringLiteral("1CSSSSSSSSS"));
    Crear();
    ASSERT_EQ(dialogos.Count(), 1);
    EXPECT_EQ(dialogos.Last().Title, QStringLiteral("Maestro Parametros Disponibilidad"));
    EXPECT_EQ(
        dialogos.Last().Text,
        QStringLiteral("Mirelo\rUsuario bloqueado por el administrador. Comuníquese con Gestión Humana."));
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(InicioTest, UserWithoutCompaniesIsToldAndScreenStaysWithoutCompany) {
    PrepararSesion(QStringLiteral("SINEMPR"), QStringLiteral("Sinempr.2025"), QStringLiteral("0CSSSSSSSSS"));
    Application->Tag = 0;
    Crear();
    ASSERT_EQ(dialogos.Count(), 1);
    EXPECT_EQ(dialogos.Last().Text,
              QStringLiteral("El Usuario \"SINEMPR\" no tiene permisos para la(s) empresa(s) del sistema."));
    EXPECT_EQ(dialogos.Last().Icon, TDialogIcon::Error);
    EXPECT_EQ(Empresas(), 0);
    // Without a company the main query is not opened at all, unlike a normal sign-on, which opens
    // it empty.
    EXPECT_FALSE(forma->QryPrueba->Active());
    EXPECT_TRUE(forma->zzz1->Visible()) << "no tool menus were built";
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(InicioTest, SessionCompanyMissingFromListSelectsFirst) {
    PrepararSesion(QStringLiteral("DIGITA"), QStringLiteral("Digita.2025"), QStringLiteral("2DSSSSSSSSS"));
    Crear();
    EXPECT_EQ(Textos(), "");
    ASSERT_EQ(Empresas(), 2);
    // Falls back to index 0 rather than to -1, which would mean no selection, and Tag is set to
    // match.
    EXPECT_EQ(forma->cmbEmpresa->ItemIndex(), 0);
    EXPECT_EQ(Application->Tag, 1);
}

TEST_F(InicioTest, ResultArrayUpperBoundDecidesTheTraceFlag) {
    PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    TServidorDoble doble(DemoDatabasePath());
    doble.ReescribirLogin = [](Variant&, Variant& arreglo, QString&) {
        TVariantArray a = arreglo.Items();
        // The highest index becomes ShortDateFormat, which cuts off the trace element. The form
        // has to look at the upper bound before it reads that element, and must take its absence
        // as trace off.
        a.resize(SignOnResult::ShortDateFormat + 1);
        arreglo = Variant::Array(a);
    };
    Crear(&doble);
    EXPECT_EQ(Textos(), "");
    EXPECT_EQ(Empresas(), 3) << "a result without element 15 is complete";
    EXPECT_FALSE(forma->TrazaActiva());
    // The first form is destroyed before Crear builds the second one against the same double.
    FreeComponent(forma);
    forma = nullptr;

    // Now the array keeps its full length and the flag is set, so the same check must turn the
    // trace on.
    doble.ReescribirLogin = [](Variant&, Variant& arreglo, QString&) {
        arreglo[SignOnResult::Trace] = Variant(true);
    };
    Crear(&doble);
    EXPECT_TRUE(forma->TrazaActiva());
}

TEST_F(InicioTest, DateFormatOfTheSignOnRewritesClientDate) {
    PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    TServidorDoble doble(DemoDatabasePath());
    doble.ReescribirLogin = [](Variant&, Variant& arreglo, QString&) {
        // Year first, unlike the dd/MM/yyyy restored below, so a client date left in the old
        // format could not pass: 15 March 2024 must begin with 2024/03/15.
        arreglo[SignOnResult::ShortDateFormat] = Variant(QStringLiteral("yyyy/mm/dd"));
    };
    Crear(&doble);
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("yyyy/mm/dd"));
    EXPECT_TRUE(gStCliFecha.startsWith(QStringLiteral("2024/03/15"))) << gStCliFecha.toStdString();
    // The format settings are shared by the whole process, so the usual format is put back for the
    // tests that follow.
    FormatSettings().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
}

} // namespace

namespace {

// Each pair holds a protocol name and whether Set_Appserver is expected for it.
class ProtocoloInicioTest : public InicioTest,
                            public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(ProtocoloInicioTest, SetAppserverOnlyForProtocolsOtherThanExactDcom) {
    PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    // Set before Crear because the form chooses its way of connecting during the sign-on.
    gStProtocolo = QString::fromLatin1(GetParam().first);
    TServidorDoble doble(DemoDatabasePath());
    Crear(&doble);
    // indexOf gives the position of the first call in the recorded order, or -1 if there was none,
    // so comparing two positions shows which came first.
    const int login = doble.Llamadas.indexOf(QStringLiteral("ProgramLogin"));
    const int set = doble.Llamadas.indexOf(QStringLiteral("Set_Appserver"));
    ASSERT_GE(login, 0);
    if (GetParam().second) {
        EXPECT_GE(set, 0);
        // The application server has to be set before the login call goes out.
        EXPECT_LT(set, login);
    } else {
        EXPECT_EQ(set, -1);
    }
}

// The lower-case dcom shows that the comparison is case-sensitive: it counts as another protocol
// and does get the call.
INSTANTIATE_TEST_SUITE_P(Casos, ProtocoloInicioTest,
                         ::testing::Values(std::pair<const char*, bool>{"DCOM", false},
                                           std::pair<const char*, bool>{"dcom", true},
                                           std::pair<const char*, bool>{"SQLITE", true}));

} // namespace
