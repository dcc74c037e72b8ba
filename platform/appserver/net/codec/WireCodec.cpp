#include "WireCodec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

[[noreturn]] void fail(const QString& what) {
    throw EWireError(QStringLiteral("Mensaje mal formado: %1").arg(what));
}

// CBOR major types.
enum : quint8 { kUint = 0, kNint = 1, kBytes = 2, kText = 3, kArray = 4, kMap = 5, kTag = 6, kSimple = 7 };
constexpr quint8 kFalse = 0xF4, kTrue = 0xF5, kNull = 0xF6, kUndefined = 0xF7, kFloat64 = 0xFB, kBreak = 0xFF;

// ---- encoding ----
// Written by hand rather than through QCborStreamWriter: a data packet of a whole table is a million values,
// and the per-value cost is what the user waits for.

class Writer {
public:
    explicit Writer(QByteArray& out) : m_out(out) {}

    void head(quint8 major, quint64 v) {
        char b[9];
        int n;
        const quint8 m = quint8(major << 5);
        if (v < 24) {
            b[0] = char(m | v);
            n = 1;
        } else if (v <= 0xFF) {
            b[0] = char(m | 24);
            b[1] = char(v);
            n = 2;
        } else if (v <= 0xFFFF) {
            b[0] = char(m | 25);
            qToBigEndian(quint16(v), b + 1);
            n = 3;
        } else if (v <= 0xFFFFFFFFu) {
            b[0] = char(m | 26);
            qToBigEndian(quint32(v), b + 1);
            n = 5;
        } else {
            b[0] = char(m | 27);
            qToBigEndian(quint64(v), b + 1);
            n = 9;
        }
        m_out.append(b, n);
    }
    void byte(quint8 b) { m_out.append(char(b)); }
    void integer(qint64 v) {
        if (v >= 0)
            head(kUint, quint64(v));
        else
            head(kNint, quint64(-1 - v));
    }
    void tag(quint64 t) { head(kTag, t); }
    void real(double d) {
        char b[9];
        b[0] = char(kFloat64);
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        qToBigEndian(bits, b + 1);
        m_out.append(b, 9);
    }
    void text(const QString& s) {
        const QChar* c = s.constData();
        const qsizetype n = s.size();
        qsizetype i = 0;
        while (i < n && c[i].unicode() < 0x80)
            ++i;
        if (i == n) { // plain ASCII: the UTF-8 bytes are the characters
            head(kText, quint64(n));
            qsizetype at = m_out.size();
            m_out.resize(at + n);
            char* dst = m_out.data() + at;
            for (qsizetype k = 0; k < n; ++k)
                dst[k] = char(c[k].unicode());
            return;
        }
        QByteArray u = s.toUtf8();
        head(kText, quint64(u.size()));
        m_out.append(u);
    }
    void bytes(const QByteArray& b) {
        head(kBytes, quint64(b.size()));
        m_out.append(b);
    }

    void variant(const Variant& v) {
        switch (v.VarType()) {
        case varEmpty:
            byte(kUndefined);
            return;
        case varNull:
            byte(kNull);
            return;
        case varBoolean:
            byte(v.AsBoolean() ? kTrue : kFalse);
            return;
        case varInteger:
            integer(v.AsInteger());
            return;
        case varSmallint:
            tag(WireTag::Smallint);
            integer(v.AsSmallint());
            return;
        case varInt64:
            tag(WireTag::Int64);
            integer(v.AsInt64());
            return;
        case varDouble:
            real(v.AsDouble());
            return;
        case varDate:
            tag(WireTag::Date);
            real(v.AsDateTime().Val);
            return;
        case varOleStr:
            text(v.AsString());
            return;
        case varString:
            tag(WireTag::String);
            text(v.AsString());
            return;
        case varUString:
            tag(WireTag::UString);
            text(v.AsString());
            return;
        case varArray | varByte:
            bytes(v.AsBytes());
            return;
        case varArray | varVariant:
            args(v.Items());
            return;
        default:
            throw EWireError(
                QStringLiteral("Tipo de variante que no se puede transmitir: %1").arg(v.VarType()));
        }
    }
    void args(const TVariantArray& items) {
        head(kArray, items.size());
        for (const Variant& item : items)
            variant(item);
    }
    void key(const char* k) {
        const qsizetype n = qsizetype(std::strlen(k));
        head(kText, quint64(n));
        m_out.append(k, n);
    }

private:
    QByteArray& m_out;
};

// ---- decoding ----

double halfToDouble(quint16 h) {
    const int exp = (h >> 10) & 0x1F;
    const int mant = h & 0x3FF;
    double v;
    if (exp == 0)
        v = std::ldexp(mant, -24);
    else if (exp != 31)
        v = std::ldexp(mant + 1024, exp - 25);
    else
        v = mant == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    return (h & 0x8000) ? -v : v;
}

// Reads a frame's values, or, measuring, walks them as it would read them and charges the memory they would
// take without making any (the keys of a message's maps apart), so a frame past its budget is refused before
// anything is allocated for it.
class Decoder {
public:
    Decoder(const QByteArray& data, const TWireLimits& limits, bool measuring = false)
        : m_p(reinterpret_cast<const quint8*>(data.constData())), m_end(m_p + data.size()), m_limits(limits),
          m_measuring(measuring) {
        if (data.isEmpty()) fail(QStringLiteral("mensaje vacío"));
        if (data.size() > limits.MaxFrame) fail(QStringLiteral("mensaje demasiado grande"));
    }

    Variant value(int depth) {
        if (depth > m_limits.MaxDepth) fail(QStringLiteral("anidamiento demasiado profundo"));
        if (++m_items > m_limits.MaxItems)
            fail(QStringLiteral("demasiados valores (el máximo es %1)").arg(m_limits.MaxItems));
        // The value's slot in its array (or the caller's), before anything else of it; a definite array set
        // its elements' slots aside already.
        if (m_reserved >= kSlotBytes)
            m_reserved -= kSlotBytes;
        else
            charge(kSlotBytes);
        const quint8 ib = peek();
        const quint8 major = ib >> 5;
        switch (major) {
        case kUint:
        case kNint: {
            qint64 n = integer();
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                fail(QStringLiteral("entero fuera de rango"));
            return Variant(static_cast<int>(n));
        }
        case kBytes: {
            QByteArray b = bytes();
            return m_measuring ? Variant() : Variant::FromBytes(b);
        }
        case kText: {
            QString t = text(!m_measuring);
            return m_measuring ? Variant() : Variant(t);
        }
        case kArray: {
            charge(kBlockBytes);
            TVariantArray items;
            array(depth, items);
            return m_measuring ? Variant() : Variant::Array(std::move(items));
        }
        case kMap:
            fail(QStringLiteral("un mapa no es un valor"));
        case kTag:
            return tagged();
        default:
            break;
        }
        switch (ib) {
        case kFalse:
            ++m_p;
            return Variant(false);
        case kTrue:
            ++m_p;
            return Variant(true);
        case kNull:
            ++m_p;
            return Variant::Null();
        case kUndefined:
            ++m_p;
            return Variant();
        case 0xF9:
        case 0xFA:
        case 0xFB:
            return Variant(real());
        case kBreak:
            fail(QStringLiteral("fin de lista inesperado"));
        default:
            fail(QStringLiteral("valor simple desconocido"));
        }
    }

    void array(int depth, TVariantArray& items) {
        quint64 n;
        bool indefinite = containerHead(kArray, n);
        if (!indefinite) {
            // Each element counts against the budget: a count beyond what is left is refused unread.
            if (n > quint64(qMax<qint64>(0, m_limits.MaxItems - m_items)))
                fail(QStringLiteral("demasiados valores (el máximo es %1)").arg(m_limits.MaxItems));
            // The slots are reserved at once: the count is checked against the memory left first (each
            // element then takes its slot from what was set aside here).
            if (m_limits.MaxMemory > 0 &&
                n > quint64(qMax<qint64>(0, m_limits.MaxMemory - m_memory)) / kSlotBytes)
                tooMuchMemory();
            m_reserved += qint64(n) * kSlotBytes;
            m_memory += qint64(n) * kSlotBytes;
            if (!m_measuring) items.reserve(size_t(n));
            for (quint64 i = 0; i < n; ++i)
                element(depth, items);
        } else {
            while (peek() != kBreak)
                element(depth, items);
            ++m_p;
        }
    }

    void element(int depth, TVariantArray& items) {
        Variant v = value(depth + 1);
        if (!m_measuring) items.push_back(std::move(v));
    }

    qint64 integer() {
        const quint8 major = peek() >> 5;
        if (major != kUint && major != kNint) fail(QStringLiteral("se esperaba un entero"));
        quint64 u = argument();
        if (u > quint64(std::numeric_limits<qint64>::max())) fail(QStringLiteral("entero fuera de rango"));
        return major == kUint ? qint64(u) : -1 - qint64(u);
    }

    bool boolean() {
        const quint8 ib = peek();
        if (ib != kTrue && ib != kFalse) fail(QStringLiteral("se esperaba un valor lógico"));
        ++m_p;
        return ib == kTrue;
    }

    quint64 unsignedValue() {
        if ((peek() >> 5) != kUint) fail(QStringLiteral("se esperaba un entero sin signo"));
        return argument();
    }

    double real() {
        const quint8 ib = peek();
        ++m_p;
        if (ib == 0xF9) return halfToDouble(qFromBigEndian<quint16>(take(2)));
        if (ib == 0xFA) {
            quint32 bits = qFromBigEndian<quint32>(take(4));
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return double(f);
        }
        if (ib == 0xFB) {
            quint64 bits = qFromBigEndian<quint64>(take(8));
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        --m_p;
        fail(QStringLiteral("se esperaba un número real"));
    }

    // make false: walked and charged only.
    QString text(bool make = true) {
        if ((peek() >> 5) != kText) fail(QStringLiteral("se esperaba un texto"));
        if ((peek() & 0x1F) != 31) {
            quint64 n = argument();
            const char* p = take(n);
            charge(kBlockBytes + kStringBytes + 2 * qint64(n)); // UTF-16: at most two bytes per UTF-8 byte
            return make ? utf8(p, qsizetype(n)) : QString();
        }
        ++m_p; // indefinite: definite chunks up to the break
        QByteArray all;
        while (peek() != kBreak) {
            if ((peek() >> 5) != kText || (peek() & 0x1F) == 31)
                fail(QStringLiteral("trozo de texto no válido"));
            quint64 n = argument();
            const char* p = take(n);
            charge(3 * qint64(n)); // the gathered bytes and their UTF-16 form
            if (make) all.append(p, qsizetype(n));
        }
        ++m_p;
        charge(kBlockBytes + kStringBytes);
        return make ? utf8(all.constData(), all.size()) : QString();
    }

    QByteArray bytes() {
        if ((peek() >> 5) != kBytes) fail(QStringLiteral("se esperaban bytes"));
        if ((peek() & 0x1F) != 31) {
            quint64 n = argument();
            const char* p = take(n);
            charge(kBlockBytes + kStringBytes + qint64(n));
            return m_measuring ? QByteArray() : QByteArray(p, qsizetype(n));
        }
        ++m_p;
        QByteArray all;
        while (peek() != kBreak) {
            if ((peek() >> 5) != kBytes || (peek() & 0x1F) == 31)
                fail(QStringLiteral("trozo de bytes no válido"));
            quint64 n = argument();
            const char* p = take(n);
            charge(qint64(n));
            if (!m_measuring) all.append(p, qsizetype(n));
        }
        ++m_p;
        charge(kBlockBytes + kStringBytes);
        return all;
    }

    Variant tagged() {
        quint64 tag = argument();
        switch (tag) {
        case WireTag::Smallint: {
            qint64 n = integer();
            if (n < std::numeric_limits<short>::min() || n > std::numeric_limits<short>::max())
                fail(QStringLiteral("entero corto fuera de rango"));
            return Variant(static_cast<short>(n));
        }
        case WireTag::Int64:
            return Variant(integer());
        case WireTag::Date:
            return Variant(TDateTime(real()));
        case WireTag::String:
        case WireTag::UString: {
            QString t = text(!m_measuring);
            if (m_measuring) return {};
            return Variant(t, tag == WireTag::String ? varString : varUString);
        }
        default:
            fail(QStringLiteral("etiqueta desconocida %1").arg(tag));
        }
    }

    // Reads a map whose keys are texts, calling field(key) with the reader on each value; a key seen twice is
    // refused.
    template <typename F> void map(F&& field) {
        if ((peek() >> 5) != kMap) fail(QStringLiteral("se esperaba un mapa"));
        quint64 n;
        bool indefinite = containerHead(kMap, n);
        QStringList seen;
        for (quint64 i = 0; indefinite ? peek() != kBreak : i < n; ++i) {
            QString k = text();
            if (seen.contains(k)) fail(QStringLiteral("clave repetida \"%1\"").arg(k));
            seen << k;
            field(k);
        }
        if (indefinite) ++m_p;
    }

    void finish() const {
        if (m_p != m_end) fail(QStringLiteral("datos sobrantes tras el valor"));
    }

    bool Measuring() const { return m_measuring; }
    // What the values read so far take, or would take when measuring.
    qint64 Memory() const { return m_memory; }

    // True when the frame's values might take more memory than its budget: no byte of a frame makes more
    // than an empty text does (its slot, its block and its characters' header), so a smaller frame is read
    // at once and a larger one measured first.
    static bool MayExceed(const QByteArray& data, const TWireLimits& limits) {
        return limits.MaxMemory > 0 &&
               qint64(data.size()) > limits.MaxMemory / (kSlotBytes + kBlockBytes + kStringBytes);
    }

private:
    // What the values cost as the decoder makes them: a Variant's slot, the shared block behind a text, a
    // byte string or an array, and the header of a text's or a byte string's characters.
    static constexpr qint64 kSlotBytes = qint64(sizeof(Variant));
    static constexpr qint64 kBlockBytes = 48;
    static constexpr qint64 kStringBytes = 32;

    void charge(qint64 bytes) {
        m_memory += bytes;
        if (m_limits.MaxMemory > 0 && m_memory > m_limits.MaxMemory) tooMuchMemory();
    }
    [[noreturn]] void tooMuchMemory() const {
        fail(QStringLiteral("los valores ocupan demasiada memoria (el máximo es %1 KB por mensaje)")
                 .arg(m_limits.MaxMemory / 1024));
    }

    quint8 peek() const {
        if (m_p >= m_end) fail(QStringLiteral("faltan datos"));
        return *m_p;
    }
    const char* take(quint64 n) {
        if (n > quint64(m_end - m_p)) fail(QStringLiteral("faltan datos"));
        const char* at = reinterpret_cast<const char*>(m_p);
        m_p += n;
        return at;
    }
    // The head's argument: the value itself, a length or a count.
    quint64 argument() {
        const quint8 ai = peek() & 0x1F;
        ++m_p;
        if (ai < 24) return ai;
        switch (ai) {
        case 24:
            return quint8(*take(1));
        case 25:
            return qFromBigEndian<quint16>(take(2));
        case 26:
            return qFromBigEndian<quint32>(take(4));
        case 27:
            return qFromBigEndian<quint64>(take(8));
        default:
            --m_p;
            fail(QStringLiteral("codificación de longitud no válida"));
        }
    }
    // An array or map head; true when of indefinite length. A definite length beyond the bytes left is
    // refused before anything is reserved for it (every element takes at least one byte).
    bool containerHead(quint8 major, quint64& n) {
        if ((peek() >> 5) != major)
            fail(major == kArray ? QStringLiteral("se esperaba una lista")
                                 : QStringLiteral("se esperaba un mapa"));
        if ((peek() & 0x1F) == 31) {
            ++m_p;
            n = 0;
            return true;
        }
        n = argument();
        if (n > quint64(m_end - m_p)) fail(QStringLiteral("longitud imposible"));
        return false;
    }
    static QString utf8(const char* p, qsizetype n) {
        qsizetype i = 0;
        while (i < n && quint8(p[i]) < 0x80)
            ++i;
        if (i == n) return QString::fromLatin1(p, n);
        QStringDecoder dec(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        QString s = dec.decode(QByteArrayView(p, n));
        if (dec.hasError()) fail(QStringLiteral("texto UTF-8 no válido"));
        return s;
    }

    const quint8* m_p;
    const quint8* m_end;
    TWireLimits m_limits;
    qint64 m_items = 0;
    qint64 m_memory = 0;   // charged so far
    qint64 m_reserved = 0; // slots of definite arrays' elements, set aside but not yet used
    const bool m_measuring;
};

// Reads one message: measured first (and refused unmade) when its values might take more than the budget.
template <typename T, typename F>
T decodeMeasured(const QByteArray& cbor, const TWireLimits& limits, F read) {
    if (Decoder::MayExceed(cbor, limits)) {
        Decoder measure(cbor, limits, true);
        read(measure);
    }
    Decoder d(cbor, limits);
    return read(d);
}

TVariantArray readArgs(Decoder& d) {
    TVariantArray args;
    d.array(0, args);
    return args;
}

[[noreturn]] void missing(const char* key) {
    fail(QStringLiteral("falta \"%1\"").arg(QLatin1String(key)));
}

TWireRequest readRequest(Decoder& d) {
    TWireRequest r;
    bool hasId = false, hasMethod = false, hasArgs = false;
    d.map([&](const QString& key) {
        if (key == QLatin1String("id")) {
            r.Id = d.unsignedValue();
            hasId = true;
        } else if (key == QLatin1String("method")) {
            r.Method = d.text();
            hasMethod = true;
        } else if (key == QLatin1String("args")) {
            r.Args = readArgs(d);
            hasArgs = true;
        } else if (key == QLatin1String("stream")) {
            r.Stream = d.boolean();
        } else {
            fail(QStringLiteral("clave desconocida \"%1\"").arg(key));
        }
    });
    d.finish();
    if (!hasId) missing("id");
    if (!hasMethod || r.Method.isEmpty()) missing("method");
    if (!hasArgs) missing("args");
    return r;
}

TWireResponse readResponse(Decoder& d) {
    TWireResponse r;
    bool hasId = false, hasResult = false, hasArgs = false;
    TWirePart part = TWirePart::Whole;
    d.map([&](const QString& key) {
        if (key == QLatin1String("id")) {
            r.Id = d.unsignedValue();
            hasId = true;
        } else if (key == QLatin1String("result")) {
            r.Result = d.value(0);
            hasResult = true;
        } else if (key == QLatin1String("head") || key == QLatin1String("rows")) {
            if (part != TWirePart::Whole) fail(QStringLiteral("trozo de filas con dos partes"));
            part = key == QLatin1String("head") ? TWirePart::Head : TWirePart::Rows;
            r.Result = d.value(0);
            if (!d.Measuring() && (!r.Result.IsArray() || r.Result.IsBytes()))
                fail(QStringLiteral("se esperaba una lista"));
        } else if (key == QLatin1String("args")) {
            r.Args = readArgs(d);
            hasArgs = true;
        } else if (key == QLatin1String("error")) {
            bool hasClass = false, hasMessage = false;
            d.map([&](const QString& k) {
                if (k == QLatin1String("class")) {
                    r.ErrorClass = d.text();
                    hasClass = true;
                } else if (k == QLatin1String("message")) {
                    r.ErrorMessage = d.text();
                    hasMessage = true;
                } else {
                    fail(QStringLiteral("clave desconocida \"%1\"").arg(k));
                }
            });
            if (!hasClass || !hasMessage) missing("error.class/error.message");
            r.HasError = true;
        } else {
            fail(QStringLiteral("clave desconocida \"%1\"").arg(key));
        }
    });
    d.finish();
    if (!hasId) missing("id");
    if (part != TWirePart::Whole) {
        if (hasResult || hasArgs || r.HasError) fail(QStringLiteral("trozo de filas con otras claves"));
        r.Part = part;
        return r;
    }
    if (r.HasError) {
        if (hasResult || hasArgs) fail(QStringLiteral("error junto con un resultado"));
    } else {
        if (!hasResult) missing("result");
        if (!hasArgs) missing("args");
    }
    return r;
}

} // namespace

qint64 DecodeBudgetFor(qint64 frameBytes, qint64 perByte, qint64 floor) {
    return qMax(floor, frameBytes * perByte);
}

QByteArray EncodeVariant(const Variant& v) {
    QByteArray out;
    Writer(out).variant(v);
    return out;
}

Variant DecodeVariant(const QByteArray& cbor, const TWireLimits& limits) {
    return decodeMeasured<Variant>(cbor, limits, [](Decoder& d) {
        Variant v = d.value(0);
        d.finish();
        return v;
    });
}

QByteArray EncodeRequest(const TWireRequest& r) {
    QByteArray out;
    Writer w(out);
    w.head(kMap, r.Stream ? 4 : 3);
    w.key("id");
    w.head(kUint, r.Id);
    w.key("method");
    w.text(r.Method);
    w.key("args");
    w.args(r.Args);
    if (r.Stream) {
        w.key("stream");
        w.byte(kTrue);
    }
    return out;
}

TWireRequest DecodeRequest(const QByteArray& cbor, const TWireLimits& limits) {
    return DecodeRequest(cbor, limits, {});
}

TWireRequest DecodeRequest(const QByteArray& cbor, const TWireLimits& limits,
                           const std::function<void(const TWireRequest& head, qint64 bytes)>& reserve) {
    if (Decoder::MayExceed(cbor, limits)) {
        Decoder measure(cbor, limits, true);
        const TWireRequest head = readRequest(measure);
        if (reserve) reserve(head, measure.Memory());
    }
    Decoder d(cbor, limits);
    return readRequest(d);
}

QByteArray EncodeResponse(const TWireResponse& r) {
    QByteArray out;
    Writer w(out);
    w.head(kMap, r.HasError ? 2 : 3);
    w.key("id");
    w.head(kUint, r.Id);
    if (r.HasError) {
        w.key("error");
        w.head(kMap, 2);
        w.key("class");
        w.text(r.ErrorClass);
        w.key("message");
        w.text(r.ErrorMessage);
    } else {
        w.key("result");
        w.variant(r.Result);
        w.key("args");
        w.args(r.Args);
    }
    return out;
}

TWireResponse DecodeResponse(const QByteArray& cbor, const TWireLimits& limits) {
    return decodeMeasured<TWireResponse>(cbor, limits, readResponse);
}

QByteArray EncodeStreamHead(quint64 id, const Variant& fields) {
    QByteArray out;
    Writer w(out);
    w.head(kMap, 2);
    w.key("id");
    w.head(kUint, id);
    w.key("head");
    w.variant(fields);
    return out;
}

void TRowPieceWriter::Begin(quint64 id) {
    m_buf.resize(0); // keeps the capacity for the next piece
    m_rows = 0;
    Writer w(m_buf);
    w.head(kMap, 2);
    w.key("id");
    w.head(kUint, id);
    w.key("rows");
    m_buf.append(char(0x9F)); // a list of indefinite length: the rows are counted as they come
}

void TRowPieceWriter::Add(const TVariantArray& row) {
    Writer(m_buf).args(row);
    ++m_rows;
}

const QByteArray& TRowPieceWriter::Finish() {
    m_buf.append(char(kBreak));
    return m_buf;
}

QByteArray FrameHeader(qint64 payloadSize) {
    if (payloadSize <= 0 || payloadSize > std::numeric_limits<quint32>::max())
        throw EWireError(QStringLiteral("Tamaño de mensaje no válido: %1").arg(payloadSize));
    QByteArray h(4, '\0');
    qToBigEndian(static_cast<quint32>(payloadSize), h.data());
    return h;
}

quint32 ParseFrameHeader(const char* fourBytes) {
    return qFromBigEndian<quint32>(fourBytes);
}

void RaiseRemoteException(const QString& className, const QString& message) {
    using Raiser = void (*)(const QString&);
    static const std::unordered_map<std::string, Raiser> known = {
#define MIRELO_WIRE_RAISER(Name)                                                                             \
    {                                                                                                        \
#Name, [](const QString& m) { throw Name(m); }                                                       \
    }
        MIRELO_WIRE_RAISER(EAbort),
        MIRELO_WIRE_RAISER(EConvertError),
        MIRELO_WIRE_RAISER(EDatabaseError),
        MIRELO_WIRE_RAISER(EVariantError),
        MIRELO_WIRE_RAISER(EVariantTypeCastError),
        MIRELO_WIRE_RAISER(EVariantBadIndexError),
        MIRELO_WIRE_RAISER(EOutOfMemory),
        MIRELO_WIRE_RAISER(EOutOfResources),
        MIRELO_WIRE_RAISER(EInvalidOperation),
        MIRELO_WIRE_RAISER(EListError),
        MIRELO_WIRE_RAISER(EStringListError),
        MIRELO_WIRE_RAISER(EIntError),
        MIRELO_WIRE_RAISER(EDivByZero),
        MIRELO_WIRE_RAISER(EMathError),
        MIRELO_WIRE_RAISER(EZeroDivide),
        MIRELO_WIRE_RAISER(EInOutError),
        MIRELO_WIRE_RAISER(EFOpenError),
        MIRELO_WIRE_RAISER(EFCreateError),
        MIRELO_WIRE_RAISER(EOSError),
        MIRELO_WIRE_RAISER(EOleException),
        MIRELO_WIRE_RAISER(EReconcileError),
        MIRELO_WIRE_RAISER(EWireError),
#undef MIRELO_WIRE_RAISER
    };
    auto it = known.find(className.toStdString());
    if (it != known.end()) it->second(message);
    throw Exception(message);
}
