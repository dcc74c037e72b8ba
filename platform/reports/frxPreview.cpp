#include "frxPreview.h"

#include "frxExportPDF.h"
#include "frxPrepared.h"

#include <QAction>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPaperMargin = 12; // grey border around the paper, in screen pixels

// The current page drawn at the window's zoom.
class PageView : public QWidget {
public:
    explicit PageView(TfrxPreviewForm* form) : QWidget(form), FForm(form) {}

    // Paper size in screen pixels: 800 report units at zoom 1.25 give 1000 pixels. An empty size
    // means there is no such page, as when nothing is prepared or a new preparation left fewer
    // pages than the current number.
    QSize pageSize() const {
        TfrxPreparedPages* pages = FForm->Report()->PreparedPages();
        if (!pages || FForm->PageNo() < 1 || FForm->PageNo() > pages->Count()) return {0, 0};
        const TfrxPreparedPage& p = pages->Page(FForm->PageNo() - 1);
        return QSize(qRound(p.WidthUnits() * FForm->Zoom()), qRound(p.HeightUnits() * FForm->Zoom()));
    }

    QSize sizeHint() const override { return pageSize() + QSize(2 * kPaperMargin, 2 * kPaperMargin); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        TfrxPreparedPages* pages = FForm->Report()->PreparedPages();
        const QSize size = pageSize();
        // A non-empty size also proves that pages is not null and the page number is in range,
        // which the RenderPage call below relies on.
        if (size.isEmpty()) return;
        const QPoint at((width() - size.width()) / 2, kPaperMargin);
        p.fillRect(QRect(at + QPoint(3, 3), size), QColor(0x40, 0x40, 0x40));
        p.fillRect(QRect(at, size), Qt::white);
        // With the origin moved first, the clip and the page content both start at the paper's
        // corner; the clip keeps objects that reach past the paper off the grey border.
        p.translate(at);
        p.setClipRect(QRect(QPoint(0, 0), size));
        // The index is zero-based here. A report unit is 1/96 inch, so zoom 1.5 draws at 144 dots
        // per inch.
        pages->RenderPage(FForm->PageNo() - 1, p, 96.0 * FForm->Zoom());
    }

private:
    TfrxPreviewForm* FForm;
};

// The toolbar's pictures for the commands shown without their text (the text is the button's tip).
enum class Picture { ZoomIn, ZoomOut, PageWidth, WholePage };

QIcon DrawnIcon(Picture what, const QPalette& palette) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette.color(QPalette::ButtonText);
    QPen pen(ink, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (what) {
    case Picture::ZoomIn:
    case Picture::ZoomOut:
        p.drawEllipse(QRectF(4, 4, 17, 17));
        p.setPen(QPen(ink, 4.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(19, 19), QPointF(28, 28));
        p.setPen(pen);
        p.drawLine(QPointF(8.5, 12.5), QPointF(16.5, 12.5));
        if (what == Picture::ZoomIn) p.drawLine(QPointF(12.5, 8.5), QPointF(12.5, 16.5));
        break;
    case Picture::PageWidth:
        p.drawLine(QPointF(3, 5), QPointF(3, 27));
        p.drawLine(QPointF(29, 5), QPointF(29, 27));
        p.drawLine(QPointF(8, 16), QPointF(24, 16));
        p.drawPolyline(QPolygonF({QPointF(12, 11), QPointF(7, 16), QPointF(12, 21)}));
        p.drawPolyline(QPolygonF({QPointF(20, 11), QPointF(25, 16), QPointF(20, 21)}));
        break;
    case Picture::WholePage:
        p.setBrush(palette.color(QPalette::Base));
        p.drawRect(QRectF(8, 3, 16, 26));
        p.setPen(QPen(ink, 1.6));
        for (double y : {9.0, 13.0, 17.0, 21.0})
            p.drawLine(QPointF(11, y), QPointF(21, y));
        break;
    }
    return QIcon(pm);
}

} // namespace

TfrxPreviewForm::TfrxPreviewForm(TfrxReport* report, QWidget* parent) : QDialog(parent), FReport(report) {
    setObjectName(QStringLiteral("frxPreviewForm"));
    setWindowTitle(QStringLiteral("Vista previa"));
    setModal(true);
    resize(900, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // One row that fits the window: the zoom and page commands as pictures with their names as tips, the rest
    // as words, and Cerrar always at the right end.
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("tbPreview"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    FToolBar->setIconSize(QSize(16, 16));
    layout->addWidget(FToolBar);
    const int buttons = report->PreviewOptions.Buttons;
    using O = TfrxPreviewOptions;
    addAction(QStringLiteral("actPrint"), QStringLiteral("Imprimir"), QStringLiteral("Ctrl+P"), O::pbPrint,
              [this] { Print(); });
    addAction(QStringLiteral("actExportPdf"), QStringLiteral("Exportar a PDF"), QString(),
              (buttons & O::pbExportQuick) ? O::pbExportQuick : O::pbExport, [this] { ExportPdf(); });
    addAction(QStringLiteral("actPageSetup"), QStringLiteral("Configurar página"), QString(), O::pbPageSetup,
              [this] { PageSetup(); });
    FToolBar->addSeparator();
    const QPalette& pal = palette();
    QStyle* st = style();
    addAction(QStringLiteral("actZoomIn"), QStringLiteral("Acercar"), QStringLiteral("Ctrl++"), O::pbZoom,
              [this] { ZoomIn(); })
        ->setIcon(DrawnIcon(Picture::ZoomIn, pal));
    addAction(QStringLiteral("actZoomOut"), QStringLiteral("Alejar"), QStringLiteral("Ctrl+-"), O::pbZoom,
              [this] { ZoomOut(); })
        ->setIcon(DrawnIcon(Picture::ZoomOut, pal));
    addAction(QStringLiteral("actPageWidth"), QStringLiteral("Ancho de página"), QString(), O::pbZoom,
              [this] { ZoomPageWidth(); })
        ->setIcon(DrawnIcon(Picture::PageWidth, pal));
    addAction(QStringLiteral("actWholePage"), QStringLiteral("Página completa"), QString(), O::pbZoom,
              [this] { ZoomWholePage(); })
        ->setIcon(DrawnIcon(Picture::WholePage, pal));
    FToolBar->addSeparator();
    addAction(QStringLiteral("actFirst"), QStringLiteral("Primera página"), QStringLiteral("Ctrl+Home"),
              O::pbNavigator, [this] { First(); })
        ->setIcon(st->standardIcon(QStyle::SP_MediaSkipBackward));
    addAction(QStringLiteral("actPrior"), QStringLiteral("Página anterior"), QStringLiteral("PgUp"),
              O::pbNavigator, [this] { Prior(); })
        ->setIcon(st->standardIcon(QStyle::SP_MediaSeekBackward));
    FPageLabel = new QLabel(this);
    FPageLabel->setObjectName(QStringLiteral("lblPage"));
    FPageLabel->setContentsMargins(8, 0, 8, 0);
    FToolBar->addWidget(FPageLabel);
    addAction(QStringLiteral("actNext"), QStringLiteral("Página siguiente"), QStringLiteral("PgDown"),
              O::pbNavigator, [this] { Next(); })
        ->setIcon(st->standardIcon(QStyle::SP_MediaSeekForward));
    addAction(QStringLiteral("actLast"), QStringLiteral("Última página"), QStringLiteral("Ctrl+End"),
              O::pbNavigator, [this] { Last(); })
        ->setIcon(st->standardIcon(QStyle::SP_MediaSkipForward));
    auto* spring = new QWidget(FToolBar);
    spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FToolBar->addWidget(spring);
    addAction(QStringLiteral("actClose"), QStringLiteral("Cerrar"), QStringLiteral("Esc"), 0,
              [this] { reject(); });
    // Words for the commands without a picture, the picture alone for the others.
    for (QAction* a : FToolBar->actions())
        if (auto* b = qobject_cast<QToolButton*>(FToolBar->widgetForAction(a)))
            b->setToolButtonStyle(a->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);

    FScroll = new QScrollArea(this);
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FScroll->setBackgroundRole(QPalette::Dark);
    FPageView = new PageView(this);
    FScroll->setWidget(FPageView);
    layout->addWidget(FScroll, 1);
    FZoom = report->PreviewOptions.Zoom > 0 ? report->PreviewOptions.Zoom : 1.0;
    SetBorderIcons(FBorderIcons);
    updateView();
}

TfrxPreviewForm::~TfrxPreviewForm() = default;

QAction* TfrxPreviewForm::addAction(const QString& name, const QString& text, const QString& shortcut,
                                    int buttonFlag, std::function<void()> handler) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(QKeySequence(shortcut));
        a->setToolTip(QStringLiteral("%1 (%2)").arg(text, a->shortcut().toString(QKeySequence::NativeText)));
    }
    a->setVisible(buttonFlag == 0 || (FReport->PreviewOptions.Buttons & buttonFlag));
    connect(a, &QAction::triggered, this, [handler] { RtDispatch(handler); });
    FToolBar->addAction(a);
    QDialog::addAction(a);
    return a;
}

QAction* TfrxPreviewForm::Action(const QString& name) const {
    return findChild<QAction*>(name);
}

void TfrxPreviewForm::SetBorderIcons(int icons) {
    FBorderIcons = icons;
    // CustomizeWindowHint drops the default title-bar set, so the buttons are those named here:
    // icons 5 gives system menu and maximise but no minimise.
    Qt::WindowFlags f =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (icons & 1) f |= Qt::WindowSystemMenuHint;
    if (icons & 2) f |= Qt::WindowMinimizeButtonHint;
    if (icons & 4) f |= Qt::WindowMaximizeButtonHint;
    if (icons & 8) f |= Qt::WindowContextHelpButtonHint;
    // setWindowFlags hides a visible window, so visibility is noted before the call and restored
    // after it.
    const bool shown = isVisible();
    setWindowFlags(f);
    if (shown) show();
}

int TfrxPreviewForm::PageCount() const {
    return FReport->PreparedPages() ? FReport->PreparedPages()->Count() : 0;
}

void TfrxPreviewForm::SetPageNo(int pageNo) {
    // Takes a one-based number and stores it zero-based. Next on page 5 of 5 asks for 6 and stays
    // at 5; with no pages the upper bound is still 1, because clamp needs a range that is not
    // reversed.
    FPageNo = std::clamp(pageNo, 1, std::max(1, PageCount())) - 1;
    updateView();
}

void TfrxPreviewForm::SetZoom(double zoom) {
    FZoom = std::clamp(zoom, 0.1, 8.0);
    updateView();
}

void TfrxPreviewForm::ZoomPageWidth() {
    if (!PageCount()) return;
    const double w = FReport->PreparedPages()->Page(FPageNo).WidthUnits();
    // Fits the paper plus its border on both sides: a viewport of 424 pixels and a page of 800
    // units give (424 - 24) / 800 = 0.5. A viewport narrower than the border gives a negative
    // value, which SetZoom raises to 0.1.
    SetZoom((FScroll->viewport()->width() - 2 * kPaperMargin) / w);
}

void TfrxPreviewForm::ZoomWholePage() {
    if (!PageCount()) return;
    const TfrxPreparedPage& p = FReport->PreparedPages()->Page(FPageNo);
    // The tighter direction decides: a page of 800 by 1000 units in a viewport of 824 by 624
    // allows 1.0 across but 0.6 down, so 0.6 is used.
    SetZoom(std::min((FScroll->viewport()->width() - 2 * kPaperMargin) / p.WidthUnits(),
                     (FScroll->viewport()->height() - 2 * kPaperMargin) / p.HeightUnits()));
}

void TfrxPreviewForm::updateView() {
    FPageLabel->setText(QStringLiteral("Página %1 de %2").arg(PageCount() ? PageNo() : 0).arg(PageCount()));
    // The scroll area does not resize its widget by itself. The update call is needed as well,
    // since another page of the same size causes no resize and so no repaint.
    FPageView->resize(FPageView->sizeHint().expandedTo(QSize(1, 1)));
    FPageView->update();
    if (auto* a = Action(QStringLiteral("actPrior"))) a->setEnabled(FPageNo > 0);
    if (auto* a = Action(QStringLiteral("actFirst"))) a->setEnabled(FPageNo > 0);
    if (auto* a = Action(QStringLiteral("actNext"))) a->setEnabled(FPageNo + 1 < PageCount());
    if (auto* a = Action(QStringLiteral("actLast"))) a->setEnabled(FPageNo + 1 < PageCount());
}

void TfrxPreviewForm::Print() {
    FReport->Print();
}

void TfrxPreviewForm::ExportPdf() {
    TfrxPDFExport pdf;
    // Makes Export ask for the file name; if the user cancels, Export returns false and nothing
    // more happens here.
    pdf.ShowDialog = true;
    pdf.Title = FReport->ReportOptions.Name;
    FReport->Export(&pdf);
}

void TfrxPreviewForm::PageSetup() {
    if (!FReport->PagesCount()) return;
    TfrxReportPage* first = FReport->Pages(0);
    QPrinter printer(QPrinter::HighResolution);
    // QPageSize describes the upright sheet and the orientation is given apart, so a landscape
    // page of 297 by 210 mm is passed as 210 by 297 plus Landscape. The first page supplies the
    // dialog's starting values for the whole report.
    QPageSize size(QSizeF(std::min(first->PaperWidth, first->PaperHeight),
                          std::max(first->PaperWidth, first->PaperHeight)),
                   QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    printer.setPageLayout(QPageLayout(
        size, first->Orientation() == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(first->LeftMargin, first->TopMargin, first->RightMargin, first->BottomMargin),
        QPageLayout::Millimeter));
    QPageSetupDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted) return;
    const QPageLayout layout = printer.pageLayout();
    const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    for (int i = 0; i < FReport->PagesCount(); ++i) {
        TfrxReportPage* p = FReport->Pages(i);
        p->PaperSize = 256;
        p->SetOrientation(layout.orientation() == QPageLayout::Landscape ? poLandscape : poPortrait);
        const bool land = p->Orientation() == poLandscape;
        // Undoes the upright form for landscape: 210 by 297 becomes width 297 and height 210. The
        // orientation has to be set before, as land is read back from it.
        p->PaperWidth = land ? mm.height() : mm.width();
        p->PaperHeight = land ? mm.width() : mm.height();
        p->LeftMargin = m.left();
        p->RightMargin = m.right();
        p->TopMargin = m.top();
        p->BottomMargin = m.bottom();
    }
    // The prepared pages were laid out for the old paper, so they are built anew before the view
    // goes back to page 1.
    if (!FReport->PrepareReport(true)) throw EfrxError(FReport->Errors.join(QLatin1Char('\n')));
    SetPageNo(1);
}
