// The screen's side of the suite's services: the plug-in libraries it loads and calls (through a fake loader
// and for real), the error display's kind letters, the run-time tool menus of the demo program, the grid's
// colours and column chooser, the hints, the help page and the About box.
#include "MasterFormTestSupport.h"
#include "TestSupport.h"

#include "Buttons.h"
#include "ComCtrls.h"
#include "DbBackend.h"
#include "ExtCtrls.h"
#include "Graphics.h"
#include "IniFiles.h"
#include "Libraries.h"
#include "MNotas.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "ServerCore.h"
#include "Shell.h"
#include "StdCtrls.h"
#include "WideStrings.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>

namespace {

// ---- a fake loader: libraries that exist only in the test, with exports that record their calls ----------

struct TLlamada {
    // The fakes fill this record by position, so the order of the fields matters. Moving one means
    // changing the brace lists in each of them.
    QString Funcion;
    QStringList Textos;
    // Only the error display records its window. The other fakes leave the zero, whatever handle
    // they were given.
    uint32_t Ventana = 0;
    QString Clase;
    int Numero = 0;
    void* Conexion = nullptr;
    TDataSet* Datos = nullptr;
};
// The exports are plain functions with no object to write to, so their calls are collected in a
// global. SetUp empties it, and the loops over cases empty it again before each one.
std::vector<TLlamada> gLlamadas;

void FalsoMostrarError(uint32_t ventana, BSTR titulo, BSTR tipo, intptr_t, Exception* e) {
    gLlamadas.push_back({"PGnMostrarError",
                         {BstrToQString(titulo), BstrToQString(tipo), e ? e->Message : QString()},
                         ventana,
                         e ? QString::fromLatin1(e->ClassName()) : QString()});
}
void FalsoMostrarPantalla() {
    gLlamadas.push_back({"MostrarPantalla", {}, 0, {}});
}
int FalsoGenerarGrafica(uint32_t, XDCOMConnection* c, TDataSet* d, BSTR p, BSTR u) {
    gLlamadas.push_back({"FGenerarGrafica", {BstrToQString(p), BstrToQString(u)}, 0, {}, 0, c, d});
    return 0;
}
int FalsoEditar(uint32_t, XDCOMConnection* c, BSTR p) {
    gLlamadas.push_back({"FEditarGraficaDinamica", {BstrToQString(p)}, 0, {}, 0, c});
    return 0;
}
int FalsoEliminar(uint32_t, XDCOMConnection* c, BSTR p) {
    gLlamadas.push_back({"FEliminarGraficaDinamica", {BstrToQString(p)}, 0, {}, 0, c});
    return 0;
}
int FalsoAbrir(uint32_t, XDCOMConnection* c, int32_t n, BSTR p, TDataSet* d) {
    gLlamadas.push_back({"FAbrirGraficaDinamica", {BstrToQString(p)}, 0, {}, n, c, d});
    return 1;
}
int FalsoCorreo(uint32_t, XDCOMConnection* c, BSTR p, BSTR u, BSTR clave, BSTR sql) {
    gLlamadas.push_back({"FGenerarCorreo",
                         {BstrToQString(p), BstrToQString(u), BstrToQString(clave), BstrToQString(sql)},
                         0,
                         {},
                         0,
                         c});
    return 1;
}

// Stands in for the system loader. A handle is the position, counted from 1, of the library's name
// in m_nombres, so no successful load yields null and Symbol can find out which library it is
// asked about.
class TCargadorFalso : public TLibraryLoader {
public:
    // Libraries "installed", and exports each one lacks.
    QSet<QString> Instaladas;
    // Keyed by the library's file name, such as "MOpError.so". A library with no entry here lacks
    // none of the fake exports.
    QMap<QString, QSet<QString>> SinExportar;
    // Records each attempt, failed ones too, so a test can tell a retry from the reuse of a handle
    // already loaded.
    QStringList Abiertas;

    void* Open(const QString& path, QString& error) override {
        // Only the last part of the path is compared, which keeps the tests independent of the
        // folder the screen loads from.
        const QString nombre = path.section('/', -1);
        Abiertas << nombre;
        if (!Instaladas.contains(nombre)) {
            error = "no está instalada";
            return nullptr;
        }
        m_nombres << nombre;
        // The size is taken after the name is added: the first library gets 1 and the second 2.
        // Taking it before would make the first handle null, which reads as a failed load.
        return reinterpret_cast<void*>(quintptr(m_nombres.size()));
    }
    void* Symbol(void* native, const char* name, QString& error) override {
        // Undoes the count from 1. A handle outside the list gives an empty name.
        const QString lib = m_nombres.value(int(reinterpret_cast<quintptr>(native)) - 1);
        const QString n = QString::fromLatin1(name);
        if (SinExportar.value(lib).contains(n)) {
            error = "sin esa exportación";
            return nullptr;
        }
        // One table serves all the libraries. An export is found in any installed library unless
        // SinExportar takes it away, so the fake does not check that a function is asked of the
        // right one.
        static const QMap<QString, void*> exportaciones{
            {"PGnMostrarError", reinterpret_cast<void*>(&FalsoMostrarError)},
            {"MostrarPantalla", reinterpret_cast<void*>(&FalsoMostrarPantalla)},
            {"FGenerarGrafica", reinterpret_cast<void*>(&FalsoGenerarGrafica)},
            {"FEditarGraficaDinamica", reinterpret_cast<void*>(&FalsoEditar)},
            {"FEliminarGraficaDinamica", reinterpret_cast<void*>(&FalsoEliminar)},
            {"FAbrirGraficaDinamica", reinterpret_cast<void*>(&FalsoAbrir)},
            {"FGenerarCorreo", reinterpret_cast<void*>(&FalsoCorreo)}};
        // The text is set before the lookup and stands even on a hit. A null pointer is what marks
        // a missing export.
        error = "sin esa exportación";
        return exportaciones.value(n);
    }
    // Handles are only numbers, so there is nothing to release.
    void Close(void*) override {}

private:
    // Names are only ever added. Removing one would shift the positions and make handles already
    // given out point to another library.
    QStringList m_nombres;
};

// Each test sets its loader or launcher first and then calls Crear(), which leaves time to change
// the session or the server before the screen exists.
class Servicios : public PantallaTest {
protected:
    void SetUp() override {
        PantallaTest::SetUp();
        gLlamadas.clear();
        PrepararSesion("ADMIN", "Admin.2025", "1CSSSSSSSSS");
    }
    void TearDown() override {
        // The base is torn down while the fakes are still in place. Loader and launcher are
        // global, so they are reset afterwards, or the test with the real libraries could run
        // against a fake.
        PantallaTest::TearDown();
        SetLibraryLoader(nullptr);
        SetProgramLauncher({});
    }
    void ConCargadorFalso() {
        // The pointer is shared: the loader in use and the test's own are the same object, so a
        // test can install a library halfway through.
        cargador = std::make_shared<TCargadorFalso>();
        SetLibraryLoader(cargador);
    }
    // Runs a command as a click from the user does: what it raises reaches the screen's exception handler.
    static void Usuario(const std::function<void()>& comando) { RtDispatch(comando); }
    // Positions in the tools menu: 0 mail, 2 reports, 3 charts, 4 Word, 5 a separator, 6 column
    // sum and 7 the calculator.
    TMenuItem* Herramientas(int i) const { return forma->Correo1->Items(i); }
    // Hidden items are left out, so a position in this list can differ from the item's index in
    // the menu.
    static QStringList Captions(TMenuItem* menu) {
        QStringList out;
        for (int i = 0; i < menu->Count(); ++i)
            if (menu->Items(i)->Visible()) out << menu->Items(i)->Caption();
        return out;
    }
    std::shared_ptr<TCargadorFalso> cargador;
};

// ---- plug-in libraries ------------------------------------------------------------------------------------

TEST_F(Servicios, ALibraryIsLoadedOnceAndAFailedLoadIsTriedAgain) {
    ConCargadorFalso();
    Crear();
    // The hourglass is set by hand so that finding the default cursor afterwards proves it was put
    // back despite the failure.
    Screen->SetCursor(crHourGlass);
    Usuario([&] { forma->SpdBttnGraph->Click(); });
    // No error library either: the message still reaches the user through the application's display.
    EXPECT_EQ(dialogos.Last().Text, "No se ha sido posible cargar la librería Gráficos: MOprGrafica.dll.");
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(forma->gHMOprGrafica, 0u);
    // The loader is asked for the .so file, while the message to the user keeps the .dll name.
    EXPECT_EQ(cargador->Abiertas.count("MOprGrafica.so"), 1);

    // Installed now: the next command loads it, without restarting the screen, and the handle stays.
    cargador->Instaladas << "MOprGrafica.so";
    Usuario([&] { forma->SpdBttnGraph->Click(); });
    // Item 2 of the charts submenu is "E&ditar", which uses another export of the same library.
    Usuario([&] { Herramientas(3)->Items(2)->Click(); });
    EXPECT_NE(forma->gHMOprGrafica, 0u);
    // One failed attempt and one good one. The edit command comes third and adds none, because it
    // uses the handle already held.
    EXPECT_EQ(cargador->Abiertas.count("MOprGrafica.so"), 2);
    ASSERT_EQ(gLlamadas.size(), 2u);
    EXPECT_EQ(gLlamadas[0].Funcion, "FGenerarGrafica");
    EXPECT_EQ(gLlamadas[0].Textos, QStringList({"MNmTesal", "ADMIN"}));
    EXPECT_EQ(gLlamadas[0].Conexion, forma->DCOMCnction);
    EXPECT_EQ(gLlamadas[0].Datos, forma->QryPrueba);
    EXPECT_EQ(gLlamadas[1].Funcion, "FEditarGraficaDinamica");
    EXPECT_EQ(gLlamadas[1].Textos, QStringList({"MNmTesal"}));
}

TEST_F(Servicios, TheLoadFailureMessagesAreExact) {
    ConCargadorFalso();
    Crear();
    struct Caso {
        std::function<void()> comando;
        const char* mensaje;
    };
    const Caso casos[] = {
        {[&] { forma->GenerarReportes1->Click(); },
         "No se ha sido posible cargar la librería de Reportes: MOpManRepo.dll."},
        {[&] { forma->SpdBttnGraph->Click(); },
         "No se ha sido posible cargar la librería Gráficos: MOprGrafica.dll."},
        {[&] { Herramientas(3)->Items(1)->Click(); },
         "No se ha sido posible cargar la librería Gráficos: MOprGrafica.dll."},
        {[&] { forma->SpdBttnCorreo->Click(); },
         "No se ha sido posible cargar la librería de Correos: MOpCorreo.dll."},
        {[&] { Herramientas(0)->Click(); },
         "No se ha sido posible cargar la librería de Correos: MOpCorreo.dll."},
    };
    // The error library is there: each failure reaches it with kind "X".
    cargador->Instaladas << "MOpError.so";
    // Two cases share the chart library and two the mail library. Each still gives its message,
    // since a failed load is not remembered.
    for (const Caso& c : casos) {
        gLlamadas.clear();
        Screen->SetCursor(crHourGlass);
        Usuario(c.comando);
        // A single recorded call means that only the error display ran and no function of the
        // missing library was reached.
        ASSERT_EQ(gLlamadas.size(), 1u) << c.mensaje;
        EXPECT_EQ(gLlamadas[0].Textos,
                  QStringList({forma->NotasMirelo->TituloForma, "X", QString::fromUtf8(c.mensaje)}));
        EXPECT_EQ(gLlamadas[0].Clase, "Exception");
        EXPECT_EQ(gLlamadas[0].Ventana, forma->Handle());
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }
}

TEST_F(Servicios, AMissingExportDoesNothingButTheDefaultDisplayShowsErrors) {
    ConCargadorFalso();
    cargador->Instaladas << "MOpError.so"
                         << "MOprGrafica.so";
    cargador->SinExportar["MOpError.so"] << "PGnMostrarError";
    cargador->SinExportar["MOprGrafica.so"] << "FGenerarGrafica";
    Crear();
    // The first query fills the submenus from the stored definitions, so the captions taken next
    // are the full list and not just the three fixed commands.
    forma->DBQbe1Click(nullptr);
    const QStringList antes = Captions(Herramientas(3));
    // The messages so far are counted here, so the checks below look only at what the two commands
    // add.
    const int mostrados = dialogos.Count();
    Screen->SetCursor(crHourGlass);
    Usuario([&] { forma->SpdBttnGraph->Click(); });
    EXPECT_TRUE(gLlamadas.empty());
    EXPECT_EQ(dialogos.Count(), mostrados);
    EXPECT_EQ(Captions(Herramientas(3)), antes);
    EXPECT_EQ(Screen->Cursor(), crDefault);

    // An error library without its display: the error does not vanish.
    Usuario([] { throw EDatabaseError("El Grupo de Trabajo NO Existe  !!!"); });
    EXPECT_EQ(dialogos.Count(), mostrados + 1);
    EXPECT_EQ(dialogos.Last().Text, "El Grupo de Trabajo NO Existe  !!!");
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(Servicios, EachExceptionReachesTheErrorLibraryWithItsKindLetter) {
    ConCargadorFalso();
    cargador->Instaladas << "MOpError.so"
                         << "MOprGrafica.so";
    Crear();
    struct Caso {
        std::function<void()> lanzar;
        const char* letra; // "" : not shown by the error library
        const char* clase;
    };
    // The letter follows the kind of exception: EReconcileError shares "D" with EDatabaseError,
    // while EVariantTypeCastError gets the general "X" and not the "C" of conversions. A standard
    // C++ exception arrives wrapped as EExternalException.
    const Caso casos[] = {
        {[] { throw EOutOfResources("Sin recursos"); }, "R", "EOutOfResources"},
        {[] { throw EOutOfMemory("Sin memoria"); }, "", ""},
        {[] { throw EDatabaseError("Base"); }, "D", "EDatabaseError"},
        {[] { throw EReconcileError("Conciliación"); }, "D", "EReconcileError"},
        {[] { throw EConvertError("Conversión"); }, "C", "EConvertError"},
        {[] { throw Exception("Otra"); }, "X", "Exception"},
        {[] { throw EVariantTypeCastError("Variante"); }, "X", "EVariantTypeCastError"},
        {[] { throw std::runtime_error("externa"); }, "X", "EExternalException"},
    };
    for (const Caso& c : casos) {
        gLlamadas.clear();
        Usuario(c.lanzar);
        if (*c.letra == 0) {
            EXPECT_TRUE(gLlamadas.empty()) << c.clase;
            // Nothing was recorded for this case, so reading the first call below would run past
            // the end of an empty vector.
            continue;
        }
        ASSERT_EQ(gLlamadas.size(), 1u) << c.clase;
        EXPECT_EQ(gLlamadas[0].Textos[1], c.letra);
        EXPECT_EQ(gLlamadas[0].Clase, c.clase);
    }
    // This is the text of all the dialogs shown so far, so it also proves that the other seven
    // exceptions opened none.
    EXPECT_EQ(Textos(), "Sin memoria.") << "running out of memory is raised again, past the error library";

    // A chart item whose caption holds no number: the conversion error, kind "C"; the number otherwise.
    gLlamadas.clear();
    // The handler reads the number from the sender's caption, so loose items that belong to no
    // menu are enough. 40000 lies above 32767, the limit of a signed 16-bit number.
    TMenuItem malo, grande;
    malo.SetCaption("&X Vacaciones");
    grande.SetCaption("&40000 Grande");
    Usuario([&] { forma->ClickGraficaDinamica(&malo); });
    Usuario([&] { forma->ClickGraficaDinamica(&grande); });
    ASSERT_EQ(gLlamadas.size(), 2u);
    EXPECT_EQ(gLlamadas[0].Textos[1], "C");
    EXPECT_EQ(gLlamadas[1].Funcion, "FAbrirGraficaDinamica");
    EXPECT_EQ(gLlamadas[1].Numero, 40000);
    EXPECT_EQ(gLlamadas[1].Datos, forma->QryPrueba);
}

TEST_F(Servicios, TheMailCommandPassesTheStatementAndThePassword) {
    ConCargadorFalso();
    cargador->Instaladas << "MOpCorreo.so";
    Crear();
    // The dataset is closed before its statement changes and then opened again. The mail call must
    // carry this new text, not the one the screen started with.
    forma->QryPrueba->Close();
    forma->QryPrueba->SetCommandText("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT > 8");
    forma->QryPrueba->Open();
    Usuario([&] { forma->SpdBttnCorreo->Click(); });
    Usuario([&] { Herramientas(0)->Click(); });
    ASSERT_EQ(gLlamadas.size(), 2u);
    // The toolbar button and the menu item must make the same call, with identical arguments.
    for (const TLlamada& l : gLlamadas) {
        EXPECT_EQ(l.Funcion, "FGenerarCorreo");
        EXPECT_EQ(l.Textos, QStringList({"MNmTesal", "ADMIN", "Admin.2025",
                                         "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT > 8"}));
        EXPECT_EQ(l.Conexion, forma->DCOMCnction);
    }
}

// ---- run-time tool menus ---------------------------------------------------------------------------------

TEST_F(Servicios, TheToolMenusOfTheDemoProgram) {
    Crear();
    EXPECT_EQ(Captions(forma->Correo1),
              QStringList({"&Correo", "-", "&Reportes", "&Graficas", "Combinación con &Word", "-",
                           "&Sumatoria Columna", "Calculadora"}));
    EXPECT_EQ(Captions(forma->Exportar1),
              QStringList({"Texto", "XML", "&Exportar a Excel", "Exportar a MS Acces&s"}));
    EXPECT_FALSE(forma->zzz1->Visible());
    EXPECT_FALSE(forma->N4->Visible());
    const QStringList fijos{"&Insertar", "&Eliminar", "E&ditar"};
    for (int i : {2, 3, 4})
        EXPECT_EQ(Captions(Herramientas(i)), fijos) << i;

    // The first query reads the program's definitions, in the order the server gives them.
    forma->DBQbe1Click(nullptr);
    // A separator and the definitions follow the fixed commands. The stored number leads each
    // caption, with the accelerator mark before it, and a click later reads it back from there.
    EXPECT_EQ(Captions(Herramientas(2)), fijos + QStringList({"-", "&1 Listado de parámetros"}));
    // The numbers come from the definitions and may have gaps. Here 3 comes before 10, which an
    // alphabetical order of the captions would turn round.
    EXPECT_EQ(Captions(Herramientas(3)), fijos + QStringList({"-", "&3 Altas", "&10 Bajas"}));
    EXPECT_EQ(Captions(Herramientas(4)), fijos + QStringList({"-", "&1 Carta de parámetros"}));
    // Item 5 shows as a separator in the tools menu and yet receives entries of its own, as the
    // next check confirms.
    EXPECT_EQ(Captions(Herramientas(5)),
              fijos + QStringList({"-", "&1 Porcentajes suman cien", "&2 Horas mes máximas"}));
    EXPECT_TRUE(Herramientas(5)->IsLine());
    // Only once: a second query reads nothing again.
    auto* doble = new TServidorDoble(DemoDatabasePath());
    // The connection is handed a plain pointer, so the test keeps ownership of the double. The
    // override is taken off below, before the double is destroyed at the end of the test.
    std::unique_ptr<TServidorDoble> dueno(doble);
    forma->DCOMCnction->SetAppServerOverride(doble);
    forma->DBQbe1Click(nullptr);
    // AS_GetRecords is the call that would fetch rows. Its absence shows that the definitions were
    // not read again.
    EXPECT_FALSE(doble->Llamadas.contains("AS_GetRecords"));
    forma->DCOMCnction->SetAppServerOverride(nullptr);

    struct Caso {
        const char* caption;
        int numero;
    };
    // The accelerator mark is ignored even between digits, so "1&2 Nómina mensual" gives 12. A
    // later one does no harm: "&3 Altas & Bajas" gives 3.
    for (const Caso& c :
         {Caso{"&7 Vacaciones", 7}, Caso{"&12 Nómina mensual", 12}, Caso{"1&2 Nómina mensual", 12},
          Caso{"&40000 Grande", 40000}, Caso{"&3 Altas & Bajas", 3}})
        EXPECT_EQ(forma->ObtenerCodigoMenu(QString::fromUtf8(c.caption)), c.numero) << c.caption;
    // No number at the start is an error and not a zero: a letter, a blank, plain text and an
    // empty caption all raise the conversion error.
    for (const char* malo : {"&X Vacaciones", "& Vacío", "Sin", ""})
        EXPECT_THROW(forma->ObtenerCodigoMenu(QString::fromUtf8(malo)), EConvertError) << malo;
}

TEST_F(Servicios, WithoutPrintPermissionTheDefinitionMenusAreDisabled) {
    TServidorDoble doble(DemoDatabasePath());
    doble.ReescribirLogin = [](Variant&, Variant& arreglo, QString&) {
        arreglo[SignOnResult::Permissions] = Variant(QStringLiteral("1CSSSSNSSSS"));
    };
    ConCargadorFalso();
    cargador->Instaladas << "MOpCorreo.so"
                         << "MOpManRepo.so";
    Crear(&doble);
    // The mail and the report manager take the screen's rows out as the exports do.
    for (int i : {0, 2, 3, 4})
        EXPECT_FALSE(Herramientas(i)->Enabled()) << Herramientas(i)->Caption().toStdString();
    EXPECT_TRUE(Herramientas(7)->Enabled()) << Herramientas(7)->Caption().toStdString();
    EXPECT_FALSE(forma->Exportar1->Items(2)->Enabled());
    EXPECT_FALSE(forma->Exportar1->Items(3)->Enabled());
    EXPECT_FALSE(forma->SpdBttnCorreo->Enabled());
    EXPECT_FALSE(forma->GenerarReportes1->Enabled());
    // Reached anyway (a shortcut, a caller of the handler), the commands call no library.
    Usuario([&] { forma->SpdBttnCorreoClick(forma->SpdBttnCorreo); });
    Usuario([&] { forma->Correo2Click(nullptr); });
    Usuario([&] { forma->GenerarReportes1Click(nullptr); });
    EXPECT_TRUE(gLlamadas.empty());
    EXPECT_FALSE(cargador->Abiertas.contains("MOpCorreo.so"));
    EXPECT_FALSE(cargador->Abiertas.contains("MOpManRepo.so"));
}

// ---- the real libraries, as the screen loads them from the program folder -------------------------------

TEST_F(Servicios, TheRealLibrariesOnTheScreen) {
    SetPluginFolder(MIRELO_BIN_DIR);
    Crear();
    forma->DBQbe1Click(nullptr);

    // A chart made from the toolbar shows at once in the charts submenu and opens from there.
    WhenModalShown([&](TForm* f) {
        f->findChild<TEdit*>("EdtNombre")->SetText("Horas");
        f->findChild<TBitBtn*>("BtnGuardar")->Click();
    });
    Usuario([&] { forma->SpdBttnGraph->Click(); });
    ASSERT_EQ(Captions(Herramientas(3)).last(), "&11 Horas");
    Usuario([&] { Herramientas(3)->Items(Herramientas(3)->Count() - 1)->Click(); });
    QWidget* ventana = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FrmGrafica" && w->isVisible()) ventana = w;
    ASSERT_NE(ventana, nullptr) << Textos();
    EXPECT_FALSE(ventana->grab().toImage().isNull());
    ventana->close();

    // The About box, from the menu and from the logo, with the session's six values.
    for (auto abrir : {std::function<void()>([&] { forma->AcercadeMirelo1->Click(); }),
                       std::function<void()>([&] { forma->ImgMirelo->Click(); })}) {
        QStringList lineas;
        QPoint centro, centroPantalla;
        WhenModalShown([&](TForm* f) {
            lineas = qobject_cast<TFrmGnAcerc*>(f)->Lineas();
            centro = f->geometry().center();
            centroPantalla = forma->window()->frameGeometry().center();
            f->Close();
        });
        Usuario(abrir);
        EXPECT_EQ(lineas, QStringList({forma->NotasMirelo->TituloForma, "Programa: MNmTesal",
                                       "Versión cliente: 1.0.0", "Fecha cliente: " + gStCliFecha,
                                       "Versión servidor: " + forma->gStSvrVersion,
                                       "Fecha servidor: " + forma->gStSvrDate}));
        EXPECT_EQ(FrmGnAcerc, nullptr);
        // It opens over the screen's window, centred.
        EXPECT_LE((centro - centroPantalla).manhattanLength(), 4)
            << centro.x() << "," << centro.y() << " / " << centroPantalla.x() << "," << centroPantalla.y();
    }

    // The report manager over this screen.
    QStringList reportes;
    WhenModalShown([&](TForm* f) {
        EXPECT_EQ(f->objectName(), "FrmManRepo");
        f->findChild<TBitBtn*>("BtnCerrar")->Click();
    });
    Usuario([&] { forma->GenerarReportes1->Click(); });
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

// ---- grid colours and column chooser ---------------------------------------------------------------------

TEST_F(Servicios, ColoursAreWrittenReadBackAndAppliedAtTheNextStart) {
    Crear();
    TMireloDBgrid* g = forma->DBGFrm;
    EXPECT_FALSE(gBoColoresModificados);
    // A cancelled colour dialog must leave both the colour and the flag for changes as they were.
    dialogos.AnswerCancel();
    forma->ColorFilaA1->Click();
    EXPECT_FALSE(gBoColoresModificados);
    EXPECT_EQ(g->ColorFilaA(), TMireloDBgrid::DefaultColorFilaA);
    dialogos.AnswerColor(clRed);
    forma->ColorFilaA1->Click();
    dialogos.AnswerColor(TColor(0x00336699));
    forma->ColorFoco1->Click();
    EXPECT_EQ(g->ColorFilaA(), clRed);
    EXPECT_EQ(g->ColorFoco(), TColor(0x00336699));
    EXPECT_TRUE(gBoColoresModificados);
    // This state does not carry over: the next screen below starts with its colours active
    // although they were off when saved.
    forma->DesactivarColores1->Click();
    EXPECT_FALSE(g->ColoresActivos());

    QDir().mkpath(entorno.suiteFile("Version"));
    // The file already holds another section, so the check on "Moneda" proves that saving the
    // colours keeps the rest of it.
    entorno.writeSuiteFile("Version/textos.ini", "[MONTO0]\r\nMoneda=PESOS\r\n");
    forma->GuardarColoresGrilla();
    TIniFile ini("c:\\Mirelo\\Version\\textos.ini");
    // A colour with a name is stored by that name and any other as eight hexadecimal digits, so
    // 0x00336699 becomes "$00336699". ColorFilaB was never changed and is still written, with its
    // default.
    EXPECT_EQ(ini.ReadString("GRILLA", "ColorFilaA", ""), "clRed");
    EXPECT_EQ(ini.ReadString("GRILLA", "ColorFilaB", ""), "clInfoBk");
    EXPECT_EQ(ini.ReadString("GRILLA", "ColorFoco", ""), "$00336699");
    EXPECT_EQ(ini.ReadString("MONTO0", "Moneda", ""), "PESOS");

    // The next screen starts with them.
    FreeComponent(forma);
    // The pointer is cleared because the screen is already freed. A new session is then prepared
    // before the second screen is created.
    forma = nullptr;
    PrepararSesion("ADMIN", "Admin.2025", "1CSSSSSSSSS");
    Crear();
    EXPECT_EQ(forma->DBGFrm->ColorFilaA(), clRed);
    EXPECT_EQ(forma->DBGFrm->ColorFilaB(), clInfoBk);
    EXPECT_EQ(forma->DBGFrm->ColorFoco(), TColor(0x00336699));
    EXPECT_TRUE(forma->DBGFrm->ColoresActivos());
}

TEST_F(Servicios, AColourFileThatCannotBeWrittenIsShownAndTheScreenStillCloses) {
    auto* doble = new TServidorDoble(DemoDatabasePath());
    std::unique_ptr<TServidorDoble> dueno(doble);
    Crear(doble);
    // Going back to the default colours counts as a change too, which is why closing asks whether
    // to save.
    forma->ColoresDefault1->Click();
    // No "Version" folder: the file cannot be written.
    dialogos.AnswerButton(mrYes);
    // FormClose is called directly and takes the action by reference, so it needs a variable of
    // its own.
    TCloseAction accion = caFree;
    forma->FormClose(forma, accion);
    ASSERT_GE(dialogos.Count(), 2);
    // The last two messages are the question and then the failure to write. Earlier ones are
    // allowed, so positions are counted from the end.
    EXPECT_EQ(dialogos.Dialogs()[dialogos.Count() - 2].Text,
              "Desea Guardar La Nueva Configuración de Colores de La Grilla");
    EXPECT_TRUE(dialogos.Last().Text.contains("textos.ini")) << Textos();
    // The server still receives the exit call, so the failed write did not cut the closing short.
    EXPECT_TRUE(doble->Llamadas.contains("ActualizarSalidas"));
}

TEST_F(Servicios, TheColumnChooserListsTitlesSortedAndSelectsTheColumn) {
    Crear();
    forma->QryPrueba->Close();
    forma->QryPrueba->SetCommandText("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1");
    forma->QryPrueba->Open();
    TMenuItem* popup = forma->PpMGrilla->Items();
    QStringList columnas;
    // Stays at -1 until the separator is met, so the fixed commands above it are not taken for
    // columns.
    int separador = -1;
    for (int i = 0; i < popup->Count(); ++i) {
        if (popup->Items(i)->IsLine())
            separador = i;
        else if (separador >= 0)
            columnas << popup->Items(i)->Caption();
    }
    ASSERT_GT(separador, 0);
    QStringList ordenadas = columnas;
    // The comparison ignores case. Plain string order would put lower-case titles after all the
    // upper-case ones.
    std::sort(ordenadas.begin(), ordenadas.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(columnas, ordenadas);
    ASSERT_TRUE(columnas.contains("COD_GRUT")) << columnas.join(",").toStdString();
    // Turns a position among the columns into one in the menu: with the separator at 5, the third
    // column is 5 + 1 + 2 = 8. This holds as long as the menu has a single separator.
    popup->Items(separador + 1 + columnas.indexOf("COD_GRUT"))->Click();
    // The selected index belongs to the grid, whose columns need not be in the menu's sorted
    // order, so the title is compared and not the number.
    EXPECT_EQ(forma->DBGFrm->Columns().Items(forma->DBGFrm->SelectedIndex())->Title.Caption(), "COD_GRUT");
}

TEST_F(Servicios, TheGridsPopUpStaysInsideTheWindow) {
    Crear();
    QWidget* ventana = forma->window();
    ventana->setGeometry(100, 100, 700, 420);
    ventana->show();
    QApplication::processEvents();
    QMenu* menu = forma->PpMGrilla->Menu();
    ASSERT_NE(menu, nullptr);
    const QRect dentro = ventana->geometry();
    // Opened near each corner of the window, the menu lies inside it.
    for (const QPoint& en :
         {dentro.bottomRight() - QPoint(5, 5), dentro.topLeft() + QPoint(5, 5),
          QPoint(dentro.right() - 5, dentro.top() + 5), QPoint(dentro.left() + 5, dentro.bottom() - 5)}) {
        forma->DBGFrm->PopupAt(en);
        QApplication::processEvents();
        ASSERT_TRUE(menu->isVisible());
        EXPECT_TRUE(dentro.contains(menu->geometry())) << menu->geometry().x() << "," << menu->geometry().y()
                                                       << " " << menu->width() << "x" << menu->height();
        menu->hide();
    }
}

// ---- hints, help and the calculator -----------------------------------------------------------------------

TEST_F(Servicios, HintsGoToTheStatusPanel) {
    Crear();
    forma->ObjectMouseEnter(forma->SpdBttnGraph);
    EXPECT_EQ(forma->PD->Caption(), "Cubo / Gráficas");
    forma->ObjectMouseEnter(forma->PnlMenu); // no hint: the last text stays
    EXPECT_EQ(forma->PD->Caption(), "Cubo / Gráficas");
    // Leaving a control brings back a standing text, which is kept here to compare with the last
    // check.
    forma->ObjectMouseLeave(forma->SpdBttnGraph);
    const QString aviso = forma->PD->Caption();
    EXPECT_FALSE(aviso.isEmpty());
    // A hint may have two parts split by a bar, and the panel shows the one after it. An empty
    // hint restores the standing text.
    Application->SetHint("Grupo de trabajo|El grupo de la empresa");
    EXPECT_EQ(forma->PD->Caption(), "El grupo de la empresa");
    Application->SetHint("");
    EXPECT_EQ(forma->PD->Caption(), aviso);
}

TEST_F(Servicios, HelpOpensFromTheHelpFolderOrShowsTheErrorPage) {
    QStringList abiertos, iniciados;
    TProgramLauncher l;
    // The launcher only records and reports success, so no browser or program starts during the
    // test.
    l.OpenUrl = [&](const QUrl& u) {
        abiertos << u.toLocalFile();
        return true;
    };
    l.Start = [&](const QString& p, const QStringList& a, const QString&) {
        // Program and arguments are joined with a blank, so a program started without arguments
        // leaves one at the end, as the last check expects.
        iniciados << p + " " + a.join(' ');
        return true;
    };
    l.FindProgram = [](const QString& n) { return "/usr/bin/" + n; };
    SetProgramLauncher(l);
    Crear();
    QDir().mkpath(entorno.suiteFile("Ayuda"));
    entorno.writeSuiteFile("Ayuda/MNmTesal.htm", "<html></html>");
    forma->Ayuda1->Click();
    ASSERT_EQ(abiertos.size(), 1);
    // Canonical paths are compared because the same file can be reached through links or written
    // in different ways.
    EXPECT_EQ(QFileInfo(abiertos[0]).canonicalFilePath(),
              QFileInfo(entorno.suiteFile("Ayuda/MNmTesal.htm")).canonicalFilePath());

    // The program's row names a file outside the help folder, then none: the error page instead.
    TServerOptions o;
    o.DbSpec = "sqlite:" + DemoDatabasePath();
    // A second server core on the same database file lets the test change the program's row
    // directly, beside the screen's own connection.
    auto core = TServerCore::Create(o);
    // The demo database is the test program's: the program's row gets its help file back however this ends.
    const Variant original =
        RunSql(core->AdminDb(), "SELECT rtf_help FROM gn_progr WHERE cod_prog = 'MNmTesal'", {}, nullptr)
            .Rows.at(0)
            .at(0);
    // A fatal assertion returns from the test at once, and the guard still runs then. It is
    // declared after the core it uses, so it is destroyed first, while the database is still open.
    const auto restaurar = qScopeGuard([&] {
        RunSql(core->AdminDb(), "UPDATE gn_progr SET rtf_help = :R WHERE cod_prog = 'MNmTesal'", {original},
               nullptr);
    });
    QDir().mkpath(entorno.suiteFile("mdblocal"));
    struct Caso {
        const char* archivo;
        const char* parrafo;
    };
    // The name is escaped for HTML: quotes become &quot; and "á" becomes &#225;. With no name at
    // all, the paragraph stays empty.
    const Caso casos[] = {
        {"..\\..\\config\\registry.ini",
         "El archivo &quot;..\\..\\config\\registry.ini&quot; no est&#225; en la "
         "carpeta de ayudas."},
        {"calc.exe", "El archivo &quot;calc.exe&quot; no est&#225; en la carpeta de ayudas."},
        {"", ""},
    };
    for (const Caso& c : casos) {
        RunSql(core->AdminDb(), "UPDATE gn_progr SET rtf_help = :R WHERE cod_prog = 'MNmTesal'",
               {Variant(QString::fromLatin1(c.archivo))}, nullptr);
        // Emptied for each case, so the single address checked below belongs to this click.
        abiertos.clear();
        forma->Ayuda1->Click();
        ASSERT_EQ(abiertos.size(), 1);
        EXPECT_TRUE(abiertos[0].endsWith("/mdblocal/errayuda.html")) << abiertos[0].toStdString();
        // The page ends with a line break, so splitting it leaves an empty last entry, which the
        // expected list includes.
        const QStringList lineas =
            QString::fromLatin1(entorno.readSuiteFile("mdblocal/errayuda.html")).split("\r\n");
        EXPECT_EQ(
            lineas,
            QStringList({"<html>", "\t<head>", "\t\t<title>Mirelo QTV - Ayuda</title>", "\t</head>",
                         "\t<body bgcolor=\"#cbdbea\">",
                         "\t  <h1><font face=\"Arial\" size=\"3\"><b>No fue posible localizar el archivo "
                         "de ayuda seleccionado</b></font></h1>",
                         QString("\t  <p><font face=\"Arial\" size=\"2\">") + c.parrafo + "</font></p>",
                         "\t</body>", "</html>", ""}));
    }
    // Naming calc.exe as the help file must not start it. The check comes before the calculator
    // command, which does start a program.
    EXPECT_TRUE(iniciados.isEmpty());

    // The calculator starts through the alias table, never by a bare name.
    SetProgramAlias("calc.exe", {{"gnome-calculator"}});
    // Item 7 is the calculator. The alias turns calc.exe into gnome-calculator, which FindProgram
    // then completes to a full path.
    Herramientas(7)->Click();
    ASSERT_EQ(iniciados.size(), 1);
    EXPECT_EQ(iniciados[0], "/usr/bin/gnome-calculator ");
}

TEST_F(Servicios, HelpAndTheCalculatorSayWhenThereIsNone) {
    // A desktop with nothing to open documents with and no calculator.
    TProgramLauncher l;
    l.OpenUrl = [](const QUrl&) { return false; };
    l.Start = [](const QString&, const QStringList&, const QString&) { return false; };
    l.FindProgram = [](const QString&) { return QString(); };
    SetProgramLauncher(l);
    SetProgramAlias("calc.exe", {{"gnome-calculator"}});
    Crear();
    QDir().mkpath(entorno.suiteFile("Ayuda"));
    QDir().mkpath(entorno.suiteFile("mdblocal"));
    entorno.writeSuiteFile("Ayuda/MNmTesal.htm", "<html></html>");
    struct Caso {
        std::function<void()> Preparar;
        TMenuItem* Item;
        QString Mensaje;
    } casos[] = {
        {[] {}, forma->Ayuda1,
         "No hay un programa en este equipo para abrir la ayuda " +
             QDir::toNativeSeparators(entorno.suiteFile("Ayuda/MNmTesal.htm")) + "."},
        {[&] { QFile::remove(entorno.suiteFile("Ayuda/MNmTesal.htm")); }, forma->Ayuda1,
         "No se encontró el archivo de ayuda " +
             QDir::toNativeSeparators(entorno.suiteFile("Ayuda/MNmTesal.htm")) + "."},
        {[] {}, Herramientas(7), "No hay una calculadora instalada en este equipo."},
    };
    for (Caso& c : casos) {
        c.Preparar();
        dialogos.ClearDialogs();
        dialogos.AnswerButton(mrOk);
        Usuario([&] { c.Item->Click(); });
        ASSERT_EQ(dialogos.Count(), 1) << c.Mensaje.toStdString();
        EXPECT_EQ(dialogos.Last().Text, c.Mensaje);
    }
}

TEST_F(Servicios, HelpFolderFromTheSettingsFile) {
    QStringList abiertos;
    TProgramLauncher l;
    l.OpenUrl = [&](const QUrl& u) {
        abiertos << u.toString();
        return true;
    };
    SetProgramLauncher(l);
    Crear();
    // This folder lies apart from the suite's own, so the page can only be found through the
    // setting.
    const QString carpeta = entorno.outside();
    QDir().mkpath(carpeta + "/Ayudas");
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement. The page only has to exist.
    QFile(carpeta + "/Ayudas/MNmTesal.htm").open(QIODevice::WriteOnly);
    QDir().mkpath(entorno.suiteFile("Version"));
    // The setting names the parent folder, and the screen adds "Ayudas" to it. The file is written
    // after the screen is created, so it must be read when help is asked for.
    entorno.writeSuiteFile("Version/help.ini", ("[AYUDAS]\r\nServidorWeb=" + carpeta + "\r\n").toUtf8());
    forma->Ayuda1->Click();
    ASSERT_EQ(abiertos.size(), 1) << Textos();
    EXPECT_TRUE(abiertos[0].endsWith("/Ayudas/MNmTesal.htm")) << abiertos[0].toStdString();
}

} // namespace
