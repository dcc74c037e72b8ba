// Parameters of statements: typed values, lookup by name and the ":NAME" parser.
#include "DB.h"

namespace {

// Letters and digits are tested by Unicode class, and the first position has no special rule, so
// ":1" names a parameter just as ":id" does.
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

} // namespace

// An empty variant unbinds the parameter and is stored as Null. The type is inferred only while it
// is still ftUnknown, so the first recognised value fixes it: after an integer, a later string
// leaves DataType at ftInteger.
void TParam::SetValue(const Variant& v) {
    Bound = !v.IsEmpty();
    if (DataType == ftUnknown) {
        switch (v.VarType()) {
        case varSmallint:
        case varByte:
            DataType = ftSmallint;
            break;
        case varInteger:
            DataType = ftInteger;
            break;
        case varDouble:
            DataType = ftFloat;
            break;
        case varDate:
            DataType = ftDateTime;
            break;
        case varBoolean:
            DataType = ftBoolean;
            break;
        case varString:
        case varOleStr:
        case varUString:
            DataType = ftString;
            break;
        case varInt64:
            DataType = ftLargeint;
            break;
        // The type stays ftUnknown here, so a later value can still decide it.
        default:
            break;
        }
    }
    m_value = v.IsEmpty() ? Null() : v;
}

// The typed getters turn Null into a neutral value (empty string, 0, false) before any conversion
// is tried. Callers that must tell Null from a real zero need IsNull().
QString TParam::AsString() const {
    return IsNull() ? QString() : m_value.AsString();
}
int TParam::AsInteger() const {
    return IsNull() ? 0 : m_value.AsInteger();
}
qint64 TParam::AsLargeInt() const {
    return IsNull() ? 0 : m_value.AsInt64();
}
double TParam::AsFloat() const {
    return IsNull() ? 0.0 : m_value.AsDouble();
}
TDateTime TParam::AsDateTime() const {
    return IsNull() ? TDateTime(0.0) : m_value.AsDateTime();
}
bool TParam::AsBoolean() const {
    return IsNull() ? false : m_value.AsBoolean();
}

void TParam::Assign(const TParam& o) {
    Name = o.Name;
    DataType = o.DataType;
    ParamType = o.ParamType;
    Size = o.Size;
    Bound = o.Bound;
    m_value = o.m_value;
}

// Takes type and value from the field, but keeps a name that is already set. A Null field still
// counts as bound, while a null pointer changes nothing.
void TParam::AssignField(const TField* f) {
    if (!f) return;
    DataType = f->DataType();
    if (Name.isEmpty()) Name = f->FieldName();
    m_value = f->IsNull() ? Null() : f->AsVariant();
    Bound = true;
}

// Unlike SetValue, this marks the parameter bound even when v is empty, and the field's type
// replaces the current one.
void TParam::AssignFieldValue(const TField* f, const Variant& v) {
    if (f) DataType = f->DataType();
    m_value = v.IsEmpty() ? Null() : v;
    Bound = true;
}

TParam& TParams::Items(int i) {
    if (i < 0 || i >= Count()) throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(i));
    return *m_items[i];
}

const TParam& TParams::Items(int i) const {
    if (i < 0 || i >= Count()) throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(i));
    return *m_items[i];
}

// Case is ignored and the first match wins. The list keeps ownership of the returned object.
TParam* TParams::FindParam(const QString& name) const {
    for (const auto& p : m_items)
        if (p->Name.compare(name, Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(const QString& name) const {
    TParam* p = FindParam(name);
    if (!p) DatabaseError(QStringLiteral("No se encontró el parámetro '%1'").arg(name));
    return *p;
}

// Duplicate names are not checked. Each parameter is its own heap object, so the returned
// reference survives later growth of the list, until that parameter is removed.
TParam& TParams::CreateParam(TFieldType type, const QString& name, TParamType ptype) {
    m_items.push_back(std::make_unique<TParam>(name, type, ptype));
    return *m_items.back();
}

TParam& TParams::AddParam(const TParam& p) {
    m_items.push_back(std::make_unique<TParam>());
    m_items.back()->Assign(p);
    return *m_items.back();
}

// Matches by address, not by name, and destroys the object, so p dangles afterwards.
void TParams::RemoveParam(const TParam* p) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (it->get() == p) {
            m_items.erase(it);
            return;
        }
}

void TParams::Assign(const TParams& other) {
    m_items.clear();
    for (const auto& p : other.m_items)
        AddParam(*p);
}

void TParams::AssignValues(const TParams& other) {
    for (auto& p : m_items)
        if (TParam* o = other.FindParam(p->Name)) {
            // Assign overwrites Name too, and the match ignores case, so this list's own spelling
            // is saved and put back: "ID" stays "ID" when the source has "id". Type, direction,
            // size and Bound do come across.
            QString name = p->Name;
            p->Assign(*o);
            p->Name = name;
        }
}

// Compares position by position, with case-sensitive names, unlike FindParam. Size and Bound play
// no part.
bool TParams::IsEqual(const TParams& other) const {
    if (Count() != other.Count()) return false;
    for (int i = 0; i < Count(); ++i) {
        const TParam& a = *m_items[i];
        const TParam& b = *other.m_items[i];
        if (a.Name != b.Name || a.DataType != b.DataType || a.ParamType != b.ParamType) return false;
        if (a.IsNull() != b.IsNull()) return false;
        if (!a.IsNull() && !a.Value().Equals(b.Value())) return false;
    }
    return true;
}

Variant TParams::ParamValues(const QString& names) const {
    QStringList list = names.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // A single name yields the bare value, not a one-element array.
    if (list.size() == 1) return ParamByName(list[0].trimmed()).Value();
    TVariantArray out;
    for (const QString& n : list)
        out.push_back(ParamByName(n.trimmed()).Value());
    return VarArrayOf(out);
}

void TParams::SetParamValues(const QString& names, const Variant& values) {
    QStringList list = names.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // One name with an array value falls through to the loop and takes element 0.
    if (list.size() == 1 && !values.IsArray()) return ParamByName(list[0].trimmed()).SetValue(values);
    for (int i = 0; i < list.size(); ++i)
        ParamByName(list[i].trimmed()).SetValue(values[i]);
}

// Rewrites each named parameter to "?". With doCreate, "a=:X or b=:x" becomes "a=? or b=?" with
// one parameter X, while occurrences receives X and x, one entry per "?" in order, so positions
// can be mapped back to names.
QString TParams::ParseSQL(const QString& sql, bool doCreate, QStringList* occurrences) {
    if (doCreate) Clear();
    if (occurrences) occurrences->clear();
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    QChar quote; // the quote we are inside, or null
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            // A doubled quote, as in 'it''s', closes and at once reopens the literal, so it needs
            // no special case.
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
            continue;
        }
        if (c != QLatin1Char(':')) {
            out += c;
            continue;
        }
        // "::" is a cast (or an escaped colon): no parameter, kept as written.
        if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            out += QStringLiteral("::");
            ++i;
            continue;
        }
        QString name;
        qsizetype j = i + 1;
        if (j < n && (sql[j] == QLatin1Char('"') || sql[j] == QLatin1Char('\''))) {
            QChar q = sql[j];
            qsizetype k = sql.indexOf(q, j + 1);
            // An unclosed quoted name runs to the end of the text.
            if (k < 0) k = n;
            name = sql.mid(j + 1, k - j - 1);
            j = k + 1;
        } else {
            while (j < n && isNameChar(sql[j]))
                ++j;
            name = sql.mid(i + 1, j - i - 1);
        }
        if (name.isEmpty()) { // a lone colon (":=" and the like) is text
            out += c;
            continue;
        }
        if (doCreate && !FindParam(name)) CreateParam(ftUnknown, name, ptUnknown);
        if (occurrences) occurrences->append(name);
        out += QLatin1Char('?');
        // The loop's ++i then lands on j, the first character after the name. In "a=:id," the
        // colon is at 2 and j is 5, so i becomes 4 and scanning resumes at the comma.
        i = j - 1;
    }
    return out;
}

// Size and Bound are not carried in the packet.
TPacketParams TParams::ToPacket() const {
    TPacketParams out;
    for (const auto& p : m_items) {
        TPacketParam pp;
        pp.Name = p->Name;
        pp.DataType = p->DataType;
        pp.ParamType = p->ParamType;
        pp.Value = p->Value();
        out.push_back(pp);
    }
    return out;
}

void TParams::FromPacket(const TPacketParams& pp) {
    Clear();
    for (const TPacketParam& p : pp) {
        TParam& np = CreateParam(p.DataType, p.Name, p.ParamType);
        // SetValue works out Bound again from the value, and infers a type only if the packet's
        // was ftUnknown.
        np.SetValue(p.Value);
    }
}
