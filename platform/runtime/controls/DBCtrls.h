#pragma once
// Data-aware edit and navigator. The edit shows its field (display text while browsing, edit text while
// editing), starts an edit of the dataset when the user types (if the data source allows automatic editing)
// and writes the field when the row is posted or the edit loses the focus. The navigator's buttons move and
// change the dataset and are enabled as the data source's state, Bof, Eof and CanModify allow.
#include "Buttons.h"
#include "Controls.h"
#include "DB.h"
#include "StdCtrls.h"

#include <QWidget>
#include <array>

class RT_EXPORT TDBEdit : public TEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    ~TDBEdit() override;
    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* ds);
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString& name);
    TField* Field() const { return m_link.Field(); }
    // Read-only of the control itself; a field or dataset that cannot be modified makes it read-only as well.
    bool DBReadOnly() const { return m_link.ReadOnly; }
    void SetDBReadOnly(bool r);
    // Writes the typed text to the field now (what posting the row does through the link).
    void UpdateRecord();
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void dataChange();
    void editingChange();
    void updateReadOnly();
    void updateData();
    void userEdited();
    TFieldDataLink m_link;
    bool m_filling = false;
};

enum TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh
};
constexpr int kNavButtonCount = 10;
using TButtonSet = unsigned; // bit n for button n
constexpr TButtonSet NavButton(TNavigateBtn b) {
    return 1u << b;
}
constexpr TButtonSet kAllNavButtons = (1u << kNavButtonCount) - 1;

class TDBNavigator;

// The class of a navigator's buttons (code finds them by class among the navigator's children).
class RT_EXPORT TNavButton : public TSpeedButton {
    Q_OBJECT
public:
    TNavButton(TDBNavigator* nav, TNavigateBtn index);
    TNavigateBtn Index() const { return m_index; }

private:
    TNavigateBtn m_index;
};

class RT_EXPORT TDBNavigator : public QWidget, public TControlMixin {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent = nullptr);
    ~TDBNavigator() override;
    QObject* Self() override { return this; }

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* ds);
    TButtonSet VisibleButtons() const { return m_visible; }
    void SetVisibleButtons(TButtonSet set);
    bool IsButtonVisible(TNavigateBtn b) const { return m_visible & NavButton(b); }
    // Hints of the buttons in button order; an empty list (the default) or an empty entry leaves the button's
    // own hint. Lists of 10 or 12 entries are accepted (the last two belong to buttons not built here).
    QStringList Hints() const { return m_hints; }
    void SetHints(const QStringList& hints);
    bool ConfirmDelete = true;
    TNavButton* Buttons(TNavigateBtn b) const { return m_buttons[b]; }
    // Runs a button's action as a click does (BeforeAction, the dataset operation, OnClick).
    void BtnClick(TNavigateBtn b);
    bool Flat() const { return m_flat; }
    void SetFlat(bool f);
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

    std::function<void(TObject* Sender, TNavigateBtn Button)> BeforeAction;
    std::function<void(TObject* Sender, TNavigateBtn Button)> OnNavClick;

    // The enabled state of every button, from the data source.
    void UpdateButtons();

    static QStringList DefaultHints();

private:
    class Link;
    std::unique_ptr<Link> m_link;
    std::array<TNavButton*, kNavButtonCount> m_buttons{};
    TButtonSet m_visible = kAllNavButtons;
    QStringList m_hints;
    bool m_flat = false;
};
