// The permission model: the server's permission string read at the host's letter position, the effective
// permissions by user type and what they do to the navigators, buttons, menus and the main dataset.
#include "MasterFormTestSupport.h"

#include "Buttons.h"
#include "DB.h"
#include "DBClient.h"
#include "ExtCtrls.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "XClientDataSet.h"

#include <gtest/gtest.h>

namespace {

// A navigator class of a screen's own: the masks are for the suite's navigator itself.
class TNavegadorPropio : public TMNavegador {
    Q_OBJECT
public:
    using TMNavegador::TMNavegador;
};

// Hidden navigator buttons as letters: First, Prior, Next, Last, Insert, Delete, Edit, post (S), Cancel.
std::string Ocultos(const TDBNavigator* nav) {
    static const std::pair<TNavigateBtn, char> letras[] = {
        {nbFirst, 'F'},  {nbPrior, 'P'}, {nbNext, 'N'}, {nbLast, 'L'},   {nbInsert, 'I'},
        {nbDelete, 'D'}, {nbEdit, 'E'},  {nbPost, 'S'}, {nbCancel, 'C'},
    };
    std::string r;
    for (auto [b, l] : letras)
        if (!nav->IsButtonVisible(b)) r += l;
    return r;
}

struct CasoPermiso {
    const char* nombre;
    short posicion;      // of the letter in the host's string
    const char* cadena;  // the server's permission string
    const char* valores; // edit, insert, delete, consult, print as stored; '-' for a value left empty
    const char* ocultos; // hidden navigator buttons
    bool imprimir;       // the print and export buttons and menu items enabled
    bool consulta;       // the query-by-example button enabled
    bool soloLectura;    // the main dataset read-only
    bool autoEdicion;    // automatic editing of the main data source
    const char* menus;   // visible: Borrado en Grupo, its Log Registro and Log General, then the same for
                         // Actualizacion en Grupo
    bool auditor;
};

const CasoPermiso kCasos[] = {
    {"TypeCAllAllowed", 2, "1CSSSSSSSSS", "SSSSS", "", true, true, false, true, "111111", false},
    {"TypeCWithoutConsultRefusesEditAndPrint", 2, "1CSSSNSSSSS", "NSSNN", "FPNLE", false, false, false, false,
     "111111", false},
    {"TypeCConsultAndPrintOnly", 2, "1CNNNSSNNNN", "NNNSS", "IDESC", true, true, true, false, "000000",
     false},
    {"TypeCGroupFlagsEach", 2, "1CSSSSSSNSN", "SSSSS", "", true, true, false, true, "110110", false},
    {"TypeAWhateverTheFlags", 2, "1ASSSSSSSSS", "NNNSS", "IDESC", true, true, true, false, "000000", true},
    {"TypeDTakesOnlyTheGroupFlags", 2, "1DNNNNNSNSN", "SSSSS", "", true, true, false, true, "110110", false},
    {"TypeDWithoutFlagsHasNoGroupOperations", 2, "1D", "SSSSS", "", true, true, false, true, "000000", false},
    {"OtherLetterGetsNothing", 2, "1XSSSSSSSSS", "NNNNN", "FPNLIDESC", false, false, true, false, "000000",
     false},
    {"ServerLetterAtTheHostsPositionDecides", 3, "12CNNNSSNNNN", "NNNSS", "IDESC", true, true, true, false,
     "000000", false},
    {"FlagNeitherSNorNCountsAsRefused", 2, "1CXSSSSSSSS", "NSSSS", "E", true, true, false, false, "111111",
     false},
    // Unusable strings: nothing is applied and the stored values stay empty.
    {"TypeCWithEightFlagsIsUnusable", 2, "1CSSSSSSSS", "-----", "", true, true, false, true, "111111", false},
    {"NoLetterIsUnusable", 2, "1", "-----", "", true, true, false, true, "111111", false},
    {"NoHostPositionIsUnusable", 0, "1CSSSSSSSSS", "-----", "", true, true, false, true, "111111", false},
};

void PrintTo(const CasoPermiso& c, std::ostream* os) {
    *os << c.nombre;
}

class PermisosTest : public ::testing::TestWithParam<CasoPermiso> {
protected:
    void SetUp() override {
        forma = new TFrmPrueba(Application.get());
        forma->dtsFrm->SetDataSet(forma->QryPrueba);
    }
    void TearDown() override {
        FreeComponent(forma);
        DestroyApplication();
        LimpiarSesion();
    }
    std::string Valores() const {
        std::string r;
        for (const QString* v :
             {&gStPermEditar, &gStPermInsertar, &gStPermBorrar, &gStPermConsultar, &gStPermImprimir})
            r += v->isEmpty() ? '-' : v->at(0).toLatin1();
        return r;
    }
    std::string Menus() const {
        std::string r;
        for (TMenuItem* m : {forma->BorradoenGrupo1, forma->LogRegistro1, forma->LogGeneral1,
                             forma->ActualizacionenGrupo1, forma->LogRegistro2, forma->LogGeneral2})
            r += m->Visible() ? '1' : '0';
        return r;
    }

    TTestDialogs dialogos;
    TFrmPrueba* forma = nullptr;
};

TEST_P(PermisosTest, StringByUserTypeGivesValuesControlsAndDataset) {
    const CasoPermiso& c = GetParam();
    gSmPosTipoUsuario = c.posicion;
    gStTipoUsuario = QStringLiteral("D");
    gStPermisos = QString::fromLatin1(c.cadena);
    forma->InterpretarPermisos();

    EXPECT_EQ(Valores(), c.valores);
    EXPECT_EQ(Ocultos(forma->MNvgdrFrm), c.ocultos);
    for (TSpeedButton* b : {forma->spbReporte, forma->spbPreview, forma->SpdBttnGraph, forma->SpdBttnReportes,
                            forma->SpBAyuda, forma->SpExportaExcel, forma->spAccessExport})
        EXPECT_EQ(b->Enabled(), c.imprimir) << b->Name().toStdString();
    EXPECT_EQ(forma->Imprimir3->Enabled(), c.imprimir);
    EXPECT_EQ(forma->Imprimir1->Enabled(), c.imprimir);
    EXPECT_EQ(forma->DBQbe1->Enabled(), c.consulta);
    EXPECT_EQ(forma->QryPrueba->ReadOnly(), c.soloLectura);
    EXPECT_EQ(forma->dtsFrm->AutoEdit, c.autoEdicion);
    EXPECT_EQ(Menus(), c.menus);
    EXPECT_EQ(gBoUsuarioAuditor, c.auditor);
    EXPECT_EQ(gStTipoUsuario, QStringLiteral("D")) << "the host's letter is kept for the others";
    // The guards allow only what was explicitly granted.
    EXPECT_EQ(TfrmFormaMaestro::Permitido(gStPermEditar), c.valores[0] == 'S');
}

INSTANTIATE_TEST_SUITE_P(Casos, PermisosTest, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<CasoPermiso>& i) {
                             return std::string(i.param.nombre);
                         });

class NavegadoresTest : public PermisosTest {};

TEST_F(NavegadoresTest, NestedNavigatorsOfTheFormViewGetTheSameMasks) {
    QWidget* vista = forma->ScBFrm->Content();
    auto* exterior = new TPanel(vista);
    auto* interior = new TPanel(exterior);
    auto* anidado = new TMNavegador(interior);
    auto* directo = new TMNavegador(vista);
    auto* propio = new TNavegadorPropio(vista);
    auto* fuente = new TDataSource(forma);
    auto* detalle = new TClientDataSet(forma);
    fuente->SetDataSet(detalle);
    anidado->SetDataSource(fuente);
    directo->SetDataSource(fuente);
    propio->SetDataSource(fuente);

    forma->AplicarPermisosNavegadores(
        forma->ScBFrm, {QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N")});
    EXPECT_EQ(Ocultos(anidado), "FPNLIDESC") << "two panels deep";
    EXPECT_EQ(Ocultos(directo), "FPNLIDESC");
    EXPECT_EQ(Ocultos(propio), "") << "a descendant of the navigator class is left alone";
    EXPECT_FALSE(fuente->AutoEdit);
    EXPECT_TRUE(detalle->ReadOnly());
    EXPECT_EQ(Ocultos(forma->MNvgdrFrm), "") << "the main navigator is outside the form view";
}

TEST_F(NavegadoresTest, SignOnMasksFormViewNavigatorsWithTheEffectiveValues) {
    auto* anidado = new TMNavegador(new TPanel(forma->ScBFrm->Content()));
    gSmPosTipoUsuario = 2;
    gStPermisos = QStringLiteral("1CSNSNSSSSS");
    forma->InterpretarPermisos();
    // Consult refused: moves hidden, and edit refused with it; insert as given; delete allowed.
    EXPECT_EQ(Ocultos(anidado), "FPNLIE");
}

} // namespace

#include "test_permisos.moc"
