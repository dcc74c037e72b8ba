#include "Controls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPalette>
#include <algorithm>
#include <mutex>

// ---- handle table -----------------------------------------------------------------------------------------

namespace {

struct HandleTable {
    std::mutex lock;
    QHash<HWND, QPointer<QObject>> entries;
    HWND next = 0x00010000; // leaves the small numbers free, so a count or a flag is never taken for a handle
};

HandleTable& handles() {
    static HandleTable t;
    return t;
}

std::function<void(const QString&)>& hintSink() {
    static std::function<void(const QString&)> s;
    return s;
}

} // namespace

HWND AllocateHandle(QObject* object) {
    HandleTable& t = handles();
    std::lock_guard<std::mutex> g(t.lock);
    HWND h = t.next;
    t.next += 4;
    t.entries.insert(h, object);
    return h;
}

void ReleaseHandle(HWND handle) {
    HandleTable& t = handles();
    std::lock_guard<std::mutex> g(t.lock);
    t.entries.remove(handle);
}

QObject* HandleObject(HWND handle) {
    HandleTable& t = handles();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.entries.constFind(handle);
    return it == t.entries.constEnd() ? nullptr : it->data();
}

TControlMixin* FindControl(HWND handle) {
    return AsControl(HandleObject(handle));
}

QWidget* FindWidget(HWND handle) {
    return qobject_cast<QWidget*>(HandleObject(handle));
}

TControlMixin* AsControl(QObject* o) {
    return dynamic_cast<TControlMixin*>(o);
}

void SetControlHintSink(std::function<void(const QString&)> sink) {
    hintSink() = std::move(sink);
}

// ---- values -----------------------------------------------------------------------------------------------

Qt::CursorShape CursorShape(TCursor c) {
    switch (c) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSize:
        return Qt::SizeAllCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QColor ColorToQColor(TColor c) {
    if (c == clNone || c == clDefault) return QColor();
    if (uint32_t(c) & 0x80000000u) {
        const QPalette p = QApplication::palette();
        switch (uint32_t(c) & 0xFF) {
        case 0x05:
            return p.color(QPalette::Base);
        case 0x08:
            return p.color(QPalette::Text);
        case 0x0D:
            return p.color(QPalette::Highlight);
        case 0x0E:
            return p.color(QPalette::HighlightedText);
        case 0x0F:
            return p.color(QPalette::Button);
        case 0x10:
            return p.color(QPalette::Dark);
        case 0x11:
            return p.color(QPalette::Disabled, QPalette::Text);
        case 0x12:
            return p.color(QPalette::ButtonText);
        case 0x17:
            return p.color(QPalette::ToolTipText);
        case 0x18:
            return p.color(QPalette::ToolTipBase);
        default:
            return p.color(QPalette::Window);
        }
    }
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& q) {
    return RGB(q.red(), q.green(), q.blue());
}

Word QtKeyToVirtualKey(int k) {
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return Word(k);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return Word(VK_F1 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

int VirtualKeyToQtKey(Word vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_SHIFT:
        return Qt::Key_Shift;
    case VK_CONTROL:
        return Qt::Key_Control;
    case VK_MENU:
        return Qt::Key_Alt;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_PRIOR:
        return Qt::Key_PageUp;
    case VK_NEXT:
        return Qt::Key_PageDown;
    case VK_END:
        return Qt::Key_End;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_UP:
        return Qt::Key_Up;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_DELETE:
        return Qt::Key_Delete;
    default:
        return 0;
    }
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    TShiftState s;
    if (mods & Qt::ShiftModifier) s << ssShift;
    if (mods & Qt::AltModifier) s << ssAlt;
    if (mods & Qt::ControlModifier) s << ssCtrl;
    if (buttons & Qt::LeftButton) s << ssLeft;
    if (buttons & Qt::RightButton) s << ssRight;
    if (buttons & Qt::MiddleButton) s << ssMiddle;
    return s;
}

QString GetShortHint(const QString& hint) {
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString GetLongHint(const QString& hint) {
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

int DesignEnumValue(const QVariant& value, std::initializer_list<const char*> names) {
    bool isNumber = false;
    const int n = value.toInt(&isNumber);
    if (isNumber && value.typeId() != QMetaType::QString) return n;
    const QString text = value.toString().trimmed();
    int i = 0;
    for (const char* name : names) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
        ++i;
    }
    return -1;
}

// ---- font -------------------------------------------------------------------------------------------------

QFont TFont::ToQFont() const {
    return m_w ? m_w->font() : QFont();
}

void TFont::Assign(const QFont& f) {
    if (m_w) m_w->setFont(f);
}

QString TFont::Name() const {
    return ToQFont().family();
}

void TFont::SetName(const QString& name) {
    QFont f = ToQFont();
    f.setFamily(name);
    Assign(f);
}

int TFont::Size() const {
    return ToQFont().pointSize();
}

void TFont::SetSize(int points) {
    if (points <= 0) return;
    QFont f = ToQFont();
    f.setPointSize(points);
    Assign(f);
}

TFontStyles TFont::Style() const {
    const QFont f = ToQFont();
    TFontStyles s = 0;
    if (f.bold()) s |= fsBold;
    if (f.italic()) s |= fsItalic;
    if (f.underline()) s |= fsUnderline;
    if (f.strikeOut()) s |= fsStrikeOut;
    return s;
}

void TFont::SetStyle(TFontStyles s) {
    QFont f = ToQFont();
    f.setBold(s & fsBold);
    f.setItalic(s & fsItalic);
    f.setUnderline(s & fsUnderline);
    f.setStrikeOut(s & fsStrikeOut);
    Assign(f);
}

TColor TFont::Color() const {
    return m_w ? QColorToColor(m_w->palette().color(QPalette::WindowText)) : clWindowText;
}

void TFont::SetColor(TColor c) {
    if (!m_w) return;
    QPalette p = m_w->palette();
    const QColor q = ColorToQColor(c);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, q);
    m_w->setPalette(p);
}

// ---- alignment --------------------------------------------------------------------------------------------

namespace {

// Watches a parent of aligned controls and lays them out again whenever its size changes.
class AlignArranger : public QObject {
public:
    static AlignArranger& instance() {
        static AlignArranger* a = new AlignArranger; // lives as long as the process
        return *a;
    }
    void watch(QWidget* parent) {
        if (parent->property("_rtAlignWatched").toBool()) return;
        parent->setProperty("_rtAlignWatched", true);
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::LayoutRequest:
        case QEvent::ChildRemoved:
        case QEvent::ContentsRectChange: // a group box's title, a frame or bevel taking or giving room
            if (auto* w = qobject_cast<QWidget*>(o)) ArrangeAlignedControls(w);
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void ArrangeAlignedControls(QWidget* parent) {
    if (!parent || parent->layout()) return;
    if (parent->property("_rtArranging").toBool()) return;
    parent->setProperty("_rtArranging", true);

    struct Item {
        TControlMixin* c;
        int order;
    };
    QList<Item> items;
    int order = 0;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        TControlMixin* c = AsControl(o);
        if (!w || !c || w->isWindow() || c->Align() == alNone || c->Align() == alCustom || !c->Visible())
            continue;
        items.append({c, order++});
    }
    auto pass = [&](TAlign a, auto less) {
        QList<Item> sel;
        for (const Item& it : items)
            if (it.c->Align() == a) sel.append(it);
        std::stable_sort(sel.begin(), sel.end(), less);
        return sel;
    };
    QRect r = parent->contentsRect();
    int l = r.left(), t = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();

    for (const Item& it : pass(alTop, [](const Item&a, const Item&b) { return a.c->Top() < b.c->Top(); })) {
        QWidget* w = it.c->Widget();
        w->setGeometry(l, t, std::max(0, right - l), w->height());
        t += w->height();
    }
    for (const Item& it :
         pass(alBottom, [](const Item&a, const Item&b) { return a.c->Top() > b.c->Top(); })) {
        QWidget* w = it.c->Widget();
        bottom -= w->height();
        w->setGeometry(l, bottom, std::max(0, right - l), w->height());
    }
    const int band = std::max(0, bottom - t);
    for (const Item& it :
         pass(alLeft, [](const Item&a, const Item&b) { return a.c->Left() < b.c->Left(); })) {
        QWidget* w = it.c->Widget();
        w->setGeometry(l, t, w->width(), band);
        l += w->width();
    }
    for (const Item& it :
         pass(alRight, [](const Item&a, const Item&b) { return a.c->Left() > b.c->Left(); })) {
        QWidget* w = it.c->Widget();
        right -= w->width();
        w->setGeometry(right, t, w->width(), band);
    }
    for (const Item& it : pass(alClient, [](const Item&, const Item&) { return false; }))
        it.c->Widget()->setGeometry(l, t, std::max(0, right - l), band);

    parent->setProperty("_rtArranging", false);
}

// ---- the event bridge -------------------------------------------------------------------------------------

class ControlEventBridge : public QObject {
public:
    ControlEventBridge(TControlMixin* c, QWidget* w) : QObject(w), m_c(c) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool key(QKeyEvent* ke, QWidget* target);
    TControlMixin* m_c;
    bool m_resending = false;
};

bool ControlEventBridge::eventFilter(QObject* watched, QEvent* e) {
    TControlMixin* c = m_c;
    QWidget* w = c->m_widget;
    // A scroll area's mouse events arrive at its viewport; only those are taken from there.
    if (watched != w) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
    }
    switch (e->type()) {
    case QEvent::Enter:
        RtDispatch([&] {
            if (hintSink()) hintSink()(GetLongHint(c->Hint()));
            CallEvent(c->OnMouseEnter, w);
        });
        break;
    case QEvent::Leave:
        RtDispatch([&] {
            if (hintSink()) hintSink()(QString());
            CallEvent(c->OnMouseLeave, w);
        });
        break;
    case QEvent::FocusIn:
        if (watched == w) RtDispatch([&] { CallEvent(c->OnEnter, w); });
        break;
    case QEvent::FocusOut:
        if (watched == w) RtDispatch([&] { CallEvent(c->OnExit, w); });
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        const TMouseButton b = me->button() == Qt::RightButton    ? mbRight
                               : me->button() == Qt::MiddleButton ? mbMiddle
                                                                  : mbLeft;
        TShiftState s = ShiftStateOf(me->modifiers(), me->buttons());
        if (e->type() == QEvent::MouseButtonDblClick) s << ssDouble;
        const QPoint p = me->position().toPoint();
        RtDispatch([&] {
            CallEvent(c->OnMouseDown, w, b, s, p.x(), p.y());
            if (e->type() == QEvent::MouseButtonDblClick) CallEvent(c->OnDblClick, w);
        });
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        const TMouseButton b = me->button() == Qt::RightButton    ? mbRight
                               : me->button() == Qt::MiddleButton ? mbMiddle
                                                                  : mbLeft;
        const QPoint p = me->position().toPoint();
        const TShiftState s = ShiftStateOf(me->modifiers(), me->buttons());
        RtDispatch([&] {
            CallEvent(c->OnMouseUp, w, b, s, p.x(), p.y());
            if (b == mbLeft && c->ClickFromMouse() && w->rect().contains(p) && w->isEnabled()) c->Click();
        });
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (c->OnMouseMove) {
            const QPoint p = me->position().toPoint();
            RtDispatch(
                [&] { c->OnMouseMove(w, ShiftStateOf(me->modifiers(), me->buttons()), p.x(), p.y()); });
        }
        break;
    }
    case QEvent::ContextMenu:
        if (c->PopupMenu()) {
            const QPoint g = static_cast<QContextMenuEvent*>(e)->globalPos();
            RtDispatch([&] { c->PopupAt(g); });
            return true;
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (!m_resending) return key(static_cast<QKeyEvent*>(e), qobject_cast<QWidget*>(watched));
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        if (watched == w && c->Align() != alNone) c->RealignParent();
        break;
    case QEvent::Resize:
    case QEvent::ContentsRectChange:
        if (watched == w && !w->layout()) ArrangeAlignedControls(w);
        break;
    default:
        break;
    }
    return false;
}

// The form with key preview sees the key first, then the control; either may consume it (Key = 0) or, for a
// character, replace it, in which case the widget receives the replacement instead.
bool ControlEventBridge::key(QKeyEvent* ke, QWidget* target) {
    TControlMixin* c = m_c;
    TControlMixin* form = c->ParentFormControl();
    if (form == c || (form && !form->KeyPreviewEnabled())) form = nullptr;
    Word vk = QtKeyToVirtualKey(ke->key());
    const TShiftState shift = ShiftStateOf(ke->modifiers());
    bool consumed = false;
    RtDispatch([&] {
        if (ke->type() == QEvent::KeyRelease) {
            if (vk && form && form->DoKeyUp(vk, shift))
                consumed = true;
            else if (vk && c->DoKeyUp(vk, shift))
                consumed = true;
            return;
        }
        if (vk && form && form->DoKeyDown(vk, shift)) {
            consumed = true;
            return;
        }
        if (vk && c->DoKeyDown(vk, shift)) {
            consumed = true;
            return;
        }
        QString text = ke->text();
        if (ke->key() == Qt::Key_Backtab && text.isEmpty()) text = QStringLiteral("\t");
        if (text.size() != 1) return;
        QChar ch = text.at(0);
        if (form && form->DoKeyPress(ch)) {
            consumed = true;
            return;
        }
        if (c->DoKeyPress(ch)) {
            consumed = true;
            return;
        }
        if (ch != text.at(0) && target) {
            QKeyEvent replacement(QEvent::KeyPress, 0, ke->modifiers(), QString(ch));
            m_resending = true;
            QCoreApplication::sendEvent(target, &replacement);
            m_resending = false;
            consumed = true;
        }
    });
    return consumed;
}

// ---- the mix-in -------------------------------------------------------------------------------------------

TControlMixin::~TControlMixin() {
    if (m_widget && m_bridge) {
        m_widget->removeEventFilter(m_bridge);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(m_widget))
            if (QWidget* vp = area->viewport()) vp->removeEventFilter(m_bridge);
    }
    delete m_bridge;
    if (m_handle) ReleaseHandle(m_handle);
}

void TControlMixin::InitControl(QObject* owner) {
    QWidget* w = Widget();
    m_widget = w;
    m_font = TFont(w);
    if (!owner) {
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            if (TControlMixin* pc = AsControl(p); pc && pc->IsFormControl()) {
                owner = p;
                break;
            }
        }
        if (!owner) owner = w->parent();
    }
    InitComponent(owner);
    auto* bridge = new ControlEventBridge(this, w);
    m_bridge = bridge;
    w->installEventFilter(bridge);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) area->viewport()->installEventFilter(bridge);
}

HWND TControlMixin::Handle() {
    if (!m_handle) m_handle = AllocateHandle(Self());
    return m_handle;
}

bool TControlMixin::Visible() const {
    const QWidget* w = Widget();
    if (w->isWindow()) return w->isVisible();
    return !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

void TControlMixin::SetVisible(bool v) {
    Widget()->setVisible(v);
}

bool TControlMixin::Enabled() const {
    return !Widget()->testAttribute(Qt::WA_ForceDisabled);
}

void TControlMixin::SetEnabled(bool e) {
    Widget()->setEnabled(e);
}

void TControlMixin::SetHint(const QString& h) {
    m_hint = h;
    Widget()->setToolTip(m_showHint ? GetShortHint(h) : QString());
}

void TControlMixin::SetShowHint(bool s) {
    m_showHint = s;
    SetHint(m_hint);
}

void TControlMixin::SetLeft(int v) {
    Widget()->move(v, Top());
}
void TControlMixin::SetTop(int v) {
    Widget()->move(Left(), v);
}

void TControlMixin::SetWidth(int v) {
    Widget()->resize(std::max(0, v), Height());
    RealignParent();
}

void TControlMixin::SetHeight(int v) {
    Widget()->resize(Width(), std::max(0, v));
    RealignParent();
}

void TControlMixin::SetBounds(int left, int top, int width, int height) {
    Widget()->setGeometry(left, top, std::max(0, width), std::max(0, height));
    RealignParent();
}

void TControlMixin::SetAlign(TAlign a) {
    m_align = a;
    if (QWidget* p = Parent(); p && a != alNone) AlignArranger::instance().watch(p);
    RealignParent();
}

void TControlMixin::RealignParent() {
    if (m_align == alNone) return;
    if (QWidget* p = Parent()) ArrangeAlignedControls(p);
}

void TControlMixin::SetColor(TColor c) {
    m_color = c;
    QWidget* w = Widget();
    if (c == clDefault || c == clNone) {
        w->setPalette(QPalette());
        w->setAutoFillBackground(false);
        return;
    }
    QPalette p = w->palette();
    const QColor q = ColorToQColor(c);
    p.setColor(QPalette::Window, q);
    p.setColor(QPalette::Base, q);
    p.setColor(QPalette::Button, q);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void TControlMixin::SetParent(QWidget* parent) {
    QWidget* w = Widget();
    const bool visible = Visible();
    if (parent == w->parentWidget()) return;
    w->setParent(parent, parent ? Qt::WindowFlags() : Qt::Window);
    if (parent && visible) w->show();
    if (parent && m_align != alNone) {
        AlignArranger::instance().watch(parent);
        ArrangeAlignedControls(parent);
    }
}

TControlMixin* TControlMixin::ParentFormControl() const {
    for (QWidget* p = const_cast<QWidget*>(Widget()); p; p = p->parentWidget())
        if (TControlMixin* c = AsControl(p); c && c->IsFormControl()) return c;
    return nullptr;
}

void TControlMixin::SetCursor(TCursor c) {
    m_cursor = c;
    if (c == crDefault)
        Widget()->unsetCursor();
    else
        Widget()->setCursor(CursorShape(c));
}

void TControlMixin::SetTabStop(bool t) {
    QWidget* w = Widget();
    Qt::FocusPolicy p = w->focusPolicy();
    w->setFocusPolicy(t ? Qt::FocusPolicy(p | Qt::TabFocus) : Qt::FocusPolicy(p & ~Qt::TabFocus));
}

bool TControlMixin::CanFocus() const {
    const QWidget* w = Widget();
    return w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus;
}

void TControlMixin::SetFocus() {
    if (!CanFocus())
        throw EInvalidOperation(
            QStringLiteral("No se puede dar el foco a una ventana desactivada o invisible"));
    Widget()->setFocus(Qt::OtherFocusReason);
}

void TControlMixin::Click() {
    CallEvent(OnClick, Self());
}

bool TControlMixin::DoKeyDown(Word& key, TShiftState shift) {
    if (!OnKeyDown) return false;
    OnKeyDown(Self(), key, shift);
    return key == 0;
}

bool TControlMixin::DoKeyUp(Word& key, TShiftState shift) {
    if (!OnKeyUp) return false;
    OnKeyUp(Self(), key, shift);
    return key == 0;
}

bool TControlMixin::DoKeyPress(QChar& key) {
    if (!OnKeyPress) return false;
    OnKeyPress(Self(), key);
    return key.isNull();
}

bool TControlMixin::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "Align") {
        const int a =
            DesignEnumValue(v, {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"});
        if (a >= 0) SetAlign(TAlign(a));
    } else if (name == "Hint") {
        SetHint(v.toString());
    } else if (name == "ShowHint") {
        SetShowHint(v.toBool());
    } else if (name == "Tag") {
        Tag = v.toLongLong();
    } else if (name == "Color") {
        SetColor(TColor(v.toLongLong()));
    } else if (name == "Cursor") {
        SetCursor(v.toInt());
    } else if (name == "Visible") {
        SetVisible(v.toBool());
    } else if (name == "Enabled") {
        SetEnabled(v.toBool());
    } else if (name == "Caption") {
        SetCaption(v.toString());
    } else if (name == "Text") {
        SetText(v.toString());
    } else if (name == "TabOrder") {
        SetTabOrder(v.toInt());
    } else if (name == "TabStop") {
        SetTabStop(v.toBool());
    } else {
        return false;
    }
    return true;
}
