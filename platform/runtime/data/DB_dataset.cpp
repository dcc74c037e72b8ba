// The dataset state machine, its events in the component library's order, navigation, searching, bookmarks,
// and the data sources and links that carry its changes to data-aware controls.
#include "DB.h"
#include "DBRows.h"

#include <QtEndian>
#include <algorithm>

namespace {

TSlotKind slotKindFor(const TField* f, int& inlineWidth) {
    inlineWidth = 0;
    switch (f->DataType()) {
    case ftSmallint:
        return TSlotKind::I16;
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return TSlotKind::I32;
    case ftLargeint:
        return TSlotKind::I64;
    case ftBoolean:
        return TSlotKind::Bool;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return TSlotKind::F64;
    case ftString:
    case ftFixedChar:
        // The suite's 8-bit texts are short: kept inline in their slot. Long ones go out of line, so that a
        // mostly empty long column does not cost its full width in every row.
        if (f->Size() > 0 && f->Size() <= 64) {
            inlineWidth = f->Size();
            return TSlotKind::InlineText;
        }
        return TSlotKind::PoolText;
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftOraClob:
        return TSlotKind::PoolText;
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary:
    case ftOraBlob:
    case ftParadoxOle:
    case ftDBaseOle:
        return TSlotKind::PoolBytes;
    default:
        return TSlotKind::PoolVariant;
    }
}

bool isEditState(TDataSetState s) {
    return s == dsEdit || s == dsInsert;
}

const Variant& nullVariant() {
    static const Variant v = Null();
    return v;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Construction

TDataSet::TDataSet(QObject* owner)
    : TComponent(owner), m_store(std::make_unique<TRowStore>()), m_fields(std::make_unique<TFields>(this)),
      m_fieldDefs(std::make_unique<TFieldDefs>(this)) {
    m_store->CountEpochIn(&m_cursorVersion);
}

TDataSet::~TDataSet() {
    // Closing while being destroyed fires no events, as the component library's destruction does.
    m_state = dsInactive;
    for (TDataSource* s : QList<TDataSource*>(m_sources))
        s->SetDataSet(nullptr);
    for (TField* f : m_fields->m_list) {
        f->m_dataSet = nullptr;
        f->m_direct = TField::TDirectRead::None;
    }
    m_fields->m_list.clear();
}

void TDataSet::CheckActive() const {
    if (m_state == dsInactive)
        DatabaseError(QStringLiteral("No se puede realizar esta operación con el conjunto de datos cerrado"),
                      this);
}

void TDataSet::CheckInactive() const {
    // While opening, the dataset builds its own fields.
    if (m_state != dsInactive && m_state != dsOpening)
        DatabaseError(QStringLiteral("No se puede realizar esta operación con el conjunto de datos abierto"),
                      this);
}

void TDataSet::RaiseIfEditing(const char* what) const {
    if (isEditState(m_state))
        DatabaseError(
            QStringLiteral("No se puede %1 mientras el conjunto de datos está en edición o inserción")
                .arg(QLatin1String(what)),
            this);
}

bool TDataSet::CanModify() const {
    return m_state != dsInactive && !m_readOnly;
}

void TDataSet::SetReadOnly(bool v) {
    m_readOnly = v;
    if (Active()) DataEvent(deDataSetChange); // controls re-read what may be changed
}

void TDataSet::SetFilter(const QString& f) {
    m_filter = f;
}

void TDataSet::SetFiltered(bool v) {
    if (v && !m_filter.trimmed().isEmpty())
        DatabaseError(QStringLiteral("El filtro por expresión no está disponible"), this);
    m_filtered = v;
}

// ---------------------------------------------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool v) {
    if (v == Active()) return;
    if (v) {
        DoBeforeOpen();
        m_state = dsOpening;
        try {
            InternalOpen();
        } catch (...) {
            m_state = dsInactive;
            ClearRows();
            DestroyDynamicFields();
            throw;
        }
        ++m_generation;
        m_cur = m_order.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_order.empty();
        m_modified = false;
        m_state = dsInactive;
        SetState(dsBrowse);
        RecomputeCalc();
        DataEvent(deDataSetChange);
        DoAfterOpen();
    } else {
        DoBeforeClose();
        SetState(dsInactive);
        InternalClose();
        DoAfterClose();
    }
}

void TDataSet::DoAfterOpen() {
    CallEvent(AfterOpen, this);
    if (!IsEmpty()) DoAfterScroll();
}

void TDataSet::InternalOpen() {
    BindFields();
}

void TDataSet::InternalClose() {
    ClearRows();
    DestroyDynamicFields();
}

void TDataSet::InternalRefresh() {}

void TDataSet::ClearRows() {
    m_order.clear();
    m_order.shrink_to_fit();
    m_store->Clear();
    m_editRow = TRowStore::kNone;
    m_displayRow = TRowStore::kNone;
    m_cur = -1;
    m_bof = m_eof = true;
    m_modified = false;
    ClearCalcBuffer();
}

void TDataSet::DestroyDynamicFields() {
    QList<TField*> dyn;
    for (TField* f : m_fields->m_list)
        if (!f->IsPersistent()) dyn << f;
    for (TField* f : dyn) {
        m_fields->m_list.removeOne(f);
        f->m_dataSet = nullptr;
        delete f;
    }
}

void TDataSet::BindFields() {
    if (m_fields->Count() == 0) {
        // No persistent fields: one field per definition, owned by the dataset and freed when it closes.
        for (int i = 0; i < m_fieldDefs->Count(); ++i) {
            TField* f = m_fieldDefs->Items(i).CreateField(this);
            f->SetPersistent(false);
        }
    }
    std::vector<TRowStore::SlotSpec> specs;
    int calc = 0;
    m_hasLookups = false;
    for (TField* f : m_fields->m_list) {
        if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) {
            int defIdx = m_fieldDefs->IndexOf(f->FieldName());
            if (defIdx < 0 && f->FieldKind() == fkData)
                DatabaseError(QStringLiteral("No se encontró el campo '%1'").arg(f->FieldName()), this);
            int w = 0;
            TSlotKind k = slotKindFor(f, w);
            f->BindStorage(defIdx + 1, static_cast<int>(specs.size()), -1);
            specs.push_back({k, w});
            if (defIdx >= 0 && m_fieldDefs->Items(defIdx).InKey && !(f->ProviderFlags() & pfInKey))
                f->SetProviderFlags(f->ProviderFlags() | pfInKey);
        } else {
            f->BindStorage(0, -1, calc++);
            if (f->FieldKind() == fkLookup) m_hasLookups = true;
        }
    }
    m_calcCount = calc;
    m_calcValues.assign(calc, Null());
    m_store->Setup(specs);
    for (TField* f : m_fields->m_list)
        f->BindDirectRead(*m_store);
}

void TDataSet::LoadRows(const std::vector<TPacketField>& columns, const std::vector<TVariantArray>& rows) {
    struct Map {
        int col;
        int slot;
        TSlotKind kind;
    };
    std::vector<Map> map;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        TField* f = m_fields->FindField(columns[c].Name);
        if (!f || f->StorageSlot() < 0) continue;
        map.push_back({c, f->StorageSlot(), m_store->Slot(f->StorageSlot()).Kind});
    }
    m_order.reserve(m_order.size() + rows.size());
    m_store->ReserveRows(m_store->LiveRows() + rows.size());
    for (const TVariantArray& r : rows) {
        quint32 id = m_store->AllocRow();
        for (const Map& m : map) {
            if (m.col >= static_cast<int>(r.size())) continue;
            const Variant& v = r[m.col];
            if (v.IsNull() || v.IsEmpty()) continue;
            switch (m.kind) {
            case TSlotKind::I16:
            case TSlotKind::I32:
            case TSlotKind::I64:
                m_store->SetInt(id, m.slot, v.AsInt64());
                break;
            case TSlotKind::F64:
                m_store->SetDouble(id, m.slot, v.AsDouble());
                break;
            case TSlotKind::Bool:
                m_store->SetBool(id, m.slot, v.AsBoolean());
                break;
            case TSlotKind::PoolBytes:
                m_store->SetBytes(id, m.slot, v.IsBytes() ? v.AsBytes() : v.AsString().toUtf8());
                break;
            case TSlotKind::PoolVariant:
                m_store->SetVariant(id, m.slot, v);
                break;
            default: {
                QString s = v.AsString();
                if (!s.isEmpty()) m_store->SetText(id, m.slot, s);
                break;
            }
            }
        }
        m_order.push_back(id);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// State and events

void TDataSet::SetState(TDataSetState s) {
    if (m_state == s) return;
    m_state = s;
    m_modified = false;
    DataEvent(deUpdateState);
}

void TDataSet::DataEvent(TDataEvent event, TField* info) {
    if (event == deFieldChange && info) {
        if (AutoCalcFields && isEditState(m_state) && (info->FieldKind() == fkData)) RecomputeCalc();
        CallEvent(info->OnChange, info);
    }
    if (m_disableCount > 0) {
        if (event == deUpdateState)
            m_disableState = dsOpening; // remembered: a state change is pending
        else if (event != deFocusControl && event != deCheckBrowseMode)
            m_pendingChange = true;
        if (event != deCheckBrowseMode && event != deUpdateRecord) return;
    }
    SendToSources(event, info);
}

void TDataSet::SendToSources(TDataEvent event, TField* info) {
    if (m_sources.isEmpty()) return;
    if (m_sources.size() == 1) return m_sources.first()->DataEvent(event, info);
    // A source may leave the list while it handles the event: walk a copy.
    const QList<TDataSource*> copy = m_sources;
    for (TDataSource* s : copy)
        if (m_sources.contains(s)) s->DataEvent(event, info);
}

void TDataSet::DisableControls() {
    if (m_disableCount++ == 0) {
        m_pendingChange = false;
        m_disableState = dsInactive;
    }
}

void TDataSet::EnableControls() {
    if (m_disableCount == 0) return;
    if (--m_disableCount == 0) {
        if (m_disableState == dsOpening) SendToSources(deUpdateState, nullptr);
        if (m_pendingChange || m_disableState == dsOpening) SendToSources(deDataSetChange, nullptr);
        m_pendingChange = false;
        m_disableState = dsInactive;
    }
}

void TDataSet::CheckOperation(const std::function<void()>& op, const TDataSetErrorEvent& onError) {
    for (;;) {
        try {
            op();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (onError) onError(this, e, action);
            if (action == daFail) throw;
            if (action == daAbort) Abort();
        }
    }
}

void TDataSet::CheckRequiredFields() {
    for (TField* f : m_fields->m_list)
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
            f->FocusControl();
            DatabaseError(QStringLiteral("El campo '%1' debe tener un valor").arg(f->DisplayName()), this);
        }
}

// ---------------------------------------------------------------------------------------------------------------
// Calculated fields

void TDataSet::ClearCalcBuffer() {
    std::fill(m_calcValues.begin(), m_calcValues.end(), Null());
}

const Variant& TDataSet::CalcValue(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(m_calcValues.size())) return nullVariant();
    return m_calcValues[slot];
}

void TDataSet::SetCalcValue(int slot, const Variant& v) {
    m_calcDirty = true;
    if (slot >= 0 && slot < static_cast<int>(m_calcValues.size())) m_calcValues[slot] = v;
}

void TDataSet::CalculateFields() {
    RecomputeCalc();
}

void TDataSet::RefreshLookupFields() {
    for (TField* f : m_fields->m_list) {
        if (f->FieldKind() != fkLookup || !f->LookupDataSet()) continue;
        TDataSet* lds = f->LookupDataSet();
        QStringList keys = f->KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        TVariantArray vals;
        bool anyNull = false;
        for (const QString& k : keys) {
            TField* kf = FieldByName(k.trimmed());
            if (kf->IsNull()) anyNull = true;
            vals.push_back(kf->AsVariant());
        }
        Variant key = vals.size() == 1 ? vals[0] : VarArrayOf(vals);
        Variant v =
            anyNull || !lds->Active() ? Null() : lds->Lookup(f->LookupKeyFields, key, f->LookupResultField);
        SetCalcValue(f->CalcSlot(), v);
    }
}

void TDataSet::RecomputeCalc() {
    if (m_calcCount == 0 || m_inCalc) return;
    if (!OnCalcFields && !m_hasLookups) {
        // Nothing computes them: they stay null, and a scan pays nothing for them.
        if (m_calcDirty) ClearCalcBuffer();
        m_calcDirty = false;
        return;
    }
    m_calcDirty = true;
    ClearCalcBuffer();
    if (ActiveRowId() == TRowStore::kNone) return;
    TDataSetState saved = m_state;
    m_inCalc = true;
    m_state = dsCalcFields;
    ++m_calcRuns;
    try {
        RefreshLookupFields();
        CallEvent(OnCalcFields, this);
    } catch (...) {
        m_state = saved;
        m_inCalc = false;
        throw;
    }
    m_state = saved;
    m_inCalc = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Rows the fields read

int TDataSet::DisplayRowCount() const {
    return static_cast<int>(m_order.size()) + (m_state == dsInsert ? 1 : 0);
}

int TDataSet::DisplayCurrentIndex() const {
    return m_state == dsInsert ? m_insertPos : int(m_cur);
}

quint32 TDataSet::RowIdAt(int i) const {
    if (m_state == dsInsert) {
        if (i == m_insertPos) return m_editRow;
        if (i > m_insertPos) --i;
    }
    if (i < 0 || i >= static_cast<int>(m_order.size())) return TRowStore::kNone;
    return m_order[i];
}

void TDataSet::WithDisplayRow(int i, const std::function<void()>& fn) {
    if (i == DisplayCurrentIndex() || m_inCalc) {
        fn();
        return;
    }
    quint32 row = RowIdAt(i);
    if (row == TRowStore::kNone) return;
    quint32 savedDisplay = m_displayRow;
    TVariantArray savedCalc;
    if (m_calcCount) savedCalc = m_calcValues;
    m_displayRow = row;
    struct Restore {
        TDataSet* ds;
        quint32 display;
        TVariantArray* calc;
        ~Restore() {
            ds->m_displayRow = display;
            if (ds->m_calcCount) ds->m_calcValues = std::move(*calc);
        }
    } restore{this, savedDisplay, &savedCalc};
    if (m_calcCount) RecomputeCalc();
    fn();
}

Variant TDataSet::ReadFieldValue(const TField* f, quint32 row) const {
    const int slot = f->StorageSlot();
    if (slot < 0 || row == TRowStore::kNone || m_store->IsNull(row, slot)) return Null();
    switch (m_store->Slot(slot).Kind) {
    case TSlotKind::I16:
        return Variant(static_cast<short>(m_store->GetInt(row, slot)));
    case TSlotKind::I32:
        return Variant(static_cast<int>(m_store->GetInt(row, slot)));
    case TSlotKind::I64:
        return Variant(static_cast<qint64>(m_store->GetInt(row, slot)));
    case TSlotKind::Bool:
        return Variant(m_store->GetBool(row, slot));
    case TSlotKind::F64: {
        double d = m_store->GetDouble(row, slot);
        switch (f->DataType()) {
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
            return Variant(TDateTime(d));
        default:
            return Variant(d);
        }
    }
    case TSlotKind::InlineText:
    case TSlotKind::PoolText:
        return Variant(m_store->GetText(row, slot),
                       f->DataType() == ftString || f->DataType() == ftFixedChar ? varString : varOleStr);
    case TSlotKind::PoolBytes:
        return Variant::FromBytes(m_store->GetBytes(row, slot));
    case TSlotKind::PoolVariant:
        return m_store->GetVariant(row, slot);
    }
    return Null();
}

void TDataSet::WriteFieldValue(TField* f, const Variant& v) {
    const int slot = f->StorageSlot();
    quint32 row = m_editRow;
    if (slot < 0 || row == TRowStore::kNone) return;
    if (v.IsNull() || v.IsEmpty()) return m_store->SetNull(row, slot);
    switch (m_store->Slot(slot).Kind) {
    case TSlotKind::I16:
    case TSlotKind::I32:
    case TSlotKind::I64:
        m_store->SetInt(row, slot, v.AsInt64());
        break;
    case TSlotKind::Bool:
        m_store->SetBool(row, slot, v.AsBoolean());
        break;
    case TSlotKind::F64:
        m_store->SetDouble(row, slot, v.AsDouble());
        break;
    case TSlotKind::InlineText:
    case TSlotKind::PoolText:
        m_store->SetText(row, slot, v.AsString());
        break;
    case TSlotKind::PoolBytes:
        m_store->SetBytes(row, slot, v.IsBytes() ? v.AsBytes() : v.AsString().toUtf8());
        break;
    case TSlotKind::PoolVariant:
        m_store->SetVariant(row, slot, v);
        break;
    }
}

Variant TDataSet::OldFieldValue(const TField* f) const {
    if (m_state == dsEdit && m_cur >= 0 && m_cur < static_cast<int>(m_order.size()))
        return ReadFieldValue(f, m_order[m_cur]);
    if (m_state == dsInsert) return Null();
    return f->AsVariant();
}

void TDataSet::FreeRowStorage(quint32 rowId) {
    m_store->FreeRow(rowId);
}

int TDataSet::IndexOfRow(quint32 rowId) const {
    if (rowId == TRowStore::kNone) return -1;
    // Rows loaded in one go keep ids in order: look where the id would be first.
    if (rowId < m_order.size() && m_order[rowId] == rowId) return static_cast<int>(rowId);
    auto it = std::find(m_order.begin(), m_order.end(), rowId);
    return it == m_order.end() ? -1 : static_cast<int>(it - m_order.begin());
}

// ---------------------------------------------------------------------------------------------------------------
// Navigation

int TDataSet::RecNo() const {
    if (m_state == dsInsert || m_cur < 0) return -1;
    return m_cur + 1;
}

int TDataSet::RecordCount() const {
    return Active() ? static_cast<int>(m_order.size()) : 0;
}

bool TDataSet::IsEmpty() const {
    return !Active() || (m_order.empty() && m_state != dsInsert);
}

void TDataSet::SetCurrentIndex(int idx) {
    m_cur = idx;
    if (m_calcCount && (OnCalcFields || m_hasLookups || m_calcDirty)) RecomputeCalc();
}

void TDataSet::Resync() {
    if (m_order.empty())
        m_cur = -1;
    else if (m_cur < 0)
        m_cur = 0;
    else if (m_cur >= static_cast<int>(m_order.size()))
        m_cur = static_cast<int>(m_order.size()) - 1;
    RecomputeCalc();
    DataEvent(deDataSetChange);
}

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    m_bof = true;
    m_eof = m_order.empty();
    SetCurrentIndex(m_order.empty() ? -1 : 0);
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    m_eof = true;
    m_bof = m_order.empty();
    SetCurrentIndex(static_cast<int>(m_order.size()) - 1);
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
    // A scan moves a million times: browsing with nobody listening, CheckBrowseMode has nothing to post and
    // its notice reaches no one, so it is skipped.
    if (m_state != dsBrowse || !m_sources.isEmpty()) CheckBrowseMode();
    int result = 0;
    DoBeforeScroll();
    if ((distance > 0 && !m_eof) || (distance < 0 && !m_bof)) {
        m_bof = m_eof = false;
        const int n = static_cast<int>(m_order.size());
        if (n == 0) {
            m_bof = m_eof = true;
            m_cur = -1;
        } else {
            long long target = static_cast<long long>(m_cur) + distance;
            if (target >= n) {
                target = n - 1;
                m_eof = true;
            }
            if (target < 0) {
                target = 0;
                m_bof = true;
            }
            result = static_cast<int>(target) - m_cur;
            if (result != 0) SetCurrentIndex(static_cast<int>(target));
        }
        if (m_sources.isEmpty()) {
            // What DataEvent would do with no data source: remember the move for EnableControls.
            if (m_disableCount > 0) m_pendingChange = true;
        } else {
            DataEvent(deDataSetScroll, nullptr);
        }
        DoAfterScroll();
    }
    return result;
}

void TDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    if (recNo < 1 || recNo > static_cast<int>(m_order.size()) || recNo - 1 == m_cur) return;
    DoBeforeScroll();
    m_bof = m_eof = false;
    SetCurrentIndex(recNo - 1);
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

// ---------------------------------------------------------------------------------------------------------------
// Changes

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (isEditState(m_state)) {
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::UpdateRecord() {
    if (!isEditState(m_state) && m_state != dsSetKey)
        DatabaseError(QStringLiteral("El conjunto de datos no está en edición ni en inserción"), this);
    DataEvent(deUpdateRecord);
}

void TDataSet::BeginInsertAppend(bool append) {
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError(QStringLiteral("No se puede modificar un conjunto de datos de solo lectura"), this);
    DoBeforeInsert();
    DoBeforeScroll();
    m_insertPos = append || m_cur < 0 ? static_cast<int>(m_order.size()) : int(m_cur);
    m_editRow = m_store->AllocRow();
    ClearCalcBuffer();
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        m_store->FreeRow(m_editRow);
        m_editRow = TRowStore::kNone;
        SetState(dsBrowse);
        Resync();
        throw;
    }
    m_modified = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Append() {
    BeginInsertAppend(true);
}
void TDataSet::Insert() {
    BeginInsertAppend(false);
}

void TDataSet::Edit() {
    if (isEditState(m_state)) return;
    CheckActive();
    if (m_order.empty()) return Insert();
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError(QStringLiteral("No se puede modificar un conjunto de datos de solo lectura"), this);
    DoBeforeEdit();
    CheckOperation(
        [this] {
            m_editRow = m_store->AllocRow();
            m_store->CopyRow(m_editRow, m_order[m_cur]);
        },
        OnEditError);
    SetState(dsEdit);
    RecomputeCalc();
    DataEvent(deRecordChange);
    DoAfterEdit();
}

void TDataSet::Post() {
    UpdateRecord();
    if (!isEditState(m_state)) return;
    DataEvent(deCheckBrowseMode);
    DoBeforePost();
    CheckOperation(
        [this] {
            CheckRequiredFields();
            if (m_state == dsEdit) {
                quint32 id = m_order[m_cur];
                // The row keeps its identity (bookmarks stay valid); the edit buffer takes the old values.
                m_store->SwapRows(id, m_editRow);
                quint32 orig = m_editRow;
                m_editRow = TRowStore::kNone;
                if (!RowModified(id, orig)) m_store->FreeRow(orig);
            } else {
                quint32 id = m_editRow;
                int pos = std::clamp(m_insertPos, 0, static_cast<int>(m_order.size()));
                m_order.insert(m_order.begin() + pos, id);
                m_editRow = TRowStore::kNone;
                m_cur = pos;
                RowInserted(id);
            }
        },
        OnPostError);
    m_bof = m_eof = false;
    SetState(dsBrowse);
    Resync();
    DoAfterPost();
}

void TDataSet::Cancel() {
    if (!isEditState(m_state)) return;
    DataEvent(deCheckBrowseMode);
    DoBeforeCancel();
    if (m_editRow != TRowStore::kNone) m_store->FreeRow(m_editRow);
    m_editRow = TRowStore::kNone;
    SetState(dsBrowse);
    m_bof = m_cur <= 0;
    m_eof = m_order.empty();
    Resync();
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    if (m_state == dsInsert) return Cancel();
    if (m_order.empty())
        DatabaseError(QStringLiteral("No se puede realizar esta operación con el conjunto de datos vacío"),
                      this);
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation(
        [this] {
            if (!CanModify())
                DatabaseError(QStringLiteral("No se puede modificar un conjunto de datos de solo lectura"),
                              this);
            if (m_editRow != TRowStore::kNone) {
                m_store->FreeRow(m_editRow);
                m_editRow = TRowStore::kNone;
            }
            quint32 id = m_order[m_cur];
            quint32 prev = m_cur > 0 ? m_order[m_cur - 1] : TRowStore::kNone;
            m_order.erase(m_order.begin() + m_cur);
            if (!RowDeleted(id, prev)) m_store->FreeRow(id);
            if (m_cur >= static_cast<int>(m_order.size())) m_cur = static_cast<int>(m_order.size()) - 1;
        },
        OnDeleteError);
    SetState(dsBrowse);
    // The row after the deleted one becomes current; after the last row, the one before it, and the end is
    // not reported: only an empty dataset is at its end.
    m_bof = m_eof = m_order.empty();
    Resync();
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    DoBeforeRefresh();
    InternalRefresh();
    Resync();
    DoAfterRefresh();
}

bool TDataSet::RowModified(quint32, quint32) {
    return false;
}
void TDataSet::RowInserted(quint32) {}
bool TDataSet::RowDeleted(quint32, quint32) {
    return false;
}

void TDataSet::SetFields(const TVariantArray& values) {
    for (int i = 0; i < static_cast<int>(values.size()) && i < FieldCount(); ++i)
        m_fields->Fields(i)->SetAsVariant(values[i]);
}

void TDataSet::AppendRecord(const TVariantArray& values) {
    Append();
    SetFields(values);
    Post();
}

void TDataSet::InsertRecord(const TVariantArray& values) {
    Insert();
    SetFields(values);
    Post();
}

// ---------------------------------------------------------------------------------------------------------------
// Fields by name

TField* TDataSet::FieldByName(const QString& name) const {
    return m_fields->FieldByName(name);
}
TField* TDataSet::FindField(const QString& name) const {
    return m_fields->FindField(name);
}

Variant TDataSet::FieldValues(const QString& names) const {
    QStringList list = names.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (list.size() == 1) return FieldByName(list[0].trimmed())->AsVariant();
    TVariantArray out;
    for (const QString& n : list)
        out.push_back(FieldByName(n.trimmed())->AsVariant());
    return VarArrayOf(out);
}

void TDataSet::SetFieldValues(const QString& names, const Variant& values) {
    QStringList list = names.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (list.size() == 1 && !values.IsArray()) return FieldByName(list[0].trimmed())->SetAsVariant(values);
    for (int i = 0; i < list.size(); ++i)
        FieldByName(list[i].trimmed())->SetAsVariant(values[i]);
}

// ---------------------------------------------------------------------------------------------------------------
// Searching

namespace {

bool keyMatches(const Variant& value, const Variant& key, TLocateOptions opt, bool textField) {
    const bool vNull = value.IsNull() || value.IsEmpty();
    const bool kNull = key.IsNull() || key.IsEmpty();
    if (vNull || kNull) return vNull && kNull;
    if (textField || (value.IsText() && key.IsText())) {
        QString a = value.AsString(), b = key.AsString();
        Qt::CaseSensitivity cs = opt & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (opt & loPartialKey) return a.startsWith(b, cs);
        return a.compare(b, cs) == 0;
    }
    try {
        return value.Equals(key);
    } catch (const EVariantError&) {
        return false; // a key that does not convert to the field's type matches nothing
    }
}

} // namespace

int TDataSet::FindRow(const QString& keyFields, const Variant& keyValues, TLocateOptions options) {
    QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    std::vector<TField*> fields;
    for (const QString& n : names)
        fields.push_back(FieldByName(n.trimmed()));
    TVariantArray keys;
    if (fields.size() == 1)
        keys.push_back(keyValues.IsArray() && keyValues.ArrayLength() == 1 ? keyValues[0] : keyValues);
    else
        for (size_t i = 0; i < fields.size(); ++i)
            keys.push_back(keyValues[static_cast<int>(i)]);
    std::vector<bool> isText;
    for (TField* f : fields) {
        TFieldType t = f->DataType();
        isText.push_back(t == ftString || t == ftFixedChar || t == ftWideString || t == ftMemo ||
                         t == ftFixedWideChar || t == ftWideMemo);
    }
    const bool calcKeys =
        std::any_of(fields.begin(), fields.end(), [](TField* f) { return f->FieldKind() != fkData; });
    for (int i = 0; i < static_cast<int>(m_order.size()); ++i) {
        bool all = true;
        auto test = [&] {
            for (size_t k = 0; k < fields.size() && all; ++k) {
                Variant v = fields[k]->FieldKind() == fkData ? ReadFieldValue(fields[k], m_order[i])
                                                             : fields[k]->AsVariant();
                all = keyMatches(v, keys[k], options, isText[k]);
            }
        };
        if (calcKeys)
            WithDisplayRow(i, test);
        else
            test();
        if (all) return i;
    }
    return -1;
}

bool TDataSet::Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    DoBeforeScroll();
    int i = FindRow(keyFields, keyValues, options);
    if (i < 0) return false;
    m_bof = m_eof = false;
    SetCurrentIndex(i);
    DataEvent(deDataSetChange);
    DoAfterScroll();
    return true;
}

Variant TDataSet::Lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields) {
    CheckActive();
    int i = FindRow(keyFields, keyValues, {});
    if (i < 0) return Null();
    Variant out;
    WithDisplayRow(i, [&] { out = FieldValues(resultFields); });
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Bookmarks: the open generation and the row id, so that a bookmark of an earlier opening is recognised as
// stale.

TBookmark TDataSet::GetBookmark() const {
    if (!Active() || m_cur < 0 || m_cur >= static_cast<int>(m_order.size())) return {};
    TBookmark b(8, '\0');
    qToLittleEndian<quint32>(m_generation, b.data());
    qToLittleEndian<quint32>(m_order[m_cur], b.data() + 4);
    return b;
}

TBookmark TDataSet::BookmarkOfRow(quint32 rowId) const {
    TBookmark b(8, '\0');
    qToLittleEndian<quint32>(m_generation, b.data());
    qToLittleEndian<quint32>(rowId, b.data() + 4);
    return b;
}

quint32 TDataSet::RowOfBookmark(const TBookmark& b) const {
    if (b.size() != 8 || qFromLittleEndian<quint32>(b.constData()) != m_generation) return TRowStore::kNone;
    return qFromLittleEndian<quint32>(b.constData() + 4);
}

bool TDataSet::BookmarkValid(const TBookmark& b) const {
    return Active() && IndexOfRow(RowOfBookmark(b)) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& b) {
    CheckBrowseMode();
    int idx = IndexOfRow(RowOfBookmark(b));
    if (idx < 0) DatabaseError(QStringLiteral("No se encontró el registro"), this);
    DoBeforeScroll();
    m_bof = m_eof = false;
    SetCurrentIndex(idx);
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    if (a.isEmpty() && b.isEmpty()) return 0;
    if (a.isEmpty()) return -1;
    if (b.isEmpty()) return 1;
    int ia = IndexOfRow(RowOfBookmark(a)), ib = IndexOfRow(RowOfBookmark(b));
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Data sources and links

TDataSource::TDataSource(QObject* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    if (m_dataSet) m_dataSet->m_sources.removeOne(this);
    for (TDataLink* l : QList<TDataLink*>(m_links)) {
        l->m_dataSource = nullptr;
        l->UpdateState();
    }
}

void TDataSource::SetDataSet(TDataSet* ds) {
    if (ds == m_dataSet) return;
    if (m_dataSet) m_dataSet->m_sources.removeOne(this);
    m_dataSet = ds;
    if (ds) ds->m_sources.append(this);
    DataEvent(deUpdateState, nullptr);
}

void TDataSource::SetEnabled(bool e) {
    m_enabled = e;
    DataEvent(deUpdateState, nullptr);
}

bool TDataSource::IsLinkedTo(TDataSet* ds) const {
    return m_dataSet == ds;
}

void TDataSource::Edit() {
    if (AutoEdit && m_dataSet && m_state == dsBrowse) m_dataSet->Edit();
}

void TDataSource::AddDataLink(TDataLink* l) {
    if (!m_links.contains(l)) m_links.append(l);
}

void TDataSource::RemoveDataLink(TDataLink* l) {
    m_links.removeOne(l);
}

void TDataSource::NotifyDataLinks(TDataEvent event, TField* info) {
    for (TDataLink* l : QList<TDataLink*>(m_links))
        if (m_links.contains(l)) l->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, TField* info) {
    if (event == deUpdateState) {
        TDataSetState s = (m_dataSet && m_enabled) ? m_dataSet->State() : dsInactive;
        if (s == dsCalcFields || s == dsOpening) return;
        if (s != m_state) {
            m_state = s;
            NotifyDataLinks(deUpdateState, nullptr);
            CallEvent(OnStateChange, this);
        }
        return;
    }
    if (m_state == dsInactive) return;
    NotifyDataLinks(event, info);
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        CallEvent(OnDataChange, this, event == deFieldChange ? info : nullptr);
        break;
    case deUpdateRecord:
        CallEvent(OnUpdateData, this);
        break;
    default:
        break;
    }
}

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    if (m_dataSource) m_dataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* ds) {
    if (ds == m_dataSource) return;
    if (m_dataSource) m_dataSource->RemoveDataLink(this);
    m_dataSource = ds;
    if (ds) ds->AddDataLink(this);
    UpdateState();
}

TDataSet* TDataLink::DataSet() const {
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

void TDataLink::UpdateState() {
    bool active = m_dataSource && m_dataSource->State() != dsInactive;
    if (active != m_active) {
        m_active = active;
        ActiveChanged();
    }
    bool editing = active && isEditState(m_dataSource->State()) && !ReadOnly;
    if (editing != m_editing) {
        m_editing = editing;
        EditingChanged();
    }
}

bool TDataLink::Edit() {
    if (!ReadOnly && m_dataSource) m_dataSource->Edit();
    return m_editing;
}

void TDataLink::UpdateRecord() {
    m_updating = true;
    try {
        UpdateData();
    } catch (...) {
        m_updating = false;
        throw;
    }
    m_updating = false;
}

void TDataLink::DataEvent(TDataEvent event, TField* info) {
    if (event == deUpdateState) return UpdateState();
    if (!m_active) return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!m_updating) RecordChanged(info);
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled(0);
        break;
    case deLayoutChange:
    case deFieldListChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(info);
        break;
    default:
        break;
    }
}

void TFieldDataLink::SetFieldName(const QString& name) {
    if (name == m_fieldName) return;
    m_fieldName = name;
    UpdateField();
}

void TFieldDataLink::UpdateField() {
    TField* f = nullptr;
    if (Active() && DataSet() && !m_fieldName.isEmpty()) f = DataSet()->FindField(m_fieldName);
    if (f != m_field) {
        m_field = f;
        RecordChanged(nullptr);
    }
}

bool TFieldDataLink::CanModify() const {
    return !ReadOnly && m_field && m_field->CanModify();
}

void TFieldDataLink::Reset() {
    RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    if (OnActiveChange) OnActiveChange();
    if (OnDataChange) OnDataChange();
}

void TFieldDataLink::LayoutChanged() {
    UpdateField();
}

void TFieldDataLink::RecordChanged(TField* field) {
    if (!field || field == m_field) {
        m_modified = false;
        if (OnDataChange) OnDataChange();
    }
}

void TFieldDataLink::EditingChanged() {
    if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::UpdateData() {
    if (m_modified) {
        if (m_field && OnUpdateData) OnUpdateData();
        m_modified = false;
    }
}

void TFieldDataLink::FocusControl(TField* field) {
    if (field && field == m_field && OnFocusControl) OnFocusControl();
}
