#include "DBCtrls.h"
#include "Dialogs.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>

// ---------------------------------------------------------------------------------------------------------------
// TDBEdit

TDBEdit::TDBEdit(QWidget* parent) : TEdit(parent) {
    m_link.OnDataChange = [this] {
        dataChange();
        updateReadOnly();
    };
    m_link.OnEditingChange = [this] { editingChange(); };
    m_link.OnActiveChange = [this] { editingChange(); };
    m_link.OnUpdateData = [this] { updateData(); };
    m_link.OnFocusControl = [this] {
        if (isVisible() && isEnabled()) setFocus();
    };
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString&) { RtDispatch([this] { userEdited(); }); });
    connect(this, &QLineEdit::returnPressed, this, [this] { RtDispatch([this] { UpdateRecord(); }); });
    setReadOnly(true);
}

TDBEdit::~TDBEdit() {
    m_link.SetDataSource(nullptr);
}

void TDBEdit::SetDataSource(TDataSource* ds) {
    m_link.SetDataSource(ds);
    dataChange();
    editingChange();
}

void TDBEdit::SetDataField(const QString& name) {
    m_link.SetFieldName(name);
    dataChange();
    editingChange();
}

void TDBEdit::SetDBReadOnly(bool r) {
    m_link.ReadOnly = r;
    editingChange();
}

void TDBEdit::dataChange() {
    TField* f = m_link.Field();
    QString text;
    if (f) {
        try {
            text = m_link.Editing() ? f->Text() : f->DisplayText();
        } catch (...) {
            DeliverException(std::current_exception());
        }
        if (f->Size() > 0 && (f->DataType() == ftString || f->DataType() == ftFixedChar))
            SetMaxLength(f->Size());
    }
    m_filling = true;
    const bool wasModified = Modified;
    setText(text);
    Modified = false;
    (void)wasModified;
    m_filling = false;
}

void TDBEdit::updateReadOnly() {
    // Typing is allowed when the field can change: the data source starts the edit on the first key.
    TDataSource* src = m_link.DataSource();
    const bool can = m_link.CanModify() && src && (src->AutoEdit || m_link.Editing());
    setReadOnly(!can);
}

void TDBEdit::editingChange() {
    updateReadOnly();
    if (m_link.Editing() && m_link.Field() && !m_link.Modified()) dataChange();
}

void TDBEdit::userEdited() {
    if (m_filling) return;
    if (!m_link.Editing()) {
        const QString typed = text();
        const int pos = cursorPosition();
        if (!m_link.Edit()) {
            dataChange();
            return;
        }
        // Starting the edit refreshed the text from the field (stamps of an after-edit handler included);
        // the user's keystroke is kept.
        m_filling = true;
        setText(typed);
        setCursorPosition(pos);
        m_filling = false;
    }
    m_link.SetModified();
}

void TDBEdit::updateData() {
    if (TField* f = m_link.Field()) f->SetText(text());
}

void TDBEdit::UpdateRecord() {
    if (m_link.Modified() && m_link.Editing()) m_link.UpdateRecord();
}

void TDBEdit::focusOutEvent(QFocusEvent* e) {
    bool escrito = false;
    RtDispatch([this, &escrito] {
        UpdateRecord();
        escrito = true;
    });
    // A refused value (a conversion, a range, the field's validation) left the field as it was: the box shows
    // the field again, not the text that was refused.
    if (!escrito) m_link.Reset();
    TEdit::focusOutEvent(e);
}

void TDBEdit::keyPressEvent(QKeyEvent* e) {
    // The data source's automatic editing may have changed since the last data event (a screen switches it
    // when rows come or go): whether typing is allowed is decided as the key comes.
    updateReadOnly();
    if (e->key() == Qt::Key_Escape && m_link.Modified()) {
        m_link.Reset(); // back to the field's value
        selectAll();
        e->accept();
        return;
    }
    TEdit::keyPressEvent(e);
}

bool TDBEdit::SetDesignProperty(const QByteArray& name, const QVariant& value) {
    if (name == "DataField") {
        SetDataField(value.toString());
        return true;
    }
    if (name == "ReadOnly") {
        SetDBReadOnly(value.toBool());
        return true;
    }
    return TEdit::SetDesignProperty(name, value);
}

// ---------------------------------------------------------------------------------------------------------------
// TDBNavigator

class TDBNavigator::Link : public TDataLink {
public:
    explicit Link(TDBNavigator* n) : m_nav(n) {}
    void ActiveChanged() override { m_nav->UpdateButtons(); }
    void DataSetChanged() override { m_nav->UpdateButtons(); }
    void EditingChanged() override { m_nav->UpdateButtons(); }
    void RecordChanged(TField*) override {}

private:
    TDBNavigator* m_nav;
};

namespace {

const char* const kGlyphs[kNavButtonCount] = {"|\u25C0", "\u25C0", "\u25B6", "\u25B6|", "+",
                                              "\u2212",  "\u25B3", "\u2713", "\u2715",  "\u21BB"};
const char* const kNames[kNavButtonCount] = {"First",  "Prior", "Next", "Last",   "Insert",
                                             "Delete", "Edit",  "Post", "Cancel", "Refresh"};

} // namespace

QStringList TDBNavigator::DefaultHints() {
    return {QStringLiteral("Primer registro"),    QStringLiteral("Registro anterior"),
            QStringLiteral("Registro siguiente"), QStringLiteral("Último registro"),
            QStringLiteral("Insertar registro"),  QStringLiteral("Eliminar registro"),
            QStringLiteral("Modificar registro"), QStringLiteral("Grabar cambios"),
            QStringLiteral("Cancelar cambios"),   QStringLiteral("Refrescar datos")};
}

TNavButton::TNavButton(TDBNavigator* nav, TNavigateBtn index) : TSpeedButton(nav), m_index(index) {
    SetName(QString::fromLatin1(kNames[index]));
    SetCaption(QString::fromUtf8(kGlyphs[index]));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    SetOwner(nav);
}

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent), m_link(std::make_unique<Link>(this)) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    const QStringList hints = DefaultHints();
    for (int i = 0; i < kNavButtonCount; ++i) {
        auto* b = new TNavButton(this, TNavigateBtn(i));
        b->SetHint(hints[i]);
        b->SetShowHint(true);
        b->OnClick = [this, i](TObject*) { BtnClick(TNavigateBtn(i)); };
        lay->addWidget(b);
        m_buttons[i] = b;
    }
    InitControl();
    resize(241, 25);
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
    m_link->SetDataSource(nullptr);
}

TDataSource* TDBNavigator::DataSource() const {
    return m_link->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource* ds) {
    m_link->SetDataSource(ds);
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(TButtonSet set) {
    m_visible = set & kAllNavButtons;
    for (int i = 0; i < kNavButtonCount; ++i)
        m_buttons[i]->setVisible(m_visible & (1u << i));
}

void TDBNavigator::SetHints(const QStringList& hints) {
    m_hints = hints;
    const QStringList defaults = DefaultHints();
    for (int i = 0; i < kNavButtonCount; ++i) {
        QString h = i < hints.size() ? hints[i] : QString();
        m_buttons[i]->SetHint(h.isEmpty() ? defaults[i] : h);
    }
}

void TDBNavigator::SetFlat(bool f) {
    m_flat = f;
    for (TNavButton* b : m_buttons)
        b->SetFlat(f);
}

void TDBNavigator::UpdateButtons() {
    TDataSource* src = m_link->DataSource();
    TDataSet* ds = m_link->DataSet();
    // Only the data decides here. A disabled navigator or form disables the buttons through Qt's own
    // enabling, and gives them back as the data left them when it is enabled again.
    const bool on = m_link->Active() && ds;
    if (!on) {
        for (TNavButton* b : m_buttons)
            b->setEnabled(false);
        return;
    }
    const bool up = !ds->Bof();
    const bool down = !ds->Eof();
    const bool canModify = ds->CanModify();
    const bool editing = src && (src->State() == dsEdit || src->State() == dsInsert);
    m_buttons[nbFirst]->setEnabled(up);
    m_buttons[nbPrior]->setEnabled(up);
    m_buttons[nbNext]->setEnabled(down);
    m_buttons[nbLast]->setEnabled(down);
    m_buttons[nbDelete]->setEnabled(canModify && !(ds->Bof() && ds->Eof()));
    m_buttons[nbInsert]->setEnabled(canModify);
    m_buttons[nbEdit]->setEnabled(canModify && !editing);
    m_buttons[nbPost]->setEnabled(canModify && editing);
    m_buttons[nbCancel]->setEnabled(canModify && editing);
    m_buttons[nbRefresh]->setEnabled(!editing);
}

void TDBNavigator::BtnClick(TNavigateBtn b) {
    TDataSource* src = m_link->DataSource();
    if (src && src->State() != dsInactive && src->DataSet()) {
        CallEvent(BeforeAction, this, b);
        TDataSet* ds = src->DataSet();
        switch (b) {
        case nbFirst:
            ds->First();
            break;
        case nbPrior:
            ds->Prior();
            break;
        case nbNext:
            ds->Next();
            break;
        case nbLast:
            ds->Last();
            break;
        case nbInsert:
            ds->Insert();
            break;
        case nbEdit:
            ds->Edit();
            break;
        case nbCancel:
            ds->Cancel();
            break;
        case nbPost:
            ds->Post();
            break;
        case nbRefresh:
            ds->Refresh();
            break;
        case nbDelete:
            if (!ConfirmDelete || MessageDlg(QStringLiteral("¿Eliminar el registro?"), mtConfirmation,
                                             mbOKCancel, 0) != mrCancel)
                ds->Delete();
            break;
        }
    }
    CallEvent(OnNavClick, this, b);
}

bool TDBNavigator::SetDesignProperty(const QByteArray& name, const QVariant& value) {
    if (name == "ConfirmDelete") {
        ConfirmDelete = value.toBool();
        return true;
    }
    if (name == "Flat") {
        SetFlat(value.toBool());
        return true;
    }
    if (name == "Hints") {
        SetHints(value.toStringList());
        return true;
    }
    return TControlMixin::SetDesignProperty(name, value);
}
