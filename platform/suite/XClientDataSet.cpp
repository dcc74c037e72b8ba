#include "XClientDataSet.h"

#include "Dialogs.h"
#include "XDCOMConnection.h"

XClientDataSet::XClientDataSet(QObject* owner) : TClientDataSet(owner) {
    OnReconcileError = [this](TClientDataSet* ds, EReconcileError& e, TUpdateKind kind,
                              TReconcileAction& action) { XantoReconcileError(ds, e, kind, action); };
}

XClientDataSet::~XClientDataSet() = default;

// ---------------------------------------------------------------------------------------------------------------
// Statement

void XClientDataSet::syncStatement() {
    const QString sqlNow = m_sql.Text();
    if (sqlNow != m_sqlSeen) {
        m_sqlSeen = sqlNow;
        m_pendingText = sqlNow;
        m_pending = true;
    }
    if (m_pending && State() == dsInactive) {
        m_pending = false;
        TClientDataSet::SetCommandText(m_pendingText);
    }
}

void XClientDataSet::SetCommandText(const QString& text) {
    syncStatement();
    if (State() == dsInactive) {
        m_pending = false;
        TClientDataSet::SetCommandText(text);
    } else {
        m_pending = true;
        m_pendingText = text;
    }
    m_sql.SetText(text);
    m_sqlSeen = m_sql.Text();
}

QString XClientDataSet::CommandText() {
    syncStatement();
    return m_pending ? m_pendingText : TClientDataSet::CommandText();
}

TStringList* XClientDataSet::SQL() {
    syncStatement();
    return &m_sql;
}

void XClientDataSet::DoBeforeOpen() {
    syncStatement();
    TClientDataSet::DoBeforeOpen();
    // The form's BeforeOpen may have rewritten the statement.
    syncStatement();
}

int XClientDataSet::Execute() {
    syncStatement();
    return TClientDataSet::Execute();
}

// ---------------------------------------------------------------------------------------------------------------
// Applying

int XClientDataSet::ApplyUpdates(int maxErrors) {
    syncStatement();
    m_lastErrors.clear();
    m_shownByXanto = false;
    TReconcileErrorEvent own = OnReconcileError;
    OnReconcileError = [this, own](TClientDataSet* ds, EReconcileError& e, TUpdateKind kind,
                                   TReconcileAction& action) {
        m_lastErrors << e.Message;
        if (own)
            own(ds, e, kind, action);
        else
            XantoReconcileError(ds, e, kind, action);
    };
    struct Restore {
        XClientDataSet* self;
        TReconcileErrorEvent handler;
        ~Restore() { self->OnReconcileError = std::move(handler); }
    } restore{this, own};
    return TClientDataSet::ApplyUpdates(maxErrors);
}

void XClientDataSet::applyAtOnce() {
    // A dataset made locally has no provider to send its rows to.
    if (ProviderName.trimmed().isEmpty()) return;
    if (ChangeCount() == 0) return;
    if (ApplyUpdates(-1) == 0) return;
    if (m_shownByXanto) Abort();
    throw EDatabaseError(m_lastErrors.isEmpty()
                             ? QStringLiteral("El servidor rechazó los cambios del registro")
                             : m_lastErrors.first());
}

void XClientDataSet::DoAfterPost() {
    if (AutoApply) {
        try {
            applyAtOnce();
        } catch (...) {
            reopenRefusedRow();
            throw;
        }
    }
    TClientDataSet::DoAfterPost();
}

void XClientDataSet::reopenRefusedRow() {
    if (CurrentIndex() < 0) return;
    const TUpdateStatus status = UpdateStatus();
    if (status != usInserted && status != usModified) return;
    std::vector<std::pair<TField*, Variant>> values;
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()->Fields(i);
        if (f->FieldKind() == fkData) values.emplace_back(f, f->Value());
    }
    RevertRecord();
    m_reopening = true;
    try {
        if (status == usInserted)
            Insert();
        else
            Edit();
        for (const auto& [field, value] : values)
            WriteFieldValue(field, value);
    } catch (...) {
        m_reopening = false;
        throw;
    }
    m_reopening = false;
    DataEvent(deRecordChange);
}

void XClientDataSet::DoBeforeInsert() {
    if (!m_reopening) TClientDataSet::DoBeforeInsert();
}
void XClientDataSet::DoAfterInsert() {
    if (!m_reopening) TClientDataSet::DoAfterInsert();
}
void XClientDataSet::DoBeforeEdit() {
    if (!m_reopening) TClientDataSet::DoBeforeEdit();
}
void XClientDataSet::DoAfterEdit() {
    if (!m_reopening) TClientDataSet::DoAfterEdit();
}
void XClientDataSet::DoBeforeScroll() {
    if (!m_reopening) TClientDataSet::DoBeforeScroll();
}
void XClientDataSet::DoAfterScroll() {
    if (!m_reopening) TClientDataSet::DoAfterScroll();
}

void XClientDataSet::DoAfterDelete() {
    if (AutoApply) {
        try {
            applyAtOnce();
        } catch (...) {
            // Whatever the reconcile handler chose (keep it pending, abort, raise), a delete the server
            // refused must not leave the row hidden until some later apply: it comes back as the server has
            // it. Applying at once leaves nothing else in the change log.
            if (ChangeCount() > 0) CancelUpdates();
            throw;
        }
    }
    TClientDataSet::DoAfterDelete();
}

void XClientDataSet::XantoReconcileError(TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
                                         TReconcileAction& Action) {
    QString what;
    switch (UpdateKind) {
    case ukInsert:
        what = QStringLiteral("No se pudo guardar el registro nuevo");
        break;
    case ukModify:
        what = QStringLiteral("No se pudieron guardar los cambios del registro");
        break;
    case ukDelete:
        what = QStringLiteral("No se pudo eliminar el registro");
        break;
    }
    QString reason = E.Message.trimmed();
    if (reason.isEmpty()) reason = QStringLiteral("el servidor no indicó la causa");
    // A refused delete would leave the row hidden with nothing to correct; it comes back instead. A refused
    // insert or change stays as the user typed it, to be corrected and posted again.
    Action = UpdateKind == ukDelete ? raCancel : raSkip;
    if (auto* x = qobject_cast<XClientDataSet*>(DataSet)) x->m_shownByXanto = true;
    m_shownByXanto = true;
    MessageDlg(what + QStringLiteral(":\n") + reason, mtError, TMsgDlgButtons{mbOK}, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// New rows and audit stamps

void XClientDataSet::DoOnNewRecord() {
    if (m_reopening) return;
    if (Company != 0)
        if (TField* f = FindField(QStringLiteral("COD_EMPR"))) f->SetAsInteger(Company);
    TClientDataSet::DoOnNewRecord();
}

void XClientDataSet::stampAudit() {
    TField* esta = FindField(QStringLiteral("ACT_ESTA"));
    TField* usua = FindField(QStringLiteral("ACT_USUA"));
    TField* hora = FindField(QStringLiteral("ACT_HORA"));
    if (esta) esta->SetAsString(State() == dsInsert ? QStringLiteral("A") : QStringLiteral("M"));
    if (usua && !AuditUser.isEmpty()) usua->SetAsString(AuditUser);
    if (hora) {
        TDateTime when = Now();
        if (auto* c = qobject_cast<XDCOMConnection*>(RemoteServer()))
            when = c->AppServer().Call(QStringLiteral("BuscarFechaServidor")).AsDateTime();
        hora->SetAsDateTime(when);
    }
}

void XClientDataSet::DoBeforePost() {
    TClientDataSet::DoBeforePost();
    // After the form's own checks: a post they refuse gets no stamp.
    if (XAuditFields) stampAudit();
}
