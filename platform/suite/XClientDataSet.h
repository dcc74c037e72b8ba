#pragma once
// The suite's client dataset and data source.
//
// XClientDataSet keeps its statement in two forms that always agree: CommandText (what the provider receives)
// and the lines of SQL. Either may be written; the other follows. A statement given while the dataset is open
// takes effect at its next opening.
//
// With AutoApply (the default) every Post and Delete is sent to the server at once; a row the server refuses
// is settled by XantoReconcileError unless the form assigned a reconcile handler of its own, and the Post or
// Delete fails (silently when the refusal was already shown). A refused post leaves nothing pending: the row
// is back in edit or insert state with the values the user typed, to be corrected and posted again or
// cancelled, which discards the change. Without AutoApply the changes wait for ApplyUpdates(-1).
#include "DBClient.h"
#include "StringList.h"

#include <QString>
#include <QStringList>

class RT_EXPORT XClientDataSet : public TClientDataSet {
    Q_OBJECT
public:
    explicit XClientDataSet(QObject* owner = nullptr);
    ~XClientDataSet() override;

    // The company the rows belong to: when not 0, a new row gets it in COD_EMPR.
    int Company = 0;
    // When set, posted rows are stamped in ACT_ESTA ("A" new, "M" changed), ACT_USUA (AuditUser) and ACT_HORA
    // (the server's clock when the remote server can tell it, else this computer's).
    bool XAuditFields = false;
    QString AuditUser;
    // The table that receives the updates.
    QString XMainTable;
    bool AutoApply = true;

    // The statement, one line per item.
    TStringList* SQL();
    QString CommandText();
    void SetCommandText(const QString& text) override;

    int ApplyUpdates(int maxErrors) override;
    int Execute();

    // Settles a row the server refused: shows the server's reason through the dialog service and keeps the
    // change (a refused insert or modification keeps the user's values to be corrected and posted again; a
    // refused delete brings the row back).
    void XantoReconcileError(TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
                             TReconcileAction& Action);

    // The reasons of the rows refused by the last apply.
    const QStringList& LastApplyErrors() const { return m_lastErrors; }

protected:
    void DoBeforeOpen() override;
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoAfterDelete() override;
    void DoOnNewRecord() override;
    void DoBeforeInsert() override;
    void DoAfterInsert() override;
    void DoBeforeEdit() override;
    void DoAfterEdit() override;
    void DoBeforeScroll() override;
    void DoAfterScroll() override;

private:
    // Brings CommandText and SQL together after either was written.
    void syncStatement();
    void applyAtOnce();
    void stampAudit();
    // Takes a refused posted row out of the change log and puts it back in edit or insert state with the
    // values the user posted, without the events of a new edit (no guards, no stamps, no new-row defaults).
    void reopenRefusedRow();

    TStringList m_sql;
    QString m_sqlSeen;     // SQL text when both last agreed
    QString m_pendingText; // a statement given while open, for the next opening
    bool m_pending = false;
    QStringList m_lastErrors;
    bool m_shownByXanto = false;
    bool m_reopening = false;
};

class RT_EXPORT XDataSource : public TDataSource {
    Q_OBJECT
public:
    explicit XDataSource(QObject* owner = nullptr) : TDataSource(owner) {}
};
