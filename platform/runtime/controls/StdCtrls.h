#pragma once
// The standard controls: labels, edits, memos, buttons, check boxes, radio buttons and groups, combo and list
// boxes, group boxes. Each is its Qt widget plus the control mix-in; every Qt signal reaches its event
// property through RtDispatch. Constructors take the parent widget, so uic can create them from a form
// definition.
#include "Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

class QButtonGroup;
class QVBoxLayout;

// TAlignment: Classes.h.
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// The item list of a list-like control (combo box items, list box items, memo lines, radio group items), with
// the string-list operations the code uses; every change shows in the control at once. Each item may carry an
// object value, as the code keeps codes beside the visible texts.
class RT_EXPORT TItemStrings {
public:
    virtual ~TItemStrings();
    int Count() const { return count(); }
    QString Strings(int index) const; // EStringListError "Índice de lista fuera de rango (i)"
    QString operator[](int index) const { return Strings(index); }
    void SetStrings(int index, const QString& s);
    qintptr Objects(int index) const;
    void SetObjects(int index, qintptr object);
    int Add(const QString& s);
    int AddObject(const QString& s, qintptr object);
    void AddStrings(const QStringList& items);
    void Insert(int index, const QString& s);
    void Delete(int index);
    void Clear();
    void Move(int from, int to);
    void Exchange(int a, int b);
    int IndexOf(const QString& s) const; // without regard to case; -1 when absent
    int IndexOfObject(qintptr object) const;
    void Assign(const QStringList& items);
    QStringList ToQStringList() const;
    // One item per line (CR LF between items); setting splits at CR LF, LF or CR.
    QString Text() const;
    void SetText(const QString& text);
    // Comma text: items holding a blank, comma or quote are double-quoted.
    QString CommaText() const;
    void SetCommaText(const QString& text);
    void BeginUpdate() {}
    void EndUpdate() {}

protected:
    virtual int count() const = 0;
    virtual QString get(int index) const = 0;
    virtual void put(int index, const QString& s) = 0;
    virtual void insertAt(int index, const QString& s) = 0;
    virtual void removeAt(int index) = 0;
    virtual void clearAll() = 0;

private:
    void check(int index) const;
    QList<qintptr> m_objects;
};

// ---- labels -----------------------------------------------------------------------------------------------
class RT_EXPORT TLabel : public QLabel, public TControlMixin {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    QString Caption() const override { return text(); }
    void SetCaption(const QString& c) override;
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool a);
    bool WordWrap() const { return wordWrap(); }
    void SetWordWrap(bool w) { setWordWrap(w); }
    bool Transparent() const { return !autoFillBackground(); }
    void SetTransparent(bool t) { setAutoFillBackground(!t); }
    TControlMixin* FocusControl = nullptr;
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

private:
    TAlignment m_alignment = taLeftJustify;
    bool m_autoSize = true;
};

// ---- edits ------------------------------------------------------------------------------------------------
class RT_EXPORT TEdit : public QLineEdit, public TControlMixin {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    QString Text() const override { return text(); }
    void SetText(const QString& t) override;
    QString Caption() const override { return Text(); }
    void SetCaption(const QString& c) override { SetText(c); }
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int n); // 0 = no limit
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool r) { setReadOnly(r); }
    QChar PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(QChar c);
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase c);
    int SelStart() const;
    void SetSelStart(int s) { setCursorPosition(s); }
    int SelLength() const { return static_cast<int>(selectedText().size()); }
    void SetSelLength(int n) { setSelection(SelStart(), n); }
    QString SelText() const { return selectedText(); }
    void SelectAll() { selectAll(); }
    void Clear() { SetText(QString()); }
    bool Modified = false;
    TNotifyEvent OnChange;
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

private:
    int m_maxLength = 0;
    QChar m_passwordChar;
    TEditCharCase m_charCase = ecNormal;
    bool m_casing = false;
};

class RT_EXPORT TMemo : public QPlainTextEdit, public TControlMixin {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;
    QObject* Self() override { return this; }
    TItemStrings& Lines() { return *m_lines; }
    QString Text() const override { return toPlainText(); }
    void SetText(const QString& t) override;
    QString Caption() const override { return Text(); }
    void SetCaption(const QString& c) override { SetText(c); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool r) { setReadOnly(r); }
    bool WordWrap() const { return lineWrapMode() != NoWrap; }
    void SetWordWrap(bool w) { setLineWrapMode(w ? WidgetWidth : NoWrap); }
    void SetScrollBars(TScrollStyle s);
    int MaxLength = 0;
    void Clear() { SetText(QString()); }
    TNotifyEvent OnChange;
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

private:
    std::unique_ptr<TItemStrings> m_lines;
};

// ---- buttons ----------------------------------------------------------------------------------------------
// A button with a modal result closes its modal form with that result after its OnClick.
class RT_EXPORT TButton : public QPushButton, public TControlMixin {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    QString Caption() const override { return text(); }
    void SetCaption(const QString& c) override { setText(c); }
    TModalResult ModalResult = mrNone;
    // Default: Enter on the form presses it; Cancel: Escape does.
    bool Default() const { return m_default; }
    void SetDefault(bool d);
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool c);
    void Click() override;
    bool ClickFromMouse() const override { return false; }
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void watchForm();
    bool m_default = false;
    bool m_cancel = false;
    bool m_watching = false;
};

class RT_EXPORT TCheckBox : public QCheckBox, public TControlMixin {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    QString Caption() const override { return text(); }
    void SetCaption(const QString& c) override { setText(c); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool c); // runs OnClick, as the component library does when the value changes
    TCheckBoxState State() const;
    void SetState(TCheckBoxState s);
    bool AllowGrayed() const { return isTristate(); }
    void SetAllowGrayed(bool a) { setTristate(a); }
    bool ClickFromMouse() const override { return false; }
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

private:
    bool m_settingFromCode = false;
};

class RT_EXPORT TRadioButton : public QRadioButton, public TControlMixin {
    Q_OBJECT
public:
    explicit TRadioButton(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    QString Caption() const override { return text(); }
    void SetCaption(const QString& c) override { setText(c); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool c) { setChecked(c); }
    bool ClickFromMouse() const override { return false; }
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;
};

class RT_EXPORT TGroupBox : public QGroupBox, public TControlMixin {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    QString Caption() const override { return title(); }
    void SetCaption(const QString& c) override { setTitle(c); }
};

// A group box with one radio button per item; ItemIndex is the checked one (-1 none).
class RT_EXPORT TRadioGroup : public QGroupBox, public TControlMixin {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);
    ~TRadioGroup() override;
    QObject* Self() override { return this; }
    QString Caption() const override { return title(); }
    void SetCaption(const QString& c) override { setTitle(c); }
    TItemStrings& Items() { return *m_items; }
    int ItemIndex() const;
    void SetItemIndex(int i);
    int Columns = 1;
    bool ClickFromMouse() const override { return false; }
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;
    // The radio button of an item (for tests and focus).
    QRadioButton* Button(int index) const;

private:
    friend class RadioGroupItems;
    void rebuild();
    std::unique_ptr<TItemStrings> m_items;
    QStringList m_texts;
    QList<QRadioButton*> m_buttons;
    QButtonGroup* m_group;
    QVBoxLayout* m_layout;
    int m_index = -1;
};

// ---- combo and list boxes ---------------------------------------------------------------------------------
class RT_EXPORT TComboBox : public QComboBox, public TControlMixin {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);
    ~TComboBox() override;
    QObject* Self() override { return this; }
    TItemStrings& Items() { return *m_items; }
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int i); // -1 clears the selection; does not run OnChange, as in the component library
    // The edit text (csDropDown) or the selected item's text (csDropDownList).
    QString Text() const override { return currentText(); }
    void SetText(const QString& t) override;
    QString Caption() const override { return Text(); }
    void SetCaption(const QString& c) override { SetText(c); }
    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle s);
    int DropDownCount() const { return maxVisibleItems(); }
    void SetDropDownCount(int n) { setMaxVisibleItems(n); }
    bool Sorted = false;
    int MaxLength = 0;
    void Clear();
    // Runs when the user picks an item or edits the text.
    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    bool ClickFromMouse() const override { return false; }
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

protected:
    void showPopup() override;
    void hidePopup() override;

private:
    std::unique_ptr<TItemStrings> m_items;
    TComboBoxStyle m_style = csDropDown;
    bool m_fromCode = false;
};

class RT_EXPORT TListBox : public QListWidget, public TControlMixin {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);
    ~TListBox() override;
    QObject* Self() override { return this; }
    TItemStrings& Items() { return *m_items; }
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int i);
    bool MultiSelect() const {
        return selectionMode() == ExtendedSelection || selectionMode() == MultiSelection;
    }
    void SetMultiSelect(bool m);
    bool ExtendedSelect = true;
    int SelCount() const;
    bool Selected(int index) const; // EListError outside the items
    void SetSelected(int index, bool s);
    void ClearSelection() { clearSelection(); }
    void SelectAll() { selectAll(); }
    int Count() const { return count(); }
    void Clear();
    bool Sorted = false;
    bool ClickFromMouse() const override { return false; }
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

private:
    std::unique_ptr<TItemStrings> m_items;
};

// Splits a comma text as the component library does (used by the item lists).
RT_EXPORT QStringList SplitCommaText(const QString& text);
RT_EXPORT QString JoinCommaText(const QStringList& items);
