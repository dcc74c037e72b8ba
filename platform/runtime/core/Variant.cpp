#include "Variant.h"

#include "SysUtils.h"

#include <cmath>

namespace {

// Banker's rounding, as the component library rounds a double converted to an integer.
qint64 roundHalfEven(double d) {
    double r = std::nearbyint(d); // default rounding mode: to nearest, ties to even
    return static_cast<qint64>(r);
}

bool textToDouble(const QString& s, double& out) {
    QString t = s.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    out = t.toDouble(&ok);
    if (ok) return true;
    // The process's decimal separator, as the conversion of the component library honours it.
    QChar dec = FormatSettings().DecimalSeparator;
    if (dec != QLatin1Char('.')) {
        QString u = t;
        u.replace(dec, QLatin1Char('.'));
        out = u.toDouble(&ok);
        if (ok && !t.contains(QLatin1Char('.'))) return true;
    }
    return false;
}

bool textToBool(const QString& s, bool& out) {
    QString t = s.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        out = true;
        return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        out = false;
        return true;
    }
    double d;
    if (textToDouble(t, d)) {
        out = d != 0;
        return true;
    }
    return false;
}

} // namespace

Variant Variant::FromBytes(const QByteArray& b) {
    Variant v;
    v.m_type = varArray | varByte;
    v.m_b = std::make_shared<QByteArray>(b);
    return v;
}

Variant Variant::Null() {
    Variant v;
    v.m_type = varNull;
    return v;
}

Variant Variant::Array(TVariantArray items) {
    Variant v;
    v.m_type = varArray | varVariant;
    v.m_a = std::make_shared<TVariantArray>(std::move(items));
    return v;
}

bool Variant::IsNumeric() const {
    switch (m_type) {
    case varSmallint:
    case varInteger:
    case varInt64:
    case varDouble:
    case varByte:
        return true;
    default:
        return false;
    }
}

bool Variant::IsOrdinal() const {
    switch (m_type) {
    case varSmallint:
    case varInteger:
    case varInt64:
    case varByte:
    case varBoolean:
        return true;
    default:
        return false;
    }
}

QString Variant::TypeName(TVarType t) {
    if (t & varArray) return QStringLiteral("Array ") + TypeName(t & varTypeMask);
    switch (t) {
    case varEmpty:
        return QStringLiteral("(Empty)");
    case varNull:
        return QStringLiteral("(Null)");
    case varSmallint:
        return QStringLiteral("Smallint");
    case varInteger:
        return QStringLiteral("Integer");
    case varDouble:
        return QStringLiteral("Double");
    case varDate:
        return QStringLiteral("Date");
    case varOleStr:
        return QStringLiteral("OleStr");
    case varBoolean:
        return QStringLiteral("Boolean");
    case varVariant:
        return QStringLiteral("Variant");
    case varByte:
        return QStringLiteral("Byte");
    case varInt64:
        return QStringLiteral("Int64");
    case varString:
        return QStringLiteral("String");
    case varUString:
        return QStringLiteral("UnicodeString");
    default:
        return QStringLiteral("Unknown");
    }
}

void Variant::castError(TVarType to) const {
    throw EVariantTypeCastError(QStringLiteral("No se puede convertir un variant de tipo (%1) al tipo (%2)")
                                    .arg(TypeName(m_type).remove(QLatin1Char('(')).remove(QLatin1Char(')')),
                                         TypeName(to).remove(QLatin1Char('(')).remove(QLatin1Char(')'))));
}

qint64 Variant::AsInt64() const {
    switch (m_type) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varInt64:
    case varByte:
        return m_i;
    case varBoolean:
        return m_i ? -1 : 0;
    case varDouble:
    case varDate:
        if (!std::isfinite(m_d) || std::fabs(m_d) > 9.2e18) castError(varInt64);
        return roundHalfEven(m_d);
    case varOleStr:
    case varString:
    case varUString: {
        QString t = m_s->trimmed();
        bool ok = false;
        qint64 r = t.toLongLong(&ok);
        if (ok) return r;
        double d;
        if (textToDouble(t, d) && std::isfinite(d) && std::fabs(d) < 9.2e18) return roundHalfEven(d);
        bool b;
        if (textToBool(t, b)) return b ? -1 : 0;
        castError(varInteger);
    }
    default:
        castError(varInteger);
    }
}

int Variant::AsInteger() const {
    qint64 v = AsInt64();
    if (v < INT32_MIN || v > INT32_MAX) castError(varInteger);
    return static_cast<int>(v);
}

short Variant::AsSmallint() const {
    qint64 v = AsInt64();
    if (v < INT16_MIN || v > INT16_MAX) castError(varSmallint);
    return static_cast<short>(v);
}

double Variant::AsDouble() const {
    switch (m_type) {
    case varEmpty:
        return 0.0;
    case varSmallint:
    case varInteger:
    case varInt64:
    case varByte:
        return static_cast<double>(m_i);
    case varBoolean:
        return m_i ? -1.0 : 0.0;
    case varDouble:
    case varDate:
        return m_d;
    case varOleStr:
    case varString:
    case varUString: {
        double d;
        if (textToDouble(*m_s, d)) return d;
        bool b;
        if (textToBool(*m_s, b)) return b ? -1.0 : 0.0;
        castError(varDouble);
    }
    default:
        castError(varDouble);
    }
}

bool Variant::AsBoolean() const {
    switch (m_type) {
    case varEmpty:
        return false;
    case varSmallint:
    case varInteger:
    case varInt64:
    case varByte:
    case varBoolean:
        return m_i != 0;
    case varDouble:
    case varDate:
        return m_d != 0.0;
    case varOleStr:
    case varString:
    case varUString: {
        bool b;
        if (textToBool(*m_s, b)) return b;
        castError(varBoolean);
    }
    default:
        castError(varBoolean);
    }
}

QString Variant::AsString() const {
    switch (m_type) {
    case varEmpty:
        return QString();
    case varSmallint:
    case varInteger:
    case varInt64:
    case varByte:
        return QString::number(m_i);
    case varBoolean:
        return m_i ? QStringLiteral("True") : QStringLiteral("False");
    case varDouble:
        return FloatToStr(m_d);
    case varDate:
        return DateTimeToStr(TDateTime(m_d));
    case varOleStr:
    case varString:
    case varUString:
        return *m_s;
    default:
        castError(varOleStr);
    }
}

TDateTime Variant::AsDateTime() const {
    switch (m_type) {
    case varEmpty:
        return TDateTime(0.0);
    case varSmallint:
    case varInteger:
    case varInt64:
    case varByte:
        return TDateTime(static_cast<double>(m_i));
    case varDouble:
    case varDate:
        return TDateTime(m_d);
    case varOleStr:
    case varString:
    case varUString: {
        TDateTime dt;
        if (TryStrToDateTime(*m_s, dt)) return dt;
        castError(varDate);
    }
    default:
        castError(varDate);
    }
}

QByteArray Variant::AsBytes() const {
    switch (m_type) {
    case varEmpty:
        return QByteArray();
    case varArray | varByte:
        return *m_b;
    case varOleStr:
    case varString:
    case varUString:
        return m_s->toUtf8();
    default:
        castError(varArray | varByte);
    }
}

int Variant::ArrayHighBound() const {
    if (m_type == (varArray | varByte)) return static_cast<int>(m_b->size()) - 1;
    if (!(m_type & varArray) || !m_a) throw EVariantError(QStringLiteral("El variant no es un arreglo"));
    return static_cast<int>(m_a->size()) - 1;
}

const TVariantArray& Variant::Items() const {
    if (!(m_type & varArray) || !m_a) throw EVariantError(QStringLiteral("El variant no es un arreglo"));
    return *m_a;
}

TVariantArray& Variant::Items() {
    if (!(m_type & varArray) || !m_a) throw EVariantError(QStringLiteral("El variant no es un arreglo"));
    detach();
    return *m_a;
}

const Variant& Variant::operator[](int index) const {
    const TVariantArray& a = Items();
    if (index < 0 || index >= static_cast<int>(a.size()))
        throw EVariantBadIndexError(QStringLiteral("Índice del variant o del arreglo fuera de rango"));
    return a[static_cast<size_t>(index)];
}

Variant& Variant::operator[](int index) {
    TVariantArray& a = Items();
    if (index < 0 || index >= static_cast<int>(a.size()))
        throw EVariantBadIndexError(QStringLiteral("Índice del variant o del arreglo fuera de rango"));
    return a[static_cast<size_t>(index)];
}

void Variant::detach() {
    // Arrays have value semantics, as the component library copies a variant array on assignment.
    if (m_a && m_a.use_count() > 1) m_a = std::make_shared<TVariantArray>(*m_a);
}

int Variant::Compare(const Variant& o) const {
    auto rank = [](const Variant& v) { return v.IsNull() ? 0 : v.IsEmpty() ? 1 : 2; };
    int ra = rank(*this), rb = rank(o);
    if (ra < 2 || rb < 2) {
        if (ra == rb) return 0;
        // Unassigned against a value compares as 0 or "" would.
        if (ra == 1 && rb == 2) {
            if (o.IsText()) return o.m_s->isEmpty() ? 0 : -1;
            if (o.IsNumeric() || o.m_type == varBoolean || o.m_type == varDate) {
                double d = o.AsDouble();
                return d > 0 ? -1 : d < 0 ? 1 : 0;
            }
            return -1;
        }
        if (ra == 2 && rb == 1) return -o.Compare(*this);
        return ra < rb ? -1 : 1;
    }
    if (IsArray() || o.IsArray()) {
        if (IsBytes() && o.IsBytes()) return *m_b < *o.m_b ? -1 : (*m_b == *o.m_b ? 0 : 1);
        if (m_type != o.m_type) castError(o.m_type);
        const auto& a = *m_a;
        const auto& b = *o.m_a;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (int c = a[i].Compare(b[i])) return c;
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
    if (IsText() && o.IsText()) {
        int c = QString::compare(*m_s, *o.m_s, Qt::CaseSensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (m_type == varBoolean && o.m_type == varBoolean) return m_i == o.m_i ? 0 : (m_i ? 1 : -1);
    // Mixed or numeric: compare as numbers (text is converted, raising when it is not a number).
    if (IsOrdinal() && o.IsOrdinal()) {
        qint64 a = AsInt64(), b = o.AsInt64();
        return a < b ? -1 : a > b ? 1 : 0;
    }
    double a = AsDouble(), b = o.AsDouble();
    return a < b ? -1 : a > b ? 1 : 0;
}

bool Variant::Equals(const Variant& o) const {
    if (IsNull() || o.IsNull()) return IsNull() && o.IsNull();
    return Compare(o) == 0;
}

Variant VarArrayOf(std::initializer_list<Variant> items) {
    return Variant::Array(TVariantArray(items));
}
Variant VarArrayOf(const TVariantArray& items) {
    return Variant::Array(items);
}

Variant VarArrayCreate(int low, int high, TVarType elem) {
    if (low != 0)
        throw EVariantError(QStringLiteral("Solo se admiten arreglos variant que empiezan en cero"));
    if (high < -1) throw EVariantError(QStringLiteral("Límites de arreglo variant no válidos"));
    if (elem == varByte) return Variant::FromBytes(QByteArray(high + 1, '\0'));
    return Variant::Array(TVariantArray(static_cast<size_t>(high + 1)));
}

Variant Null() {
    return Variant::Null();
}
Variant Unassigned() {
    return Variant();
}

QString VarToStr(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return QString();
    return v.AsString();
}

Variant VarAsType(const Variant& v, TVarType t) {
    switch (t) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant::Null();
    case varSmallint:
        return Variant(v.AsSmallint());
    case varInteger:
        return Variant(v.AsInteger());
    case varInt64:
        return Variant(v.AsInt64());
    case varDouble:
        return Variant(v.AsDouble());
    case varDate:
        return Variant(v.AsDateTime());
    case varBoolean:
        return Variant(v.AsBoolean());
    case varOleStr:
    case varString:
    case varUString:
        return Variant(v.AsString(), t);
    default:
        throw EVariantTypeCastError(QStringLiteral("Conversión de tipo variant no válida"));
    }
}
