#include "frxDesignerCanvas.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using frxdesign::bandCaption;
using frxdesign::isLine;
using frxdesign::kMime;

namespace {

constexpr double kPad = 20;     // grey border around the paper, screen pixels
constexpr double kCaption = 18; // band caption strip above each band
constexpr double kGap = 10;     // between one band and the next caption
constexpr double kHandle = 7;   // size of a resize handle

} // namespace

QString frxdesign::bandCaption(const QString& cls) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("TfrxReportTitle"), QStringLiteral("Título del reporte")},
        {QStringLiteral("TfrxPageHeader"), QStringLiteral("Encabezado de página")},
        {QStringLiteral("TfrxHeader"), QStringLiteral("Encabezado de columnas")},
        {QStringLiteral("TfrxMasterData"), QStringLiteral("Datos")},
        {QStringLiteral("TfrxFooter"), QStringLiteral("Pie de datos")},
        {QStringLiteral("TfrxReportSummary"), QStringLiteral("Resumen")},
        {QStringLiteral("TfrxPageFooter"), QStringLiteral("Pie de página")}};
    return names.value(cls, cls.mid(4));
}

TfrxDesignCanvas::TfrxDesignCanvas(TfrxDesignerForm* form) : QWidget(form), F(form) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setObjectName(QStringLiteral("frxDesignCanvas"));
}

double TfrxDesignCanvas::z() const {
    return F->FZoom;
}

std::vector<TfrxDesignCanvas::Place> TfrxDesignCanvas::layout() const {
    std::vector<Place> out;
    TfrxReportPage* p = F->CurrentPage();
    if (!p) return out;
    QList<TfrxBand*> bands = p->Bands();
    std::stable_sort(bands.begin(), bands.end(), [](TfrxBand* a, TfrxBand* b) { return a->Top < b->Top; });
    const double left = kPad + p->LeftMargin * fr01cm * z();
    double y = kPad + p->TopMargin * fr01cm * z();
    for (TfrxBand* b : bands) {
        const double w = std::max(b->Width, 20.0) * z();
        Place pl{b, QRectF(left, y, w, kCaption), QRectF(left, y + kCaption, w, b->Height * z())};
        out.push_back(pl);
        y += kCaption + b->Height * z() + kGap;
    }
    return out;
}

QRectF TfrxDesignCanvas::paper() const {
    TfrxReportPage* p = F->CurrentPage();
    if (!p) return {};
    double h = p->PaperHeight * fr01cm * z();
    const auto places = layout();
    if (!places.empty()) h = std::max(h, places.back().Body.bottom() - kPad + p->BottomMargin * fr01cm * z());
    return QRectF(kPad, kPad, p->PaperWidth * fr01cm * z(), h);
}

QSize TfrxDesignCanvas::sizeHint() const {
    const QRectF r = paper();
    if (r.isEmpty()) return {400, 300};
    return QSize(qCeil(r.right() + kPad), qCeil(r.bottom() + kPad));
}

const TfrxDesignCanvas::Place* TfrxDesignCanvas::placeOf(const TfrxBand* band,
                                                         const std::vector<Place>& places) const {
    for (const Place& p : places)
        if (p.Band == band) return &p;
    return nullptr;
}

TfrxBand* TfrxDesignCanvas::bandOf(const TfrxComponent* c) const {
    for (TfrxComponent* p = const_cast<TfrxComponent*>(c); p; p = p->Parent())
        if (auto* b = dynamic_cast<TfrxBand*>(p)) return b;
    return nullptr;
}

QPointF TfrxDesignCanvas::toScreen(const TfrxBand* band, const QPointF& u) const {
    const auto places = layout();
    const Place* pl = placeOf(band, places);
    if (!pl) return {};
    return pl->Body.topLeft() + u * z();
}

QPointF TfrxDesignCanvas::toUnits(const Place& pl, const QPointF& s) const {
    return (s - pl.Body.topLeft()) / z();
}

QRectF TfrxDesignCanvas::viewRect(const TfrxView* v, const std::vector<Place>& places) const {
    const Place* pl = placeOf(bandOf(v), places);
    if (!pl) return {};
    return QRectF(pl->Body.topLeft() + QPointF(v->Left, v->Top) * z(), QSizeF(v->Width, v->Height) * z())
        .normalized();
}

std::vector<QRectF> TfrxDesignCanvas::handles(const TfrxView* v, const std::vector<Place>& places) const {
    std::vector<QRectF> out;
    const Place* pl = placeOf(bandOf(v), places);
    if (!pl) return out;
    auto box = [](QPointF c) { return QRectF(c.x() - kHandle / 2, c.y() - kHandle / 2, kHandle, kHandle); };
    const QPointF a = pl->Body.topLeft() + QPointF(v->Left, v->Top) * z();
    const QPointF b = a + QPointF(v->Width, v->Height) * z();
    if (isLine(v)) return {box(a), box(b)};
    const QRectF r(a, b);
    const QPointF c = r.center();
    return {box(r.topLeft()),     box({c.x(), r.top()}),    box(r.topRight()),   box({r.right(), c.y()}),
            box(r.bottomRight()), box({c.x(), r.bottom()}), box(r.bottomLeft()), box({r.left(), c.y()})};
}

TfrxDesignCanvas::Hit TfrxDesignCanvas::hit(const QPointF& s, const std::vector<Place>& places) const {
    Hit h;
    if (F->FSelection.size() == 1)
        if (auto* v = dynamic_cast<TfrxView*>(F->Selected())) {
            const auto hs = handles(v, places);
            for (int i = 0; i < static_cast<int>(hs.size()); ++i)
                if (hs[i].adjusted(-2, -2, 2, 2).contains(s)) {
                    h.View = v;
                    h.Handle = i;
                    h.Band = bandOf(v);
                    h.Pl = placeOf(h.Band, places);
                    return h;
                }
        }
    for (const Place& pl : places) {
        if (std::abs(s.y() - pl.Body.bottom()) <= 3 && s.x() >= pl.Body.left() && s.x() <= pl.Body.right()) {
            h.Band = pl.Band;
            h.BandEdge = true;
            h.Pl = &pl;
            return h;
        }
        if (!pl.Caption.united(pl.Body).contains(s)) continue;
        h.Band = pl.Band;
        h.Pl = &pl;
        if (!pl.Body.contains(s)) return h;
        // The object drawn last lies on top.
        for (int i = pl.Band->ObjectsCount() - 1; i >= 0; --i) {
            auto* v = dynamic_cast<TfrxView*>(pl.Band->Objects(i));
            if (!v || !v->Visible) continue;
            if (viewRect(v, places).adjusted(-3, -3, 3, 3).contains(s)) {
                h.View = v;
                return h;
            }
        }
        return h;
    }
    return h;
}

const TfrxDesignCanvas::Place* TfrxDesignCanvas::bandAt(const QPointF& s,
                                                        const std::vector<Place>& places) const {
    for (const Place& pl : places)
        if (s.y() >= pl.Caption.top() && s.y() <= pl.Body.bottom() + kGap) return &pl;
    return nullptr;
}

void TfrxDesignCanvas::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), QColor(0x8a, 0x8f, 0x96));
    TfrxReportPage* p = F->CurrentPage();
    if (!p) return;
    const QRectF pr = paper();
    g.fillRect(pr.translated(3, 3), QColor(0x50, 0x50, 0x50));
    g.fillRect(pr, Qt::white);
    // Margins.
    g.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 0, Qt::DotLine));
    g.drawRect(pr.adjusted(p->LeftMargin * fr01cm * z(), p->TopMargin * fr01cm * z(),
                           -p->RightMargin * fr01cm * z(), -p->BottomMargin * fr01cm * z()));
    const auto places = layout();
    const double gridPx = F->FGrid * z();
    for (const Place& pl : places) {
        const bool chosen = F->FSelection.contains(pl.Band);
        g.fillRect(pl.Caption, chosen ? QColor(0xB8, 0xD4, 0xF4) : QColor(0xE4, 0xEA, 0xF2));
        g.setPen(QColor(0x30, 0x40, 0x60));
        g.drawText(pl.Caption.adjusted(4, 0, 0, 0), Qt::AlignVCenter,
                   bandCaption(pl.Band->ClassName()) + QStringLiteral(": ") + pl.Band->Name());
        if (F->FSnap && gridPx >= 6) {
            g.setPen(QColor(0xD8, 0xD8, 0xE0));
            for (double y = pl.Body.top(); y <= pl.Body.bottom(); y += gridPx)
                for (double x = pl.Body.left(); x <= pl.Body.right(); x += gridPx)
                    g.drawPoint(QPointF(x, y));
        }
        g.setPen(QPen(chosen ? QColor(0x00, 0x60, 0xD0) : QColor(0xA0, 0xA0, 0xA0), 0, Qt::DashLine));
        g.drawRect(pl.Body);
        g.save();
        g.setClipRect(pl.Body.adjusted(-4, -4, 4, 4));
        for (int i = 0; i < pl.Band->ObjectsCount(); ++i)
            if (auto* v = dynamic_cast<TfrxView*>(pl.Band->Objects(i))) paintView(g, v, places);
        g.restore();
    }
    // Selection marks on top of everything.
    for (TfrxComponent* c : F->FSelection) {
        auto* v = dynamic_cast<TfrxView*>(c);
        if (!v || v->Page() != p) continue;
        g.setPen(QPen(QColor(0x00, 0x60, 0xD0), 1, Qt::DashLine));
        g.setBrush(Qt::NoBrush);
        g.drawRect(viewRect(v, places).adjusted(-1, -1, 1, 1));
        if (F->FSelection.size() == 1) {
            g.setPen(QColor(0x00, 0x40, 0xA0));
            g.setBrush(QColor(0x20, 0x80, 0xF0));
            for (const QRectF& h : handles(v, places))
                g.drawRect(h);
            g.setBrush(Qt::NoBrush);
        }
    }
    if (!FInsertRect.isNull()) {
        g.setPen(QPen(FMode == Frame ? QColor(0x00, 0x60, 0xD0) : QColor(0x00, 0x80, 0x30), 1, Qt::DashLine));
        g.drawRect(FInsertRect.normalized());
    }
}

void TfrxDesignCanvas::paintView(QPainter& g, TfrxView* v, const std::vector<Place>& places) {
    const Place* pl = placeOf(bandOf(v), places);
    if (!pl) return;
    const QPointF a = pl->Body.topLeft() + QPointF(v->Left, v->Top) * z();
    const QRectF r(a, QSizeF(v->Width, v->Height) * z());
    if (isLine(v)) {
        g.setPen(QPen(v->Frame.Color, std::max(1.0, v->Frame.Width * z())));
        g.drawLine(r.topLeft(), r.bottomRight());
        return;
    }
    if (v->Color.isValid()) g.fillRect(r, v->Color);
    if (v->Frame.Typ) {
        g.setPen(QPen(v->Frame.Color, std::max(1.0, v->Frame.Width * z())));
        if (v->Frame.Typ & TfrxFrame::ftLeft) g.drawLine(r.topLeft(), r.bottomLeft());
        if (v->Frame.Typ & TfrxFrame::ftRight) g.drawLine(r.topRight(), r.bottomRight());
        if (v->Frame.Typ & TfrxFrame::ftTop) g.drawLine(r.topLeft(), r.topRight());
        if (v->Frame.Typ & TfrxFrame::ftBottom) g.drawLine(r.bottomLeft(), r.bottomRight());
    } else {
        g.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 0, Qt::DotLine));
        g.drawRect(r);
    }
    g.save();
    g.setClipRect(r.adjusted(-1, -1, 1, 1));
    if (auto* m = dynamic_cast<TfrxMemoView*>(v)) {
        QFont f(m->Font.Name);
        f.setPixelSize(std::max(1, qRound(m->Font.Pixels() * z())));
        f.setBold(m->Font.Style & TfrxFont::fsBold);
        f.setItalic(m->Font.Style & TfrxFont::fsItalic);
        f.setUnderline(m->Font.Style & TfrxFont::fsUnderline);
        g.setFont(f);
        g.setPen(m->Font.Color);
        int flags = m->WordWrap ? Qt::TextWordWrap : 0;
        flags |= m->HAlign == haRight    ? Qt::AlignRight
                 : m->HAlign == haCenter ? Qt::AlignHCenter
                                         : Qt::AlignLeft;
        flags |= m->VAlign == vaBottom   ? Qt::AlignBottom
                 : m->VAlign == vaCenter ? Qt::AlignVCenter
                                         : Qt::AlignTop;
        const QString text = m->DataField.isEmpty()
                                 ? m->Text
                                 : QStringLiteral("[%1.\"%2\"]").arg(m->DataSetName, m->DataField);
        g.drawText(r.adjusted(m->GapX * z(), m->GapY * z(), -m->GapX * z(), -m->GapY * z()), flags, text);
    } else {
        g.setPen(QColor(0x70, 0x70, 0x70));
        g.drawLine(r.topLeft(), r.bottomRight());
        g.drawLine(r.topRight(), r.bottomLeft());
        g.drawText(r, Qt::AlignCenter, QStringLiteral("Imagen"));
    }
    g.restore();
}

void TfrxDesignCanvas::mousePressEvent(QMouseEvent* e) {
    setFocus();
    if (e->button() != Qt::LeftButton) return;
    RtDispatch([&] { press(e); });
}

void TfrxDesignCanvas::press(QMouseEvent* e) {
    const auto places = layout();
    const QPointF s = e->position();
    const Hit h = hit(s, places);
    FPress = s;
    FMode = None;
    FChanged = false;
    // Taken once the click has chosen what it acts on, so that undo comes back with it chosen.
    struct Before {
        TfrxDesignCanvas* C;
        ~Before() { C->FBefore = C->F->current(); }
    } before{this};
    if (!F->FTool.isEmpty()) {
        if (!h.Band) return;
        FMode = Insert;
        FTarget = h.Band;
        FInsertRect = QRectF(s, s);
        return;
    }
    if (h.Handle >= 0) {
        FMode = Resize;
        FHandle = h.Handle;
        FOrig = {{h.View, QRectF(h.View->Left, h.View->Top, h.View->Width, h.View->Height)}};
        return;
    }
    if (h.BandEdge) {
        F->Select(h.Band);
        FMode = BandHeight;
        FTarget = h.Band;
        FOrigHeight = h.Band->Height;
        return;
    }
    if (h.View) {
        if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
            F->ToggleSelection(h.View);
            return;
        }
        if (!F->FSelection.contains(h.View)) F->Select(h.View);
        FMode = Move;
        FOrig.clear();
        // The grabbed object first: the others follow its snapped step.
        FOrig.push_back({h.View, QRectF(h.View->Left, h.View->Top, h.View->Width, h.View->Height)});
        for (TfrxComponent* c : F->FSelection)
            if (auto* v = dynamic_cast<TfrxView*>(c); v && v != h.View)
                FOrig.push_back({v, QRectF(v->Left, v->Top, v->Width, v->Height)});
        return;
    }
    if (h.Band) {
        F->Select(h.Band);
        // Dragging over the band's empty area chooses every object the frame touches.
        if (h.Pl && h.Pl->Body.contains(s)) {
            FMode = Frame;
            FInsertRect = QRectF(s, s);
        }
        return;
    }
    F->Select(F->CurrentPage());
}

void TfrxDesignCanvas::mouseMoveEvent(QMouseEvent* e) {
    RtDispatch([&] { drag(e); });
}

double TfrxDesignCanvas::snap(double v, Qt::KeyboardModifiers m) const {
    return (m & Qt::AltModifier) ? v : F->Snap(v);
}

void TfrxDesignCanvas::drag(QMouseEvent* e) {
    const QPointF s = e->position();
    const auto places = layout();
    if (FMode == None || !(e->buttons() & Qt::LeftButton)) {
        const Hit h = hit(s, places);
        if (!F->FTool.isEmpty())
            setCursor(Qt::CrossCursor);
        else if (h.Handle >= 0)
            setCursor(isLine(h.View)        ? Qt::SizeAllCursor
                      : (h.Handle % 4 == 0) ? Qt::SizeFDiagCursor
                      : (h.Handle % 4 == 2) ? Qt::SizeBDiagCursor
                      : (h.Handle % 4 == 1) ? Qt::SizeVerCursor
                                            : Qt::SizeHorCursor);
        else if (h.BandEdge)
            setCursor(Qt::SizeVerCursor);
        else if (h.View)
            setCursor(Qt::SizeAllCursor);
        else
            setCursor(Qt::ArrowCursor);
        return;
    }
    const QPointF d = (s - FPress) / z();
    const Qt::KeyboardModifiers m = e->modifiers();
    if (FMode == Insert || FMode == Frame) {
        FInsertRect = QRectF(FPress, s);
        update();
        return;
    }
    if (FMode == BandHeight) {
        FTarget->Height = std::max(0.0, snap(FOrigHeight + d.y(), m));
        FChanged = true;
    } else if (FMode == Move) {
        // Crossing into another band takes the objects along.
        if (const Place* to = bandAt(s, places)) {
            TfrxBand* from = bandOf(FOrig.front().first);
            if (to->Band != from && to->Band->Page() == from->Page()) {
                const Place* fp = placeOf(from, places);
                const double shift = (fp->Body.top() - to->Body.top()) / z();
                for (auto& [v, r] : FOrig) {
                    v->SetParent(to->Band);
                    r.translate(0, shift);
                }
            }
        }
        const QRectF& first = FOrig.front().second;
        const double left = std::max(0.0, snap(first.left() + d.x(), m));
        const double top = std::max(0.0, snap(first.top() + d.y(), m));
        const double dx = left - first.left(), dy = top - first.top();
        for (auto& [v, r] : FOrig) {
            v->Left = std::max(0.0, r.left() + dx);
            v->Top = std::max(0.0, r.top() + dy);
        }
        FChanged = FChanged || dx != 0 || dy != 0;
    } else if (FMode == Resize) {
        auto& [v, r] = FOrig.front();
        if (isLine(v)) {
            QPointF a(r.left(), r.top()), b(r.left() + r.width(), r.top() + r.height());
            QPointF& p = FHandle == 0 ? a : b;
            p = QPointF(snap((FHandle == 0 ? a : b).x() + d.x(), m),
                        snap((FHandle == 0 ? a : b).y() + d.y(), m));
            v->Left = a.x();
            v->Top = a.y();
            v->Width = b.x() - a.x();
            v->Height = b.y() - a.y();
        } else {
            double l = r.left(), t = r.top(), ri = r.right(), bo = r.bottom();
            const int hnd = FHandle;
            if (hnd == 0 || hnd == 6 || hnd == 7) l = std::min(snap(l + d.x(), m), ri - 1);
            if (hnd == 2 || hnd == 3 || hnd == 4) ri = std::max(snap(ri + d.x(), m), l + 1);
            if (hnd == 0 || hnd == 1 || hnd == 2) t = std::min(snap(t + d.y(), m), bo - 1);
            if (hnd == 4 || hnd == 5 || hnd == 6) bo = std::max(snap(bo + d.y(), m), t + 1);
            v->Left = std::max(0.0, l);
            v->Top = std::max(0.0, t);
            v->Width = ri - v->Left;
            v->Height = bo - v->Top;
        }
        FChanged = true;
    }
    F->updateStatus();
    resize(sizeHint());
    update();
}

void TfrxDesignCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    RtDispatch([&] { release(e); });
}

void TfrxDesignCanvas::release(QMouseEvent* e) {
    const Mode mode = FMode;
    FMode = None;
    if (mode == Frame) {
        const QRectF frame = FInsertRect.normalized();
        FInsertRect = QRectF();
        if (frame.width() < 3 && frame.height() < 3) {
            update();
            return;
        }
        const auto places = layout();
        QList<TfrxComponent*> chosen;
        for (const Place& pl : places)
            for (int i = 0; i < pl.Band->ObjectsCount(); ++i)
                if (auto* v = dynamic_cast<TfrxView*>(pl.Band->Objects(i));
                    v && v->Visible && frame.intersects(viewRect(v, places).adjusted(-1, -1, 1, 1)))
                    chosen << v;
        if (!chosen.isEmpty()) {
            F->Select(chosen.first());
            for (int i = 1; i < chosen.size(); ++i)
                F->ToggleSelection(chosen[i]);
        }
        update();
        return;
    }
    if (mode == Insert) {
        const auto places = layout();
        const Place* pl = placeOf(FTarget, places);
        const QRectF sr = FInsertRect.normalized();
        FInsertRect = QRectF();
        const QString tool = F->FTool;
        F->FTool.clear();
        F->updateActions();
        if (!pl) return;
        const QPointF a = toUnits(*pl, sr.topLeft());
        const QPointF b = toUnits(*pl, sr.bottomRight());
        QRectF u(QPointF(F->Snap(a.x()), F->Snap(a.y())), QPointF(F->Snap(b.x()), F->Snap(b.y())));
        if (tool == QLatin1String("TfrxLineView")) {
            // A line goes from where the button went down to where it came up.
            const QPointF p0 = toUnits(*pl, FPress), p1 = toUnits(*pl, e->position());
            u = QRectF(QPointF(F->Snap(p0.x()), F->Snap(p0.y())),
                       QSizeF(F->Snap(p1.x()) - F->Snap(p0.x()), F->Snap(p1.y()) - F->Snap(p0.y())));
            if (u.width() == 0 && u.height() == 0) u.setWidth(94.49);
        } else if (u.width() < F->FGrid || u.height() < F->FGrid) {
            u.setSize(QSizeF(94.49, 18.9));
        }
        F->InsertObject(tool, FTarget, u);
        return;
    }
    if (FChanged) {
        F->pushUndo(FBefore);
        F->changed(mode == Move);
    }
}

void TfrxDesignCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    const auto places = layout();
    const Hit h = hit(e->position(), places);
    if (auto* m = dynamic_cast<TfrxMemoView*>(h.View)) {
        F->Select(m);
        F->FMemoText->setFocus();
        F->FMemoText->selectAll();
    }
}

bool TfrxDesignCanvas::event(QEvent* e) {
    // Tab walks the objects of the page instead of leaving the page.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            RtDispatch([&] { cycle(k->key() == Qt::Key_Tab ? 1 : -1); });
            return true;
        }
    }
    return QWidget::event(e);
}

void TfrxDesignCanvas::cycle(int step) {
    QList<TfrxView*> views;
    for (const Place& pl : layout())
        for (int i = 0; i < pl.Band->ObjectsCount(); ++i)
            if (auto* v = dynamic_cast<TfrxView*>(pl.Band->Objects(i))) views << v;
    if (views.isEmpty()) return;
    const int at = static_cast<int>(views.indexOf(dynamic_cast<TfrxView*>(F->Selected())));
    const int n = static_cast<int>(views.size());
    F->Select(views[at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n]);
}

void TfrxDesignCanvas::keyPressEvent(QKeyEvent* k) {
    bool done = true;
    RtDispatch([&] {
        const double step = (k->modifiers() & Qt::ControlModifier) ? 1.0 : F->FGrid;
        const bool size = k->modifiers() & Qt::ShiftModifier;
        auto go = [&](double dx, double dy) {
            if (size)
                F->ResizeSelection(dx, dy);
            else
                F->MoveSelection(dx, dy);
        };
        switch (k->key()) {
        case Qt::Key_Left:
            go(-step, 0);
            break;
        case Qt::Key_Right:
            go(step, 0);
            break;
        case Qt::Key_Up:
            go(0, -step);
            break;
        case Qt::Key_Down:
            go(0, step);
            break;
        case Qt::Key_Delete:
            F->DeleteSelected();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (dynamic_cast<TfrxMemoView*>(F->Selected())) {
                F->FMemoText->setFocus();
                F->FMemoText->selectAll();
            }
            break;
        case Qt::Key_Escape:
            if (!F->FTool.isEmpty()) {
                F->FTool.clear();
                F->updateActions();
            } else if (F->Selected() && F->Selected()->Parent()) {
                F->Select(F->Selected()->Parent());
            } else {
                done = false;
            }
            break;
        default:
            done = false;
        }
    });
    if (!done) QWidget::keyPressEvent(k);
}

void TfrxDesignCanvas::wheelEvent(QWheelEvent* e) {
    // Ctrl and the wheel zoom; the plain wheel scrolls the page.
    if (!(e->modifiers() & Qt::ControlModifier)) return QWidget::wheelEvent(e);
    F->SetZoom(e->angleDelta().y() > 0 ? F->FZoom * 1.1 : F->FZoom / 1.1);
    e->accept();
}

void TfrxDesignCanvas::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasFormat(QLatin1String(kMime))) e->acceptProposedAction();
}

void TfrxDesignCanvas::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasFormat(QLatin1String(kMime))) e->acceptProposedAction();
}

void TfrxDesignCanvas::dropEvent(QDropEvent* e) {
    const QString text = QString::fromUtf8(e->mimeData()->data(QLatin1String(kMime)));
    bool ok = false;
    RtDispatch([&] { ok = F->DropText(text, e->position().toPoint()); });
    if (ok) e->acceptProposedAction();
}
