// Packets from a client statement's rows, whole or handed on as they are read.
#include "ResultStream.h"

#include "Schema.h"
#include "SqlDialect.h"

namespace {

// Values of a declared column in the column's own type, whatever the engine's storage gave back (an integer
// in a SQLite float column, a timestamp text from an expression).
void coerce(Variant& v, TFieldType t) {
    const TVarType vt = v.VarType();
    if (vt == varNull) return;
    switch (t) {
    case ftFloat:
        if (vt != varDouble && v.IsNumeric()) v = Variant(v.AsDouble());
        return;
    case ftSmallint:
        if (vt == varInteger || vt == varInt64) v = Variant(v.AsSmallint());
        return;
    case ftDateTime:
        if (vt == varDate) return;
        if (v.IsText()) {
            TDateTime d;
            if (DbTextToDateTime(v.AsString(), d)) v = Variant(d);
        } else if (v.IsNumeric()) {
            v = Variant(TDateTime(v.AsDouble()));
        }
        return;
    default:
        return;
    }
}

} // namespace

TPacketShaper::TPacketShaper(const TSqlDialect& dialect, const QString& receivingTable)
    : m_dialect(dialect), m_receiver(receivingTable) {}

void TPacketShaper::Columns(const std::vector<TDbColumn>& columns) {
    m_columns = &columns;
    m_engine.assign(columns.size(), ftUnknown);
    m_declared.assign(columns.size(), TPacketField());
    m_longest.assign(columns.size(), 1);
    for (size_t c = 0; c < columns.size(); ++c) {
        const TDbColumn& col = columns[c];
        const TTableDef* t = col.OriginTable.isEmpty() ? nullptr : FindTable(col.OriginTable);
        const TColumnDef* def = t ? t->Column(col.OriginColumn) : nullptr;
        TPacketField& f = m_declared[c];
        if (def) {
            const bool receiver = m_receiver.compare(t->Name, Qt::CaseInsensitive) == 0;
            f = FieldOf(*t, *def, receiver);
            if (col.Name.compare(def->Name, Qt::CaseInsensitive) != 0) f.Name = col.Name;
            if (!receiver) f.ReadOnly = true;
        } else {
            // An expression: its type is the engine's, known now or from its first value.
            f.Name = m_dialect.ResultName(col.Name);
            f.DataType = ftUnknown;
            f.ReadOnly = true;
        }
    }
}

void TPacketShaper::Settle() {
    if (!m_columns) return;
    for (size_t c = 0; c < m_engine.size() && c < m_columns->size(); ++c)
        m_engine[c] = engineType(c);
    m_columns = nullptr;
}

TPacketField TPacketShaper::field(size_t c) const {
    TPacketField f = m_declared[c];
    if (f.DataType != ftUnknown) return f;
    const TFieldType engine = engineType(c);
    f.DataType = engine == ftUnknown ? ftString : engine;
    if (f.DataType == ftString) f.Size = m_longest[c];
    return f;
}

void TPacketShaper::Shape(TVariantArray& row) {
    for (size_t c = 0; c < m_declared.size() && c < row.size(); ++c) {
        const TPacketField& f = m_declared[c];
        if (f.DataType == ftUnknown) {
            const TFieldType engine = engineType(c);
            // The width of a text column; the engine's type is known by the column's first value.
            if (engine == ftUnknown || engine == ftString)
                m_longest[c] = qMax(m_longest[c], int(VarToStr(row[c]).size()));
            if (engine == ftFloat || engine == ftSmallint || engine == ftDateTime) coerce(row[c], engine);
            continue;
        }
        if (f.DataType == ftFloat || f.DataType == ftSmallint || f.DataType == ftDateTime)
            coerce(row[c], f.DataType);
    }
}

std::vector<TPacketField> TPacketShaper::Fields() const {
    std::vector<TPacketField> out;
    out.reserve(m_declared.size());
    for (size_t c = 0; c < m_declared.size(); ++c)
        out.push_back(field(c));
    return out;
}

std::vector<TPacketField> TPacketShaper::HeadFields() const {
    std::vector<TPacketField> out = Fields();
    for (size_t c = 0; c < out.size(); ++c) {
        if (m_declared[c].DataType != ftUnknown) continue;
        const TFieldType engine = engineType(c);
        if (engine == ftUnknown || engine == ftString) {
            out[c].DataType = ftUnknown;
            out[c].Size = 0;
        }
    }
    return out;
}

void TPacketStreamer::Columns(const std::vector<TDbColumn>& columns) {
    m_shaper.Columns(columns);
    m_out.BeginRows(m_shaper.HeadFields());
    m_begun = true;
}

void TPacketStreamer::Row(TVariantArray& values) {
    m_shaper.Shape(values);
    m_out.Row(values);
    ++m_rows;
}

void TPacketStreamer::Done() {
    m_shaper.Settle();
    if (m_begun) m_out.EndRows(m_shaper.Fields());
}
