// Plain controls: handles, visibility, alignment, menus built at run time, item lists, selection, panels of
// the status bar, tool bars, page controls and resource pictures.
#include "Buttons.h"
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Graphics.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "UiTestSupport.h"

#include <QPointer>
#include <QTest>

namespace {

using ControlsTest = UiTest;

TEST_F(ControlsTest, HandlesAreUniqueStableAndNeverReusedAndFindControlFollowsThem) {
    auto* a = new TEdit;
    TPanel b;
    const HWND ha = a->Handle();
    EXPECT_NE(ha, 0u);
    EXPECT_EQ(a->Handle(), ha);
    EXPECT_NE(b.Handle(), ha);
    EXPECT_EQ(FindControl(ha), a);
    EXPECT_EQ(FindWidget(b.Handle()), &b);
    delete a;
    EXPECT_EQ(FindControl(ha), nullptr);
    TEdit c;
    EXPECT_NE(c.Handle(), ha);
    EXPECT_EQ(FindControl(0), nullptr);
    EXPECT_EQ(FindControl(0xDEADBEEF), nullptr);
}

TEST_F(ControlsTest, VisibleAndEnabledAreTheControlsOwnSettings) {
    TForm form;
    auto* panel = new TPanel(&form);
    auto* edit = new TEdit(panel);
    EXPECT_TRUE(edit->Visible()); // placed on a form not shown yet
    EXPECT_FALSE(edit->Showing());
    form.Show();
    EXPECT_TRUE(edit->Showing());
    panel->Hide();
    EXPECT_TRUE(edit->Visible());
    EXPECT_FALSE(edit->Showing());
    panel->SetEnabled(false);
    EXPECT_TRUE(edit->Enabled());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_THROW(edit->SetFocus(), EInvalidOperation);
    EXPECT_EQ(edit->Owner(), &form);
    EXPECT_EQ(edit->ParentForm(), &form);
}

TEST_F(ControlsTest, AlignedControlsShareTheParentAsTheComponentLibraryLaysThemOut) {
    TPanel parent;
    parent.SetBevelOuter(bvNone);
    parent.resize(300, 200);
    struct Case {
        const char* name;
        TAlign align;
        QSize size;
        QRect expected;
    };
    const Case cases[] = {
        {"top", alTop, {10, 30}, {0, 0, 300, 30}},        {"bottom", alBottom, {10, 20}, {0, 180, 300, 20}},
        {"left", alLeft, {50, 10}, {0, 30, 50, 150}},     {"right", alRight, {40, 10}, {260, 30, 40, 150}},
        {"client", alClient, {1, 1}, {50, 30, 210, 150}},
    };
    QList<TPanel*> made;
    for (const Case& c : cases) {
        auto* p = new TPanel(&parent);
        p->SetName(QString::fromLatin1(c.name));
        p->resize(c.size);
        p->SetAlign(c.align);
        made << p;
    }
    parent.show();
    for (int i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i]->geometry(), cases[i].expected) << cases[i].name;
    // Hiding the top control gives its room to the others.
    made[0]->Hide();
    EXPECT_EQ(made[4]->geometry(), QRect(50, 0, 210, 180));
    parent.resize(400, 200);
    EXPECT_EQ(made[3]->geometry(), QRect(360, 0, 40, 180));
}

TEST_F(ControlsTest, AGroupBoxLeavesRoomForItsTitleBeforeItIsFirstShown) {
    // A form definition sets the title after the children; code may set it before them.
    for (const bool titleFirst : {false, true}) {
        SCOPED_TRACE(titleFirst ? "title first" : "children first");
        TGroupBox box;
        box.resize(300, 200);
        if (titleFirst) box.SetCaption(QStringLiteral("Datos del grupo"));
        auto* top = new TPanel(&box);
        top->resize(10, 30);
        top->SetAlign(alTop);
        auto* client = new TPanel(&box);
        client->SetAlign(alClient);
        if (!titleFirst) box.SetCaption(QStringLiteral("Datos del grupo"));
        const QRect inner = box.contentsRect();
        ASSERT_GT(inner.top(), 0) << "the style gives the title no room";
        EXPECT_EQ(top->geometry(), QRect(inner.left(), inner.top(), inner.width(), 30));
        EXPECT_EQ(client->geometry(),
                  QRect(inner.left(), inner.top() + 30, inner.width(), inner.height() - 30));
        // Showing moves nothing: the room was there already.
        const QRect before = client->geometry();
        box.show();
        EXPECT_EQ(box.contentsRect(), inner);
        EXPECT_EQ(client->geometry(), before);
        // Without a title the children take its room.
        box.SetCaption(QString());
        EXPECT_EQ(top->geometry().top(), box.contentsRect().top());
        EXPECT_LT(box.contentsRect().top(), inner.top());
    }
}

TEST_F(ControlsTest, MenusAreBuiltAndRearrangedAtRunTime) {
    TForm form;
    auto* menu = new TMainMenu(&form);
    for (const char* caption : {"&Archivo", "&Edición", "E&xportar", "Herramientas", "?"}) {
        auto* item = new TMenuItem(&form);
        item->SetCaption(QString::fromUtf8(caption));
        menu->Items()->Add(item);
    }
    // A run-time item goes at the end and then to the place of "?".
    auto* params = new TMenuItem(&form);
    params->SetName(QStringLiteral("MnuParametros"));
    params->SetCaption(QStringLiteral("&Parámetros"));
    menu->Items()->Add(params);
    params->SetMenuIndex(menu->Items()->Find(QStringLiteral("?"))->MenuIndex());
    QStringList captions;
    for (int i = 0; i < menu->Items()->Count(); ++i)
        captions << menu->Items()->Items(i)->Caption();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("&Archivo"), QStringLiteral("&Edición"),
                                     QStringLiteral("E&xportar"), QStringLiteral("Herramientas"),
                                     QStringLiteral("&Parámetros"), QStringLiteral("?")}));
    ASSERT_EQ(menu->MenuBar()->actions().size(), 6);
    EXPECT_EQ(menu->MenuBar()->actions()[4], params->Action());
    EXPECT_EQ(menu->Items()->Find(QStringLiteral("PARÁMETROS")), params); // without accelerator marks or case
    EXPECT_EQ(form.FindComponent(QStringLiteral("MnuParametros")), params);
    EXPECT_EQ(ComponentsOfType<TMenuItem>(&form).size(), 6);

    // Sub-items, clicks through the action, disabled items, separators carrying items.
    int clicks = 0;
    auto* flags = new TMenuItem(&form);
    flags->SetCaption(QStringLiteral("Bren&Flags"));
    flags->OnClick = [&](TObject* s) {
        EXPECT_EQ(s, flags);
        ++clicks;
    };
    params->Add(flags);
    EXPECT_EQ(params->Action()->menu(), params->SubMenu());
    flags->Action()->trigger();
    flags->SetEnabled(false);
    flags->Click();
    EXPECT_EQ(clicks, 1);
    auto* line = new TMenuItem(&form);
    line->SetCaption(QStringLiteral("-"));
    line->Add(NewItem(QStringLiteral("&1 Regla"), 0, false, true, nullptr, 0, QString()));
    params->Add(line);
    EXPECT_TRUE(line->Action()->isSeparator());
    EXPECT_EQ(line->Action()->menu(), nullptr);

    // Delete takes an item out, Clear frees them all.
    params->Delete(0);
    EXPECT_EQ(flags->Parent(), nullptr);
    EXPECT_EQ(params->Count(), 1);
    params->Add(flags);
    QPointer<TMenuItem> watched = flags;
    params->Clear();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(params->Count(), 0);
    EXPECT_THROW(params->Items(0), EMenuError);
    EXPECT_THROW(menu->Items()->Add(menu->Items()->Items(0)), EMenuError);
}

TEST_F(ControlsTest, AnExceptionInAMenuCommandGoesToTheApplication) {
    QStringList seen;
    Application->OnException = [&](TObject*, Exception& e) { seen << e.Message; };
    TMenuItem item;
    item.OnClick = [](TObject*) { throw EConvertError(QStringLiteral("'X' no es un número entero válido")); };
    item.Action()->trigger();
    EXPECT_EQ(seen, QStringList{QStringLiteral("'X' no es un número entero válido")});
}

TEST_F(ControlsTest, ComboBoxItemsSelectionAndChangeEvents) {
    TComboBox combo;
    combo.SetStyle(csDropDownList);
    int changes = 0, clicks = 0;
    combo.OnChange = [&](TObject*) { ++changes; };
    combo.OnClick = [&](TObject*) { ++clicks; };
    combo.Items().AddObject(QStringLiteral("1 - Empresa uno"), 1);
    combo.Items().AddObject(QStringLiteral("7 - Empresa siete"), 7);
    EXPECT_EQ(combo.ItemIndex(), -1); // adding selects nothing
    combo.SetItemIndex(1);
    EXPECT_EQ(combo.Text(), QStringLiteral("7 - Empresa siete"));
    EXPECT_EQ(changes, 0);   // choosing from code runs no handler
    emit combo.activated(0); // the user's pick
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(combo.Items().Objects(combo.Items().IndexOf(QStringLiteral("7 - EMPRESA SIETE"))), 7);
    combo.Items().SetCommaText(QStringLiteral("\"Código de grupo\",Nombre"));
    EXPECT_EQ(combo.Items().ToQStringList(),
              (QStringList{QStringLiteral("Código de grupo"), QStringLiteral("Nombre")}));
    EXPECT_EQ(combo.Items().CommaText(), QStringLiteral("\"Código de grupo\",Nombre"));
    EXPECT_THROW(combo.SetItemIndex(5), EListError);
    EXPECT_THROW(combo.Items().Strings(2), EStringListError);
}

TEST_F(ControlsTest, ListBoxMultiSelection) {
    TListBox list;
    list.Items().Assign({QStringLiteral("COD_GRUT"), QStringLiteral("POR_SALA"), QStringLiteral("POR_NSAL")});
    list.SetMultiSelect(true);
    list.SetSelected(0, true);
    list.SetSelected(2, true);
    EXPECT_EQ(list.SelCount(), 2);
    EXPECT_TRUE(list.Selected(2));
    EXPECT_FALSE(list.Selected(1));
    EXPECT_THROW(list.Selected(3), EListError);
    list.Items().Delete(0);
    EXPECT_EQ(list.SelCount(), 1);
    EXPECT_TRUE(list.Selected(1));
}

TEST_F(ControlsTest, EditsCheckBoxesAndRadioGroupsRunTheirEvents) {
    TEdit edit;
    QStringList changes;
    edit.OnChange = [&](TObject*) { changes << edit.Text(); };
    edit.SetCharCase(ecUpperCase);
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    edit.SetText(QStringLiteral("xyz"));
    EXPECT_EQ(changes, (QStringList{QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("XYZ")}));
    edit.SetMaxLength(2);
    edit.SetText(QStringLiteral("123"));
    EXPECT_EQ(edit.Text(), QStringLiteral("12"));

    TCheckBox check;
    int checkClicks = 0;
    check.OnClick = [&](TObject*) { ++checkClicks; };
    check.SetChecked(true);
    check.SetChecked(true);
    check.click();
    EXPECT_EQ(checkClicks, 2);
    EXPECT_FALSE(check.Checked());

    TRadioGroup group;
    group.Items().Assign({QStringLiteral("Log General"), QStringLiteral("Log por Registro")});
    int groupClicks = 0;
    group.OnClick = [&](TObject*) { ++groupClicks; };
    group.SetItemIndex(1);
    EXPECT_TRUE(group.Button(1)->isChecked());
    group.Button(0)->click();
    EXPECT_EQ(group.ItemIndex(), 0);
    EXPECT_EQ(groupClicks, 2);
}

TEST_F(ControlsTest, StatusBarToolBarAndPageControl) {
    TStatusBar bar;
    bar.resize(400, 20);
    bar.Panels().Add()->SetWidth(100);
    TStatusPanel* pd = bar.Panels().Add();
    pd->SetText(QStringLiteral("Mirelo QTV"));
    EXPECT_EQ(bar.Panels()[1]->Text(), QStringLiteral("Mirelo QTV"));
    EXPECT_EQ(pd->Index(), 1);
    EXPECT_THROW(bar.Panels().Items(2), EListError);

    TToolBar tools;
    auto* b1 = new TToolButton(&tools);
    auto* sep = new TToolButton(&tools);
    sep->SetStyle(tbsSeparator);
    auto* b2 = new TToolButton(&tools);
    tools.show();
    tools.Arrange();
    EXPECT_EQ(tools.ButtonCount(), 3);
    EXPECT_LT(b1->x(), sep->x());
    EXPECT_LT(sep->x(), b2->x());
    TPopupMenu filters;
    auto* saved = new TMenuItem(&filters);
    saved->SetCaption(QStringLiteral("consulta1"));
    filters.Items()->Add(saved);
    b2->SetStyle(tbsDropDown);
    b2->SetDropdownMenu(&filters);
    EXPECT_EQ(b2->menu(), filters.Menu());
    EXPECT_EQ(filters.Menu()->actions().size(), 1);

    TPageControl pages;
    auto* one = new TTabSheet;
    auto* two = new TTabSheet;
    one->SetCaption(QStringLiteral("Tabla"));
    one->SetPageControl(&pages);
    two->SetPageControl(&pages);
    two->SetCaption(QStringLiteral("Forma"));
    EXPECT_EQ(pages.PageCount(), 2);
    EXPECT_EQ(pages.Pages(1)->Caption(), QStringLiteral("Forma"));
    int changes = 0;
    bool allow = false;
    pages.OnChanging = [&](TObject*, bool& a) { a = allow; };
    pages.OnChange = [&](TObject*) { ++changes; };
    pages.tabBar()->setCurrentIndex(1); // refused
    EXPECT_EQ(pages.ActivePage(), one);
    allow = true;
    pages.tabBar()->setCurrentIndex(1);
    EXPECT_EQ(pages.ActivePage(), two);
    EXPECT_EQ(changes, 1);
}

TEST_F(ControlsTest, ButtonsCloseTheirModalFormAndGlyphsComeFromResources) {
    auto* f = CreateComponent<TForm>(Application);
    auto* ok = new TBitBtn(f);
    ok->SetKind(bkOK);
    EXPECT_EQ(ok->Caption(), QStringLiteral("Aceptar"));
    EXPECT_EQ(ok->ModalResult, mrOk);
    auto* speed = new TSpeedButton(f);
    int clicks = 0;
    speed->OnClick = [&](TObject*) { ++clicks; };
    speed->Click(); // the code reuses a button's command this way
    EXPECT_EQ(clicks, 1);
    WhenModal([ok](TForm*) { ok->click(); });
    EXPECT_EQ(f->ShowModal(), mrOk);

    EXPECT_THROW(LoadResourceBitmap(QStringLiteral("NOEXISTE")), EResNotFound);
    try {
        LoadResourceBitmap(QStringLiteral("MPFIELD_X"));
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message, QStringLiteral("No se encontró el recurso MPFIELD_X"));
    }
    TImageList images;
    QPixmap p(32, 16);
    p.fill(Qt::red);
    EXPECT_EQ(images.Add(p), 0);
    EXPECT_EQ(images.Bitmap(0).size(), QSize(16, 16));
    EXPECT_THROW(images.Bitmap(1), EInvalidOperation);
    const QIcon two = GlyphIcon(p, 2);
    EXPECT_EQ(two.availableSizes().value(0), QSize(16, 16));
}

} // namespace

#include "Gauges.h"
#include "Grids.h"

namespace {

TEST_F(ControlsTest, StringGridCellsTitlesAndRefusedSelection) {
    TStringGrid grid;
    grid.SetColCount(4);
    grid.SetRowCount(3);
    grid.SetOptions(grid.Options() | goEditing);
    grid.SetCells(0, 0, QStringLiteral("Campo"));
    grid.SetCells(1, 2, QStringLiteral("POR_SALA"));
    EXPECT_EQ(grid.Cells(1, 2), QStringLiteral("POR_SALA"));
    EXPECT_EQ(grid.Cells(3, 1), QString());
    EXPECT_THROW(grid.Cells(4, 0), EInvalidOperation);
    EXPECT_FALSE(grid.item(0, 0)->flags() & Qt::ItemIsEditable); // a title
    EXPECT_TRUE(grid.item(2, 1)->flags() & Qt::ItemIsEditable);
    grid.OnSelectCell = [](TObject*, int col, int, bool& can) { can = col != 3; };
    grid.setCurrentCell(1, 1);
    grid.setCurrentCell(1, 3); // refused by the handler
    EXPECT_EQ(grid.Col(), 1);
    grid.setCurrentCell(0, 2); // a title row cannot be selected
    EXPECT_EQ(grid.Row(), 1);
}

TEST_F(ControlsTest, GaugeKeepsItsProgressInRange) {
    TGauge gauge;
    gauge.SetMaxValue(10);
    gauge.AddProgress(4);
    EXPECT_EQ(gauge.PercentDone(), 40);
    gauge.AddProgress(20);
    EXPECT_EQ(gauge.Progress(), 10);
    gauge.SetForeColor(RGB(0, 255, 0));
    EXPECT_EQ(gauge.palette().color(QPalette::Highlight), QColor(0, 255, 0));
    // A run of nothing: an empty bar, not the progress bar's busy animation.
    gauge.SetMaxValue(0);
    EXPECT_EQ(gauge.MaxValue(), 0);
    EXPECT_EQ(gauge.Progress(), 0);
    EXPECT_EQ(gauge.PercentDone(), 0);
    EXPECT_GT(gauge.maximum(), gauge.minimum());
    gauge.SetMaxValue(3);
    gauge.SetProgress(2);
    EXPECT_EQ(gauge.value(), 2);
}

} // namespace

TEST_F(ControlsTest, ScrollBoxAdoptsPlacedControlsAndFollowsAReplacedContent) {
    TScrollBox box;
    box.resize(200, 100);
    auto* panel = new TPanel(&box);
    panel->setObjectName(QStringLiteral("PnlDentro"));
    box.AdoptChildren();
    EXPECT_EQ(panel->parentWidget(), box.Content());

    // A form definition may hand the box a content widget of its own; the box's first one is gone then.
    QPointer<QWidget> first = box.Content();
    auto* replaced = new QWidget;
    box.setWidget(replaced);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(box.Content(), replaced);
    auto* label = new TLabel(&box);
    box.AdoptChildren();
    EXPECT_EQ(label->parentWidget(), replaced);
}
