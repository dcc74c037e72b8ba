#include "ComCtrls.h"

#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <limits>

// ---- status bar -------------------------------------------------------------------------------------------

void TStatusPanel::SetText(const QString& t) {
    m_text = t;
    if (m_label) m_label->setText(t);
}

void TStatusPanel::SetWidth(int w) {
    m_width = std::max(0, w);
    if (m_bar) m_bar->LayoutPanels();
}

void TStatusPanel::SetAlignment(TAlignment a) {
    m_alignment = a;
    if (m_label)
        m_label->setAlignment((a == taRightJustify ? Qt::AlignRight
                               : a == taCenter     ? Qt::AlignHCenter
                                                   : Qt::AlignLeft) |
                              Qt::AlignVCenter);
}

int TStatusPanel::Index() const {
    return m_bar ? static_cast<int>(m_bar->Panels().m_panels.indexOf(this)) : -1;
}

TStatusPanels::~TStatusPanels() {
    qDeleteAll(m_panels);
}

TStatusPanel* TStatusPanels::Items(int index) const {
    if (index < 0 || index >= m_panels.size())
        throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
    return m_panels[index];
}

TStatusPanel* TStatusPanels::Add() {
    auto* p = new TStatusPanel;
    p->m_bar = m_bar;
    p->m_label = new QLabel(m_bar);
    p->m_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->m_label->setTextFormat(Qt::PlainText);
    p->SetAlignment(taLeftJustify);
    p->m_label->show();
    m_panels.append(p);
    m_bar->LayoutPanels();
    return p;
}

void TStatusPanels::Delete(int index) {
    TStatusPanel* p = Items(index);
    m_panels.removeAt(index);
    delete p->m_label;
    delete p;
    m_bar->LayoutPanels();
}

void TStatusPanels::Clear() {
    while (!m_panels.isEmpty())
        Delete(Count() - 1);
}

TStatusBar::TStatusBar(QWidget* parent) : QFrame(parent), m_simple(new QLabel(this)) {
    m_panels.m_bar = this;
    InitControl();
    resize(width(), 19);
    m_simple->hide();
    SetAlign(alBottom);
}

void TStatusBar::SetSimplePanel(bool s) {
    m_simplePanel = s;
    LayoutPanels();
}

void TStatusBar::LayoutPanels() {
    m_simple->setVisible(m_simplePanel);
    m_simple->setGeometry(rect());
    int x = 0;
    for (int i = 0; i < m_panels.Count(); ++i) {
        TStatusPanel* p = m_panels.m_panels[i];
        const bool last = i == m_panels.Count() - 1;
        const int w = last ? std::max(p->m_width, width() - x) : p->m_width;
        p->m_label->setGeometry(x, 0, w, height());
        p->m_label->setVisible(!m_simplePanel);
        x += w;
    }
}

void TStatusBar::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    LayoutPanels();
}

bool TStatusBar::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    // Panels are written as "text:width" items, one per panel.
    if (name == "Panels") {
        m_panels.Clear();
        for (const QString& item : v.toStringList()) {
            TStatusPanel* p = m_panels.Add();
            const int colon = static_cast<int>(item.lastIndexOf(QLatin1Char(':')));
            bool ok = false;
            const int w = colon >= 0 ? item.mid(colon + 1).toInt(&ok) : 0;
            p->SetText(ok ? item.left(colon) : item);
            if (ok) p->SetWidth(w);
        }
    } else if (name == "SimplePanel") {
        SetSimplePanel(v.toBool());
    } else if (name == "SimpleText") {
        SetSimpleText(v.toString());
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

// ---- tool bar ---------------------------------------------------------------------------------------------

TToolButton::TToolButton(QWidget* parent) : QToolButton(parent) {
    InitControl();
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [this] { RtDispatch([this] { Click(); }); });
}

void TToolButton::SetStyle(TToolButtonStyle s) {
    m_style = s;
    setCheckable(s == tbsCheck);
    setEnabled(s != tbsSeparator && s != tbsDivider ? Enabled() : false);
    if (m_menu) SetDropdownMenu(m_menu);
    if (auto* bar = qobject_cast<TToolBar*>(parentWidget())) bar->Arrange();
}

void TToolButton::SetImageIndex(int i) {
    m_imageIndex = i;
    UpdateImage();
}

void TToolButton::UpdateImage() {
    auto* bar = qobject_cast<TToolBar*>(parentWidget());
    TImageList* images = bar ? bar->Images() : nullptr;
    if (images && m_imageIndex >= 0 && m_imageIndex < images->Count())
        setIcon(images->Icon(m_imageIndex));
    else
        setIcon(QIcon());
}

void TToolButton::SetDropdownMenu(TPopupMenu* m) {
    m_menu = m;
    // Only the arrow of a drop-down button opens the menu by itself; a plain button drops it on its press.
    setMenu(m && m_style == tbsDropDown ? m->Menu() : nullptr);
    setPopupMode(m_style == tbsDropDown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
}

void TToolButton::mousePressEvent(QMouseEvent* e) {
    if (!m_menu || m_style == tbsDropDown || e->button() != Qt::LeftButton || !isEnabled()) {
        QToolButton::mousePressEvent(e);
        return;
    }
    e->accept();
    RtDispatch([this] { Click(); });
    if (m_menu) m_menu->Popup(mapToGlobal(QPoint(0, height())).x(), mapToGlobal(QPoint(0, height())).y());
}

bool TToolButton::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "Style") {
        const int s =
            DesignEnumValue(v, {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"});
        if (s < 0) return false;
        SetStyle(TToolButtonStyle(s));
    } else if (name == "ImageIndex") {
        SetImageIndex(v.toInt());
    } else if (name == "Down") {
        SetDown(v.toBool());
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

TToolBar::TToolBar(QWidget* parent) : QFrame(parent) {
    InitControl();
    resize(width(), 29);
    SetAlign(alTop);
}

void TToolBar::SetImages(TImageList* images) {
    m_images = images;
    for (QObject* o : children())
        if (auto* b = qobject_cast<TToolButton*>(o)) b->UpdateImage();
}

int TToolBar::ButtonCount() const {
    int n = 0;
    for (QObject* o : children())
        n += qobject_cast<TToolButton*>(o) ? 1 : 0;
    return n;
}

TToolButton* TToolBar::Buttons(int index) const {
    int n = 0;
    for (QObject* o : children())
        if (auto* b = qobject_cast<TToolButton*>(o); b && n++ == index) return b;
    throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
}

void TToolBar::Arrange() {
    if (m_arranging) return;
    m_arranging = true;
    QList<TControlMixin*> controls;
    for (QObject* o : children())
        if (TControlMixin* c = AsControl(o); c && c->Visible()) controls << c;
    // Controls already placed keep their order by position; new ones join at the end, in creation order.
    auto key = [](TControlMixin* c) {
        return c->Widget()->property("_rtPlaced").toBool() ? c->Left() : std::numeric_limits<int>::max();
    };
    std::stable_sort(controls.begin(), controls.end(),
                     [&](TControlMixin* a, TControlMixin* b) { return key(a) < key(b); });
    int x = contentsRect().left();
    for (TControlMixin* c : controls) {
        int w = c->Width();
        if (auto* b = dynamic_cast<TToolButton*>(c)) {
            const bool sep = b->Style() == tbsSeparator || b->Style() == tbsDivider;
            w = sep ? 8 : std::max(ButtonWidth, ShowCaptions ? b->sizeHint().width() : ButtonWidth);
            if (b->Style() == tbsDropDown) w += 12;
            c->Widget()->setGeometry(x, contentsRect().top(), w, ButtonHeight);
        } else {
            c->Widget()->move(x, contentsRect().top());
        }
        c->Widget()->setProperty("_rtPlaced", true);
        x += w;
    }
    m_arranging = false;
}

bool TToolBar::event(QEvent* e) {
    const bool r = QFrame::event(e);
    switch (e->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        Arrange();
        break;
    default:
        break;
    }
    return r;
}

bool TToolBar::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "ButtonWidth")
        ButtonWidth = v.toInt();
    else if (name == "ButtonHeight")
        ButtonHeight = v.toInt();
    else if (name == "Flat")
        Flat = v.toBool();
    else if (name == "ShowCaptions")
        ShowCaptions = v.toBool();
    else
        return TControlMixin::SetDesignProperty(name, v);
    Arrange();
    return true;
}

// ---- page control -----------------------------------------------------------------------------------------

TTabSheet::TTabSheet(QWidget* parent) : QWidget(parent) {
    InitControl();
}

TPageControl* TTabSheet::PageControl() const {
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* pc = qobject_cast<TPageControl*>(p)) return pc;
    return nullptr;
}

void TTabSheet::SetPageControl(TPageControl* pc) {
    if (TPageControl* old = PageControl()) old->removeTab(old->indexOf(this));
    if (pc) pc->addTab(this, m_caption);
}

int TTabSheet::PageIndex() const {
    TPageControl* pc = PageControl();
    return pc ? pc->indexOf(const_cast<TTabSheet*>(this)) : -1;
}

QString TTabSheet::Caption() const {
    TPageControl* pc = PageControl();
    const int i = PageIndex();
    return pc && i >= 0 ? pc->tabText(i) : m_caption;
}

void TTabSheet::SetCaption(const QString& c) {
    m_caption = c;
    if (TPageControl* pc = PageControl(); pc && PageIndex() >= 0) pc->setTabText(PageIndex(), c);
}

bool TTabSheet::TabVisible() const {
    TPageControl* pc = PageControl();
    return pc && PageIndex() >= 0 ? pc->isTabVisible(PageIndex()) : true;
}

void TTabSheet::SetTabVisible(bool v) {
    if (TPageControl* pc = PageControl(); pc && PageIndex() >= 0) pc->setTabVisible(PageIndex(), v);
}

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
    InitControl();
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_fromCode) {
            m_last = index;
            return;
        }
        RtDispatch([this, index] {
            if (OnChanging && m_last >= 0 && m_last != index) {
                bool allow = true;
                OnChanging(this, allow);
                if (!allow) {
                    m_fromCode = true;
                    setCurrentIndex(m_last);
                    m_fromCode = false;
                    return;
                }
            }
            m_last = index;
            CallEvent(OnChange, this);
        });
    });
}

TTabSheet* TPageControl::Pages(int index) const {
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
    return qobject_cast<TTabSheet*>(widget(index));
}

TTabSheet* TPageControl::ActivePage() const {
    return qobject_cast<TTabSheet*>(currentWidget());
}

void TPageControl::SetActivePage(TTabSheet* page) {
    m_fromCode = true;
    setCurrentWidget(page);
    m_fromCode = false;
}

void TPageControl::SetActivePageIndex(int i) {
    m_fromCode = true;
    setCurrentIndex(i);
    m_fromCode = false;
}
