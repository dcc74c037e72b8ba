#include "Menus.h"

#include "ImgList.h"

#include <QEvent>
#include <QMenu>
#include <QMenuBar>

TShortCut ShortCut(Word key, TShiftState shift) {
    TShortCut s = key & 0x00FF;
    if (shift.Contains(ssShift)) s |= scShift;
    if (shift.Contains(ssCtrl)) s |= scCtrl;
    if (shift.Contains(ssAlt)) s |= scAlt;
    return s;
}

QKeySequence ShortCutToKeySequence(TShortCut s) {
    if (s == 0) return {};
    const int key = VirtualKeyToQtKey(Word(s & 0x00FF));
    if (!key) return {};
    int mods = 0;
    if (s & scShift) mods |= Qt::SHIFT;
    if (s & scCtrl) mods |= Qt::CTRL;
    if (s & scAlt) mods |= Qt::ALT;
    return QKeySequence(key | mods);
}

QString StripHotkey(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

// ---- TMenuItem --------------------------------------------------------------------------------------------

TMenuItem::TMenuItem(QObject* owner) : TComponent(owner) {
    m_action = new QAction(this);
    connect(m_action, &QAction::triggered, this, [this] { RtDispatch([this] { Click(); }); });
}

TMenuItem::~TMenuItem() {
    // As in the component library, an item takes its sub-items with it.
    while (!m_items.isEmpty()) {
        TMenuItem* child = m_items.takeLast();
        child->m_parent = nullptr;
        delete child;
    }
    if (m_parent) {
        m_parent->m_items.removeOne(this);
        m_parent->Rebuild();
    }
    delete m_menu.data();
}

void TMenuItem::SetCaption(const QString& c) {
    const bool wasLine = IsLine();
    m_caption = c;
    // A separator with text is drawn as a titled section by some styles; the caption "-" is only the mark.
    m_action->setText(IsLine() ? QString() : c);
    m_action->setSeparator(IsLine());
    if (wasLine != IsLine()) Rebuild();
}

void TMenuItem::SetEnabled(bool e) {
    m_enabled = e;
    m_action->setEnabled(e);
}

void TMenuItem::SetVisible(bool v) {
    m_visible = v;
    m_action->setVisible(v);
}

void TMenuItem::SetChecked(bool c) {
    m_checked = c;
    m_action->setCheckable(c || AutoCheck || RadioItem);
    m_action->setChecked(c);
}

void TMenuItem::SetShortCut(TShortCut s) {
    m_shortCut = s;
    m_action->setShortcut(ShortCutToKeySequence(s));
}

void TMenuItem::SetHint(const QString& h) {
    m_hint = h;
    m_action->setStatusTip(GetLongHint(h));
}

void TMenuItem::SetBitmap(const QIcon& icon) {
    m_icon = icon;
    applyImage();
}

void TMenuItem::SetImageIndex(int i) {
    m_imageIndex = i;
    applyImage();
}

void TMenuItem::applyImage() {
    if (!m_icon.isNull()) {
        m_action->setIcon(m_icon);
        return;
    }
    // The image list is the menu's: walk to the root and ask the menu component holding it.
    const TMenuItem* root = this;
    while (root->m_parent)
        root = root->m_parent;
    auto* menu = qobject_cast<TMenu*>(root->parent());
    if (menu && menu->Items() == root && menu->Images() && m_imageIndex >= 0 &&
        m_imageIndex < menu->Images()->Count())
        m_action->setIcon(menu->Images()->Icon(m_imageIndex));
    else
        m_action->setIcon(QIcon());
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= m_items.size())
        throw EMenuError(QStringLiteral("Índice de menú fuera de rango"));
    return m_items[index];
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) return;
    if (item->m_parent) throw EMenuError(QStringLiteral("El menú ya está insertado"));
    if (index < 0 || index > m_items.size())
        throw EMenuError(QStringLiteral("Índice de menú fuera de rango"));
    for (const TMenuItem* p = this; p; p = p->m_parent)
        if (p == item) throw EMenuError(QStringLiteral("El menú ya está insertado"));
    m_items.insert(index, item);
    item->m_parent = this;
    item->applyImage();
    Rebuild();
}

void TMenuItem::Delete(int index) {
    TMenuItem* item = Items(index);
    m_items.removeAt(index);
    item->m_parent = nullptr;
    Rebuild();
}

void TMenuItem::Remove(TMenuItem* item) {
    const int i = IndexOf(item);
    if (i < 0) throw EMenuError(QStringLiteral("El submenú no está en el menú"));
    Delete(i);
}

void TMenuItem::Clear() {
    while (!m_items.isEmpty()) {
        TMenuItem* child = m_items.takeLast();
        child->m_parent = nullptr;
        delete child;
    }
    Rebuild();
}

TMenuItem* TMenuItem::Find(const QString& caption) const {
    const QString wanted = StripHotkey(caption);
    for (TMenuItem* i : m_items)
        if (StripHotkey(i->Caption()).compare(wanted, Qt::CaseInsensitive) == 0) return i;
    return nullptr;
}

void TMenuItem::SetMenuIndex(int index) {
    if (!m_parent) return;
    TMenuItem* p = m_parent;
    const int from = p->IndexOf(this);
    index = std::clamp(index, 0, p->Count() - 1);
    if (from == index) return;
    p->m_items.move(from, index);
    p->Rebuild();
}

void TMenuItem::Click() {
    if (!m_enabled) return;
    if (AutoCheck) SetChecked(!m_checked);
    CallEvent(OnClick, this);
}

QMenu* TMenuItem::SubMenu() {
    if (!m_menu) m_menu = new QMenu();
    return m_menu;
}

void TMenuItem::SetContainer(QWidget* container) {
    m_container = container;
    Rebuild();
}

void TMenuItem::Rebuild() {
    QWidget* target = m_container;
    if (!target) {
        if (m_items.isEmpty()) {
            m_action->setMenu(nullptr);
            if (m_menu) m_menu->clear();
            return;
        }
        target = SubMenu();
        m_action->setMenu(IsLine() ? nullptr : m_menu.data());
    }
    for (QAction* a : target->actions())
        target->removeAction(a);
    for (TMenuItem* i : m_items)
        target->addAction(i->m_action);
}

// ---- menus ------------------------------------------------------------------------------------------------

TMenu::TMenu(QObject* owner) : TComponent(owner) {
    // The root is a part of the menu, not a component of the form.
    m_root = new TMenuItem(nullptr);
    m_root->setParent(this);
    m_root->SetOwner(this);
}

TMenu::~TMenu() = default;

void TMenu::SetImages(TImageList* images) {
    m_images = images;
    std::function<void(TMenuItem*)> refresh = [&](TMenuItem* i) {
        for (int k = 0; k < i->Count(); ++k) {
            i->Items(k)->SetImageIndex(i->Items(k)->ImageIndex());
            refresh(i->Items(k));
        }
    };
    refresh(m_root);
}

TMainMenu::TMainMenu(QObject* owner) : TMenu(owner) {
    m_host = qobject_cast<QWidget*>(owner);
    m_bar = new QMenuBar(m_host);
    m_root->SetContainer(m_bar);
    if (m_host) {
        m_host->installEventFilter(this);
        place();
    }
}

TMainMenu::~TMainMenu() {
    if (m_host) {
        m_host->removeEventFilter(this);
        QMargins m = m_host->contentsMargins();
        m.setTop(0);
        m_host->setContentsMargins(m);
    }
    delete m_bar.data();
}

void TMainMenu::place() {
    if (!m_host || !m_bar) return;
    const int h = m_bar->sizeHint().height();
    m_bar->setGeometry(0, 0, m_host->width(), h);
    QMargins m = m_host->contentsMargins();
    if (m.top() != h) {
        m.setTop(h);
        m_host->setContentsMargins(m);
    }
    m_bar->raise();
}

bool TMainMenu::eventFilter(QObject* o, QEvent* e) {
    if (o == m_host && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) place();
    return false;
}

TPopupMenu::TPopupMenu(QObject* owner) : TMenu(owner) {
    m_menu = new QMenu();
    m_root->SetContainer(m_menu);
}

TPopupMenu::~TPopupMenu() {
    delete m_menu.data();
}

void TPopupMenu::Popup(int x, int y) {
    CallEvent(OnPopup, this);
    if (m_menu) m_menu->popup(QPoint(x, y));
}

// ---- what the controls call -------------------------------------------------------------------------------

TPopupMenu* TControlMixin::PopupMenu() const {
    return qobject_cast<TPopupMenu*>(m_popup.data());
}

void TControlMixin::SetPopupMenu(TPopupMenu* menu) {
    m_popup = menu;
}

void TControlMixin::PopupAt(const QPoint& globalPos) {
    TPopupMenu* m = PopupMenu();
    if (!m || !m->AutoPopup) return;
    m->SetPopupComponent(Self());
    m->Popup(globalPos.x(), globalPos.y());
}

TMenuItem* NewItem(const QString& caption, TShortCut shortCut, bool checked, bool enabled,
                   TNotifyEvent onClick, int helpContext, const QString& name) {
    auto* i = new TMenuItem(nullptr);
    i->SetCaption(caption);
    i->SetShortCut(shortCut);
    i->SetChecked(checked);
    i->SetEnabled(enabled);
    i->OnClick = std::move(onClick);
    i->SetName(name);
    (void)helpContext;
    return i;
}

TMenuItem* NewLine() {
    auto* i = new TMenuItem(nullptr);
    i->SetCaption(QStringLiteral("-"));
    return i;
}
