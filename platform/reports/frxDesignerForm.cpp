#include "frxDesignerForm.h"

#include "frxDesignerCanvas.h"

#include "Dialogs.h"
#include "frxDesgn.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

using frxdesign::bandCaption;
using frxdesign::isLine;
using frxdesign::kMime;

struct Collect : TfrxPropVisitor {
    std::vector<std::pair<QString, QString>> props;
    void Visit(const QString& name, TfrxPropRef ref) override {
        props.emplace_back(name, frxPropToText(ref));
    }
};

struct AssignOne : TfrxPropVisitor {
    QString name, text;
    bool found = false, ok = false;
    void Visit(const QString& n, TfrxPropRef ref) override {
        if (n != name) return;
        found = true;
        ok = frxPropFromText(ref, text);
    }
};

const QStringList kBands = {QStringLiteral("TfrxReportTitle"), QStringLiteral("TfrxPageHeader"),
                            QStringLiteral("TfrxHeader"),      QStringLiteral("TfrxMasterData"),
                            QStringLiteral("TfrxFooter"),      QStringLiteral("TfrxReportSummary"),
                            QStringLiteral("TfrxPageFooter")};

// Small pictures for the toolbar, drawn here so the designer needs no image files.
QIcon glyph(const std::function<void(QPainter&)>& draw) {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pm);
}
QIcon letterIcon(const QString& text, QColor color) {
    return glyph([&](QPainter& p) {
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(color);
        p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, text);
    });
}

QString cm(double units) {
    QString s = QString::number(units / fr1cm, 'f', 2);
    s.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return s;
}

// The data list: a field, a variable or a function dragged from here becomes a text on the band it lands on.
class DataTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {QLatin1String(kMime)}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        if (items.isEmpty()) return nullptr;
        const QString text = items.first()->data(0, Qt::UserRole).toString();
        if (text.isEmpty()) return nullptr;
        auto* m = new QMimeData;
        m->setData(QLatin1String(kMime), text.toUtf8());
        return m;
    }
};

// Keeps the text editor's typing as one undo step until it loses the focus.
class FocusWatch : public QObject {
public:
    FocusWatch(QObject* parent, std::function<void()> onLeave)
        : QObject(parent), FLeave(std::move(onLeave)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusOut) FLeave();
        return false;
    }

private:
    std::function<void()> FLeave;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Page set-up.

namespace {
struct Paper {
    int Code;
    const char* Name;
    double W, H;
};
const Paper kPapers[] = {{9, "A4 (210 x 297 mm)", 210, 297},
                         {1, "Carta (215,9 x 279,4 mm)", 215.9, 279.4},
                         {5, "Oficio (215,9 x 355,6 mm)", 215.9, 355.6},
                         {8, "A3 (297 x 420 mm)", 297, 420},
                         {11, "A5 (148 x 210 mm)", 148, 210},
                         {256, "Personalizado", 0, 0}};

QDoubleSpinBox* mmBox(QWidget* parent, double max) {
    auto* b = new QDoubleSpinBox(parent);
    b->setRange(0, max);
    b->setDecimals(1);
    b->setSingleStep(1);
    b->setSuffix(QStringLiteral(" mm"));
    return b;
}
} // namespace

TfrxPageSetupDialog::TfrxPageSetupDialog(const TfrxPageSettings& settings, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frxPageSetupDialog"));
    setWindowTitle(QStringLiteral("Configurar página"));
    auto* form = new QFormLayout;
    FPaper = new QComboBox(this);
    FPaper->setObjectName(QStringLiteral("cmbPaper"));
    for (const Paper& p : kPapers)
        FPaper->addItem(QString::fromUtf8(p.Name), p.Code);
    FOrientation = new QComboBox(this);
    FOrientation->setObjectName(QStringLiteral("cmbOrientation"));
    FOrientation->addItems({QStringLiteral("Vertical"), QStringLiteral("Horizontal")});
    FWidth = mmBox(this, 2000);
    FHeight = mmBox(this, 2000);
    FLeft = mmBox(this, 200);
    FTop = mmBox(this, 200);
    FRight = mmBox(this, 200);
    FBottom = mmBox(this, 200);
    form->addRow(QStringLiteral("&Papel:"), FPaper);
    form->addRow(QStringLiteral("&Orientación:"), FOrientation);
    form->addRow(QStringLiteral("&Ancho:"), FWidth);
    form->addRow(QStringLiteral("A&lto:"), FHeight);
    auto* margins = new QGroupBox(QStringLiteral("Márgenes"), this);
    auto* mf = new QFormLayout(margins);
    mf->addRow(QStringLiteral("&Izquierdo:"), FLeft);
    mf->addRow(QStringLiteral("&Superior:"), FTop);
    mf->addRow(QStringLiteral("&Derecho:"), FRight);
    mf->addRow(QStringLiteral("In&ferior:"), FBottom);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&Aceptar"), this);
    auto* cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                   QStringLiteral("&Cancelar"), this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(margins);
    layout->addLayout(buttons);
    connect(FPaper, &QComboBox::currentIndexChanged, this, [this] { paperChosen(); });
    connect(FOrientation, &QComboBox::currentIndexChanged, this, [this] { orientationChosen(); });
    for (QDoubleSpinBox* b : {FWidth, FHeight})
        connect(b, &QDoubleSpinBox::valueChanged, this, [this] {
            if (!FFilling) FPaper->setCurrentIndex(FPaper->count() - 1);
        });
    SetSettings(settings);
}

TfrxPageSetupDialog::~TfrxPageSetupDialog() = default;

void TfrxPageSetupDialog::SetSettings(const TfrxPageSettings& s) {
    FFilling = true;
    const int at = FPaper->findData(s.PaperSize);
    FPaper->setCurrentIndex(at < 0 ? FPaper->count() - 1 : at);
    FOrientation->setCurrentIndex(s.Orientation == poLandscape ? 1 : 0);
    FWidth->setValue(s.PaperWidth);
    FHeight->setValue(s.PaperHeight);
    FLeft->setValue(s.LeftMargin);
    FTop->setValue(s.TopMargin);
    FRight->setValue(s.RightMargin);
    FBottom->setValue(s.BottomMargin);
    FFilling = false;
}

TfrxPageSettings TfrxPageSetupDialog::Settings() const {
    TfrxPageSettings s;
    s.PaperSize = FPaper->currentData().toInt();
    s.Orientation = FOrientation->currentIndex() == 1 ? poLandscape : poPortrait;
    s.PaperWidth = FWidth->value();
    s.PaperHeight = FHeight->value();
    s.LeftMargin = FLeft->value();
    s.TopMargin = FTop->value();
    s.RightMargin = FRight->value();
    s.BottomMargin = FBottom->value();
    return s;
}

void TfrxPageSetupDialog::paperChosen() {
    if (FFilling) return;
    const Paper& p = kPapers[FPaper->currentIndex()];
    if (p.Code == 256) return;
    const bool land = FOrientation->currentIndex() == 1;
    FFilling = true;
    FWidth->setValue(land ? p.H : p.W);
    FHeight->setValue(land ? p.W : p.H);
    FFilling = false;
}

void TfrxPageSetupDialog::orientationChosen() {
    if (FFilling) return;
    const bool land = FOrientation->currentIndex() == 1;
    const double a = FWidth->value(), b = FHeight->value();
    FFilling = true;
    if ((land && a < b) || (!land && a > b)) {
        FWidth->setValue(b);
        FHeight->setValue(a);
    }
    FFilling = false;
}

// ---------------------------------------------------------------------------------------------------------------
// The window.

QAction* TfrxDesignerForm::act(const QString& name, const QString& text, const QString& shortcut,
                               const QIcon& icon, std::function<void()> fn) {
    auto* a = new QAction(icon, text, this);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(QKeySequence(shortcut));
        a->setToolTip(text + QStringLiteral(" (") + a->shortcut().toString(QKeySequence::NativeText) +
                      QLatin1Char(')'));
    }
    connect(a, &QAction::triggered, this, [this, fn] { RtDispatch(fn); });
    QDialog::addAction(a);
    return a;
}

TfrxDesignerForm::TfrxDesignerForm(TfrxReport* report, QWidget* parent) : QDialog(parent), FReport(report) {
    setObjectName(QStringLiteral("frxDesignerForm"));
    setWindowTitle(QStringLiteral("Diseñador de reportes"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setModal(true);
    resize(1280, 820);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolBar());

    auto* split = new QSplitter(this);
    buildDataTabs(split);
    FScroll = new QScrollArea(split);
    FScroll->setBackgroundRole(QPalette::Dark);
    FCanvas = new TfrxDesignCanvas(this);
    FScroll->setWidget(FCanvas);
    buildPropertyPanel(split);
    split->setSizes({240, 760, 300});
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    layout->addLayout(buildStatusLine());

    connectPanels();
    connectMemoEditor();
    FSaved = FReport->SaveToBytes();
    if (FReport->PagesCount()) FSelection = {FReport->Pages(0)};
    refresh(true);
    FCanvas->setFocus();
}

// The toolbar: saving, preview and page set-up, undo and redo, the objects to place, zoom, the grid and
// closing.
QToolBar* TfrxDesignerForm::buildToolBar() {
    QStyle* st = style();
    auto* bar = new QToolBar(this);
    bar->setIconSize(QSize(20, 20));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(act(QStringLiteral("actSave"), QStringLiteral("Guardar"), QStringLiteral("Ctrl+S"),
                       st->standardIcon(QStyle::SP_DialogSaveButton), [this] { Save(); }));
    bar->addAction(act(QStringLiteral("actPreview"), QStringLiteral("Vista previa"), QStringLiteral("Ctrl+P"),
                       st->standardIcon(QStyle::SP_FileDialogContentsView),
                       [this] { FReport->ShowReport(); }));
    bar->addAction(act(QStringLiteral("actPageSetup"), QStringLiteral("Página"), QString(),
                       st->standardIcon(QStyle::SP_FileDialogDetailedView), [this] { PageSetup(); }));
    bar->addSeparator();
    bar->addAction(act(QStringLiteral("actUndo"), QStringLiteral("Deshacer"), QStringLiteral("Ctrl+Z"),
                       st->standardIcon(QStyle::SP_ArrowBack), [this] { Undo(); }));
    bar->addAction(act(QStringLiteral("actRedo"), QStringLiteral("Rehacer"), QStringLiteral("Ctrl+Y"),
                       st->standardIcon(QStyle::SP_ArrowForward), [this] { Redo(); }));
    bar->addSeparator();
    addObjectTools(bar);
    bar->addSeparator();
    bar->addAction(act(QStringLiteral("actZoomIn"), QStringLiteral("Acercar"), QStringLiteral("Ctrl++"),
                       letterIcon(QStringLiteral("+"), QColor(0x30, 0x30, 0x30)),
                       [this] { SetZoom(FZoom * 1.25); }));
    bar->addAction(act(QStringLiteral("actZoomOut"), QStringLiteral("Alejar"), QStringLiteral("Ctrl+-"),
                       letterIcon(QStringLiteral("−"), QColor(0x30, 0x30, 0x30)),
                       [this] { SetZoom(FZoom / 1.25); }));
    QAction* grid = act(QStringLiteral("actSnap"), QStringLiteral("Ajustar a la cuadrícula"), QString(),
                        glyph([](QPainter& p) {
                            p.setPen(QColor(0x50, 0x50, 0x50));
                            for (int x = 3; x < 20; x += 4)
                                for (int y = 3; y < 20; y += 4)
                                    p.drawPoint(x, y);
                        }),
                        [this] { SetSnapToGrid(!FSnap); });
    grid->setCheckable(true);
    bar->addAction(grid);
    bar->addSeparator();
    bar->addAction(act(QStringLiteral("actClose"), QStringLiteral("Cerrar"), QString(),
                       st->standardIcon(QStyle::SP_DialogCloseButton), [this] { close(); }));
    return bar;
}

// The tools that place an object with the next click on a band, the band menu, a new page and deleting.
void TfrxDesignerForm::addObjectTools(QToolBar* bar) {
    QStyle* st = style();
    auto tool = [this](const QString& cls) {
        FTool = FTool == cls ? QString() : cls;
        FMessage = FTool.isEmpty()
                       ? QString()
                       : QStringLiteral("Haga clic o arrastre sobre una banda para ubicar el objeto.");
        updateActions();
        updateStatus();
    };
    QAction* memo = act(QStringLiteral("actAddMemo"), QStringLiteral("Texto"), QString(),
                        letterIcon(QStringLiteral("A"), QColor(0x20, 0x40, 0x90)),
                        [tool] { tool(QStringLiteral("TfrxMemoView")); });
    QAction* line =
        act(QStringLiteral("actAddLine"), QStringLiteral("Línea"), QString(), glyph([](QPainter& p) {
                p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
                p.drawLine(3, 16, 17, 4);
            }),
            [tool] { tool(QStringLiteral("TfrxLineView")); });
    QAction* pic =
        act(QStringLiteral("actAddPicture"), QStringLiteral("Imagen"), QString(), glyph([](QPainter& p) {
                p.setPen(QColor(0x30, 0x60, 0x30));
                p.drawRect(2, 3, 16, 14);
                p.setBrush(QColor(0x50, 0xA0, 0x50));
                p.drawPolygon(QPolygon({QPoint(3, 16), QPoint(9, 8), QPoint(13, 13), QPoint(17, 16)}));
            }),
            [tool] { tool(QStringLiteral("TfrxPictureView")); });
    for (QAction* a : {memo, line, pic}) {
        a->setCheckable(true);
        bar->addAction(a);
    }
    auto* bandMenu = new QMenu(this);
    for (const QString& cls : kBands)
        connect(bandMenu->addAction(bandCaption(cls)), &QAction::triggered, this,
                [this, cls] { RtDispatch([&] { AddBand(cls); }); });
    auto* bandButton = new QToolButton(this);
    bandButton->setObjectName(QStringLiteral("btnAddBand"));
    bandButton->setText(QStringLiteral("Banda"));
    bandButton->setIcon(glyph([](QPainter& p) {
        p.fillRect(2, 4, 16, 4, QColor(0x90, 0xB0, 0xD8));
        p.fillRect(2, 11, 16, 5, QColor(0xD0, 0xDC, 0xEC));
    }));
    bandButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bandButton->setMenu(bandMenu);
    bar->addWidget(bandButton);
    bar->addAction(act(QStringLiteral("actAddPage"), QStringLiteral("Página nueva"), QString(),
                       st->standardIcon(QStyle::SP_FileIcon), [this] { AddPage(); }));
    bar->addAction(act(QStringLiteral("actDelete"), QStringLiteral("Eliminar"), QString(),
                       st->standardIcon(QStyle::SP_TrashIcon), [this] { DeleteSelected(); }));
}

// Left of the page: the data list (dragged onto a band, an entry becomes a text) and the object tree.
void TfrxDesignerForm::buildDataTabs(QSplitter* split) {
    auto* tabs = new QTabWidget(split);
    FTree = new QTreeWidget(tabs);
    FTree->setObjectName(QStringLiteral("tvObjects"));
    FTree->setHeaderHidden(true);
    FData = new DataTree(tabs);
    FData->setObjectName(QStringLiteral("tvData"));
    FData->setHeaderHidden(true);
    FData->setDragEnabled(true);
    FData->setDragDropMode(QAbstractItemView::DragOnly);
    tabs->addTab(FData, QStringLiteral("Datos"));
    tabs->addTab(FTree, QStringLiteral("Objetos"));
}

// Right of the page: the property table over the text editor.
void TfrxDesignerForm::buildPropertyPanel(QSplitter* split) {
    auto* right = new QSplitter(Qt::Vertical, split);
    FProps = new QTableWidget(0, 2, right);
    FProps->setObjectName(QStringLiteral("tblProperties"));
    FProps->setHorizontalHeaderLabels({QStringLiteral("Propiedad"), QStringLiteral("Valor")});
    FProps->horizontalHeader()->setStretchLastSection(true);
    FProps->verticalHeader()->hide();
    FProps->verticalHeader()->setDefaultSectionSize(22);
    buildMemoEditor(right);
    right->setSizes({420, 300});
}

// The text editor of the chosen texts: font, size, style, colour, alignment and the contents.
void TfrxDesignerForm::buildMemoEditor(QSplitter* right) {
    FMemoBox = new QGroupBox(QStringLiteral("Texto"), right);
    auto* mb = new QVBoxLayout(FMemoBox);
    auto* fontRow = new QHBoxLayout;
    FFontName = new QFontComboBox(FMemoBox);
    FFontName->setObjectName(QStringLiteral("cmbFontName"));
    FFontSize = new QDoubleSpinBox(FMemoBox);
    FFontSize->setObjectName(QStringLiteral("spnFontSize"));
    FFontSize->setRange(1, 200);
    FFontSize->setDecimals(1);
    FFontSize->setSuffix(QStringLiteral(" pt"));
    fontRow->addWidget(FFontName, 1);
    fontRow->addWidget(FFontSize);
    mb->addLayout(fontRow);
    auto* styleRow = new QHBoxLayout;
    auto styleButton = [&](const QString& name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(FMemoBox);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setCheckable(true);
        styleRow->addWidget(b);
        return b;
    };
    FBold = styleButton(QStringLiteral("btnBold"), QStringLiteral("N"), QStringLiteral("Negrita"));
    FItalic = styleButton(QStringLiteral("btnItalic"), QStringLiteral("K"), QStringLiteral("Cursiva"));
    FUnderline =
        styleButton(QStringLiteral("btnUnderline"), QStringLiteral("S"), QStringLiteral("Subrayado"));
    QFont bf = FBold->font();
    bf.setBold(true);
    FBold->setFont(bf);
    QFont itf = FItalic->font();
    itf.setItalic(true);
    FItalic->setFont(itf);
    QFont uf = FUnderline->font();
    uf.setUnderline(true);
    FUnderline->setFont(uf);
    FFontColor = new QToolButton(FMemoBox);
    FFontColor->setObjectName(QStringLiteral("btnFontColor"));
    FFontColor->setText(QStringLiteral("Color…"));
    styleRow->addWidget(FFontColor);
    FAlign = new QComboBox(FMemoBox);
    FAlign->setObjectName(QStringLiteral("cmbAlign"));
    FAlign->addItems({QStringLiteral("Izquierda"), QStringLiteral("Derecha"), QStringLiteral("Centro"),
                      QStringLiteral("Justificado")});
    styleRow->addWidget(FAlign);
    styleRow->addStretch();
    mb->addLayout(styleRow);
    FMemoText = new QPlainTextEdit(FMemoBox);
    FMemoText->setObjectName(QStringLiteral("edtMemoText"));
    FMemoText->setPlaceholderText(QStringLiteral("Texto del objeto; las expresiones van entre [ ]"));
    FMemoText->installEventFilter(new FocusWatch(FMemoText, [this] { FTextSession = false; }));
    mb->addWidget(FMemoText, 1);
}

// The status line: the last message and the selection's position and size.
QHBoxLayout* TfrxDesignerForm::buildStatusLine() {
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(6, 3, 6, 3);
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("lblStatus"));
    FPosition = new QLabel(this);
    FPosition->setObjectName(QStringLiteral("lblPosition"));
    statusRow->addWidget(FStatus, 1);
    statusRow->addWidget(FPosition);
    return statusRow;
}

// Choosing in the object tree, placing from the data list and editing in the property table.
void TfrxDesignerForm::connectPanels() {
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (FFilling || !item) return;
        RtDispatch(
            [&] { Select(reinterpret_cast<TfrxComponent*>(item->data(0, Qt::UserRole).value<quintptr>())); });
    });
    connect(FData, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString text = item->data(0, Qt::UserRole).toString();
        if (text.isEmpty()) return;
        RtDispatch([&] {
            TfrxBand* band = currentBand();
            if (!band) throw EfrxError(QStringLiteral("Elija primero la banda donde va el objeto."));
            // Beside the rightmost object of the band.
            double x = 0;
            for (int i = 0; i < band->ObjectsCount(); ++i)
                if (auto* v = dynamic_cast<TfrxView*>(band->Objects(i))) x = std::max(x, v->Left + v->Width);
            if (x + 94.49 > band->Width) x = 0;
            DropText(text, CanvasPoint(band, QPointF(x, 0)));
        });
    });
    connect(FProps, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (FFilling || item->column() != 1) return;
        const QString name = FProps->item(item->row(), 0)->data(Qt::UserRole).toString();
        const QString text = item->text();
        // Rebuilding the table from inside its own signal would free the item being edited.
        QMetaObject::invokeMethod(
            this, [this, name, text] { SetProperty(name, text); }, Qt::QueuedConnection);
    });
    connect(FMemoText, &QPlainTextEdit::textChanged, this, [this] {
        if (FFilling) return;
        RtDispatch([&] { SetMemoText(FMemoText->toPlainText()); });
    });
}

// The text editor's changes reach every chosen text.
void TfrxDesignerForm::connectMemoEditor() {
    auto fontFromEditor = [this] {
        if (FFilling) return;
        QList<TfrxMemoView*> memos = selectedMemos();
        if (memos.isEmpty()) return;
        TfrxFont f = memos.first()->Font;
        // The combo shows the family the system puts in place of a missing font; that is no change of name.
        const QString family = FFontName->currentFont().family();
        f.Name = family == FFontShown ? f.Name : family;
        f.Size = FFontSize->value();
        f.Style = (FBold->isChecked() ? TfrxFont::fsBold : 0) |
                  (FItalic->isChecked() ? TfrxFont::fsItalic : 0) |
                  (FUnderline->isChecked() ? TfrxFont::fsUnderline : 0) | (f.Style & TfrxFont::fsStrikeOut);
        RtDispatch([&] { SetMemoFont(f); });
    };
    connect(FFontName, &QFontComboBox::currentFontChanged, this, fontFromEditor);
    connect(FFontSize, &QDoubleSpinBox::valueChanged, this, fontFromEditor);
    for (QToolButton* b : {FBold, FItalic, FUnderline})
        connect(b, &QToolButton::toggled, this, fontFromEditor);
    connect(FFontColor, &QToolButton::clicked, this, [this] {
        RtDispatch([&] {
            QList<TfrxMemoView*> memos = selectedMemos();
            if (memos.isEmpty()) return;
            TColorDialog dlg;
            const QColor c = memos.first()->Font.Color;
            dlg.Color = static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
            if (!dlg.Execute()) return;
            TfrxFont f = memos.first()->Font;
            f.Color = QColor(dlg.Color & 0xFF, (dlg.Color >> 8) & 0xFF, (dlg.Color >> 16) & 0xFF);
            SetMemoFont(f);
        });
    });
    connect(FAlign, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (FFilling) return;
        RtDispatch([&] { SetMemoAlignment(static_cast<TfrxHAlign>(i)); });
    });
}

TfrxDesignerForm::~TfrxDesignerForm() = default;

QAction* TfrxDesignerForm::Action(const QString& name) const {
    return findChild<QAction*>(name);
}
QWidget* TfrxDesignerForm::Canvas() const {
    return FCanvas;
}
QString TfrxDesignerForm::Status() const {
    return FStatus->text();
}
QString TfrxDesignerForm::PositionText() const {
    return FPosition->text();
}

// ---- state, undo and redo

TfrxDesignerForm::Snapshot TfrxDesignerForm::current() const {
    Snapshot s;
    s.Bytes = FReport->SaveToBytes();
    for (TfrxComponent* c : FSelection)
        s.Selected << c->Name();
    s.Page = FPage;
    return s;
}

void TfrxDesignerForm::restore(const Snapshot& s) {
    FReport->LoadFromBytes(s.Bytes);
    FSelection.clear();
    for (const QString& n : s.Selected)
        if (TfrxComponent* c = FReport->FindObject(n)) FSelection << c;
    FPage = std::clamp(s.Page, 0, std::max(0, FReport->PagesCount() - 1));
    FTextSession = false;
    refresh(true);
}

void TfrxDesignerForm::pushUndo(Snapshot s) {
    FUndo.push_back(std::move(s));
    if (FUndo.size() > 200) FUndo.erase(FUndo.begin());
    FRedo.clear();
}

void TfrxDesignerForm::beginChange() {
    pushUndo(current());
}

void TfrxDesignerForm::changed(bool structure) {
    FMessage.clear();
    refresh(structure);
}

void TfrxDesignerForm::Undo() {
    if (FUndo.empty()) return;
    Snapshot back = FUndo.back();
    FUndo.pop_back();
    FRedo.push_back(current());
    restore(back);
}

void TfrxDesignerForm::Redo() {
    if (FRedo.empty()) return;
    Snapshot next = FRedo.back();
    FRedo.pop_back();
    FUndo.push_back(current());
    restore(next);
}

void TfrxDesignerForm::Save() {
    FSaved = FReport->SaveToBytes();
    FMessage = QStringLiteral("Diseño guardado en el reporte.");
    updateStatus();
    updateActions();
}

bool TfrxDesignerForm::Modified() const {
    return FReport->SaveToBytes() != FSaved;
}

void TfrxDesignerForm::Revert() {
    if (!Modified()) return;
    beginChange();
    Snapshot s = current();
    s.Bytes = FSaved;
    restore(s);
}

bool TfrxDesignerForm::confirmClose() {
    if (!Modified()) return true;
    switch (MessageDlg(QStringLiteral("¿Desea guardar los cambios hechos al diseño del reporte?"),
                       mtConfirmation, mbYesNoCancel, 0)) {
    case mrYes:
        Save();
        return true;
    case mrNo:
        Revert();
        return true;
    default:
        return false;
    }
}

void TfrxDesignerForm::reject() {
    bool ok = false;
    RtDispatch([&] { ok = confirmClose(); });
    if (ok) QDialog::reject();
}

void TfrxDesignerForm::accept() {
    Save();
    QDialog::accept();
}

// ---- selection

void TfrxDesignerForm::Select(TfrxComponent* object) {
    FSelection.clear();
    if (object) FSelection << object;
    if (object && object->Page())
        for (int i = 0; i < FReport->PagesCount(); ++i)
            if (FReport->Pages(i) == object->Page()) FPage = i;
    FTextSession = false;
    refresh(false);
}

void TfrxDesignerForm::ToggleSelection(TfrxComponent* object) {
    if (!object) return;
    if (FSelection.contains(object))
        FSelection.removeAll(object);
    else if (!FSelection.isEmpty() && dynamic_cast<TfrxView*>(object) &&
             !dynamic_cast<TfrxView*>(FSelection.first()))
        FSelection = {object}; // views are chosen together, never with their band or page
    else
        FSelection << object;
    FTextSession = false;
    refresh(false);
}

TfrxReportPage* TfrxDesignerForm::CurrentPage() const {
    if (!FReport->PagesCount()) return nullptr;
    return FReport->Pages(std::clamp(FPage, 0, FReport->PagesCount() - 1));
}

void TfrxDesignerForm::SetCurrentPage(int index) {
    if (index < 0 || index >= FReport->PagesCount()) return;
    FPage = index;
    Select(FReport->Pages(index));
}

TfrxBand* TfrxDesignerForm::currentBand() const {
    for (TfrxComponent* c = Selected(); c; c = c->Parent())
        if (auto* b = dynamic_cast<TfrxBand*>(c)) return b;
    return nullptr;
}

QList<TfrxMemoView*> TfrxDesignerForm::selectedMemos() const {
    QList<TfrxMemoView*> out;
    for (TfrxComponent* c : FSelection)
        if (auto* m = dynamic_cast<TfrxMemoView*>(c)) out << m;
    return out;
}

// ---- showing

void TfrxDesignerForm::refresh(bool structure) {
    if (structure) rebuildData();
    rebuildTree();
    fillProperties();
    fillMemoEditor();
    FCanvas->resize(FCanvas->sizeHint());
    FCanvas->update();
    updateStatus();
    updateActions();
}

void TfrxDesignerForm::rebuildTree() {
    FFilling = true;
    FTree->clear();
    auto* root = new QTreeWidgetItem(
        FTree, {FReport->objectName().isEmpty() ? QStringLiteral("Reporte") : FReport->objectName()});
    root->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(0));
    QTreeWidgetItem* currentItem = root;
    std::function<void(QTreeWidgetItem*, TfrxComponent*)> add = [&](QTreeWidgetItem* parent,
                                                                    TfrxComponent* c) {
        auto* item = new QTreeWidgetItem(
            parent, {c->Name() + QStringLiteral(" (") + c->ClassName() + QLatin1Char(')')});
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(c)));
        if (c == Selected()) currentItem = item;
        for (int i = 0; i < c->ObjectsCount(); ++i)
            add(item, c->Objects(i));
    };
    for (int i = 0; i < FReport->PagesCount(); ++i)
        add(root, FReport->Pages(i));
    FTree->expandAll();
    FTree->setCurrentItem(currentItem);
    FFilling = false;
}

QString TfrxDesignerForm::DragText(const QString& kind, const QString& a, const QString& b) {
    return b.isEmpty() ? kind + QLatin1Char('\n') + a : kind + QLatin1Char('\n') + a + QLatin1Char('\n') + b;
}

void TfrxDesignerForm::rebuildData() {
    FData->clear();
    auto* sets = new QTreeWidgetItem(FData, {QStringLiteral("Conjuntos de datos")});
    for (int i = 0; i < FReport->DataSets().Count(); ++i) {
        const QString name = FReport->DataSets().Items(i).DataSetName;
        auto* dsItem = new QTreeWidgetItem(sets, {name});
        if (TfrxDataSet* ds = FReport->GetDataSet(name))
            for (const QString& f : ds->GetFieldList()) {
                const QString label = ds->GetDisplayLabel(f);
                auto* fi = new QTreeWidgetItem(
                    dsItem, {label == f ? f : label + QStringLiteral(" (") + f + QLatin1Char(')')});
                fi->setData(0, Qt::UserRole, DragText(QStringLiteral("field"), name, f));
                fi->setToolTip(0, QStringLiteral("Arrastre el campo a una banda"));
            }
    }
    auto* vars = new QTreeWidgetItem(FData, {QStringLiteral("Variables")});
    QTreeWidgetItem* cat = vars;
    for (int i = 0; i < FReport->Variables().Count(); ++i) {
        const TfrxVariable& v = FReport->Variables().Items(i);
        if (v.IsCategory()) {
            cat = new QTreeWidgetItem(vars, {v.Name.trimmed()});
            continue;
        }
        auto* vi = new QTreeWidgetItem(cat, {v.Name});
        vi->setData(0, Qt::UserRole,
                    DragText(QStringLiteral("expr"), QLatin1Char('[') + v.Name + QLatin1Char(']')));
    }
    auto* funcs = new QTreeWidgetItem(FData, {QStringLiteral("Funciones")});
    QHash<QString, QTreeWidgetItem*> cats;
    for (const TfrxFunctionInfo& f : FReport->AllFunctions()) {
        QTreeWidgetItem*& c = cats[f.Category];
        if (!c) c = new QTreeWidgetItem(funcs, {f.Category.isEmpty() ? QStringLiteral("Otras") : f.Category});
        auto* fi = new QTreeWidgetItem(c, {f.Declaration});
        fi->setToolTip(0, f.Description);
        QStringList zeros;
        for (int i = 0; i < f.ParamNames.size(); ++i)
            zeros << QStringLiteral("0");
        fi->setData(0, Qt::UserRole,
                    DragText(QStringLiteral("expr"),
                             QStringLiteral("[%1(%2)]").arg(f.Name, zeros.join(QStringLiteral(", ")))));
    }
    FData->expandToDepth(1);
}

namespace {

// The property table shows each stored property under a Spanish name; the stored name stays with the row.
QString NombreVisible(const QString& propiedad) {
    static const QHash<QString, QString> nombres = {
        {QStringLiteral("Name"), QStringLiteral("Nombre")},
        {QStringLiteral("Left"), QStringLiteral("Izquierda")},
        {QStringLiteral("Top"), QStringLiteral("Arriba")},
        {QStringLiteral("Width"), QStringLiteral("Ancho")},
        {QStringLiteral("Height"), QStringLiteral("Alto")},
        {QStringLiteral("Visible"), QStringLiteral("Visible")},
        {QStringLiteral("Text"), QStringLiteral("Texto")},
        {QStringLiteral("DataSet"), QStringLiteral("Conjunto de datos")},
        {QStringLiteral("DataField"), QStringLiteral("Campo de datos")},
        {QStringLiteral("Color"), QStringLiteral("Color de fondo")},
        {QStringLiteral("HAlign"), QStringLiteral("Alineación horizontal")},
        {QStringLiteral("VAlign"), QStringLiteral("Alineación vertical")},
        {QStringLiteral("WordWrap"), QStringLiteral("Ajustar líneas")},
        {QStringLiteral("AllowExpressions"), QStringLiteral("Permitir expresiones")},
        {QStringLiteral("StretchMode"), QStringLiteral("Modo de estiramiento")},
        {QStringLiteral("ShiftMode"), QStringLiteral("Modo de desplazamiento")},
        {QStringLiteral("GapX"), QStringLiteral("Margen horizontal")},
        {QStringLiteral("GapY"), QStringLiteral("Margen vertical")},
        {QStringLiteral("Font.Name"), QStringLiteral("Fuente: nombre")},
        {QStringLiteral("Font.Size"), QStringLiteral("Fuente: tamaño")},
        {QStringLiteral("Font.Style"), QStringLiteral("Fuente: estilo")},
        {QStringLiteral("Font.Color"), QStringLiteral("Fuente: color")},
        {QStringLiteral("Frame.Typ"), QStringLiteral("Marco: lados")},
        {QStringLiteral("Frame.Width"), QStringLiteral("Marco: grosor")},
        {QStringLiteral("Frame.Color"), QStringLiteral("Marco: color")},
        {QStringLiteral("DisplayFormat.Kind"), QStringLiteral("Formato: tipo")},
        {QStringLiteral("DisplayFormat.FormatStr"), QStringLiteral("Formato: máscara")},
        {QStringLiteral("Picture"), QStringLiteral("Imagen")},
        {QStringLiteral("FileLink"), QStringLiteral("Archivo de imagen")},
        {QStringLiteral("Center"), QStringLiteral("Centrar")},
        {QStringLiteral("KeepAspectRatio"), QStringLiteral("Mantener proporción")},
        {QStringLiteral("Stretched"), QStringLiteral("Estirar")},
        {QStringLiteral("StartNewPage"), QStringLiteral("Empezar página nueva")},
        {QStringLiteral("PrintOnFirstPage"), QStringLiteral("Imprimir en la primera página")},
        {QStringLiteral("PrintOnLastPage"), QStringLiteral("Imprimir en la última página")},
        {QStringLiteral("ReprintOnNewPage"), QStringLiteral("Repetir en cada página")},
        {QStringLiteral("RowCount"), QStringLiteral("Número de filas")},
        {QStringLiteral("PaperSize"), QStringLiteral("Tamaño del papel")},
        {QStringLiteral("PaperWidth"), QStringLiteral("Ancho del papel")},
        {QStringLiteral("PaperHeight"), QStringLiteral("Alto del papel")},
        {QStringLiteral("Orientation"), QStringLiteral("Orientación")},
        {QStringLiteral("LeftMargin"), QStringLiteral("Margen izquierdo")},
        {QStringLiteral("RightMargin"), QStringLiteral("Margen derecho")},
        {QStringLiteral("TopMargin"), QStringLiteral("Margen superior")},
        {QStringLiteral("BottomMargin"), QStringLiteral("Margen inferior")},
        {QStringLiteral("TitleBeforeHeader"), QStringLiteral("Título antes del encabezado")},
        {QStringLiteral("ScriptLanguage"), QStringLiteral("Lenguaje de guion")},
        {QStringLiteral("PrintOptions.Printer"), QStringLiteral("Impresión: impresora")},
        {QStringLiteral("PrintOptions.Copies"), QStringLiteral("Impresión: copias")},
        {QStringLiteral("PrintOptions.ShowDialog"), QStringLiteral("Impresión: mostrar diálogo")},
        {QStringLiteral("PreviewOptions.Buttons"), QStringLiteral("Vista previa: botones")},
        {QStringLiteral("PreviewOptions.AllowEdit"), QStringLiteral("Vista previa: permitir edición")},
        {QStringLiteral("PreviewOptions.Modal"), QStringLiteral("Vista previa: modal")},
        {QStringLiteral("PreviewOptions.Zoom"), QStringLiteral("Vista previa: zoom")},
        {QStringLiteral("EngineOptions.DoublePass"), QStringLiteral("Motor: doble pasada")},
        {QStringLiteral("ReportOptions.Name"), QStringLiteral("Reporte: nombre")},
        {QStringLiteral("ReportOptions.Description"), QStringLiteral("Reporte: descripción")},
        {QStringLiteral("ReportOptions.Author"), QStringLiteral("Reporte: autor")},
    };
    return nombres.value(propiedad, propiedad);
}

} // namespace

void TfrxDesignerForm::fillProperties() {
    FFilling = true;
    Collect c;
    if (Selected())
        Selected()->DefineProperties(c);
    else
        FReport->DefineProperties(c);
    FProps->setRowCount(static_cast<int>(c.props.size()));
    for (int i = 0; i < static_cast<int>(c.props.size()); ++i) {
        auto* n = new QTableWidgetItem(NombreVisible(c.props[i].first));
        n->setData(Qt::UserRole, c.props[i].first);
        n->setToolTip(c.props[i].first);
        n->setFlags(n->flags() & ~Qt::ItemIsEditable);
        FProps->setItem(i, 0, n);
        FProps->setItem(i, 1, new QTableWidgetItem(c.props[i].second));
    }
    // The Spanish names are longer than the stored ones: the column fits them.
    FProps->resizeColumnToContents(0);
    FFilling = false;
}

void TfrxDesignerForm::fillMemoEditor() {
    const QList<TfrxMemoView*> memos = selectedMemos();
    FMemoBox->setEnabled(!memos.isEmpty());
    FFilling = true;
    if (memos.isEmpty()) {
        FMemoText->clear();
    } else {
        TfrxMemoView* m = memos.first();
        if (FMemoText->toPlainText() != m->Text) FMemoText->setPlainText(m->Text);
        FFontName->setCurrentFont(QFont(m->Font.Name));
        FFontShown = FFontName->currentFont().family();
        FFontSize->setValue(m->Font.Size);
        FBold->setChecked(m->Font.Style & TfrxFont::fsBold);
        FItalic->setChecked(m->Font.Style & TfrxFont::fsItalic);
        FUnderline->setChecked(m->Font.Style & TfrxFont::fsUnderline);
        FAlign->setCurrentIndex(static_cast<int>(m->HAlign));
        FMemoText->setEnabled(m->DataField.isEmpty());
    }
    FFilling = false;
}

void TfrxDesignerForm::updateStatus() {
    FStatus->setText(FMessage);
    QString pos;
    if (FSelection.size() > 1) {
        pos = QStringLiteral("%1 objetos seleccionados").arg(FSelection.size());
    } else if (auto* v = dynamic_cast<TfrxView*>(Selected())) {
        pos = QStringLiteral("%1   X: %2 cm   Y: %3 cm   Ancho: %4 cm   Alto: %5 cm")
                  .arg(v->Name(), cm(v->Left), cm(v->Top), cm(v->Width), cm(v->Height));
    } else if (auto* b = dynamic_cast<TfrxBand*>(Selected())) {
        pos = QStringLiteral("%1   Ancho: %2 cm   Alto: %3 cm").arg(b->Name(), cm(b->Width), cm(b->Height));
    } else if (auto* p = dynamic_cast<TfrxReportPage*>(Selected())) {
        pos = QStringLiteral("%1   %2 x %3 mm, %4")
                  .arg(p->Name(), QString::number(p->PaperWidth), QString::number(p->PaperHeight),
                       p->Orientation() == poLandscape ? QStringLiteral("horizontal")
                                                       : QStringLiteral("vertical"));
    }
    FPosition->setText(pos);
}

void TfrxDesignerForm::updateActions() {
    Action(QStringLiteral("actUndo"))->setEnabled(CanUndo());
    Action(QStringLiteral("actRedo"))->setEnabled(CanRedo());
    Action(QStringLiteral("actDelete"))->setEnabled(Selected() != nullptr);
    Action(QStringLiteral("actSnap"))->setChecked(FSnap);
    Action(QStringLiteral("actAddMemo"))->setChecked(FTool == QLatin1String("TfrxMemoView"));
    Action(QStringLiteral("actAddLine"))->setChecked(FTool == QLatin1String("TfrxLineView"));
    Action(QStringLiteral("actAddPicture"))->setChecked(FTool == QLatin1String("TfrxPictureView"));
    setWindowTitle(QStringLiteral("Diseñador de reportes") + (Modified() ? QStringLiteral(" *") : QString()));
}

void TfrxDesignerForm::SetGridSize(double units) {
    if (units > 0) FGrid = units;
    FCanvas->update();
}

void TfrxDesignerForm::SetSnapToGrid(bool on) {
    FSnap = on;
    FCanvas->update();
    updateActions();
}

double TfrxDesignerForm::Snap(double v) const {
    if (!FSnap || FGrid <= 0) return v;
    // Kept to hundredths so that a snapped position stores as a short number.
    return std::round(std::round(v / FGrid) * FGrid * 100) / 100;
}

void TfrxDesignerForm::SetZoom(double zoom) {
    FZoom = std::clamp(zoom, 0.25, 4.0);
    FCanvas->resize(FCanvas->sizeHint());
    FCanvas->update();
}

QPoint TfrxDesignerForm::CanvasPoint(TfrxComponent* object, const QPointF& local) const {
    if (auto* b = dynamic_cast<TfrxBand*>(object)) return FCanvas->toScreen(b, local).toPoint();
    if (auto* v = dynamic_cast<TfrxView*>(object))
        return FCanvas->toScreen(FCanvas->bandOf(v), QPointF(v->Left, v->Top) + local).toPoint();
    return {};
}

// ---- commands

TfrxReportPage* TfrxDesignerForm::AddPage() {
    beginChange();
    auto* page = new TfrxReportPage(FReport);
    page->CreateUniqueName();
    if (TfrxDesigner* s = TfrxDesigner::SettingsFor(FReport)) {
        page->SetOrientation(s->DefaultOrientation);
        page->SetPaperSize(s->DefaultPaperSize);
        page->LeftMargin = s->DefaultLeftMargin;
        page->RightMargin = s->DefaultRightMargin;
        page->TopMargin = s->DefaultTopMargin;
        page->BottomMargin = s->DefaultBottomMargin;
    }
    FPage = FReport->PagesCount() - 1;
    FSelection = {page};
    changed();
    return page;
}

TfrxBand* TfrxDesignerForm::AddBand(const QString& className) {
    std::unique_ptr<TfrxComponent> made = frxCreateObject(className);
    auto* band = dynamic_cast<TfrxBand*>(made.get());
    if (!band) throw EfrxError(QStringLiteral("%1 no es una banda.").arg(className));
    TfrxReportPage* page = CurrentPage();
    if (!page) page = AddPage();
    beginChange();
    double top = 0;
    for (TfrxBand* b : page->Bands())
        top = std::max(top, b->Top + b->Height + 20);
    made.release();
    band->SetParent(page);
    band->CreateUniqueName();
    band->SetBounds(0, top, (page->PaperWidth - page->LeftMargin - page->RightMargin) * fr01cm, 18.9);
    FSelection = {band};
    changed();
    return band;
}

TfrxView* TfrxDesignerForm::AddObject(const QString& className) {
    TfrxBand* band = currentBand();
    if (!band) throw EfrxError(QStringLiteral("Elija primero la banda donde va el objeto."));
    return InsertObject(className, band,
                        QRectF(0, 0, 94.49, className == QLatin1String("TfrxLineView") ? 0 : 18.9));
}

TfrxView* TfrxDesignerForm::InsertObject(const QString& className, TfrxBand* band, const QRectF& bounds) {
    if (!band) throw EfrxError(QStringLiteral("Elija primero la banda donde va el objeto."));
    std::unique_ptr<TfrxComponent> made = frxCreateObject(className);
    auto* view = dynamic_cast<TfrxView*>(made.get());
    if (!view) throw EfrxError(QStringLiteral("%1 no es un objeto de banda.").arg(className));
    beginChange();
    made.release();
    view->SetParent(band);
    view->CreateUniqueName();
    view->SetBounds(std::max(0.0, bounds.left()), std::max(0.0, bounds.top()), bounds.width(),
                    bounds.height());
    if (auto* memo = dynamic_cast<TfrxMemoView*>(view))
        if (TfrxDesigner* s = TfrxDesigner::SettingsFor(FReport)) memo->Font = s->DefaultFont;
    FSelection = {view};
    FPage = 0;
    for (int i = 0; i < FReport->PagesCount(); ++i)
        if (FReport->Pages(i) == band->Page()) FPage = i;
    changed();
    return view;
}

TfrxMemoView* TfrxDesignerForm::AddDataField(TfrxBand* band, const QString& dataSetName,
                                             const QString& fieldName, const QPointF& at) {
    auto* memo = static_cast<TfrxMemoView*>(
        InsertObject(QStringLiteral("TfrxMemoView"), band, QRectF(Snap(at.x()), Snap(at.y()), 94.49, 18.9)));
    // Part of the same step as the insertion: undo takes the bound text away at once.
    memo->DataSetName = dataSetName;
    memo->DataField = fieldName;
    memo->Text = QStringLiteral("[%1.\"%2\"]").arg(dataSetName, fieldName);
    refresh(false);
    return memo;
}

TfrxMemoView* TfrxDesignerForm::AddExpression(TfrxBand* band, const QString& expression, const QPointF& at) {
    auto* memo = static_cast<TfrxMemoView*>(
        InsertObject(QStringLiteral("TfrxMemoView"), band, QRectF(Snap(at.x()), Snap(at.y()), 94.49, 18.9)));
    memo->Text = expression;
    refresh(false);
    return memo;
}

bool TfrxDesignerForm::DropText(const QString& text, const QPoint& canvasPoint) {
    const QStringList parts = text.split(QLatin1Char('\n'));
    const auto places = FCanvas->layout();
    const TfrxDesignCanvas::Place* pl = FCanvas->bandAt(canvasPoint, places);
    if (!pl) {
        FMessage = QStringLiteral("Suelte el campo sobre una banda.");
        updateStatus();
        return false;
    }
    const QPointF at = FCanvas->toUnits(*pl, canvasPoint);
    const QPointF inside(std::clamp(at.x(), 0.0, std::max(0.0, pl->Band->Width - 10)),
                         std::clamp(at.y(), 0.0, std::max(0.0, pl->Band->Height - 1)));
    if (parts.size() == 3 && parts[0] == QLatin1String("field")) {
        AddDataField(pl->Band, parts[1], parts[2], inside);
        return true;
    }
    if (parts.size() == 2 && parts[0] == QLatin1String("expr")) {
        AddExpression(pl->Band, parts[1], inside);
        return true;
    }
    return false;
}

void TfrxDesignerForm::DeleteSelected() {
    if (FSelection.isEmpty()) return;
    // A page goes only when another remains: a report keeps at least one page to design on.
    QList<TfrxComponent*> doomed;
    for (TfrxComponent* c : FSelection) {
        if (dynamic_cast<TfrxReportPage*>(c) && FReport->PagesCount() <= 1) {
            FMessage = QStringLiteral("El reporte necesita al menos una página.");
            updateStatus();
            return;
        }
        doomed << c;
    }
    beginChange();
    TfrxComponent* parent = doomed.first()->Parent();
    // Delete children before parents never happens twice: skip what lies inside another doomed object.
    for (TfrxComponent* c : doomed) {
        bool inside = false;
        for (TfrxComponent* p = c->Parent(); p; p = p->Parent())
            inside = inside || doomed.contains(p);
        if (inside) continue;
        if (c == parent) parent = c->Parent();
        delete c;
    }
    FSelection.clear();
    if (parent) FSelection << parent;
    FPage = std::clamp(FPage, 0, std::max(0, FReport->PagesCount() - 1));
    changed();
}

void TfrxDesignerForm::MoveSelection(double dx, double dy) {
    QList<TfrxView*> views;
    for (TfrxComponent* c : FSelection)
        if (auto* v = dynamic_cast<TfrxView*>(c)) views << v;
    if (views.isEmpty()) return;
    beginChange();
    for (TfrxView* v : views) {
        v->Left = std::max(0.0, v->Left + dx);
        v->Top = std::max(0.0, v->Top + dy);
    }
    changed(false);
}

void TfrxDesignerForm::ResizeSelection(double dw, double dh) {
    if (FSelection.isEmpty()) return;
    beginChange();
    for (TfrxComponent* c : FSelection) {
        if (dynamic_cast<TfrxReportPage*>(c)) continue;
        if (dynamic_cast<TfrxBand*>(c)) {
            c->Height = std::max(0.0, c->Height + dh);
            continue;
        }
        c->Width = isLine(c) ? c->Width + dw : std::max(1.0, c->Width + dw);
        c->Height = isLine(c) ? c->Height + dh : std::max(1.0, c->Height + dh);
    }
    changed(false);
}

void TfrxDesignerForm::SetBounds(TfrxComponent* object, const QRectF& bounds) {
    if (!object) return;
    beginChange();
    object->SetBounds(bounds.left(), bounds.top(), bounds.width(), bounds.height());
    changed(false);
}

bool TfrxDesignerForm::SetProperty(const QString& name, const QString& text) {
    const Snapshot before = current();
    try {
        TfrxComponent* sel = Selected();
        if (name == QLatin1String("Name") && sel) {
            if (text.trimmed().isEmpty()) throw EfrxError(QStringLiteral("El nombre no puede quedar vacío."));
            sel->SetName(text.trimmed());
        } else if (auto* page = dynamic_cast<TfrxReportPage*>(sel);
                   page && name == QLatin1String("Orientation")) {
            if (text != QLatin1String("poPortrait") && text != QLatin1String("poLandscape"))
                throw EfrxError(QStringLiteral("Valor inválido \"%1\" de la propiedad %2.").arg(text, name));
            page->SetOrientation(text == QLatin1String("poLandscape") ? poLandscape : poPortrait);
        } else if (auto* page2 = dynamic_cast<TfrxReportPage*>(sel);
                   page2 && name == QLatin1String("PaperSize")) {
            bool ok = false;
            const int code = text.toInt(&ok);
            if (!ok)
                throw EfrxError(QStringLiteral("Valor inválido \"%1\" de la propiedad %2.").arg(text, name));
            page2->SetPaperSize(code);
        } else {
            AssignOne a;
            a.name = name;
            a.text = text;
            if (sel)
                sel->DefineProperties(a);
            else
                FReport->DefineProperties(a);
            if (!a.found) throw EfrxError(QStringLiteral("Propiedad desconocida %1.").arg(name));
            if (!a.ok)
                throw EfrxError(QStringLiteral("Valor inválido \"%1\" de la propiedad %2.").arg(text, name));
        }
    } catch (const EfrxError& e) {
        FMessage = e.Message;
        refresh(false);
        return false;
    }
    if (FReport->SaveToBytes() != before.Bytes) pushUndo(before);
    changed(name == QLatin1String("Name") || name == QLatin1String("DataSetName"));
    return true;
}

void TfrxDesignerForm::SetMemoText(const QString& text) {
    const QList<TfrxMemoView*> memos = selectedMemos();
    if (memos.isEmpty()) return;
    if (!FTextSession) {
        beginChange();
        FTextSession = FMemoText->hasFocus();
    }
    for (TfrxMemoView* m : memos)
        m->Text = text;
    FMessage.clear();
    FCanvas->update();
    fillProperties();
    updateActions();
}

void TfrxDesignerForm::SetMemoFont(const TfrxFont& font) {
    const QList<TfrxMemoView*> memos = selectedMemos();
    if (memos.isEmpty()) return;
    beginChange();
    for (TfrxMemoView* m : memos)
        m->Font = font;
    changed(false);
}

void TfrxDesignerForm::SetMemoAlignment(TfrxHAlign align) {
    const QList<TfrxMemoView*> memos = selectedMemos();
    if (memos.isEmpty()) return;
    beginChange();
    for (TfrxMemoView* m : memos)
        m->HAlign = align;
    changed(false);
}

TfrxPageSettings TfrxDesignerForm::PageSettings() const {
    TfrxPageSettings s;
    if (TfrxReportPage* p = CurrentPage()) {
        s.PaperSize = p->PaperSize;
        s.PaperWidth = p->PaperWidth;
        s.PaperHeight = p->PaperHeight;
        s.Orientation = p->Orientation();
        s.LeftMargin = p->LeftMargin;
        s.TopMargin = p->TopMargin;
        s.RightMargin = p->RightMargin;
        s.BottomMargin = p->BottomMargin;
    }
    return s;
}

void TfrxDesignerForm::SetPageSettings(const TfrxPageSettings& s) {
    TfrxReportPage* p = CurrentPage();
    if (!p) return;
    if (s.PaperWidth <= s.LeftMargin + s.RightMargin || s.PaperHeight <= s.TopMargin + s.BottomMargin)
        throw EfrxError(QStringLiteral("Los márgenes no dejan espacio para imprimir en el papel elegido."));
    beginChange();
    p->SetOrientation(s.Orientation);
    p->PaperSize = s.PaperSize;
    p->PaperWidth = s.PaperWidth;
    p->PaperHeight = s.PaperHeight;
    p->LeftMargin = s.LeftMargin;
    p->TopMargin = s.TopMargin;
    p->RightMargin = s.RightMargin;
    p->BottomMargin = s.BottomMargin;
    const double width = (p->PaperWidth - p->LeftMargin - p->RightMargin) * fr01cm;
    for (TfrxBand* b : p->Bands())
        b->Width = width;
    changed(false);
}

void TfrxDesignerForm::PageSetup() {
    TfrxPageSetupDialog dlg(PageSettings(), this);
    if (dlg.exec() != QDialog::Accepted) return;
    SetPageSettings(dlg.Settings());
}
