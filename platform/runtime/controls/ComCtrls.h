#pragma once
// Status bars with panels, tool bars with tool buttons, page controls with tab sheets.
#include "ImgList.h"
#include "Menus.h"
#include "StdCtrls.h"

#include <QFrame>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

class TStatusBar;

// One panel of a status bar; the last panel takes whatever width is left.
class RT_EXPORT TStatusPanel {
public:
    QString Text() const { return m_text; }
    void SetText(const QString& t);
    int Width() const { return m_width; }
    void SetWidth(int w);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a);
    int Index() const;

private:
    friend class TStatusBar;
    friend class TStatusPanels;
    TStatusBar* m_bar = nullptr;
    QLabel* m_label = nullptr;
    QString m_text;
    int m_width = 50;
    TAlignment m_alignment = taLeftJustify;
};

class RT_EXPORT TStatusPanels {
public:
    int Count() const { return static_cast<int>(m_panels.size()); }
    TStatusPanel* Items(int index) const; // EListError when out of range
    TStatusPanel* operator[](int index) const { return Items(index); }
    TStatusPanel* Add();
    void Delete(int index);
    void Clear();
    ~TStatusPanels();

private:
    friend class TStatusBar;
    friend class TStatusPanel;
    TStatusBar* m_bar = nullptr;
    QList<TStatusPanel*> m_panels;
};

class RT_EXPORT TStatusBar : public QFrame, public TControlMixin {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    TStatusPanels& Panels() { return m_panels; }
    // With SimplePanel on, the bar shows SimpleText instead of its panels.
    bool SimplePanel() const { return m_simplePanel; }
    void SetSimplePanel(bool s);
    QString SimpleText() const { return m_simple->text(); }
    void SetSimpleText(const QString& t) { m_simple->setText(t); }
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;
    void LayoutPanels();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    TStatusPanels m_panels;
    QLabel* m_simple;
    bool m_simplePanel = false;
};

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class RT_EXPORT TToolButton : public QToolButton, public TControlMixin {
    Q_OBJECT
public:
    explicit TToolButton(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    QString Caption() const override { return text(); }
    void SetCaption(const QString& c) override { setText(c); }
    TToolButtonStyle Style() const { return m_style; }
    void SetStyle(TToolButtonStyle s);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int i);
    TPopupMenu* DropdownMenu() const { return m_menu; }
    void SetDropdownMenu(TPopupMenu* m);
    bool Down() const { return isChecked(); }
    void SetDown(bool d) { setChecked(d); }
    bool ClickFromMouse() const override { return false; }
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;
    void UpdateImage();

protected:
    // A plain button with a drop-down menu runs its click and then drops the menu below itself (its OnPopup
    // first), where it stays open to be chosen from by mouse or keys.
    void mousePressEvent(QMouseEvent* e) override;

private:
    TToolButtonStyle m_style = tbsButton;
    int m_imageIndex = -1;
    QPointer<TPopupMenu> m_menu;
};

// Lays its controls out in a row, in the order of their Left, at the bar's button height.
class RT_EXPORT TToolBar : public QFrame, public TControlMixin {
    Q_OBJECT
public:
    explicit TToolBar(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images);
    int ButtonWidth = 23;
    int ButtonHeight = 22;
    bool Flat = true;
    bool ShowCaptions = false;
    int ButtonCount() const;
    TToolButton* Buttons(int index) const;
    void Arrange();
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

protected:
    bool event(QEvent* e) override;

private:
    QPointer<TImageList> m_images;
    bool m_arranging = false;
};

class TPageControl;

class RT_EXPORT TTabSheet : public QWidget, public TControlMixin {
    Q_OBJECT
public:
    explicit TTabSheet(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    QString Caption() const override;
    void SetCaption(const QString& c) override;
    TPageControl* PageControl() const;
    void SetPageControl(TPageControl* pc);
    int PageIndex() const;
    bool TabVisible() const;
    void SetTabVisible(bool v);

private:
    QString m_caption;
};

class RT_EXPORT TPageControl : public QTabWidget, public TControlMixin {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    int PageCount() const { return count(); }
    TTabSheet* Pages(int index) const; // EListError when out of range
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const { return currentIndex(); }
    void SetActivePageIndex(int i);
    TNotifyEvent OnChange;
    // May refuse the change by setting AllowChange to false.
    std::function<void(TObject* Sender, bool& AllowChange)> OnChanging;
    bool ClickFromMouse() const override { return false; }

private:
    bool m_fromCode = false;
    int m_last = -1;
};
