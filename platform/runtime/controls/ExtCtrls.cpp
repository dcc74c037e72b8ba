#include "ExtCtrls.h"

#include "Graphics.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

// ---- panel ------------------------------------------------------------------------------------------------

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    InitControl();
    updateFrame();
}

void TPanel::SetCaption(const QString& c) {
    m_caption = c;
    update();
}

void TPanel::SetBevelOuter(TPanelBevel b) {
    m_outer = b;
    updateFrame();
}

void TPanel::SetBevelInner(TPanelBevel b) {
    m_inner = b;
    updateFrame();
}

void TPanel::SetBevelWidth(int w) {
    m_bevelWidth = std::max(0, w);
    updateFrame();
}

void TPanel::SetAlignment(TAlignment a) {
    m_alignment = a;
    update();
}

void TPanel::updateFrame() {
    const TPanelBevel b = m_outer != bvNone ? m_outer : m_inner;
    if (b == bvNone || b == bvSpace) {
        setFrameStyle(QFrame::NoFrame);
    } else {
        setFrameStyle(QFrame::Panel | (b == bvLowered ? QFrame::Sunken : QFrame::Raised));
        setLineWidth(m_bevelWidth);
    }
}

void TPanel::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    if (m_caption.isEmpty()) return;
    QPainter p(this);
    const Qt::Alignment h = m_alignment == taLeftJustify    ? Qt::AlignLeft
                            : m_alignment == taRightJustify ? Qt::AlignRight
                                                            : Qt::AlignHCenter;
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect().adjusted(2, 0, -2, 0), int(h | Qt::AlignVCenter) | Qt::TextSingleLine,
               m_caption);
}

bool TPanel::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    static const std::initializer_list<const char*> bevels = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
    if (name == "BevelOuter" || name == "BevelInner") {
        const int b = DesignEnumValue(v, bevels);
        if (b < 0) return false;
        name == "BevelOuter" ? SetBevelOuter(TPanelBevel(b)) : SetBevelInner(TPanelBevel(b));
    } else if (name == "BevelWidth") {
        SetBevelWidth(v.toInt());
    } else if (name == "Alignment") {
        const int a = DesignEnumValue(v, {"taLeftJustify", "taRightJustify", "taCenter"});
        if (a < 0) return false;
        SetAlignment(TAlignment(a));
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

// ---- bevel ------------------------------------------------------------------------------------------------

TBevel::TBevel(QWidget* parent) : QFrame(parent) {
    InitControl();
    updateFrame();
}

void TBevel::SetShape(TBevelShape s) {
    m_shape = s;
    updateFrame();
}

void TBevel::SetStyle(TBevelStyle s) {
    m_style = s;
    updateFrame();
}

void TBevel::updateFrame() {
    const int shadow = m_style == bsLowered ? QFrame::Sunken : QFrame::Raised;
    switch (m_shape) {
    case bsTopLine:
    case bsBottomLine:
        setFrameStyle(QFrame::HLine | shadow);
        break;
    case bsLeftLine:
    case bsRightLine:
        setFrameStyle(QFrame::VLine | shadow);
        break;
    case bsSpacer:
        setFrameStyle(QFrame::NoFrame);
        break;
    default:
        setFrameStyle(QFrame::Box | shadow);
        break;
    }
}

bool TBevel::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "Shape") {
        const int s = DesignEnumValue(
            v, {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"});
        if (s < 0) return false;
        SetShape(TBevelShape(s));
    } else if (name == "Style") {
        const int s = DesignEnumValue(v, {"bsLowered", "bsRaised"});
        if (s < 0) return false;
        SetStyle(TBevelStyle(s));
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

// ---- image ------------------------------------------------------------------------------------------------

TImage::TImage(QWidget* parent) : QLabel(parent) {
    InitControl();
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TImage::SetPicture(const QPixmap& p) {
    m_picture = p;
    setPixmap(p);
}

void TImage::SetCenter(bool c) {
    m_center = c;
    setAlignment(c ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}

bool TImage::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "Picture") {
        SetPicture(LoadResourceBitmap(v.toString()));
    } else if (name == "Stretch") {
        SetStretch(v.toBool());
    } else if (name == "Center") {
        SetCenter(v.toBool());
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

// ---- splitter ---------------------------------------------------------------------------------------------

TSplitter::TSplitter(QWidget* parent) : QFrame(parent) {
    InitControl();
    resize(3, 3);
    SetAlign(alLeft);
}

TControlMixin* TSplitter::resizedControl() const {
    if (!parentWidget()) return nullptr;
    // The nearest control aligned the same way on the splitter's near side.
    TControlMixin* best = nullptr;
    for (QObject* o : parentWidget()->children()) {
        TControlMixin* c = AsControl(o);
        if (!c || c == this || c->Align() != Align() || !c->Visible()) continue;
        const bool before = Align() == alLeft    ? c->Left() + c->Width() <= Left()
                            : Align() == alTop   ? c->Top() + c->Height() <= Top()
                            : Align() == alRight ? c->Left() >= Left() + Width()
                                                 : c->Top() >= Top() + Height();
        if (!before) continue;
        if (!best)
            best = c;
        else if (Align() == alLeft && c->Left() > best->Left())
            best = c;
        else if (Align() == alTop && c->Top() > best->Top())
            best = c;
        else if (Align() == alRight && c->Left() < best->Left())
            best = c;
        else if (Align() == alBottom && c->Top() < best->Top())
            best = c;
    }
    return best;
}

void TSplitter::mousePressEvent(QMouseEvent* e) {
    if (TControlMixin* c = resizedControl()) {
        m_start = e->globalPosition().toPoint();
        m_startSize = Align() == alLeft || Align() == alRight ? c->Width() : c->Height();
    }
    QFrame::mousePressEvent(e);
}

void TSplitter::mouseMoveEvent(QMouseEvent* e) {
    TControlMixin* c = resizedControl();
    if (m_startSize < 0 || !c) return;
    const QPoint d = e->globalPosition().toPoint() - m_start;
    int size = m_startSize;
    switch (Align()) {
    case alLeft:
        size += d.x();
        break;
    case alRight:
        size -= d.x();
        break;
    case alTop:
        size += d.y();
        break;
    default:
        size -= d.y();
        break;
    }
    size = std::max(MinSize, size);
    if (Align() == alLeft || Align() == alRight)
        c->SetWidth(size);
    else
        c->SetHeight(size);
}

void TSplitter::mouseReleaseEvent(QMouseEvent* e) {
    if (m_startSize >= 0) RtDispatch([this] { CallEvent(OnMoved, this); });
    m_startSize = -1;
    QFrame::mouseReleaseEvent(e);
}

// ---- scroll box -------------------------------------------------------------------------------------------

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("_content"));
    setWidget(content);
    setWidgetResizable(true);
    InitControl();
}

void TScrollBox::AdoptChildren() {
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == viewport() || w == Content() || qobject_cast<QScrollBar*>(w) || !AsControl(w))
            continue;
        // Scroll bars live in containers of their own; only placed controls move.
        if (w->parent() != this) continue;
        TControlMixin* c = AsControl(w);
        const bool visible = c->Visible();
        const QRect g = w->geometry();
        w->setParent(Content());
        w->setGeometry(g);
        if (visible) w->show();
        if (c->Align() != alNone) c->SetAlign(c->Align());
    }
}

void TScrollBox::showEvent(QShowEvent* e) {
    AdoptChildren();
    QScrollArea::showEvent(e);
}

bool TScrollBox::event(QEvent* e) {
    if (e->type() == QEvent::Polish) AdoptChildren();
    return QScrollArea::event(e);
}

bool TScrollBox::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "BorderStyle") {
        const int b = DesignEnumValue(v, {"bsNone", "bsSingle"});
        if (b < 0) return false;
        SetBorderStyle(b == 0 ? bsNoBorder : bsSingleBorder);
        return true;
    }
    return TControlMixin::SetDesignProperty(name, v);
}
