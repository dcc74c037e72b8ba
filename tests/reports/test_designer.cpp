// The report designer: edits through its commands and by synthetic mouse, keyboard and drop events, each one
// undone and redone, and the design saved, reloaded and compared.
#include "ReportFixtures.h"
#include "UiTestSupport.h"
#include "frxDesignerForm.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

class DesignerTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        r = std::make_unique<ListReport>();
        original = r->report.SaveToBytes();
        form = std::make_unique<TfrxDesignerForm>(&r->report);
        form->SetGridSize(fr01cm * 2);
    }
    void TearDown() override {
        form.reset();
        r.reset();
        UiTest::TearDown();
    }

    TfrxMemoView* memo(const char* name) {
        return dynamic_cast<TfrxMemoView*>(r->report.FindObject(QLatin1String(name)));
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* c = form->Canvas();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), c->mapToGlobal(QPointF(at)), button, buttons, mods);
        QCoreApplication::sendEvent(c, &e);
    }
    // Press, move in two steps, release: what a hand on the mouse does.
    void dragOnCanvas(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, mods);
        mouse(QEvent::MouseMove, to, Qt::LeftButton, mods);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
    }

    std::unique_ptr<ListReport> r;
    std::unique_ptr<TfrxDesignerForm> form;
    QByteArray original;
};

TEST_F(DesignerTest, MouseMovesSnapToTheGridShowThePositionAndUndo) {
    TfrxMemoView* m = memo("HdrNombre"); // 80, 0, 300 x 20 in Header1
    const QPoint grab = form->CanvasPoint(m, {10, 10});
    dragOnCanvas(grab, grab + QPoint(43, 0));
    EXPECT_EQ(form->Selected(), m);
    // The grid is 2 mm (7.55906 units): 123 lies nearest the 16th line.
    EXPECT_DOUBLE_EQ(form->GridSize(), 7.55906);
    EXPECT_DOUBLE_EQ(m->Left, 120.94);
    EXPECT_EQ(m->Top, 0);
    EXPECT_TRUE(form->PositionText().startsWith(QStringLiteral("HdrNombre   X: 3,20 cm   Y: 0,00 cm")))
        << form->PositionText().toStdString();
    ASSERT_TRUE(form->CanUndo());
    form->Undo();
    m = memo("HdrNombre"); // undo rebuilds the objects
    EXPECT_EQ(m->Left, 80);
    EXPECT_EQ(form->Selected(), m);
    form->Redo();
    EXPECT_GT(memo("HdrNombre")->Left, 120);

    // Alt leaves the grid alone.
    m = memo("HdrNombre");
    const double before = m->Left;
    const QPoint g2 = form->CanvasPoint(m, {10, 10});
    dragOnCanvas(g2, g2 + QPoint(3, 0), Qt::AltModifier);
    EXPECT_DOUBLE_EQ(m->Left, before + 3);
}

TEST_F(DesignerTest, ThePropertyTableNamesThePropertiesInSpanishAndEditsThem) {
    TfrxMemoView* m = memo("HdrNombre");
    form->Select(m);
    auto* tabla = form->findChild<QTableWidget*>(QStringLiteral("tblProperties"));
    ASSERT_NE(tabla, nullptr);
    QMap<QString, int> filas;
    for (int i = 0; i < tabla->rowCount(); ++i)
        filas[tabla->item(i, 0)->text()] = i;
    for (const char* ingles : {"Name", "Left", "Top", "Width", "Height", "DataField", "Text", "Font.Name"})
        EXPECT_FALSE(filas.contains(QLatin1String(ingles))) << ingles;
    for (const char* espanol : {"Nombre", "Izquierda", "Arriba", "Ancho", "Alto", "Campo de datos", "Texto",
                                "Fuente: nombre", "Alineación horizontal"})
        EXPECT_TRUE(filas.contains(QString::fromUtf8(espanol))) << espanol;
    // A value typed beside the Spanish name changes the property it stands for.
    ASSERT_TRUE(filas.contains(QStringLiteral("Izquierda")));
    tabla->item(filas[QStringLiteral("Izquierda")], 1)->setText(QStringLiteral("100"));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(memo("HdrNombre")->Left, 100);
}

TEST_F(DesignerTest, HandlesResizeAndABandEdgeSetsTheHeight) {
    TfrxMemoView* m = memo("HdrCodigo"); // 0, 0, 80 x 20
    form->Select(m);
    const QPoint corner = form->CanvasPoint(m, {80, 20});
    dragOnCanvas(corner, corner + QPoint(30, 12));
    EXPECT_EQ(m->Left, 0);
    EXPECT_DOUBLE_EQ(m->Width, 113.39); // 110 snaps up to the 15th line
    EXPECT_DOUBLE_EQ(m->Height, 30.24); // 32 snaps down to the 4th
    // The left edge moves the left side only.
    const QPoint leftEdge = form->CanvasPoint(m, {0, m->Height / 2});
    dragOnCanvas(leftEdge, leftEdge + QPoint(16, 0));
    EXPECT_DOUBLE_EQ(m->Left, 15.12);
    EXPECT_DOUBLE_EQ(m->Left + m->Width, 113.39);

    TfrxBand* master = r->master;
    const QPoint edge = form->CanvasPoint(master, {200, master->Height});
    dragOnCanvas(edge, edge + QPoint(0, 25));
    EXPECT_EQ(form->Selected(), master);
    EXPECT_DOUBLE_EQ(master->Height, 45.35);

    // Three undo steps put everything back as it was.
    for (int i = 0; i < 3; ++i)
        form->Undo();
    EXPECT_FALSE(form->CanUndo());
    EXPECT_EQ(r->report.SaveToBytes(), original);
    EXPECT_FALSE(form->Modified());
}

TEST_F(DesignerTest, DraggingIntoAnotherBandMovesTheObjectThere) {
    TfrxMemoView* m = memo("HdrCodigo");
    const QPoint from = form->CanvasPoint(m, {10, 5});
    const QPoint to = form->CanvasPoint(r->master, {200, 5});
    dragOnCanvas(from, to);
    EXPECT_EQ(m->Parent(), r->master);
    EXPECT_NEAR(m->Left, 188.98, 0.01);
    form->Undo();
    EXPECT_EQ(memo("HdrCodigo")->Parent()->Name(), QStringLiteral("Header1"));
}

TEST_F(DesignerTest, ClicksSelectAndShiftClickAddsKeysMoveResizeDeleteAndWalk) {
    TfrxMemoView* a = memo("HdrCodigo");
    TfrxMemoView* b = memo("HdrNombre");
    mouse(QEvent::MouseButtonPress, form->CanvasPoint(a, {5, 5}), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, form->CanvasPoint(a, {5, 5}), Qt::NoButton);
    mouse(QEvent::MouseButtonPress, form->CanvasPoint(b, {30, 10}), Qt::LeftButton, Qt::ShiftModifier);
    mouse(QEvent::MouseButtonRelease, form->CanvasPoint(b, {30, 10}), Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(form->Selection(), (QList<TfrxComponent*>{a, b}));
    EXPECT_EQ(form->PositionText(), QStringLiteral("2 objetos seleccionados"));

    QWidget* c = form->Canvas();
    QTest::keyClick(c, Qt::Key_Right);
    QTest::keyClick(c, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(a->Left, form->GridSize());
    EXPECT_DOUBLE_EQ(b->Left, 80 + form->GridSize());
    EXPECT_EQ(a->Top, 1);
    QTest::keyClick(c, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(a->Width, 80 + form->GridSize());

    // Tab walks the page's objects in band order, Delete takes the chosen one away.
    form->Select(memo("MemoTitulo"));
    QTest::keyClick(c, Qt::Key_Tab);
    EXPECT_EQ(form->Selected(), memo("MemoPagina"));
    QTest::keyClick(c, Qt::Key_Delete);
    EXPECT_EQ(r->report.FindObject(QStringLiteral("MemoPagina")), nullptr);
    EXPECT_EQ(form->Selected()->Name(), QStringLiteral("PageHeader1"));
    form->Undo();
    EXPECT_NE(r->report.FindObject(QStringLiteral("MemoPagina")), nullptr);
}

TEST_F(DesignerTest, AFieldDroppedFromTheDataListBecomesABoundText) {
    // The data list offers the report's dataset fields in the form a drag carries them.
    auto* tree = form->findChild<QTreeWidget*>(QStringLiteral("tvData"));
    ASSERT_NE(tree, nullptr);
    const auto items = tree->findItems(QStringLiteral("POR_SALA"), Qt::MatchRecursive | Qt::MatchContains);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->data(0, Qt::UserRole).toString(),
              TfrxDesignerForm::DragText(QStringLiteral("field"), QStringLiteral("QryDatos"),
                                         QStringLiteral("POR_SALA")));

    const QPoint at = form->CanvasPoint(r->master, {400, 2});
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-mirelo-report-designer"),
                  TfrxDesignerForm::DragText(QStringLiteral("field"), QStringLiteral("QryMemoria"),
                                             QStringLiteral("POR_SALA"))
                      .toUtf8());
    // What a drag from the data list delivers: the enter, a move and the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->Canvas(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent over(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->Canvas(), &over);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->Canvas(), &drop);
    auto* m = dynamic_cast<TfrxMemoView*>(form->Selected());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Parent(), r->master);
    EXPECT_EQ(m->DataSetName, QStringLiteral("QryMemoria"));
    EXPECT_EQ(m->DataField, QStringLiteral("POR_SALA"));
    EXPECT_EQ(m->Text, QStringLiteral("[QryMemoria.\"POR_SALA\"]"));
    EXPECT_DOUBLE_EQ(m->Left, 400.63);
    delete mime;
    // One undo step takes it away again.
    form->Undo();
    EXPECT_EQ(r->report.SaveToBytes(), original);
    // Outside every band nothing is made.
    EXPECT_FALSE(form->DropText(TfrxDesignerForm::DragText(QStringLiteral("expr"), QStringLiteral("[DATE]")),
                                QPoint(2, 2)));
}

TEST_F(DesignerTest, EditsThroughTheCommandsSaveReloadAndUndoToTheStart) {
    form->Select(r->master);
    TfrxView* line = form->InsertObject(QStringLiteral("TfrxLineView"), r->master, QRectF(0, 19, 740, 0));
    EXPECT_TRUE(line->Name().startsWith(QStringLiteral("Line")));
    TfrxMemoView* amount = form->AddExpression(r->master, QStringLiteral("[ValorEscrito(1)]"), {500, 0});
    form->SetMemoText(QStringLiteral("Son: [ValorEscrito(QryMemoria.\"POR_SALA\")]"));
    TfrxFont f = amount->Font;
    f.Name = QStringLiteral("Courier New");
    f.Size = 9;
    f.Style = TfrxFont::fsBold | TfrxFont::fsItalic;
    form->SetMemoFont(f);
    form->SetMemoAlignment(haRight);
    ASSERT_TRUE(form->SetProperty(QStringLiteral("WordWrap"), QStringLiteral("False")));
    EXPECT_FALSE(form->SetProperty(QStringLiteral("HAlign"), QStringLiteral("haNowhere")));
    EXPECT_FALSE(form->Status().isEmpty());
    form->Select(r->page);
    TfrxPageSettings ps = form->PageSettings();
    ps.Orientation = poLandscape;
    ps.PaperWidth = 279.4;
    ps.PaperHeight = 215.9;
    ps.LeftMargin = 15;
    form->SetPageSettings(ps);
    EXPECT_EQ(r->page->Orientation(), poLandscape);
    EXPECT_NEAR(r->master->Width, (279.4 - 25) * fr01cm, 1e-9);
    ps.LeftMargin = 270;
    EXPECT_THROW(form->SetPageSettings(ps), EfrxError);
    form->Select(amount);
    const TfrxBand* band = form->AddBand(QStringLiteral("TfrxReportTitle"));
    EXPECT_EQ(band->Parent(), r->page);

    const QByteArray designed = r->report.SaveToBytes();
    form->Save();
    EXPECT_FALSE(form->Modified());

    // The saved design loads into another report as the same bytes, with every edit in it.
    TfrxReport copy;
    copy.LoadFromBytes(designed);
    EXPECT_EQ(copy.SaveToBytes(), designed);
    auto* m = dynamic_cast<TfrxMemoView*>(copy.FindObject(amount->Name()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Text, QStringLiteral("Son: [ValorEscrito(QryMemoria.\"POR_SALA\")]"));
    EXPECT_EQ(m->Font.Name, QStringLiteral("Courier New"));
    EXPECT_EQ(m->Font.Style, TfrxFont::fsBold | TfrxFont::fsItalic);
    EXPECT_EQ(m->HAlign, haRight);
    EXPECT_FALSE(m->WordWrap);
    EXPECT_NE(copy.FindObject(line->Name()), nullptr);

    int steps = 0;
    while (form->CanUndo()) {
        form->Undo();
        ++steps;
    }
    EXPECT_EQ(steps, 8);
    EXPECT_EQ(r->report.SaveToBytes(), original);
    while (form->CanRedo())
        form->Redo();
    EXPECT_EQ(r->report.SaveToBytes(), designed);
}

TEST_F(DesignerTest, ClosingWithChangesAsksAndNoPutsTheReportBack) {
    form->MoveSelection(0, 0); // nothing chosen but the page: no change
    form->Select(memo("HdrCodigo"));
    form->MoveSelection(10, 0);
    dialogs.AnswerButton(mrCancel);
    form->show();
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Modified());
    dialogs.AnswerButton(mrNo);
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(r->report.SaveToBytes(), original);
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("¿Desea guardar los cambios hechos al diseño del reporte?"));

    form->show();
    form->Select(memo("HdrCodigo"));
    form->MoveSelection(10, 0);
    const QByteArray moved = r->report.SaveToBytes();
    dialogs.AnswerButton(mrYes);
    form->close();
    EXPECT_EQ(r->report.SaveToBytes(), moved);
    // Unchanged since: no question.
    form->show();
    form->close();
    EXPECT_EQ(dialogs.Count(), 3);
}

TEST_F(DesignerTest, TheInsertToolPlacesATextWhereTheBandIsClicked) {
    form->Action(QStringLiteral("actAddMemo"))->trigger();
    const QPoint from = form->CanvasPoint(r->master, {300, 2});
    dragOnCanvas(from, from + QPoint(120, 16));
    auto* m = dynamic_cast<TfrxMemoView*>(form->Selected());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Parent(), r->master);
    EXPECT_DOUBLE_EQ(m->Left, 302.36);
    EXPECT_DOUBLE_EQ(m->Width, 423.31 - 302.36);
    EXPECT_FALSE(form->Action(QStringLiteral("actAddMemo"))->isChecked());
}

TEST_F(DesignerTest, AFrameDrawnOverABandChoosesTheObjectsItTouches) {
    // From the empty right part of the page header to the left, over MemoPagina only.
    const QPoint from = form->CanvasPoint(r->page->FindBand(QStringLiteral("TfrxPageHeader")), {739, 30});
    const QPoint to = form->CanvasPoint(memo("MemoPagina"), {20, 5});
    dragOnCanvas(from, to);
    EXPECT_EQ(form->Selection(), (QList<TfrxComponent*>{memo("MemoPagina")}));
    // Wider, over both texts of the header; nothing moved.
    dragOnCanvas(from, form->CanvasPoint(memo("MemoTitulo"), {300, 5}));
    EXPECT_EQ(form->Selection().size(), 2);
    EXPECT_FALSE(form->CanUndo());
}

} // namespace
