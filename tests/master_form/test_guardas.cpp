// The master form's hooks on the main dataset and its grid, on a screen signed on at the demo server, and the
// handlers it leaves on the application object.
#include "MasterFormTestSupport.h"

#include "DB.h"
#include "ExtCtrls.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "MireloDBgrid.h"
#include "XClientDataSet.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks how the permission globals stop edits, insertions and deletions on the main dataset, how
// a delete is confirmed, and how the form's handlers share events with others. SetUp prepares a
// session that Crear then signs on with. The guard tests go through IniciarConFilas, which leaves
// eleven rows loaded and no dialogs recorded. A permission global is changed only after that,
// because the sign-on writes those globals itself. The last tests install handlers before and
// after the form's own and count the calls each one receives.
class GuardasTest : public PantallaTest {
protected:
    void SetUp() override {
        PantallaTest::SetUp();
        PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    }
    // Signs on and brings company 1's rows; changes stay in the dataset, so the demo database is untouched.
    void IniciarConFilas() {
        Crear();
        // A failed ASSERT inside this helper returns from the helper only, so the calling test
        // still runs on.
        ASSERT_EQ(Textos(), "");
        Qry()->AutoApply = false;
        forma->DBQbe1->Mquery(QString());
        ASSERT_EQ(Qry()->RecordCount(), 11);
        // Dialog counts in the tests start from zero here, whatever the sign-on recorded.
        dialogos.ClearDialogs();
    }
    XClientDataSet* Qry() const { return forma->QryPrueba; }
};

TEST_F(GuardasTest, RecordCountAndAutomaticEditingFollowTheRows) {
    Crear();
    // The sign-on opens the main query empty.
    EXPECT_EQ(forma->Panel4->Caption(), QStringLiteral("0"));
    EXPECT_FALSE(forma->dtsFrm->AutoEdit);
    EXPECT_FALSE(forma->MNvgdrFrm->Buttons(nbEdit)->isEnabled()) << "editing an empty dataset would insert";
    EXPECT_FALSE(forma->MNvgdrFrm->ConfirmDelete)
        << "the master form asks before a delete, not the navigator";
    forma->DBQbe1->Mquery(QString());
    EXPECT_EQ(forma->Panel4->Caption(), QStringLiteral("11"));
    EXPECT_TRUE(forma->dtsFrm->AutoEdit);
    // The added condition is never true, so the reopened query has no rows: the count goes 0, 11,
    // 0 and automatic editing must go off again, not just start off.
    forma->DBQbe1->Mquery(QStringLiteral(" AND 1=0"));
    EXPECT_EQ(forma->Panel4->Caption(), QStringLiteral("0"));
    EXPECT_FALSE(forma->dtsFrm->AutoEdit);
}

// One refused action. permiso points at the global itself, so the test can overwrite it after the
// sign-on, and accion receives the dataset to act on.
struct CasoGuarda {
    const char* nombre;
    QString* permiso;
    const char* valor;
    std::function<void(TDataSet*)> accion;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const CasoGuarda& c, std::ostream* os) {
    *os << c.nombre;
}

class GuardaTest : public GuardasTest, public ::testing::WithParamInterface<CasoGuarda> {};

TEST_P(GuardaTest, RefusedSilentlyWithoutPermission) {
    IniciarConFilas();
    // Moves off the first row so that a refused action which jumped back to the start would show
    // up in RecNo.
    Qry()->MoveBy(3);
    const int fila = Qry()->RecNo();
    *GetParam().permiso = QString::fromLatin1(GetParam().valor);
    // The guard refuses by raising EAbort, which reaches the caller of Edit, Insert, Append or
    // Delete. State, count and position must then be as before.
    EXPECT_THROW(GetParam().accion(Qry()), EAbort);
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(Qry()->RecordCount(), 11);
    EXPECT_EQ(Qry()->RecNo(), fila);
    EXPECT_EQ(dialogos.Count(), 0) << Textos();
}

// An empty value is a permission never applied (a string the client could not use): it refuses too.
INSTANTIATE_TEST_SUITE_P(
    Casos, GuardaTest,
    ::testing::Values(CasoGuarda{"EditRefused", &gStPermEditar, "N", [](TDataSet* d) { d->Edit(); }},
                      CasoGuarda{"EditNeverApplied", &gStPermEditar, "", [](TDataSet* d) { d->Edit(); }},
                      CasoGuarda{"InsertRefused", &gStPermInsertar, "N", [](TDataSet* d) { d->Insert(); }},
                      CasoGuarda{"AppendNeverApplied", &gStPermInsertar, "",
                                 [](TDataSet* d) { d->Append(); }},
                      CasoGuarda{"DeleteRefused", &gStPermBorrar, "N", [](TDataSet* d) { d->Delete(); }},
                      CasoGuarda{"DeleteNeverApplied", &gStPermBorrar, "", [](TDataSet* d) { d->Delete(); }}),
    [](const ::testing::TestParamInfo<CasoGuarda>& i) { return std::string(i.param.nombre); });

TEST_F(GuardasTest, RefusedEditFromTheNavigatorShowsNothing) {
    IniciarConFilas();
    gStPermEditar = QStringLiteral("N");
    TNavButton* editar = forma->MNvgdrFrm->Buttons(nbEdit);
    // The button keeps the state given at sign-on, when editing was allowed. Changing the global
    // does not disable it, so the click really reaches the guard.
    ASSERT_TRUE(editar->isVisible() && editar->isEnabled());
    QTest::mouseClick(editar, Qt::LeftButton);
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(dialogos.Count(), 0) << Textos();
}

TEST_F(GuardasTest, DeleteAsksOnceAndCancelKeepsTheRow) {
    IniciarConFilas();
    // Remembers which row is current, since an unchanged count alone would not show that the
    // cursor had moved.
    const QVariant grupo = Qry()->FieldByName(QStringLiteral("COD_GRUT"))->AsInteger();
    // The answer is set before the click because the question is asked while the click is being
    // handled.
    dialogos.AnswerButton(mrCancel);
    RtDispatch([&] { forma->MNvgdrFrm->BtnClick(nbDelete); });
    ASSERT_EQ(dialogos.Count(), 1);
    const TDialogRequest& pregunta = dialogos.Last();
    EXPECT_EQ(pregunta.Text, QStringLiteral("Eliminar Registro ?"));
    EXPECT_EQ(pregunta.Title, Application->Title());
    EXPECT_EQ(pregunta.Icon, TDialogIcon::Question);
    EXPECT_EQ(pregunta.Buttons, mbOKCancel);
    EXPECT_EQ(Qry()->RecordCount(), 11);
    EXPECT_EQ(QVariant(Qry()->FieldByName(QStringLiteral("COD_GRUT"))->AsInteger()), grupo);

    dialogos.AnswerButton(mrOk);
    RtDispatch([&] { forma->MNvgdrFrm->BtnClick(nbDelete); });
    // The count is cumulative: one question from the cancelled delete plus one from this one. A
    // second question from the navigator would make it larger.
    EXPECT_EQ(dialogos.Count(), 2) << "one question per delete: " << Textos();
    EXPECT_EQ(Qry()->RecordCount(), 10);
}

TEST_F(GuardasTest, GridDoesNotAppendPastTheLastRowWithoutInsert) {
    IniciarConFilas();
    gStPermInsertar = QStringLiteral("N");
    TMireloDBgrid* grilla = forma->DBGFrm;
    Qry()->Last();
    QTest::keyClick(grilla, Qt::Key_Down);
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(Qry()->RecordCount(), 11);
    EXPECT_EQ(Qry()->RecNo(), 11);

    // Tab in the last column moves on to the next row, so on the last row it is another way to
    // append.
    grilla->SetSelectedIndex(grilla->FieldCount() - 1);
    QTest::keyClick(grilla, Qt::Key_Tab);
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(Qry()->RecNo(), 11);

    Qry()->First();
    QTest::keyClick(grilla, Qt::Key_Down);
    EXPECT_EQ(Qry()->RecNo(), 2) << "on any other row Down moves as usual";
    EXPECT_EQ(dialogos.Count(), 0) << Textos();

    // The grid never even tries: the key is taken from it on the last row only, and the row stays put.
    auto tecla = [&](Word k) {
        // Calls the handler directly, without the grid's own key handling. The handler changes k
        // in place: 0 means it took the key, an unchanged code means the grid may go on with it.
        grilla->OnKeyDown(grilla, k, TShiftState());
        return k;
    };
    EXPECT_EQ(tecla(VK_DOWN), VK_DOWN);
    EXPECT_EQ(Qry()->RecNo(), 2);
    Qry()->Last();
    EXPECT_EQ(tecla(VK_DOWN), 0);
    grilla->SetSelectedIndex(0);
    EXPECT_EQ(tecla(VK_TAB), VK_TAB) << "Tab counts only in the last column";
    grilla->SetSelectedIndex(grilla->FieldCount() - 1);
    EXPECT_EQ(tecla(VK_TAB), 0);
    // Right is let through even on the last row and in the last column; of the keys tried here,
    // just Down and Tab are taken.
    EXPECT_EQ(tecla(VK_RIGHT), VK_RIGHT);
    EXPECT_EQ(Qry()->RecNo(), 11);

    // With the permission the grid appends as it always does.
    gStPermInsertar = QStringLiteral("S");
    Qry()->Last();
    QTest::keyClick(grilla, Qt::Key_Down);
    EXPECT_EQ(Qry()->State(), dsInsert);
    // Drops the new row so that the dataset is not left in insert state when the form is torn
    // down.
    Qry()->Cancel();
}

TEST_F(GuardasTest, ScreensOwnHandlersRunAfterTheGuards) {
    int ediciones = 0;
    TDataSet* recibido = nullptr;
    QString cuentaAlAbrir;
    // Built by hand instead of through Crear, because the screen's handlers must be in place
    // before RunAfterConstruction lets the form add its own.
    forma = new TFrmPrueba(Application.get());
    Qry()->BeforeEdit = [&](TDataSet* d) {
        ++ediciones;
        recibido = d;
    };
    Qry()->AfterOpen = [&](TDataSet*) { cuentaAlAbrir = forma->Panel4->Caption(); };
    Application->AddOwned(forma);
    RunAfterConstruction(forma);
    Qry()->AutoApply = false;
    forma->DBQbe1->Mquery(QString());
    // Each opening overwrites cuentaAlAbrir, so the value checked is from the last one, with 11
    // rows.
    EXPECT_EQ(cuentaAlAbrir, QStringLiteral("11")) << "the screen's handler sees the count already shown";

    gStPermEditar = QStringLiteral("N");
    EXPECT_THROW(Qry()->Edit(), EAbort);
    // The guard runs first and its EAbort ends the chain, so the screen's handler is not reached
    // until the permission is S.
    EXPECT_EQ(ediciones, 0);
    gStPermEditar = QStringLiteral("S");
    Qry()->Edit();
    EXPECT_EQ(ediciones, 1);
    EXPECT_EQ(recibido, Qry());
    Qry()->Cancel();
}

TEST_F(GuardasTest, ApplicationHandlersAreNotCalledOnceTheScreenIsGone) {
    int hints = 0, excepciones = 0;
    // Both handlers are set before Crear, so they are the ones the form replaces and must give way
    // to again when it is destroyed.
    Application->OnHint = [&](TObject*) { ++hints; };
    Application->OnException = [&](TObject*, Exception&) { ++excepciones; };
    Crear();
    // The part after the bar is the long hint, and that is what the panel shows.
    Application->SetHint(QStringLiteral("Corto|Ayuda larga"));
    EXPECT_EQ(forma->PD->Caption(), QStringLiteral("Ayuda larga"));
    EXPECT_EQ(hints, 0) << "the screen's handler took the place of the one before";

    FreeComponent(forma);
    forma = nullptr;
    Application->SetHint(QStringLiteral("Otra|Otra ayuda"));
    EXPECT_EQ(hints, 1);
    // HandleException is called inside the catch block, while the exception is still the current
    // one.
    try {
        throw EDatabaseError(QStringLiteral("fallo"));
    } catch (...) {
        Application->HandleException(nullptr);
    }
    EXPECT_EQ(excepciones, 1);
    EXPECT_EQ(dialogos.Count(), 0) << Textos();
}

TEST_F(GuardasTest, HandlerPutOverTheScreensKeepsItsPlaceAndPassesOn) {
    int hints = 0, externos = 0;
    Application->OnHint = [&](TObject*) { ++hints; };
    Crear();
    // Another screen of the host chains its own handler over ours.
    TNotifyEvent nuestro = Application->OnHint;
    // nuestro is captured by value, so this copy of the form's handler can still be called after
    // the form is destroyed.
    Application->OnHint = [&externos, nuestro](TObject* s) {
        ++externos;
        nuestro(s);
    };
    FreeComponent(forma);
    forma = nullptr;
    // The call goes from the outer handler to the form's copy and on to the first one, so one hint
    // raises both counters to 1.
    Application->SetHint(QStringLiteral("x|y"));
    EXPECT_EQ(externos, 1) << "the later handler was not taken away";
    EXPECT_EQ(hints, 1) << "ours, gone, passes the call to the one it replaced";
}

} // namespace
