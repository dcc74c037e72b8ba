// Data-aware controls: the grid's model under QAbstractItemModelTester, lazy reading, the current row in both
// directions, in-cell editing, appending by keyboard, multi-select by bookmarks; the navigator's buttons
// following the data source's state; the data-aware edit.
#include "DB.h"
#include "DBClient.h"
#include "DBCtrls.h"
#include "DBGrids.h"
#include "UiTestSupport.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// Base for the control tests. There is no SetUp here, so each test calls makeData first and then
// connects its own control to src. Row n holds COD_GRUT n, POR_SALA (n - 1) * 0.5 and the
// calculated text "Grupo n".
class DbControls : public UiTest {
protected:
    std::unique_ptr<TClientDataSet> ds;
    std::unique_ptr<TDataSource> src;
    // Null until makeData has run, and valid only as long as ds.
    TField *grut = nullptr, *por = nullptr, *nombre = nullptr;
    // Counts runs of the calculation handler. A test sets it to 0 just before the part it wants to
    // measure.
    int calcRuns = 0;

    void makeData(int rows) {
        ds = std::make_unique<TClientDataSet>();
        ds->SetName(QStringLiteral("QryNmTesal"));
        grut = AddField(ds.get(), ftSmallint, QStringLiteral("COD_GRUT"));
        // The labels differ from the field names, so a test can tell which of the two a header or
        // message uses.
        grut->SetDisplayLabel(QStringLiteral("Grupo de Trabajo"));
        por = AddField(ds.get(), ftFloat, QStringLiteral("POR_SALA"));
        por->SetDisplayLabel(QStringLiteral("Porc. Salarial"));
        nombre = AddField(ds.get(), ftString, QStringLiteral("DtfNmbGrupoTipo"), 50, fkCalculated);
        ds->CreateDataSet();
        ds->LogChanges = false;
        for (int i = 0; i < rows; ++i) {
            ds->Append();
            // Model rows count from 0 and RecNo from 1, so the row at model index i has RecNo and
            // COD_GRUT i + 1.
            grut->SetAsInteger(i + 1);
            por->SetAsFloat(i * 0.5);
            ds->Post();
        }
        ds->LogChanges = true;
        // Attached only after loading, so the appends do not run it; with 20000 rows that would be
        // a lot of needless work.
        ds->OnCalcFields = [this](TDataSet*) {
            ++calcRuns;
            nombre->SetAsString(QStringLiteral("Grupo ") + grut->AsString());
        };
        ds->First();
        src = std::make_unique<TDataSource>();
        src->SetDataSet(ds.get());
    }

    void TearDown() override {
        // The data source points to the dataset, so it goes first. Controls are locals of the test
        // body and are already gone by now.
        src.reset();
        ds.reset();
        UiTest::TearDown();
    }
};

TEST_F(DbControls, GridModelPassesTheModelTester) {
    makeData(50);
    TDBGrid grid;
    // Attached before the data source, so the tester watches the model from its first reset on. In
    // Fatal mode an inconsistent signal or index ends the program, which is why several dataset
    // steps below have no expectation of their own.
    QAbstractItemModelTester tester(grid.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    grid.SetDataSource(src.get());
    EXPECT_EQ(grid.Model()->rowCount(), 50);
    EXPECT_EQ(grid.Model()->columnCount(), 3); // default columns: every visible field
    EXPECT_EQ(grid.Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Grupo de Trabajo"));
    // Model row 3 is the fourth record, and column 2 is the calculated field, so the text is
    // "Grupo 4" although the dataset is on the first row.
    EXPECT_EQ(grid.Model()->data(grid.Model()->index(3, 2), Qt::DisplayRole).toString(),
              QStringLiteral("Grupo 4"));
    ds->Last();
    ds->Insert();
    EXPECT_EQ(grid.Model()->rowCount(), 51); // the row being inserted shows
    grut->SetAsInteger(500);
    ds->Post();
    // Removes the row with 500 that was just posted, which takes the dataset back to 50 rows.
    ds->Delete();
    ds->First();
    ds->Edit();
    por->SetAsFloat(3);
    ds->Post();
    // Persistent columns replace the default ones.
    grid.Columns().Clear();
    // This column gets no title of its own, so its header falls back to the field's display label.
    grid.Columns().Add()->SetFieldName(QStringLiteral("POR_SALA"));
    TColumn* c = grid.Columns().Add();
    c->SetFieldName(QStringLiteral("COD_GRUT"));
    c->Title.SetCaption(QStringLiteral("Código"));
    EXPECT_EQ(grid.Model()->columnCount(), 2);
    EXPECT_EQ(grid.Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Código"));
    EXPECT_EQ(grid.Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Porc. Salarial"));
    // A hidden column is taken out of the model altogether, so column numbers in the model count
    // visible columns only.
    c->SetVisible(false);
    EXPECT_EQ(grid.Model()->columnCount(), 1);
    ds->Close();
    EXPECT_EQ(grid.Model()->rowCount(), 0);
    ds->Open(); // a local dataset reopens empty
    EXPECT_EQ(grid.Model()->rowCount(), 0);
}

TEST_F(DbControls, GridReadsOnlyTheRowsItShows) {
    makeData(20000);
    TDBGrid grid;
    grid.resize(400, 220);
    grid.SetDataSource(src.get());
    // Counters are reset after connecting, so only the reads caused by showing the grid are
    // measured.
    calcRuns = 0;
    grid.Model()->ResetReadCount();
    grid.show();
    // The counts mean nothing unless the grid has really been shown, so the test stops here if it
    // was not.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QApplication::processEvents();
    // The 2 allows for rows cut off at the edges. With a viewport of 200 and rows of 20, for
    // example, this gives 12, and the checks then accept at most 14 rows.
    const int shown = grid.viewport()->height() / grid.DefaultRowHeight() + 2;
    // Without this, the upper bounds would also pass if nothing had been read.
    EXPECT_GT(grid.Model()->RowsReadSet().size(), 0);
    EXPECT_LE(grid.Model()->RowsReadSet().size(), shown + 2);
    for (int r : grid.Model()->RowsReadSet())
        EXPECT_LT(r, shown + 2);
    EXPECT_LE(calcRuns, shown + 4); // calculated fields once per shown row, not per cell
    // Going to the end reads the last rows only.
    grid.Model()->ResetReadCount();
    ds->Last();
    QApplication::processEvents();
    EXPECT_LE(grid.Model()->RowsReadSet().size(), shown + 2);
    // With 12 rows shown, nothing before row 19986 may be read, so jumping to the end must not
    // walk through the rows between.
    for (int r : grid.Model()->RowsReadSet())
        EXPECT_GE(r, 20000 - shown - 2);
    EXPECT_EQ(grid.currentIndex().row(), 19999);
}

TEST_F(DbControls, CurrentRowFollowsBothWays) {
    makeData(30);
    TDBGrid grid;
    grid.resize(400, 300);
    grid.SetDataSource(src.get());
    grid.show();
    ds->SetRecNo(5);
    EXPECT_EQ(grid.currentIndex().row(), 4);
    // Model row 7 makes record 8 current, and column 1 selects POR_SALA: one click position sets
    // both row and field.
    grid.setCurrentIndex(grid.Model()->index(7, 1));
    EXPECT_EQ(ds->RecNo(), 8);
    EXPECT_EQ(grid.SelectedField(), por);
    EXPECT_EQ(grid.SelectedIndex(), 1);
    // Choosing a field moves only the column; the dataset stays on its record.
    grid.SetSelectedField(grut);
    EXPECT_EQ(grid.SelectedIndex(), 0);
    EXPECT_EQ(ds->RecNo(), 8);
    // Keys move the dataset as well.
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds->RecNo(), 9);
    // The row header marks the current record while browsing; model row 8 is record 9, reached by
    // the key.
    EXPECT_EQ(grid.Model()->headerData(8, Qt::Vertical, Qt::DisplayRole).toString(),
              QStringLiteral("\u25B8"));
}

TEST_F(DbControls, EditingInACellWritesTheField) {
    makeData(5);
    TDBGrid grid;
    grid.SetDataSource(src.get());
    QModelIndex ix = grid.Model()->index(2, 1);
    EXPECT_TRUE(grid.Model()->flags(ix) & Qt::ItemIsEditable);
    EXPECT_FALSE(grid.Model()->flags(grid.Model()->index(2, 2)) & Qt::ItemIsEditable); // calculated
    EXPECT_TRUE(grid.Model()->setData(ix, QStringLiteral("12,5"), Qt::EditRole));
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_DOUBLE_EQ(por->AsFloat(), 12.5);
    EXPECT_EQ(grid.Model()->headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("I"));
    ds->Post();
    EXPECT_EQ(grid.Model()->data(ix, Qt::DisplayRole).toString(), QStringLiteral("12,5"));
    // A value the field refuses reaches the exception handling, not Qt, and the field keeps its value.
    std::vector<QString> errors;
    SetExceptionSink([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const Exception& ex) {
            errors.push_back(ex.Message);
        }
    });
    EXPECT_FALSE(grid.Model()->setData(grid.Model()->index(2, 0), QStringLiteral("abc"), Qt::EditRole) &&
                 grut->AsString() == QStringLiteral("abc"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              QStringLiteral("'abc' no es un número entero válido para el campo 'Grupo de Trabajo'"));
    EXPECT_EQ(grut->AsInteger(), 3);
    SetExceptionSink(nullptr);
    ds->Cancel();
    // A read-only grid or dataset edits nothing.
    grid.SetReadOnly(true);
    EXPECT_FALSE(grid.Model()->flags(ix) & Qt::ItemIsEditable);
    grid.SetReadOnly(false);
    ds->SetReadOnly(true);
    EXPECT_FALSE(grid.Model()->flags(ix) & Qt::ItemIsEditable);
}

TEST_F(DbControls, DownOnTheLastRowAppendsUnlessTheKeyIsTaken) {
    makeData(3);
    TDBGrid grid;
    grid.resize(300, 200);
    grid.SetDataSource(src.get());
    grid.show();
    grid.setFocus();
    ds->Last();
    // Only on the last row does Down append; elsewhere it just moves to the next record.
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(grid.Model()->rowCount(), 4);
    QTest::keyClick(&grid, Qt::Key_Down); // an untouched new row is not repeated
    EXPECT_EQ(grid.Model()->rowCount(), 4);
    // Escape cancels the new row, so the grid is back to the three stored ones.
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(grid.Model()->rowCount(), 3);
    // The form's key handler takes the key (as the insert guard does): nothing is appended.
    int seen = 0;
    // The handler runs before the grid acts on the key. The key is passed by reference, and
    // setting it to 0 tells the grid that it has been dealt with.
    grid.OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        ++seen;
        if (key == VK_DOWN) key = 0;
    };
    // The same position as in the first part, so the handler is the only reason that nothing is
    // appended.
    ds->Last();
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 3);
}

TEST_F(DbControls, MultiSelectKeepsBookmarks) {
    makeData(6);
    TDBGrid grid;
    // Added to the present options, so the defaults stay on.
    grid.SetOptions(grid.Options() | dgMultiSelect);
    grid.SetDataSource(src.get());
    ds->SetRecNo(2);
    // Selection works on the dataset's current record, so the position has to be set first. It is
    // kept as a bookmark and does not move along with the current row.
    grid.SelectedRows().SetCurrentRowSelected(true);
    ds->SetRecNo(4);
    grid.SelectedRows().SetCurrentRowSelected(true);
    EXPECT_EQ(grid.SelectedRows().Count(), 2);
    EXPECT_TRUE(grid.SelectedRows().CurrentRowSelected());
    ds->First();
    EXPECT_FALSE(grid.SelectedRows().CurrentRowSelected());
    // Selected rows get a background colour. Model row 1 is the selected record 2; model row 2 is
    // record 3, which is not selected and gives no colour.
    EXPECT_TRUE(grid.Model()->data(grid.Model()->index(1, 0), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(grid.Model()->data(grid.Model()->index(2, 0), Qt::BackgroundRole).isValid());
    QList<int> codes;
    for (int i = 0; i < grid.SelectedRows().Count(); ++i) {
        // Reading the selection moves the dataset, so code that needs its old position must save
        // it beforehand.
        ds->GotoBookmark(grid.SelectedRows()[i]);
        codes << grut->AsInteger();
    }
    EXPECT_EQ(codes, (QList<int>{2, 4}));
    // Deletes the selected records from the dataset, not just the selection: 6 - 2 leaves 4, and
    // the list is empty afterwards.
    grid.SelectedRows().Delete();
    EXPECT_EQ(ds->RecordCount(), 4);
    EXPECT_EQ(grid.SelectedRows().Count(), 0);
    EXPECT_FALSE(ds->Locate(QStringLiteral("COD_GRUT"), Variant(4)));
}

TEST_F(DbControls, NavigatorButtonsFollowTheState) {
    makeData(3);
    TDBNavigator nav;
    auto enabled = [&](TNavigateBtn b) { return nav.Buttons(b)->isEnabled(); };
    EXPECT_FALSE(enabled(nbFirst)); // no data source
    nav.SetDataSource(src.get());
    ds->First();
    EXPECT_FALSE(enabled(nbFirst));
    EXPECT_FALSE(enabled(nbPrior));
    EXPECT_TRUE(enabled(nbNext));
    EXPECT_TRUE(enabled(nbLast));
    EXPECT_TRUE(enabled(nbInsert));
    EXPECT_TRUE(enabled(nbDelete));
    EXPECT_TRUE(enabled(nbEdit));
    EXPECT_FALSE(enabled(nbPost));
    EXPECT_FALSE(enabled(nbCancel));
    nav.Buttons(nbNext)->click();
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_TRUE(enabled(nbFirst));
    nav.Buttons(nbLast)->click();
    EXPECT_FALSE(enabled(nbNext));
    EXPECT_FALSE(enabled(nbLast));
    nav.Buttons(nbEdit)->click();
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_FALSE(enabled(nbEdit));
    EXPECT_TRUE(enabled(nbPost));
    EXPECT_TRUE(enabled(nbCancel));
    EXPECT_FALSE(enabled(nbRefresh));
    nav.Buttons(nbCancel)->click();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_TRUE(enabled(nbEdit));
    // BeforeAction runs first; an abort there stops the action silently.
    QList<TNavigateBtn> seen;
    nav.BeforeAction = [&](TObject*, TNavigateBtn b) {
        seen << b;
        if (b == nbInsert) Abort();
    };
    nav.Buttons(nbInsert)->click();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(seen, QList<TNavigateBtn>{nbInsert});
    nav.BeforeAction = nullptr;
    // Delete asks first when ConfirmDelete is on.
    dialogs.AnswerButton(mrCancel);
    nav.Buttons(nbDelete)->click();
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(dialogs.Count(), 1);
    nav.ConfirmDelete = false;
    nav.Buttons(nbDelete)->click();
    EXPECT_EQ(ds->RecordCount(), 2);
    // A read-only dataset allows only moving.
    ds->SetReadOnly(true);
    EXPECT_FALSE(enabled(nbInsert));
    EXPECT_FALSE(enabled(nbDelete));
    EXPECT_FALSE(enabled(nbEdit));
    ds->Close();
    EXPECT_FALSE(enabled(nbFirst));
    EXPECT_FALSE(enabled(nbRefresh));
    // Visible buttons and hints.
    nav.SetVisibleButtons(kAllNavButtons & ~NavButton(nbInsert));
    EXPECT_FALSE(nav.IsButtonVisible(nbInsert));
    EXPECT_TRUE(nav.Buttons(nbInsert)->isHidden());
    EXPECT_TRUE(nav.Hints().isEmpty());
    nav.SetHints({QStringLiteral("Primero"), QStringLiteral("Anterior")});
    EXPECT_EQ(nav.Buttons(nbPrior)->Hint(), QStringLiteral("Anterior"));
    EXPECT_EQ(nav.Buttons(nbNext)->Hint(), QStringLiteral("Registro siguiente"));
    int navButtons = 0;
    for (QObject* o : nav.children())
        if (qobject_cast<TNavButton*>(o)) ++navButtons;
    EXPECT_EQ(navButtons, 10);
}

TEST_F(DbControls, NavigatorFollowsTheDataAgainWhenItsFormIsEnabledAgain) {
    makeData(3);
    QWidget form;
    auto* nav = new TDBNavigator(&form);
    nav->SetDataSource(src.get());
    ds->First();
    form.show();
    auto state = [&] {
        QString s;
        for (int b = 0; b < kNavButtonCount; ++b)
            s += nav->Buttons(TNavigateBtn(b))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    // Buttons in order: First Prior Next Last Insert Delete Edit Post Cancel Refresh.
    EXPECT_EQ(state(), QStringLiteral("0011111001"));
    struct Step {
        const char* name;
        std::function<void()> whileDisabled;
        const char* after;
    };
    const Step steps[] = {
        {"nothing changes", [] {}, "0011111001"},
        {"moved to the last row", [&] { ds->Last(); }, "1100111001"},
        {"editing", [&] { ds->Edit(); }, "1100110110"},
        {"back to browsing at the first row",
         [&] {
             ds->Cancel();
             ds->First();
         },
         "0011111001"},
        {"read-only", [&] { ds->SetReadOnly(true); }, "0011000001"},
        {"writable again, on the middle row",
         [&] {
             ds->SetReadOnly(false);
             ds->Next();
         },
         "1111111001"},
        {"closed", [&] { ds->Close(); }, "0000000000"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        form.setEnabled(false);
        EXPECT_EQ(state(), QStringLiteral("0000000000"));
        step.whileDisabled();
        EXPECT_EQ(state(), QStringLiteral("0000000000"));
        form.setEnabled(true);
        EXPECT_EQ(state(), QString::fromLatin1(step.after));
        // The navigator's own enabling works the same way.
        nav->SetEnabled(false);
        EXPECT_EQ(state(), QStringLiteral("0000000000"));
        nav->SetEnabled(true);
        EXPECT_EQ(state(), QString::fromLatin1(step.after));
    }
}

TEST_F(DbControls, DbEditShowsAndWritesItsField) {
    makeData(3);
    TDBEdit edit;
    edit.SetDataSource(src.get());
    edit.SetDataField(QStringLiteral("POR_SALA"));
    EXPECT_EQ(edit.Field(), por);
    EXPECT_EQ(edit.text(), QStringLiteral("0"));
    ds->Next();
    EXPECT_EQ(edit.text(), QStringLiteral("0,5"));
    EXPECT_FALSE(edit.isReadOnly());
    edit.show();
    edit.setFocus();
    // Selecting the text first makes the typed characters replace "0,5" instead of being added to
    // it.
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("7,25"));
    EXPECT_EQ(ds->State(), dsEdit); // typing started the edit
    ds->Post();                     // posting writes the typed text
    EXPECT_DOUBLE_EQ(por->AsFloat(), 7.25);
    EXPECT_EQ(edit.text(), QStringLiteral("7,25"));
    // Without automatic editing, the edit is read-only while browsing.
    src->AutoEdit = false;
    // Moves to the third row, which also makes the edit take up the changed AutoEdit setting.
    ds->Next();
    EXPECT_TRUE(edit.isReadOnly());
    // Editing started directly on the dataset still works with AutoEdit off, and the control
    // follows the new state.
    ds->Edit();
    EXPECT_FALSE(edit.isReadOnly());
    ds->Cancel();
    // A calculated field cannot be typed into.
    edit.SetDataField(QStringLiteral("DtfNmbGrupoTipo"));
    // Changing the field refreshes the text at once; Cancel stayed on the third row, so it shows
    // "Grupo 3".
    EXPECT_EQ(edit.text(), QStringLiteral("Grupo 3"));
    EXPECT_TRUE(edit.isReadOnly());
}

} // namespace
