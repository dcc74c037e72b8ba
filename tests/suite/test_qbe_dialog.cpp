// The query-by-example dialog as a user works it: from the keyboard, adding and taking away rows, and
// accepting rows left empty, against the demo server as the auditor.
#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "MSDBQbe.h"
#include "MsCodigo.h"
#include "StdCtrls.h"
#include "UiTestSupport.h"
#include "XClientDataSet.h"

#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A row left without a value is no condition, whatever its field or operator; only the emptiness tests
// stand without one.
TEST(SuiteQbeStatement, RowsWithoutAValueAreNoCondition) {
    const std::vector<TQbeField> fields = {{"ACT_USUA", "Usuario", ftFixedChar},
                                           {"NOM_GRUT", "Nombre", ftString},
                                           {"COD_GRUT", "Grupo", ftSmallint},
                                           {"POR_SALA", "Porc. Salarial", ftFloat},
                                           {"ACT_HORA", "Hora", ftDateTime}};
    const struct {
        const char* what;
        std::vector<TQbeCondition> rows;
        const char* expect;
    } cases[] = {
        {"text equal to nothing", {{"ACT_USUA", TQbeOp::Equal, ""}}, ""},
        {"text unequal to blanks", {{"NOM_GRUT", TQbeOp::NotEqual, "   "}}, ""},
        {"text contains nothing", {{"NOM_GRUT", TQbeOp::Contains, ""}}, ""},
        {"number", {{"COD_GRUT", TQbeOp::Equal, ""}}, ""},
        {"decimal", {{"POR_SALA", TQbeOp::Greater, ""}}, ""},
        {"date", {{"ACT_HORA", TQbeOp::Less, ""}}, ""},
        {"empty first row, a real second",
         {{"ACT_USUA", TQbeOp::Equal, ""}, {"COD_GRUT", TQbeOp::LessEq, "3"}},
         "COD_GRUT <= 3"},
        {"emptiness tests need no value",
         {{"ACT_USUA", TQbeOp::IsNull, ""}, {"POR_SALA", TQbeOp::NotNull, ""}},
         "ACT_USUA IS NULL AND POR_SALA IS NOT NULL"},
        {"a value is a condition", {{"ACT_USUA", TQbeOp::Equal, "ADMIN"}}, "ACT_USUA = 'ADMIN'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QbeWhereText(fields, c.rows, TQbeOptions()), QString::fromUtf8(c.expect));
    }
}

class SuiteQbeDialog : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ConnectLocal(conn, SharedDemo().Path());
        SignOnAndChoose(conn, "AUDITOR", "Auditor.2025", 'A', 1);
        ds.SetRemoteServer(&conn);
        ds.ProviderName = "DtsPNmTesal";
        ds.XMainTable = "NM_TESAL";
        ds.SQL()->Add("SELECT ACT_USUA, COD_EMPR, COD_GRUT, POR_SALA FROM NM_TESAL");
        qbe.SetDataset(&ds);
        qbe.Empresa = "1";
        qbe.Inicializar(true); // the audit columns are offered: ACT_USUA is the first field
        qbe.Mquery(" AND 1=0");
    }
    static QList<TButton*> Buttons(TForm* f, const QString& caption) {
        QList<TButton*> out;
        for (TButton* b : f->findChildren<TButton*>())
            if (b->isVisible() && b->Caption() == caption) out << b;
        return out;
    }
    static QList<TMsCmbCodigo*> FieldCombos(TForm* f) {
        QList<TMsCmbCodigo*> out;
        for (TMsCmbCodigo* c : f->findChildren<TMsCmbCodigo*>())
            if (c->isVisible()) out << c;
        std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return out;
    }
    // Until the window has taken the size its rows ask for (a window manager resizes it a moment later).
    static void Settle(TForm* f) {
        for (int i = 0; i < 100; ++i) {
            QApplication::processEvents();
            if (f->size() == f->sizeHint() && f->layout() && !f->layout()->geometry().isEmpty() &&
                f->layout()->geometry().size() == f->size())
                return;
            QTest::qWait(10);
        }
    }
    XDCOMConnection conn;
    XClientDataSet ds;
    TMSDBQbe qbe;
};

// The auditor's "query all": the dialog opens on its first row (ACT_USUA, empty) with the focus there, and
// Enter accepts it as no condition: every row of the company.
TEST_F(SuiteQbeDialog, OpensOnTheFirstFieldAndEnterWithAnEmptyRowQueriesAll) {
    QString focused, field;
    WhenModalShown([&](TForm* f) {
        (void)QTest::qWaitForWindowActive(f);
        QWidget* w = f->focusWidget();
        focused = w ? w->metaObject()->className() : "nada";
        const QList<TMsCmbCodigo*> combos = FieldCombos(f);
        if (!combos.isEmpty() && w == combos.first()) field = combos.first()->CodigoActual();
        QTest::keyClick(w ? w : f, Qt::Key_Return);
    });
    qbe.Click();
    EXPECT_EQ(focused, "TMsCmbCodigo");
    EXPECT_EQ(field, "ACT_USUA");
    EXPECT_TRUE(ds.CommandText().endsWith("WHERE COD_EMPR = 1")) << ds.CommandText().toStdString();
    EXPECT_GT(ds.RecordCount(), 0);
}

// Escape closes the dialog from whichever control has the focus, and the query stays as it was.
TEST_F(SuiteQbeDialog, EscapeClosesItFromAnyControl) {
    const QString before = ds.CommandText();
    for (const char* control : {"TMsCmbCodigo", "TComboBox", "TEdit"}) {
        SCOPED_TRACE(control);
        bool shown = false;
        WhenModalShown([&](TForm* f) {
            shown = true;
            for (QWidget* w : f->findChildren<QWidget*>())
                if (w->isVisible() && QLatin1String(w->metaObject()->className()) == QLatin1String(control)) {
                    w->setFocus();
                    QTest::keyClicks(w, control == QLatin1String("TEdit") ? "ADMIN" : "");
                    QTest::keyClick(w, Qt::Key_Escape);
                    return;
                }
            ADD_FAILURE() << "no " << control;
            f->SetModalResult(mrCancel);
        });
        qbe.Click();
        EXPECT_TRUE(shown);
        EXPECT_EQ(ds.CommandText(), before);
    }
}

// Rows added and taken away: the dialog grows with them and shrinks back, the rows that stay keep together,
// and a row added after a removal goes below the others.
TEST_F(SuiteQbeDialog, TakingRowsAwayShrinksTheDialogBack) {
    int oneRow = 0, fourRows = 0, afterRemoving = 0;
    int gapBefore = 0, gapAfter = 0;
    bool overlap = false;
    WhenModalShown([&](TForm* f) {
        Settle(f);
        oneRow = f->height();
        TButton* add = f->findChild<TButton*>("BtnAgregar");
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(add, Qt::LeftButton);
        Settle(f);
        fourRows = f->height();
        QList<TMsCmbCodigo*> combos = FieldCombos(f);
        gapBefore = combos[1]->y() - combos[0]->y();
        // Away go the first and the third.
        QTest::mouseClick(Buttons(f, "Quitar").at(0), Qt::LeftButton);
        Settle(f);
        QTest::mouseClick(Buttons(f, "Quitar").at(1), Qt::LeftButton);
        Settle(f);
        afterRemoving = f->height();
        combos = FieldCombos(f);
        gapAfter = combos.size() == 2 ? combos[1]->y() - combos[0]->y() : -1;
        QTest::mouseClick(add, Qt::LeftButton);
        Settle(f);
        combos = FieldCombos(f);
        for (int i = 1; i < combos.size(); ++i)
            overlap = overlap || combos[i]->y() <= combos[i - 1]->y();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    qbe.Click();
    EXPECT_GT(fourRows, oneRow);
    EXPECT_LT(afterRemoving, fourRows);
    EXPECT_EQ(afterRemoving - oneRow, gapBefore) << "two rows: one row's height more than one";
    EXPECT_EQ(gapAfter, gapBefore) << "the rows that stay do not spread";
    EXPECT_FALSE(overlap);
}

} // namespace
