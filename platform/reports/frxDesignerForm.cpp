#include "frxDesignerForm.h"

#include "frxDesgn.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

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

// The page as designed: bands one under the other with their names, objects as framed boxes with their text.
class DesignCanvas : public QWidget {
public:
    explicit DesignCanvas(TfrxDesignerForm* form) : QWidget(form), FForm(form) {}

    TfrxReportPage* page() const {
        TfrxComponent* s = FForm->Selected();
        if (s && s->Page()) return s->Page();
        return FForm->Report()->PagesCount() ? FForm->Report()->Pages(0) : nullptr;
    }

    QSize sizeHint() const override {
        TfrxReportPage* p = page();
        if (!p) return {200, 200};
        return QSize(qRound(p->PaperWidth * fr01cm) + 20, qRound(p->PaperHeight * fr01cm) + 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter g(this);
        g.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        TfrxReportPage* p = page();
        if (!p) return;
        const QRectF paper(10, 10, p->PaperWidth * fr01cm, p->PaperHeight * fr01cm);
        g.fillRect(paper, Qt::white);
        const double left = paper.left() + p->LeftMargin * fr01cm;
        double y = paper.top() + p->TopMargin * fr01cm;
        QList<TfrxBand*> bands = p->Bands();
        std::stable_sort(bands.begin(), bands.end(),
                         [](TfrxBand* a, TfrxBand* b) { return a->Top < b->Top; });
        for (TfrxBand* b : bands) {
            const QRectF caption(left, y, b->Width, 14);
            g.fillRect(caption, QColor(0xE0, 0xE8, 0xF0));
            g.setPen(QColor(0x40, 0x40, 0x60));
            g.drawText(caption.adjusted(3, 0, 0, 0), Qt::AlignVCenter,
                       b->ClassName().mid(4) + QStringLiteral(": ") + b->Name());
            y += 14;
            const QRectF area(left, y, b->Width, b->Height);
            g.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 0, Qt::DashLine));
            g.drawRect(area);
            for (int i = 0; i < b->ObjectsCount(); ++i) {
                auto* v = dynamic_cast<TfrxView*>(b->Objects(i));
                if (!v) continue;
                const QRectF r(left + v->Left, y + v->Top, v->Width, v->Height);
                const bool chosen = FForm->Selected() == v;
                g.setPen(QPen(chosen ? QColor(0x00, 0x60, 0xD0) : QColor(0x60, 0x60, 0x60), chosen ? 2 : 0));
                if (dynamic_cast<TfrxLineView*>(v)) {
                    g.drawLine(r.topLeft(), r.bottomRight());
                    continue;
                }
                if (v->Color.isValid()) g.fillRect(r, v->Color);
                g.drawRect(r);
                g.save();
                g.setClipRect(r.adjusted(-1, -1, 1, 1));
                if (auto* m = dynamic_cast<TfrxMemoView*>(v))
                    g.drawText(r.adjusted(2, 1, -2, -1), Qt::TextWordWrap,
                               m->DataField.isEmpty()
                                   ? m->Text
                                   : QStringLiteral("[%1.\"%2\"]").arg(m->DataSetName, m->DataField));
                else
                    g.drawText(r, Qt::AlignCenter, QStringLiteral("Imagen"));
                g.restore();
            }
            y += b->Height + 4;
        }
    }

private:
    TfrxDesignerForm* FForm;
};

const QStringList kBands = {QStringLiteral("TfrxReportTitle"), QStringLiteral("TfrxPageHeader"),
                            QStringLiteral("TfrxHeader"),      QStringLiteral("TfrxMasterData"),
                            QStringLiteral("TfrxFooter"),      QStringLiteral("TfrxReportSummary"),
                            QStringLiteral("TfrxPageFooter")};

} // namespace

TfrxDesignerForm::TfrxDesignerForm(TfrxReport* report, QWidget* parent) : QDialog(parent), FReport(report) {
    setObjectName(QStringLiteral("frxDesignerForm"));
    setWindowTitle(QStringLiteral("Diseñador de reportes"));
    setModal(true);
    resize(1100, 760);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    auto act = [&](const QString& name, const QString& text, std::function<void()> fn) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [fn] { RtDispatch(fn); });
        return a;
    };
    act(QStringLiteral("actAddPage"), QStringLiteral("Agregar página"), [this] { AddPage(); });
    auto* bandMenu = new QMenu(this);
    for (const QString& cls : kBands)
        connect(bandMenu->addAction(cls.mid(4)), &QAction::triggered, this,
                [this, cls] { RtDispatch([&] { AddBand(cls); }); });
    auto* bandButton = new QToolButton(this);
    bandButton->setText(QStringLiteral("Agregar banda"));
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bandButton->setMenu(bandMenu);
    bar->addWidget(bandButton);
    act(QStringLiteral("actAddMemo"), QStringLiteral("Agregar texto"),
        [this] { AddObject(QStringLiteral("TfrxMemoView")); });
    act(QStringLiteral("actAddPicture"), QStringLiteral("Agregar imagen"),
        [this] { AddObject(QStringLiteral("TfrxPictureView")); });
    act(QStringLiteral("actAddLine"), QStringLiteral("Agregar línea"),
        [this] { AddObject(QStringLiteral("TfrxLineView")); });
    act(QStringLiteral("actDelete"), QStringLiteral("Eliminar"), [this] { DeleteSelected(); });
    bar->addSeparator();
    act(QStringLiteral("actPreview"), QStringLiteral("Vista previa"), [this] { FReport->ShowReport(); });
    act(QStringLiteral("actClose"), QStringLiteral("Cerrar"), [this] { accept(); });

    auto* split = new QSplitter(this);
    FTree = new QTreeWidget(split);
    FTree->setHeaderLabel(QStringLiteral("Objetos"));
    auto* scroll = new QScrollArea(split);
    FCanvas = new DesignCanvas(this);
    scroll->setWidget(FCanvas);
    FProps = new QTableWidget(0, 2, split);
    FProps->setHorizontalHeaderLabels({QStringLiteral("Propiedad"), QStringLiteral("Valor")});
    FProps->horizontalHeader()->setStretchLastSection(true);
    FProps->verticalHeader()->hide();
    split->setSizes({220, 620, 260});
    layout->addWidget(split, 1);
    FStatus = new QLabel(this);
    FStatus->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(FStatus);

    connect(FTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (FFilling || !item) return;
        FSelected = reinterpret_cast<TfrxComponent*>(item->data(0, Qt::UserRole).value<quintptr>());
        fillProperties();
        FCanvas->resize(FCanvas->sizeHint());
        FCanvas->update();
    });
    connect(FProps, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (FFilling || item->column() != 1) return;
        const QString name = FProps->item(item->row(), 0)->text();
        SetProperty(name, item->text());
    });
    rebuildTree();
}

TfrxDesignerForm::~TfrxDesignerForm() = default;

QString TfrxDesignerForm::Status() const {
    return FStatus->text();
}

void TfrxDesignerForm::rebuildTree() {
    FFilling = true;
    FTree->clear();
    auto* root = new QTreeWidgetItem(
        FTree, {FReport->objectName().isEmpty() ? QStringLiteral("Reporte") : FReport->objectName()});
    root->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(0));
    QTreeWidgetItem* current = root;
    std::function<void(QTreeWidgetItem*, TfrxComponent*)> add = [&](QTreeWidgetItem* parent,
                                                                    TfrxComponent* c) {
        auto* item = new QTreeWidgetItem(
            parent, {c->Name() + QStringLiteral(" (") + c->ClassName() + QLatin1Char(')')});
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(c)));
        if (c == FSelected) current = item;
        for (int i = 0; i < c->ObjectsCount(); ++i)
            add(item, c->Objects(i));
    };
    for (int i = 0; i < FReport->PagesCount(); ++i)
        add(root, FReport->Pages(i));
    FTree->expandAll();
    FTree->setCurrentItem(current);
    FFilling = false;
    fillProperties();
    FCanvas->resize(FCanvas->sizeHint());
    FCanvas->update();
}

void TfrxDesignerForm::fillProperties() {
    FFilling = true;
    Collect c;
    if (FSelected)
        FSelected->DefineProperties(c);
    else
        FReport->DefineProperties(c);
    FProps->setRowCount(static_cast<int>(c.props.size()));
    for (int i = 0; i < static_cast<int>(c.props.size()); ++i) {
        auto* n = new QTableWidgetItem(c.props[i].first);
        n->setFlags(n->flags() & ~Qt::ItemIsEditable);
        FProps->setItem(i, 0, n);
        FProps->setItem(i, 1, new QTableWidgetItem(c.props[i].second));
    }
    FFilling = false;
}

void TfrxDesignerForm::Select(TfrxComponent* object) {
    FSelected = object;
    rebuildTree();
}

bool TfrxDesignerForm::SetProperty(const QString& name, const QString& text) {
    try {
        if (name == QLatin1String("Name") && FSelected) {
            if (text.trimmed().isEmpty()) throw EfrxError(QStringLiteral("El nombre no puede quedar vacío."));
            FSelected->SetName(text.trimmed());
        } else if (auto* page = dynamic_cast<TfrxReportPage*>(FSelected);
                   page && name == QLatin1String("Orientation")) {
            if (text != QLatin1String("poPortrait") && text != QLatin1String("poLandscape"))
                throw EfrxError(QStringLiteral("Valor inválido \"%1\" de la propiedad %2.").arg(text, name));
            page->SetOrientation(text == QLatin1String("poLandscape") ? poLandscape : poPortrait);
        } else if (auto* page2 = dynamic_cast<TfrxReportPage*>(FSelected);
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
            if (FSelected)
                FSelected->DefineProperties(a);
            else
                FReport->DefineProperties(a);
            if (!a.found) throw EfrxError(QStringLiteral("Propiedad desconocida %1.").arg(name));
            if (!a.ok)
                throw EfrxError(QStringLiteral("Valor inválido \"%1\" de la propiedad %2.").arg(text, name));
        }
    } catch (const EfrxError& e) {
        FStatus->setText(e.Message);
        fillProperties();
        return false;
    }
    FStatus->clear();
    rebuildTree();
    return true;
}

TfrxReportPage* TfrxDesignerForm::currentPage() const {
    if (FSelected && FSelected->Page()) return FSelected->Page();
    return FReport->PagesCount() ? FReport->Pages(0) : nullptr;
}

TfrxBand* TfrxDesignerForm::currentBand() const {
    for (TfrxComponent* c = FSelected; c; c = c->Parent())
        if (auto* b = dynamic_cast<TfrxBand*>(c)) return b;
    return nullptr;
}

TfrxReportPage* TfrxDesignerForm::AddPage() {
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
    Select(page);
    return page;
}

TfrxBand* TfrxDesignerForm::AddBand(const QString& className) {
    TfrxReportPage* page = currentPage();
    if (!page) page = AddPage();
    std::unique_ptr<TfrxComponent> made = frxCreateObject(className);
    auto* band = dynamic_cast<TfrxBand*>(made.get());
    if (!band) throw EfrxError(QStringLiteral("%1 no es una banda.").arg(className));
    double top = 0;
    for (TfrxBand* b : page->Bands())
        top = std::max(top, b->Top + b->Height + 20);
    made.release();
    band->SetParent(page);
    band->CreateUniqueName();
    band->SetBounds(0, top, (page->PaperWidth - page->LeftMargin - page->RightMargin) * fr01cm, 18.9);
    Select(band);
    return band;
}

TfrxView* TfrxDesignerForm::AddObject(const QString& className) {
    TfrxBand* band = currentBand();
    if (!band) throw EfrxError(QStringLiteral("Elija primero la banda donde va el objeto."));
    std::unique_ptr<TfrxComponent> made = frxCreateObject(className);
    auto* view = dynamic_cast<TfrxView*>(made.get());
    if (!view) throw EfrxError(QStringLiteral("%1 no es un objeto de banda.").arg(className));
    made.release();
    view->SetParent(band);
    view->CreateUniqueName();
    view->SetBounds(0, 0, 94.49, className == QLatin1String("TfrxLineView") ? 0 : 18.9);
    if (auto* memo = dynamic_cast<TfrxMemoView*>(view))
        if (TfrxDesigner* s = TfrxDesigner::SettingsFor(FReport)) memo->Font = s->DefaultFont;
    Select(view);
    return view;
}

void TfrxDesignerForm::DeleteSelected() {
    if (!FSelected) return;
    TfrxComponent* parent = FSelected->Parent();
    delete FSelected;
    FSelected = parent;
    rebuildTree();
}
