#include "DataPacket.h"

#include "SysUtils.h"

IProviderServer::~IProviderServer() = default;
IPacketSink::~IPacketSink() = default;

void ReplayPacket(TDataPacket&& packet, IPacketSink& rows) {
    rows.BeginRows(packet.Fields);
    for (auto& r : packet.Rows)
        rows.Row(r);
    rows.EndRows(packet.Fields);
}

void IProviderServer::ProviderOpenInto(const QString& provider, const QString& commandText,
                                       const TPacketParams& params, IPacketSink& rows) {
    ReplayPacket(ProviderOpen(provider, commandText, params), rows);
}

void TPacketCollector::BeginRows(const std::vector<TPacketField>& fields) {
    Packet.Fields = fields;
    Packet.Rows.clear();
    m_begun = true;
    m_ended = false;
}

void TPacketCollector::Row(TVariantArray& values) {
    if (values.size() != Packet.Fields.size()) throw EVariantError(QStringLiteral("Malformed data packet"));
    Packet.Rows.push_back(std::move(values));
}

void TPacketCollector::EndRows(const std::vector<TPacketField>& fields) {
    if (fields.size() != Packet.Fields.size()) throw EVariantError(QStringLiteral("Malformed data packet"));
    Packet.Fields = fields;
    m_ended = true;
}

namespace {

const Variant& at(const Variant& a, int i) {
    if (!a.IsArray() || a.IsBytes() || i > a.ArrayHighBound())
        throw EVariantError(QStringLiteral("Paquete de datos mal formado"));
    return a[i];
}

Variant rowsToVariant(const std::vector<TVariantArray>& rows) {
    TVariantArray out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back(Variant::Array(r));
    return Variant::Array(std::move(out));
}

} // namespace

// Enums travel as plain integers, so renumbering TFieldType changes the meaning of data already
// written.
Variant FieldsToVariant(const std::vector<TPacketField>& fields) {
    TVariantArray out;
    for (const auto& f : fields)
        out.push_back(
            VarArrayOf({f.Name, static_cast<int>(f.DataType), f.Size, f.Required, f.InKey, f.ReadOnly}));
    return Variant::Array(std::move(out));
}

std::vector<TPacketField> FieldsFromVariant(const Variant& v) {
    std::vector<TPacketField> out;
    if (!v.IsArray()) throw EVariantError(QStringLiteral("Paquete de datos mal formado"));
    for (const auto& f : v.Items()) {
        TPacketField pf;
        pf.Name = at(f, 0).AsString();
        int t = at(f, 1).AsInteger();
        if (t < ftUnknown || t > ftWideMemo)
            throw EVariantError(QStringLiteral("Paquete de datos mal formado"));
        pf.DataType = static_cast<TFieldType>(t);
        pf.Size = at(f, 2).AsInteger();
        pf.Required = at(f, 3).AsBoolean();
        pf.InKey = at(f, 4).AsBoolean();
        pf.ReadOnly = at(f, 5).AsBoolean();
        out.push_back(pf);
    }
    return out;
}

Variant PacketToVariant(const TDataPacket& p) {
    return VarArrayOf({FieldsToVariant(p.Fields), rowsToVariant(p.Rows)});
}

TDataPacket PacketFromVariant(const Variant& v) {
    TDataPacket p;
    p.Fields = FieldsFromVariant(at(v, 0));
    const Variant& rows = at(v, 1);
    if (!rows.IsArray()) throw EVariantError(QStringLiteral("Paquete de datos mal formado"));
    p.Rows.reserve(rows.Items().size());
    for (const auto& r : rows.Items()) {
        if (!r.IsArray() || r.Items().size() != p.Fields.size())
            throw EVariantError(QStringLiteral("Paquete de datos mal formado"));
        p.Rows.push_back(r.Items());
    }
    return p;
}

Variant ParamsToVariant(const TPacketParams& params) {
    TVariantArray out;
    for (const auto& p : params)
        out.push_back(
            VarArrayOf({p.Name, static_cast<int>(p.DataType), static_cast<int>(p.ParamType), p.Value}));
    return Variant::Array(std::move(out));
}

TPacketParams ParamsFromVariant(const Variant& v) {
    TPacketParams out;
    if (v.IsEmpty()) return out;
    if (!v.IsArray()) throw EVariantError(QStringLiteral("Lista de parámetros mal formada"));
    for (const auto& p : v.Items()) {
        TPacketParam pp;
        pp.Name = at(p, 0).AsString();
        int t = at(p, 1).AsInteger();
        int k = at(p, 2).AsInteger();
        if (t < ftUnknown || t > ftWideMemo || k < ptUnknown || k > ptResult)
            throw EVariantError(QStringLiteral("Lista de parámetros mal formada"));
        pp.DataType = static_cast<TFieldType>(t);
        pp.ParamType = static_cast<TParamType>(k);
        pp.Value = at(p, 3);
        out.push_back(pp);
    }
    return out;
}

// Records are written as they are; their value lists must already have the widths that
// DeltaFromVariant demands.
Variant DeltaToVariant(const TDelta& d) {
    TVariantArray recs;
    for (const auto& r : d.Records)
        recs.push_back(
            VarArrayOf({static_cast<int>(r.Kind), Variant::Array(r.OldValues), Variant::Array(r.NewValues)}));
    return VarArrayOf({FieldsToVariant(d.Fields), Variant::Array(std::move(recs))});
}

namespace {

// The change log of v; with take, its records' values are moved out of v rather than copied (a log of many
// rows is held once).
TDelta deltaFrom(const Variant& v, Variant* take) {
    TDelta d;
    d.Fields = FieldsFromVariant(at(v, 0));
    const Variant& recs = at(v, 1);
    if (!recs.IsArray()) throw EVariantError(QStringLiteral("Registro de cambios mal formado"));
    d.Records.reserve(recs.Items().size());
    for (size_t i = 0; i < recs.Items().size(); ++i) {
        const Variant& r = recs.Items()[i];
        TDeltaRecord dr;
        int k = at(r, 0).AsInteger();
        if (k < ukModify || k > ukDelete)
            throw EVariantError(QStringLiteral("Registro de cambios mal formado"));
        dr.Kind = static_cast<TUpdateKind>(k);
        const Variant& o = at(r, 1);
        const Variant& n = at(r, 2);
        if (!o.IsArray() || !n.IsArray())
            throw EVariantError(QStringLiteral("Registro de cambios mal formado"));
        if (take) {
            TVariantArray& rec = (*take)[1][int(i)].Items();
            dr.OldValues = std::move(rec[1].Items());
            dr.NewValues = std::move(rec[2].Items());
        } else {
            dr.OldValues = o.Items();
            dr.NewValues = n.Items();
        }
        size_t w = d.Fields.size();
        bool okOld = dr.Kind == ukInsert ? dr.OldValues.empty() : dr.OldValues.size() == w;
        bool okNew = dr.Kind == ukDelete ? dr.NewValues.empty() : dr.NewValues.size() == w;
        if (!okOld || !okNew) throw EVariantError(QStringLiteral("Registro de cambios mal formado"));
        d.Records.push_back(std::move(dr));
    }
    return d;
}

} // namespace

TDelta DeltaFromVariant(const Variant& v) {
    return deltaFrom(v, nullptr);
}

TDelta DeltaFromVariant(Variant&& v) {
    return deltaFrom(v, &v);
}

Variant ErrorsToVariant(const std::vector<TReconcileErrorInfo>& e) {
    TVariantArray out;
    for (const auto& x : e)
        out.push_back(VarArrayOf({x.RecordIndex, x.ErrorCode, x.Message}));
    return Variant::Array(std::move(out));
}

std::vector<TReconcileErrorInfo> ErrorsFromVariant(const Variant& v) {
    std::vector<TReconcileErrorInfo> out;
    if (v.IsEmpty()) return out;
    if (!v.IsArray()) throw EVariantError(QStringLiteral("Lista de errores mal formada"));
    for (const auto& x : v.Items()) {
        TReconcileErrorInfo r;
        r.RecordIndex = at(x, 0).AsInteger();
        r.ErrorCode = at(x, 1).AsInteger();
        r.Message = at(x, 2).AsString();
        out.push_back(r);
    }
    return out;
}
