#include "StdCtrls.h"

#include "Forms.h"
#include "StringList.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QVBoxLayout>

// ---- comma text -------------------------------------------------------------------------------------------

QStringList SplitCommaText(const QString& text) {
    TStringList l;
    l.SetCommaText(text);
    return l.ToQStringList();
}

QString JoinCommaText(const QStringList& items) {
    TStringList l;
    for (const QString& s : items)
        l.Add(s);
    return l.CommaText();
}

// ---- item lists -------------------------------------------------------------------------------------------

TItemStrings::~TItemStrings() = default;

void TItemStrings::check(int index) const {
    if (index < 0 || index >= count())
        throw EStringListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
}

QString TItemStrings::Strings(int index) const {
    check(index);
    return get(index);
}

void TItemStrings::SetStrings(int index, const QString& s) {
    check(index);
    put(index, s);
}

qintptr TItemStrings::Objects(int index) const {
    check(index);
    return index < m_objects.size() ? m_objects[index] : 0;
}

void TItemStrings::SetObjects(int index, qintptr object) {
    check(index);
    while (m_objects.size() < count())
        m_objects.append(0);
    m_objects[index] = object;
}

int TItemStrings::Add(const QString& s) {
    return AddObject(s, 0);
}

int TItemStrings::AddObject(const QString& s, qintptr object) {
    const int i = count();
    insertAt(i, s);
    while (m_objects.size() < i)
        m_objects.append(0);
    m_objects.insert(i, object);
    return i;
}

void TItemStrings::AddStrings(const QStringList& items) {
    for (const QString& s : items)
        Add(s);
}

void TItemStrings::Insert(int index, const QString& s) {
    if (index < 0 || index > count())
        throw EStringListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
    insertAt(index, s);
    while (m_objects.size() < index)
        m_objects.append(0);
    m_objects.insert(index, 0);
}

void TItemStrings::Delete(int index) {
    check(index);
    removeAt(index);
    if (index < m_objects.size()) m_objects.removeAt(index);
}

void TItemStrings::Clear() {
    clearAll();
    m_objects.clear();
}

void TItemStrings::Move(int from, int to) {
    if (from == to) return;
    check(from);
    check(to);
    const QString s = get(from);
    const qintptr o = Objects(from);
    Delete(from);
    Insert(to, s);
    SetObjects(to, o);
}

void TItemStrings::Exchange(int a, int b) {
    check(a);
    check(b);
    const QString sa = get(a), sb = get(b);
    const qintptr oa = Objects(a), ob = Objects(b);
    put(a, sb);
    put(b, sa);
    SetObjects(a, ob);
    SetObjects(b, oa);
}

int TItemStrings::IndexOf(const QString& s) const {
    for (int i = 0; i < count(); ++i)
        if (get(i).compare(s, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TItemStrings::IndexOfObject(qintptr object) const {
    for (int i = 0; i < m_objects.size() && i < count(); ++i)
        if (m_objects[i] == object) return i;
    return -1;
}

void TItemStrings::Assign(const QStringList& items) {
    Clear();
    AddStrings(items);
}

QStringList TItemStrings::ToQStringList() const {
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << get(i);
    return out;
}

QString TItemStrings::Text() const {
    QString out;
    for (int i = 0; i < count(); ++i)
        out += get(i) + QStringLiteral("\r\n");
    return out;
}

void TItemStrings::SetText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    Assign(lines);
}

QString TItemStrings::CommaText() const {
    return JoinCommaText(ToQStringList());
}

void TItemStrings::SetCommaText(const QString& text) {
    Assign(SplitCommaText(text));
}

namespace {

class ComboItems : public TItemStrings {
public:
    explicit ComboItems(QComboBox* c) : m_c(c) {}

protected:
    int count() const override { return m_c->count(); }
    QString get(int i) const override { return m_c->itemText(i); }
    void put(int i, const QString& s) override { m_c->setItemText(i, s); }
    void insertAt(int i, const QString& s) override {
        const QSignalBlocker b(m_c);
        const int current = m_c->currentIndex();
        const QString text = m_c->currentText();
        m_c->insertItem(i, s);
        // Adding items neither selects one nor loses the text typed in an editable combo.
        m_c->setCurrentIndex(current >= i && current >= 0 ? current + 1 : current);
        if (m_c->isEditable() && current < 0) m_c->setEditText(text);
    }
    void removeAt(int i) override {
        const QSignalBlocker b(m_c);
        m_c->removeItem(i);
    }
    void clearAll() override {
        const QSignalBlocker b(m_c);
        m_c->clear();
    }

private:
    QComboBox* m_c;
};

class ListItems : public TItemStrings {
public:
    explicit ListItems(QListWidget* l) : m_l(l) {}

protected:
    int count() const override { return m_l->count(); }
    QString get(int i) const override { return m_l->item(i)->text(); }
    void put(int i, const QString& s) override { m_l->item(i)->setText(s); }
    void insertAt(int i, const QString& s) override {
        const QSignalBlocker b(m_l);
        m_l->insertItem(i, s);
    }
    void removeAt(int i) override {
        const QSignalBlocker b(m_l);
        delete m_l->takeItem(i);
    }
    void clearAll() override {
        const QSignalBlocker b(m_l);
        m_l->clear();
    }

private:
    QListWidget* m_l;
};

class MemoLines : public TItemStrings {
public:
    explicit MemoLines(QPlainTextEdit* e) : m_e(e) {}

protected:
    QStringList lines() const {
        const QString t = m_e->toPlainText();
        if (t.isEmpty()) return {};
        QStringList l = t.split(QLatin1Char('\n'));
        return l;
    }
    void setLines(const QStringList& l) { m_e->setPlainText(l.join(QLatin1Char('\n'))); }
    int count() const override { return static_cast<int>(lines().size()); }
    QString get(int i) const override { return lines()[i]; }
    void put(int i, const QString& s) override {
        QStringList l = lines();
        l[i] = s;
        setLines(l);
    }
    void insertAt(int i, const QString& s) override {
        QStringList l = lines();
        l.insert(i, s);
        setLines(l);
    }
    void removeAt(int i) override {
        QStringList l = lines();
        l.removeAt(i);
        setLines(l);
    }
    void clearAll() override { m_e->clear(); }

private:
    QPlainTextEdit* m_e;
};

} // namespace

class RadioGroupItems : public TItemStrings {
public:
    explicit RadioGroupItems(TRadioGroup* g) : m_g(g) {}

protected:
    int count() const override { return static_cast<int>(m_g->m_texts.size()); }
    QString get(int i) const override { return m_g->m_texts[i]; }
    void put(int i, const QString& s) override {
        m_g->m_texts[i] = s;
        m_g->rebuild();
    }
    void insertAt(int i, const QString& s) override {
        m_g->m_texts.insert(i, s);
        m_g->rebuild();
    }
    void removeAt(int i) override {
        m_g->m_texts.removeAt(i);
        if (m_g->m_index >= m_g->m_texts.size()) m_g->m_index = -1;
        m_g->rebuild();
    }
    void clearAll() override {
        m_g->m_texts.clear();
        m_g->m_index = -1;
        m_g->rebuild();
    }

private:
    TRadioGroup* m_g;
};

// ---- labels -----------------------------------------------------------------------------------------------

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    InitControl();
    setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const QString& c) {
    // "&" marks an accelerator in captions; "&&" shows one ampersand.
    QString shown = c;
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    setText(shown);
    if (m_autoSize && !wordWrap()) adjustSize();
}

void TLabel::SetAlignment(TAlignment a) {
    m_alignment = a;
    const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight
                            : a == taCenter     ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
    setAlignment(h | (alignment() & Qt::AlignVertical_Mask));
}

void TLabel::SetAutoSize(bool a) {
    m_autoSize = a;
    if (a && !wordWrap()) adjustSize();
}

bool TLabel::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "Alignment") {
        const int a = DesignEnumValue(v, {"taLeftJustify", "taRightJustify", "taCenter"});
        if (a < 0) return false;
        SetAlignment(TAlignment(a));
    } else if (name == "AutoSize") {
        SetAutoSize(v.toBool());
    } else if (name == "Transparent") {
        SetTransparent(v.toBool());
    } else if (name == "WordWrap") {
        SetWordWrap(v.toBool());
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

// ---- edits ------------------------------------------------------------------------------------------------

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    InitControl();
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_casing) return;
        if (m_charCase != ecNormal) {
            const QString cased = m_charCase == ecUpperCase ? t.toUpper() : t.toLower();
            if (cased != t) {
                const int pos = cursorPosition();
                m_casing = true;
                setText(cased);
                setCursorPosition(pos);
                m_casing = false;
            }
        }
        Modified = true;
        RtDispatch([this] { CallEvent(OnChange, this); });
    });
}

void TEdit::SetText(const QString& t) {
    QString v = t;
    if (m_maxLength > 0 && v.size() > m_maxLength) v.truncate(m_maxLength);
    if (m_charCase == ecUpperCase)
        v = v.toUpper();
    else if (m_charCase == ecLowerCase)
        v = v.toLower();
    // Code that sets the text hears OnChange as the user would; its exceptions are the caller's.
    if (v == text()) return;
    const QSignalBlocker block(this);
    setText(v);
    Modified = false;
    CallEvent(OnChange, this);
}

void TEdit::SetMaxLength(int n) {
    m_maxLength = n;
    setMaxLength(n > 0 ? n : 32767);
}

void TEdit::SetPasswordChar(QChar c) {
    m_passwordChar = c;
    setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

void TEdit::SetCharCase(TEditCharCase c) {
    m_charCase = c;
    if (c != ecNormal) SetText(text());
}

int TEdit::SelStart() const {
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

bool TEdit::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "MaxLength") {
        SetMaxLength(v.toInt());
    } else if (name == "ReadOnly") {
        SetReadOnly(v.toBool());
    } else if (name == "PasswordChar") {
        const QString s = v.toString();
        SetPasswordChar(s.isEmpty() ? QChar() : s.at(0));
    } else if (name == "CharCase") {
        const int c = DesignEnumValue(v, {"ecNormal", "ecUpperCase", "ecLowerCase"});
        if (c < 0) return false;
        SetCharCase(TEditCharCase(c));
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent), m_lines(std::make_unique<MemoLines>(this)) {
    InitControl();
    connect(this, &QPlainTextEdit::textChanged, this,
            [this] { RtDispatch([this] { CallEvent(OnChange, this); }); });
}

TMemo::~TMemo() = default;

void TMemo::SetText(const QString& t) {
    QString v = t;
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    v.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(v);
}

void TMemo::SetScrollBars(TScrollStyle s) {
    setHorizontalScrollBarPolicy(s == ssHorizontal || s == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                  : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(s == ssVertical || s == ssBoth ? Qt::ScrollBarAlwaysOn
                                                              : Qt::ScrollBarAsNeeded);
}

bool TMemo::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "ReadOnly") {
        SetReadOnly(v.toBool());
    } else if (name == "WordWrap") {
        SetWordWrap(v.toBool());
    } else if (name == "ScrollBars") {
        const int s = DesignEnumValue(v, {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"});
        if (s < 0) return false;
        SetScrollBars(TScrollStyle(s));
    } else if (name == "Lines") {
        Lines().SetText(v.toString());
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

// ---- buttons ----------------------------------------------------------------------------------------------

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    InitControl();
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { RtDispatch([this] { Click(); }); });
}

void TButton::Click() {
    CallEvent(OnClick, this);
    if (ModalResult != mrNone)
        if (TForm* f = ParentForm()) f->SetModalResult(ModalResult);
}

void TButton::SetDefault(bool d) {
    m_default = d;
    setDefault(d);
    watchForm();
}

void TButton::SetCancel(bool c) {
    m_cancel = c;
    watchForm();
}

// Enter and Escape on the form press the default and the cancel button, as on a dialog.
void TButton::watchForm() {
    if (m_watching || (!m_default && !m_cancel)) return;
    if (TForm* f = ParentForm()) {
        f->installEventFilter(this);
        m_watching = true;
    }
}

bool TButton::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress && isEnabled() && isVisible()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if ((m_default && (key == Qt::Key_Return || key == Qt::Key_Enter)) ||
            (m_cancel && key == Qt::Key_Escape)) {
            RtDispatch([this] { Click(); });
            return true;
        }
    }
    return QPushButton::eventFilter(o, e);
}

// A button made before it was placed on its form starts watching the form once it is there.
bool TButton::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) watchForm();
    return QPushButton::event(e);
}

bool TButton::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "ModalResult") {
        const int r = DesignEnumValue(v, {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore",
                                          "mrYes", "mrNo", "mrAll", "mrNoToAll", "mrYesToAll", "mrClose"});
        if (r < 0) return false;
        ModalResult = r;
    } else if (name == "Default") {
        SetDefault(v.toBool());
    } else if (name == "Cancel") {
        SetCancel(v.toBool());
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {
    InitControl();
    connect(this, &QCheckBox::stateChanged, this, [this](int) {
        if (m_settingFromCode) return;
        RtDispatch([this] { Click(); });
    });
}

void TCheckBox::SetChecked(bool c) {
    if (c == isChecked()) return;
    m_settingFromCode = true;
    setChecked(c);
    m_settingFromCode = false;
    Click();
}

TCheckBoxState TCheckBox::State() const {
    switch (checkState()) {
    case Qt::Checked:
        return cbChecked;
    case Qt::PartiallyChecked:
        return cbGrayed;
    default:
        return cbUnchecked;
    }
}

void TCheckBox::SetState(TCheckBoxState s) {
    const Qt::CheckState q = s == cbChecked  ? Qt::Checked
                             : s == cbGrayed ? Qt::PartiallyChecked
                                             : Qt::Unchecked;
    if (q == checkState()) return;
    if (s == cbGrayed) setTristate(true);
    m_settingFromCode = true;
    setCheckState(q);
    m_settingFromCode = false;
    Click();
}

bool TCheckBox::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "Checked") {
        const QSignalBlocker b(this);
        setChecked(v.toBool());
    } else if (name == "AllowGrayed") {
        SetAllowGrayed(v.toBool());
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent) {
    InitControl();
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RtDispatch([this] { Click(); });
    });
}

bool TRadioButton::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "Checked") {
        const QSignalBlocker b(this);
        setChecked(v.toBool());
        return true;
    }
    return TControlMixin::SetDesignProperty(name, v);
}

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent) {
    InitControl();
}

TRadioGroup::TRadioGroup(QWidget* parent)
    : QGroupBox(parent), m_items(std::make_unique<RadioGroupItems>(this)), m_group(new QButtonGroup(this)),
      m_layout(new QVBoxLayout(this)) {
    InitControl();
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == m_index) return;
        m_index = id;
        RtDispatch([this] { Click(); });
    });
}

TRadioGroup::~TRadioGroup() = default;

void TRadioGroup::rebuild() {
    for (QRadioButton* b : m_buttons) {
        m_group->removeButton(b);
        delete b;
    }
    m_buttons.clear();
    for (int i = 0; i < m_texts.size(); ++i) {
        auto* b = new QRadioButton(m_texts[i], this);
        m_group->addButton(b, i);
        m_layout->addWidget(b);
        m_buttons << b;
    }
    if (m_index >= 0 && m_index < m_buttons.size()) m_buttons[m_index]->setChecked(true);
}

int TRadioGroup::ItemIndex() const {
    return m_index;
}

void TRadioGroup::SetItemIndex(int i) {
    if (i < -1 || i >= m_texts.size())
        throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(i));
    if (i == m_index) return;
    m_index = i;
    if (i < 0) {
        m_group->setExclusive(false);
        for (QRadioButton* b : m_buttons)
            b->setChecked(false);
        m_group->setExclusive(true);
    } else {
        m_buttons[i]->setChecked(true);
    }
    Click();
}

QRadioButton* TRadioGroup::Button(int index) const {
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

bool TRadioGroup::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "Items") {
        Items().Assign(v.toStringList().isEmpty() ? v.toString().split(QLatin1Char('\n')) : v.toStringList());
    } else if (name == "ItemIndex") {
        m_index = v.toInt();
        rebuild();
    } else if (name == "Columns") {
        Columns = v.toInt();
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

// ---- combo and list boxes ---------------------------------------------------------------------------------

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent), m_items(std::make_unique<ComboItems>(this)) {
    InitControl();
    SetStyle(csDropDown);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, [this](int) {
        RtDispatch([this] {
            Click();
            if (OnSelect)
                OnSelect(this);
            else
                CallEvent(OnChange, this);
        });
    });
    connect(this, &QComboBox::editTextChanged, this, [this](const QString&) {
        if (m_fromCode || !hasFocus()) return;
        RtDispatch([this] { CallEvent(OnChange, this); });
    });
}

TComboBox::~TComboBox() = default;

void TComboBox::SetItemIndex(int i) {
    if (i < -1 || i >= count())
        throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(i));
    m_fromCode = true;
    const QSignalBlocker b(this);
    setCurrentIndex(i);
    if (i < 0 && isEditable()) setEditText(QString());
    m_fromCode = false;
}

void TComboBox::SetText(const QString& t) {
    m_fromCode = true;
    const QSignalBlocker b(this);
    const int i = findText(t, Qt::MatchFixedString);
    if (isEditable()) {
        setCurrentIndex(i);
        setEditText(t);
    } else {
        // A list-only combo can show only one of its items.
        setCurrentIndex(i);
    }
    m_fromCode = false;
}

void TComboBox::SetStyle(TComboBoxStyle s) {
    m_style = s;
    const bool editable = s == csDropDown || s == csSimple;
    if (editable != isEditable()) {
        m_fromCode = true;
        setEditable(editable);
        if (editable) setInsertPolicy(QComboBox::NoInsert);
        m_fromCode = false;
    }
}

void TComboBox::Clear() {
    m_items->Clear();
    if (isEditable()) {
        m_fromCode = true;
        setEditText(QString());
        m_fromCode = false;
    }
}

void TComboBox::showPopup() {
    RtDispatch([this] { CallEvent(OnDropDown, this); });
    QComboBox::showPopup();
}

void TComboBox::hidePopup() {
    QComboBox::hidePopup();
    RtDispatch([this] { CallEvent(OnCloseUp, this); });
}

bool TComboBox::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "Style") {
        const int s = DesignEnumValue(
            v, {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"});
        if (s < 0) return false;
        SetStyle(TComboBoxStyle(s));
    } else if (name == "DropDownCount") {
        SetDropDownCount(v.toInt());
    } else if (name == "Items") {
        Items().Assign(v.toStringList().isEmpty() ? v.toString().split(QLatin1Char('\n')) : v.toStringList());
    } else if (name == "ItemIndex") {
        SetItemIndex(v.toInt());
    } else if (name == "Sorted") {
        Sorted = v.toBool();
    } else if (name == "MaxLength") {
        MaxLength = v.toInt();
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

TListBox::TListBox(QWidget* parent) : QListWidget(parent), m_items(std::make_unique<ListItems>(this)) {
    InitControl();
    setSelectionMode(SingleSelection);
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem*) { RtDispatch([this] { Click(); }); });
}

TListBox::~TListBox() = default;

void TListBox::SetItemIndex(int i) {
    if (i < -1 || i >= count())
        throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(i));
    const QSignalBlocker b(this);
    if (i < 0) {
        setCurrentRow(-1);
        clearSelection();
    } else {
        setCurrentRow(i, MultiSelect() ? QItemSelectionModel::Current : QItemSelectionModel::ClearAndSelect);
    }
}

void TListBox::SetMultiSelect(bool m) {
    setSelectionMode(m ? (ExtendedSelect ? ExtendedSelection : MultiSelection) : SingleSelection);
}

int TListBox::SelCount() const {
    int n = 0;
    for (int i = 0; i < count(); ++i)
        n += item(i)->isSelected() ? 1 : 0;
    return MultiSelect() ? n : -1;
}

bool TListBox::Selected(int index) const {
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
    return item(index)->isSelected();
}

void TListBox::SetSelected(int index, bool s) {
    if (index < 0 || index >= count())
        throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
    const QSignalBlocker b(this);
    if (!MultiSelect() && s) clearSelection();
    item(index)->setSelected(s);
}

void TListBox::Clear() {
    m_items->Clear();
}

bool TListBox::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "MultiSelect") {
        SetMultiSelect(v.toBool());
    } else if (name == "ExtendedSelect") {
        ExtendedSelect = v.toBool();
        if (MultiSelect()) SetMultiSelect(true);
    } else if (name == "Items") {
        Items().Assign(v.toStringList().isEmpty() ? v.toString().split(QLatin1Char('\n')) : v.toStringList());
    } else if (name == "Sorted") {
        Sorted = v.toBool();
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}
