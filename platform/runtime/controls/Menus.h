#pragma once
// Main and popup menus and their items. A menu item is a non-visual component (its owner is the form that
// made it, as for any component) and a node of its menu's tree at the same time; the tree is what the user
// sees. Items are usually made at run time, so everything here works the same before and after the menu is
// shown: adding, inserting, moving, deleting and clearing items rebuild the Qt menu of the parent at once.
//
// A caption of "-" makes a separator line, and a separator never opens, even when it carries items.
// "&" marks the accelerator as in Qt ("&&" is a literal ampersand).
#include "Classes.h"
#include "Controls.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QPointer>

#include "ImgList.h"
#include <QMenu>
#include <QMenuBar>

RT_DECLARE_EXCEPTION(EMenuError, Exception)

// Short cuts coded as the component library codes them: the virtual key plus scShift, scCtrl, scAlt.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;
RT_EXPORT TShortCut ShortCut(Word key, TShiftState shift);
RT_EXPORT QKeySequence ShortCutToKeySequence(TShortCut s);
// The caption without its accelerator marks ("&Archivo" -> "Archivo", "&&" -> "&").
RT_EXPORT QString StripHotkey(const QString& caption);

class RT_EXPORT TMenuItem : public TComponent {
    Q_OBJECT
public:
    explicit TMenuItem(QObject* owner = nullptr);
    ~TMenuItem() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& c);
    bool IsLine() const { return m_caption == QLatin1String("-"); }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool e);
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    bool Checked() const { return m_checked; }
    void SetChecked(bool c);
    bool AutoCheck = false;
    bool RadioItem = false;
    int GroupIndex = 0;
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut s);
    QString Hint() const { return m_hint; }
    void SetHint(const QString& h);
    QIcon Bitmap() const { return m_icon; }
    void SetBitmap(const QIcon& icon);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int i);

    // The tree: the parent item (nullptr for a root or a loose item), the sub-items in order.
    TMenuItem* Parent() const { return m_parent; }
    int Count() const { return static_cast<int>(m_items.size()); }
    TMenuItem* Items(int index) const; // EMenuError when out of range
    TMenuItem* operator[](int index) const { return Items(index); }
    int IndexOf(const TMenuItem* item) const { return static_cast<int>(m_items.indexOf(item)); }
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    // Takes the item out of this menu without freeing it.
    void Delete(int index);
    void Remove(TMenuItem* item);
    // Frees every sub-item.
    void Clear();
    // The sub-item whose caption, without accelerator marks and case, equals the text; nullptr when none.
    TMenuItem* Find(const QString& caption) const;
    int MenuIndex() const { return m_parent ? m_parent->IndexOf(this) : -1; }
    void SetMenuIndex(int index);

    // Runs the item's command as choosing it would (nothing when disabled). Exceptions reach the caller.
    void Click();
    TNotifyEvent OnClick;

    // The Qt action that shows this item; it opens a sub-menu when the item has sub-items.
    QAction* Action() const { return m_action; }
    QMenu* SubMenu();

protected:
    friend class TMenu;
    friend class TMainMenu;
    friend class TPopupMenu;
    // A root item shows its sub-items directly in a menu bar or a popup instead of in a sub-menu.
    void SetContainer(QWidget* container);
    void Rebuild();

private:
    void applyImage();
    QString m_caption;
    QString m_hint;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_checked = false;
    TShortCut m_shortCut = 0;
    QIcon m_icon;
    int m_imageIndex = -1;
    TMenuItem* m_parent = nullptr;
    QList<TMenuItem*> m_items;
    QAction* m_action = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_container;
};

// Shared part of the two menus: the root item and the image list the items draw from.
class RT_EXPORT TMenu : public TComponent {
    Q_OBJECT
public:
    explicit TMenu(QObject* owner = nullptr);
    ~TMenu() override;
    TMenuItem* Items() const { return m_root; }
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images);

protected:
    TMenuItem* m_root;
    QPointer<TImageList> m_images;
};

// The form's menu bar. Made with a form as owner, it shows at the top of the form and the form's client area
// starts below it.
class RT_EXPORT TMainMenu : public TMenu {
    Q_OBJECT
public:
    explicit TMainMenu(QObject* owner = nullptr);
    ~TMainMenu() override;
    QMenuBar* MenuBar() const { return m_bar; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void place();
    QPointer<QMenuBar> m_bar;
    QPointer<QWidget> m_host;
};

class RT_EXPORT TPopupMenu : public TMenu {
    Q_OBJECT
public:
    explicit TPopupMenu(QObject* owner = nullptr);
    ~TPopupMenu() override;
    // Shows the menu at a screen position and returns at once; OnPopup runs first.
    void Popup(int x, int y);
    QMenu* Menu() const { return m_menu; }
    // The control whose right click opened the menu last.
    QObject* PopupComponent() const { return m_popupComponent; }
    void SetPopupComponent(QObject* c) { m_popupComponent = c; }
    bool AutoPopup = true;
    TNotifyEvent OnPopup;

private:
    QPointer<QMenu> m_menu;
    QPointer<QObject> m_popupComponent;
};

// Items made in one call, as the code builds menus from tables.
RT_EXPORT TMenuItem* NewItem(const QString& caption, TShortCut shortCut, bool checked, bool enabled,
                             TNotifyEvent onClick, int helpContext, const QString& name);
RT_EXPORT TMenuItem* NewLine();
