#include "DBClient.h"
#include "DBRows.h"

#include <algorithm>
#include <functional>

TCustomRemoteServer::~TCustomRemoteServer() = default;

TClientDataSet::TClientDataSet(QObject* owner) : TDataSet(owner) {}

TClientDataSet::~TClientDataSet() {
    // Close without events while the derived parts still exist.
    if (Active()) {
        // An exception leaving a destructor would end the program, so errors from closing are
        // swallowed.
        try {
            InternalClose();
        } catch (...) {
        }
    }
}

// Assigning the same text returns before the inactive check, so it is harmless on an open dataset.
// A new text rebuilds the parameter list from the SQL and then takes over values from the old
// list.
void TClientDataSet::SetCommandText(const QString& text) {
    if (text == m_commandText) return;
    CheckInactive();
    m_commandText = text;
    TParams fresh;
    fresh.ParseSQL(text, true);
    fresh.AssignValues(m_params);
    m_params = fresh;
}

IProviderServer* TClientDataSet::Server() const {
    IProviderServer* s = m_remoteServer ? m_remoteServer->GetServer() : nullptr;
    if (!s) DatabaseError(QStringLiteral("Falta el proveedor de datos o el paquete de datos"), this);
    return s;
}

TDataPacket TClientDataSet::FetchPacket() {
    if (ProviderName.isEmpty())
        DatabaseError(QStringLiteral("Falta el proveedor de datos o el paquete de datos"), this);
    return Server()->ProviderOpen(ProviderName, m_commandText, m_params.ToPacket());
}

namespace {

// The rows of an open put into the dataset's store as they arrive, a chunk at a time, so they are never held
// as Variants beyond one chunk. When the head leaves a field's type or width to the rows (an expression), the
// rows wait for the final fields before the dataset is laid out.
class TStoreFill : public IPacketSink {
public:
    using TSetUp = std::function<void(const std::vector<TPacketField>&)>;
    using TLoad = std::function<void(const std::vector<TPacketField>&, const std::vector<TVariantArray>&)>;
    TStoreFill(TSetUp setUp, TLoad load) : m_setUp(std::move(setUp)), m_load(std::move(load)) {}

    void BeginRows(const std::vector<TPacketField>& fields) override {
        m_fields = fields;
        m_wait = std::any_of(fields.begin(), fields.end(),
                             [](const TPacketField& f) { return f.DataType == ftUnknown; });
        if (!m_wait) setUp(fields);
    }
    void Row(TVariantArray& values) override {
        m_chunk.push_back(std::move(values));
        if (!m_wait && m_chunk.size() >= kChunkRows) flush();
    }
    void EndRows(const std::vector<TPacketField>& fields) override {
        if (m_wait) {
            m_fields = fields;
            setUp(fields);
        }
        flush();
    }
    bool LaidOut() const { return m_laidOut; }

private:
    static constexpr size_t kChunkRows = 2048;
    void setUp(const std::vector<TPacketField>& fields) {
        m_setUp(fields);
        m_laidOut = true;
    }
    void flush() {
        if (m_chunk.empty()) return;
        m_load(m_fields, m_chunk);
        m_chunk.clear();
    }

    TSetUp m_setUp;
    TLoad m_load;
    std::vector<TPacketField> m_fields;
    std::vector<TVariantArray> m_chunk;
    bool m_wait = false;
    bool m_laidOut = false;
};

} // namespace

void TClientDataSet::InternalOpen() {
    if (m_local) {
        BindFields();
        return;
    }
    if (ProviderName.isEmpty())
        DatabaseError(QStringLiteral("Falta el proveedor de datos o el paquete de datos"), this);
    TStoreFill fill(
        [this](const std::vector<TPacketField>& fields) {
            FieldDefs()->FromPacketFields(fields);
            BindFields();
        },
        [this](const std::vector<TPacketField>& fields, const std::vector<TVariantArray>& rows) {
            // The visible order grows by doubling, not by the exact size of each chunk.
            TRowOrder& order = Order();
            if (order.capacity() < order.size() + rows.size())
                order.reserve(std::max(order.capacity() * 2, order.size() + rows.size()));
            LoadRows(fields, rows);
        });
    Server()->ProviderOpenInto(ProviderName, m_commandText, m_params.ToPacket(), fill);
    if (!fill.LaidOut())
        DatabaseError(QStringLiteral("Falta el proveedor de datos o el paquete de datos"), this);
}

// Pending changes are dropped with the log, not sent to the server.
void TClientDataSet::InternalClose() {
    m_log.clear();
    m_logByRow.clear();
    TDataSet::InternalClose();
}

void TClientDataSet::InternalRefresh() {
    if (m_local) return;
    if (!m_log.empty())
        DatabaseError(QStringLiteral("Debe aplicar los cambios antes de refrescar los datos"), this);
    TBookmark keep = GetBookmark();
    int keepIdx = CurrentIndex();
    TDataPacket p = FetchPacket();
    // Rows come anew; the fields stay bound as they are.
    Order().clear();
    m_store->Clear();
    LoadRows(p.Fields, p.Rows);
    (void)keep;
    SetCurrentIndex(std::min<int>(std::max(keepIdx, 0), static_cast<int>(Order().size()) - 1));
}

void TClientDataSet::CreateDataSet() {
    CheckInactive();
    if (FieldDefs()->Count() == 0) {
        for (TField* f : *Fields())
            if (f->FieldKind() == fkData) {
                TFieldDef& d = FieldDefs()->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
                d.InKey = f->ProviderFlags() & pfInKey;
            }
    }
    if (FieldDefs()->Count() == 0)
        DatabaseError(QStringLiteral("Falta el proveedor de datos o el paquete de datos"), this);
    m_local = true;
    try {
        Open();
    } catch (...) {
        m_local = false;
        throw;
    }
}

void TClientDataSet::EmptyDataSet() {
    CheckActive();
    Cancel();
    // Order holds the visible rows, including inserted and modified ones. Deleted rows and
    // originals are reachable only through the log, so the second loop frees those, and no row is
    // freed twice.
    for (quint32 id : Order())
        FreeRowStorage(id);
    Order().clear();
    for (const LogEntry& e : m_log) {
        if (e.Kind == ukDelete) FreeRowStorage(e.Row);
        if (e.Orig != UINT32_MAX) FreeRowStorage(e.Orig);
    }
    m_log.clear();
    m_logByRow.clear();
    Resync();
}

// A closed dataset takes its structure from the packet and becomes local. An open one keeps its
// fields and only has its rows and log emptied before the new rows go in.
void TClientDataSet::LoadFromPacket(const TDataPacket& packet) {
    if (!Active()) {
        FieldDefs()->FromPacketFields(packet.Fields);
        m_local = true;
        Open();
    } else {
        Cancel();
        EmptyDataSet();
    }
    LoadRows(packet.Fields, packet.Rows);
    First();
}

int TClientDataSet::Execute() {
    if (ProviderName.isEmpty())
        DatabaseError(QStringLiteral("Falta el proveedor de datos o el paquete de datos"), this);
    return Server()->ProviderExecute(ProviderName, m_commandText, m_params.ToPacket());
}

// ---------------------------------------------------------------------------------------------------------------
// Change log

bool TClientDataSet::RowModified(quint32 rowId, quint32 origRowId) {
    if (!LogChanges) return false;
    auto it = m_logByRow.find(rowId);
    if (it != m_logByRow.end()) return false; // already changed or inserted: the first values stay
    LogEntry e;
    e.Kind = ukModify;
    e.Row = rowId;
    e.Orig = origRowId;
    e.Seq = ++m_seq;
    m_log.push_back(e);
    m_logByRow[rowId] = m_log.size() - 1;
    return true;
}

void TClientDataSet::RowInserted(quint32 rowId) {
    if (!LogChanges) return;
    LogEntry e;
    e.Kind = ukInsert;
    e.Row = rowId;
    e.Seq = ++m_seq;
    m_log.push_back(e);
    m_logByRow[rowId] = m_log.size() - 1;
}

// Returns true when the log keeps storage for the deletion. prevRowId is the row before it in the
// order, or UINT32_MAX for the first, and lets undoEntry put the row back in place.
bool TClientDataSet::RowDeleted(quint32 rowId, quint32 prevRowId) {
    if (!LogChanges) return false;
    auto it = m_logByRow.find(rowId);
    if (it != m_logByRow.end()) {
        LogEntry& e = m_log[it->second];
        if (e.Kind == ukInsert) {
            // A row inserted and deleted before applying never reaches the server.
            removeEntry(it->second);
            return false;
        }
        // A modified row that is deleted: the server deletes the row as it was fetched.
        FreeRowStorage(rowId);
        e.Kind = ukDelete;
        // The entry now refers to the original row, so Delta sends the fetched values as the old
        // ones and an undo brings those back, not the edited ones.
        e.Row = e.Orig;
        e.Orig = UINT32_MAX;
        e.Prev = prevRowId;
        e.Seq = ++m_seq;
        m_logByRow.erase(it);
        return true; // the row's storage was released above and replaced by the original values
    }
    LogEntry e;
    e.Kind = ukDelete;
    e.Row = rowId;
    e.Prev = prevRowId;
    e.Seq = ++m_seq;
    // Deletions get no m_logByRow entry, because that map covers only rows still in the dataset.
    m_log.push_back(e);
    return true;
}

// Erasing shifts the later entries down by one, so the positions stored in m_logByRow must be
// rebuilt.
void TClientDataSet::removeEntry(size_t index) {
    m_log.erase(m_log.begin() + static_cast<std::ptrdiff_t>(index));
    reindexLog();
}

void TClientDataSet::reindexLog() {
    m_logByRow.clear();
    for (size_t i = 0; i < m_log.size(); ++i)
        if (m_log[i].Kind != ukDelete) m_logByRow[m_log[i].Row] = i;
}

int TClientDataSet::ChangeCount() const {
    return static_cast<int>(m_log.size());
}

// Looks only at live rows, so a deletion is never reported here.
TUpdateStatus TClientDataSet::UpdateStatus() const {
    if (State() == dsInsert) return usInserted;
    if (CurrentIndex() < 0) return usUnmodified;
    auto it = m_logByRow.find(RowIdAt(CurrentIndex()));
    if (it == m_logByRow.end()) return usUnmodified;
    return m_log[it->second].Kind == ukInsert ? usInserted : usModified;
}

Variant TClientDataSet::OldFieldValue(const TField* f) const {
    if (State() == dsInsert) return Null();
    quint32 row = ActiveRowId();
    // The log is keyed by the ids in the order, so during an edit the row is looked up by its
    // position there.
    if (State() == dsEdit && CurrentIndex() >= 0) row = RowIdAt(CurrentIndex());
    auto it = m_logByRow.find(row);
    if (it != m_logByRow.end()) {
        const LogEntry& e = m_log[it->second];
        // An inserted row has no earlier values.
        if (e.Kind == ukInsert) return Null();
        return ReadFieldValue(f, e.Orig);
    }
    return ReadFieldValue(f, row);
}

// The order of this list fixes the column order of both the packet columns and the row values, so
// one list must serve both.
std::vector<TField*> TClientDataSet::dataFields() const {
    std::vector<TField*> out;
    for (TField* f : *Fields())
        if (f->FieldKind() == fkData && f->StorageSlot() >= 0) out.push_back(f);
    return out;
}

TVariantArray TClientDataSet::rowValues(quint32 row, const std::vector<TField*>& fields) const {
    TVariantArray v;
    v.reserve(fields.size());
    for (TField* f : fields)
        v.push_back(ReadFieldValue(f, row));
    return v;
}

// Record i always describes m_log[i]; ApplyUpdates relies on this to match reported errors to
// entries.
TDelta TClientDataSet::Delta() const {
    TDelta d;
    std::vector<TField*> fields = dataFields();
    d.Fields = packetColumns(fields);
    // What the apply may not write is what the provider flags leave out of the update.
    for (size_t i = 0; i < fields.size(); ++i)
        d.Fields[i].ReadOnly = !(fields[i]->ProviderFlags() & pfInUpdate);
    for (const LogEntry& e : m_log) {
        TDeltaRecord r;
        r.Kind = e.Kind;
        switch (e.Kind) {
        case ukInsert:
            r.NewValues = rowValues(e.Row, fields);
            break;
        case ukDelete:
            r.OldValues = rowValues(e.Row, fields);
            break;
        case ukModify: {
            r.OldValues = rowValues(e.Orig, fields);
            TVariantArray now = rowValues(e.Row, fields);
            r.NewValues.resize(now.size());
            for (size_t i = 0; i < now.size(); ++i) {
                const Variant& a = r.OldValues[i];
                const Variant& b = now[i];
                // Two nulls count as equal, while a differing type counts as a change. Changing
                // (1, "a") to (1, "b") gives old values (1, "a") and new values (Unassigned, "b").
                // A column set to null is sent as Null, which stays distinct from Unassigned.
                bool same = (a.IsNull() && b.IsNull()) ||
                            (!a.IsNull() && !b.IsNull() && a.VarType() == b.VarType() && a.Compare(b) == 0);
                r.NewValues[i] = same ? Variant() : b; // Unassigned where the column did not change
            }
            break;
        }
        }
        d.Records.push_back(std::move(r));
    }
    return d;
}

// Restores rows and order only; the caller has to take the entry out of the log and resync
// afterwards.
void TClientDataSet::undoEntry(const LogEntry& e) {
    auto& order = Order();
    switch (e.Kind) {
    case ukInsert: {
        auto it = std::find(order.begin(), order.end(), e.Row);
        if (it != order.end()) order.erase(it);
        FreeRowStorage(e.Row);
        break;
    }
    case ukModify:
        // The original values are copied into the live row, so its id and place in the order stay
        // as they are.
        m_store->CopyRow(e.Row, e.Orig);
        FreeRowStorage(e.Orig);
        break;
    case ukDelete: {
        auto pos = order.begin();
        // UINT32_MAX puts the row first. Otherwise it goes right after its former predecessor:
        // with order 3, 9 and row 5 deleted after 3, the result is 3, 5, 9. If the predecessor is
        // gone, the row goes to the end.
        if (e.Prev != UINT32_MAX) {
            auto it = std::find(order.begin(), order.end(), e.Prev);
            pos = it == order.end() ? order.end() : it + 1;
        }
        order.insert(pos, e.Row);
        break;
    }
    }
}

void TClientDataSet::CancelUpdates() {
    if (!Active()) return;
    Cancel();
    // Newest first, so that each undo finds the order as it was right after its change.
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it)
        undoEntry(*it);
    m_log.clear();
    m_logByRow.clear();
    Resync();
}

// Accepts the current values as the new base without contacting the server. The originals and
// deleted rows are freed, so these changes can no longer be undone.
void TClientDataSet::MergeChangeLog() {
    for (const LogEntry& e : m_log) {
        if (e.Kind == ukModify) FreeRowStorage(e.Orig);
        if (e.Kind == ukDelete) FreeRowStorage(e.Row);
    }
    m_log.clear();
    m_logByRow.clear();
}

bool TClientDataSet::UndoLastChange(bool followChange) {
    CheckBrowseMode();
    if (m_log.empty()) return false;
    // Copied, because the entry is removed from the log before it is undone.
    LogEntry e = m_log.back();
    m_log.pop_back();
    reindexLog();
    undoEntry(e);
    // An undone insert leaves no row to move to.
    if (followChange && e.Kind != ukInsert) {
        int idx = IndexOfRow(e.Row);
        if (idx >= 0) SetCurrentIndex(idx);
    }
    Resync();
    return true;
}

void TClientDataSet::RevertRecord() {
    CheckBrowseMode();
    if (CurrentIndex() < 0) return;
    auto it = m_logByRow.find(Order()[CurrentIndex()]);
    if (it == m_logByRow.end()) return;
    LogEntry e = m_log[it->second];
    removeEntry(it->second);
    undoEntry(e);
    Resync();
}

int TClientDataSet::ApplyUpdates(int maxErrors) {
    CheckBrowseMode();
    if (m_log.empty()) return 0;
    TDelta delta = Delta();
    std::vector<TReconcileErrorInfo> errors =
        Server()->ProviderApply(ProviderName, m_commandText, delta, maxErrors);
    // A negative maxErrors means no limit. With a limit of 0 one error counts as rolled back; with
    // a limit of 2, two errors do not.
    const bool rolledBack = maxErrors >= 0 && static_cast<int>(errors.size()) > maxErrors;

    std::vector<bool> failed(m_log.size(), false);
    for (const TReconcileErrorInfo& e : errors)
        if (e.RecordIndex >= 0 && e.RecordIndex < static_cast<int>(failed.size()))
            failed[e.RecordIndex] = true;

    // Settle each refused row with the reconcile handler; the default keeps it in the log.
    std::vector<TReconcileAction> actions(m_log.size(), raSkip);
    bool aborted = false;
    for (const TReconcileErrorInfo& info : errors) {
        // After an abort the handler is not called again and the remaining errors keep raSkip.
        // Actions chosen before it are still carried out below.
        if (aborted || info.RecordIndex < 0 || info.RecordIndex >= static_cast<int>(m_log.size())) continue;
        TReconcileAction action = raSkip;
        if (OnReconcileError) {
            EReconcileError err(info.Message);
            err.HelpContext = info.ErrorCode;
            const LogEntry& e = m_log[info.RecordIndex];
            // A deleted row has no position; for others the cursor moves there so that the handler
            // sees the row in question.
            int idx = e.Kind == ukDelete ? -1 : IndexOfRow(e.Row);
            if (idx >= 0 && idx != CurrentIndex()) SetCurrentIndex(idx);
            OnReconcileError(this, err, e.Kind, action);
        }
        actions[info.RecordIndex] = action;
        if (action == raAbort) aborted = true;
    }

    std::vector<LogEntry> kept;
    std::vector<LogEntry> undo;
    // The log stays unchanged until this loop is done, so the indexes in failed and actions still
    // fit. Entries without an error are settled only if the batch stood; after a rollback or abort
    // they stay pending.
    for (size_t i = 0; i < m_log.size(); ++i) {
        const LogEntry& e = m_log[i];
        if (!failed[i]) {
            if (rolledBack || aborted)
                kept.push_back(e);
            else if (e.Kind == ukModify)
                FreeRowStorage(e.Orig);
            else if (e.Kind == ukDelete)
                FreeRowStorage(e.Row);
            continue;
        }
        switch (actions[i]) {
        case raMerge:
            // The client's values stand as the row's values.
            if (e.Kind == ukModify)
                FreeRowStorage(e.Orig);
            else if (e.Kind == ukDelete)
                FreeRowStorage(e.Row);
            break;
        case raCancel:
        case raRefresh:
            // Undoing is put off until all entries are sorted out, then runs newest first as in
            // CancelUpdates.
            undo.push_back(e);
            break;
        default:
            kept.push_back(e);
            break; // raSkip, raCorrect, raAbort: stays for the next apply
        }
    }
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
        undoEntry(*it);
    m_log = std::move(kept);
    reindexLog();
    Resync();
    return static_cast<int>(errors.size());
}

std::vector<TPacketField> TClientDataSet::packetColumns(const std::vector<TField*>& fields) const {
    std::vector<TPacketField> columns;
    for (TField* f : fields) {
        TPacketField pf;
        pf.Name = f->FieldName();
        pf.DataType = f->DataType();
        pf.Size = f->Size();
        pf.Required = f->Required();
        pf.InKey = f->ProviderFlags() & pfInKey;
        pf.ReadOnly = f->ReadOnly();
        columns.push_back(pf);
    }
    return columns;
}

// Exports the rows as they now stand, in display order: edits and inserts are included, deleted
// rows and original values are not.
TDataPacket TClientDataSet::DataPacket() const {
    TDataPacket p;
    std::vector<TField*> fields = dataFields();
    p.Fields = packetColumns(fields);
    for (quint32 id : const_cast<TClientDataSet*>(this)->Order())
        p.Rows.push_back(rowValues(id, fields));
    return p;
}
