#include "WireCodec.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

namespace {

[[noreturn]] void fail(const QString& what) {
    throw EWireError(QStringLiteral("Mensaje mal formado: %1").arg(what));
}

// ---- encoding ----

void writeText(QCborStreamWriter& w, const QString& s) {
    w.append(QStringView(s));
}

void writeVariant(QCborStreamWriter& w, const Variant& v) {
    switch (v.VarType()) {
    case varEmpty:
        w.append(QCborSimpleType::Undefined);
        return;
    case varNull:
        w.append(nullptr);
        return;
    case varBoolean:
        w.append(v.AsBoolean());
        return;
    case varInteger:
        w.append(static_cast<qint64>(v.AsInteger()));
        return;
    case varSmallint:
        w.append(QCborTag(WireTag::Smallint));
        w.append(static_cast<qint64>(v.AsSmallint()));
        return;
    case varInt64:
        w.append(QCborTag(WireTag::Int64));
        w.append(v.AsInt64());
        return;
    case varDouble:
        w.append(v.AsDouble());
        return;
    case varDate:
        w.append(QCborTag(WireTag::Date));
        w.append(v.AsDateTime().Val);
        return;
    case varOleStr:
        writeText(w, v.AsString());
        return;
    case varString:
        w.append(QCborTag(WireTag::String));
        writeText(w, v.AsString());
        return;
    case varUString:
        w.append(QCborTag(WireTag::UString));
        writeText(w, v.AsString());
        return;
    case varArray | varByte:
        w.append(v.AsBytes());
        return;
    case varArray | varVariant: {
        const TVariantArray& items = v.Items();
        w.startArray(items.size());
        for (const Variant& item : items)
            writeVariant(w, item);
        w.endArray();
        return;
    }
    default:
        throw EWireError(QStringLiteral("Tipo de variante que no se puede transmitir: %1").arg(v.VarType()));
    }
}

void writeArgs(QCborStreamWriter& w, const TVariantArray& args) {
    w.startArray(args.size());
    for (const Variant& a : args)
        writeVariant(w, a);
    w.endArray();
}

// ---- decoding ----

class Decoder {
public:
    Decoder(const QByteArray& data, const TWireLimits& limits) : m_data(data), m_r(data), m_limits(limits) {
        if (data.isEmpty()) fail(QStringLiteral("mensaje vacío"));
        if (data.size() > limits.MaxFrame) fail(QStringLiteral("mensaje demasiado grande"));
    }

    Variant value(int depth) {
        if (depth > m_limits.MaxDepth) fail(QStringLiteral("anidamiento demasiado profundo"));
        switch (m_r.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger: {
            qint64 n = integer();
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                fail(QStringLiteral("entero fuera de rango"));
            return Variant(static_cast<int>(n));
        }
        case QCborStreamReader::Float16:
        case QCborStreamReader::Float:
        case QCborStreamReader::Double:
            return Variant(floating());
        case QCborStreamReader::String:
            return Variant(text());
        case QCborStreamReader::ByteArray:
            return Variant::FromBytes(bytes());
        case QCborStreamReader::Array: {
            TVariantArray items;
            readArray(depth, [&](int d) { items.push_back(value(d)); });
            return Variant::Array(std::move(items));
        }
        case QCborStreamReader::Tag:
            return tagged();
        case QCborStreamReader::SimpleType:
            break;
        case QCborStreamReader::Map:
            fail(QStringLiteral("un mapa no es un valor"));
        case QCborStreamReader::Invalid:
            invalid();
        }
        if (m_r.isNull()) {
            advance();
            return Variant::Null();
        }
        if (m_r.isUndefined()) {
            advance();
            return Variant();
        }
        if (m_r.isFalse() || m_r.isTrue()) {
            bool b = m_r.isTrue();
            advance();
            return Variant(b);
        }
        fail(QStringLiteral("valor simple desconocido"));
    }

    // Calls item(depth + 1) once per element, with the reader on that element.
    void readArray(int depth, const std::function<void(int)>& item) {
        if (!m_r.isArray()) fail(QStringLiteral("se esperaba una lista"));
        // Every element takes at least one byte, so a declared length beyond the bytes left is a lie.
        if (m_r.isLengthKnown() && m_r.length() > static_cast<quint64>(remaining()))
            fail(QStringLiteral("longitud de lista imposible"));
        if (!m_r.enterContainer()) invalid();
        while (m_r.lastError() == QCborError::NoError && m_r.hasNext())
            item(depth + 1);
        if (m_r.lastError() != QCborError::NoError) invalid();
        if (!m_r.leaveContainer()) invalid();
    }

    qint64 integer() {
        if (m_r.isUnsignedInteger()) {
            quint64 u = m_r.toUnsignedInteger();
            if (u > static_cast<quint64>(std::numeric_limits<qint64>::max()))
                fail(QStringLiteral("entero fuera de rango"));
            advance();
            return static_cast<qint64>(u);
        }
        if (m_r.isNegativeInteger()) {
            // CBOR stores -1 - n; n above INT64_MAX is below INT64_MIN.
            quint64 n = quint64(m_r.toNegativeInteger()) - 1;
            if (n > static_cast<quint64>(std::numeric_limits<qint64>::max()))
                fail(QStringLiteral("entero fuera de rango"));
            advance();
            return -1 - static_cast<qint64>(n);
        }
        fail(QStringLiteral("se esperaba un entero"));
    }

    double floating() {
        double d = 0;
        if (m_r.isFloat16())
            d = double(float(m_r.toFloat16()));
        else if (m_r.isFloat())
            d = double(m_r.toFloat());
        else if (m_r.isDouble())
            d = m_r.toDouble();
        else
            fail(QStringLiteral("se esperaba un número real"));
        advance();
        return d;
    }

    QString text() {
        if (!m_r.isString()) fail(QStringLiteral("se esperaba un texto"));
        checkDeclaredLength();
        QString out;
        qint64 total = 0;
        for (;;) {
            auto chunk = m_r.readString();
            if (chunk.status == QCborStreamReader::Error) invalid();
            total += chunk.data.size();
            if (total > remainingLimit()) fail(QStringLiteral("texto demasiado largo"));
            out += chunk.data;
            if (chunk.status == QCborStreamReader::EndOfString) break;
        }
        return out;
    }

    QByteArray bytes() {
        if (!m_r.isByteArray()) fail(QStringLiteral("se esperaban bytes"));
        checkDeclaredLength();
        QByteArray out;
        for (;;) {
            auto chunk = m_r.readByteArray();
            if (chunk.status == QCborStreamReader::Error) invalid();
            if (out.size() + chunk.data.size() > remainingLimit())
                fail(QStringLiteral("bytes demasiado largos"));
            out += chunk.data;
            if (chunk.status == QCborStreamReader::EndOfString) break;
        }
        return out;
    }

    Variant tagged() {
        quint64 tag = quint64(m_r.toTag());
        advance();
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
            return Variant(TDateTime(floating()));
        case WireTag::String:
            return Variant(text(), varString);
        case WireTag::UString:
            return Variant(text(), varUString);
        default:
            fail(QStringLiteral("etiqueta desconocida %1").arg(tag));
        }
    }

    quint64 unsignedValue() {
        if (!m_r.isUnsignedInteger()) fail(QStringLiteral("se esperaba un entero sin signo"));
        quint64 u = m_r.toUnsignedInteger();
        advance();
        return u;
    }

    bool atNull() const { return m_r.isNull(); }
    void skipNull() { advance(); }

    // Reads a map whose keys are texts, calling field(key) with the reader on each value; a key seen twice is
    // refused.
    void readMap(const std::function<void(const QString&)>& field) {
        if (!m_r.isMap()) fail(QStringLiteral("se esperaba un mapa"));
        if (m_r.isLengthKnown() && m_r.length() > static_cast<quint64>(remaining()))
            fail(QStringLiteral("longitud de mapa imposible"));
        if (!m_r.enterContainer()) invalid();
        QStringList seen;
        while (m_r.lastError() == QCborError::NoError && m_r.hasNext()) {
            QString key = text();
            if (seen.contains(key)) fail(QStringLiteral("clave repetida \"%1\"").arg(key));
            seen << key;
            if (!m_r.hasNext()) invalid();
            field(key);
        }
        if (m_r.lastError() != QCborError::NoError) invalid();
        if (!m_r.leaveContainer()) invalid();
    }

    void finish() {
        if (m_r.lastError() != QCborError::NoError) invalid();
        if (m_r.currentOffset() != m_data.size()) fail(QStringLiteral("datos sobrantes tras el valor"));
    }

    [[noreturn]] void invalid() {
        QCborError e = m_r.lastError();
        fail(e == QCborError::NoError ? QStringLiteral("tipo inesperado") : e.toString());
    }

private:
    void advance() {
        if (!m_r.next()) invalid();
    }
    qint64 remaining() const { return m_data.size() - m_r.currentOffset(); }
    qint64 remainingLimit() const { return m_data.size(); }
    void checkDeclaredLength() {
        if (m_r.isLengthKnown() && m_r.length() > static_cast<quint64>(remaining()))
            fail(QStringLiteral("longitud imposible"));
    }

    const QByteArray& m_data;
    QCborStreamReader m_r;
    TWireLimits m_limits;
};

TVariantArray readArgs(Decoder& d, int depth) {
    TVariantArray args;
    d.readArray(depth, [&](int dd) { args.push_back(d.value(dd)); });
    return args;
}

[[noreturn]] void missing(const char* key) {
    fail(QStringLiteral("falta \"%1\"").arg(QLatin1String(key)));
}

} // namespace

QByteArray EncodeVariant(const Variant& v) {
    QByteArray out;
    QCborStreamWriter w(&out);
    writeVariant(w, v);
    return out;
}

Variant DecodeVariant(const QByteArray& cbor, const TWireLimits& limits) {
    Decoder d(cbor, limits);
    Variant v = d.value(0);
    d.finish();
    return v;
}

QByteArray EncodeRequest(const TWireRequest& r) {
    QByteArray out;
    QCborStreamWriter w(&out);
    w.startMap(3);
    w.append(QLatin1String("id"));
    w.append(r.Id);
    w.append(QLatin1String("method"));
    writeText(w, r.Method);
    w.append(QLatin1String("args"));
    writeArgs(w, r.Args);
    w.endMap();
    return out;
}

TWireRequest DecodeRequest(const QByteArray& cbor, const TWireLimits& limits) {
    Decoder d(cbor, limits);
    TWireRequest r;
    bool hasId = false, hasMethod = false, hasArgs = false;
    d.readMap([&](const QString& key) {
        if (key == QLatin1String("id")) {
            r.Id = d.unsignedValue();
            hasId = true;
        } else if (key == QLatin1String("method")) {
            r.Method = d.text();
            hasMethod = true;
        } else if (key == QLatin1String("args")) {
            r.Args = readArgs(d, 0);
            hasArgs = true;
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

QByteArray EncodeResponse(const TWireResponse& r) {
    QByteArray out;
    QCborStreamWriter w(&out);
    w.startMap(r.HasError ? 2 : 3);
    w.append(QLatin1String("id"));
    w.append(r.Id);
    if (r.HasError) {
        w.append(QLatin1String("error"));
        w.startMap(2);
        w.append(QLatin1String("class"));
        writeText(w, r.ErrorClass);
        w.append(QLatin1String("message"));
        writeText(w, r.ErrorMessage);
        w.endMap();
    } else {
        w.append(QLatin1String("result"));
        writeVariant(w, r.Result);
        w.append(QLatin1String("args"));
        writeArgs(w, r.Args);
    }
    w.endMap();
    return out;
}

TWireResponse DecodeResponse(const QByteArray& cbor, const TWireLimits& limits) {
    Decoder d(cbor, limits);
    TWireResponse r;
    bool hasId = false, hasResult = false, hasArgs = false;
    d.readMap([&](const QString& key) {
        if (key == QLatin1String("id")) {
            r.Id = d.unsignedValue();
            hasId = true;
        } else if (key == QLatin1String("result")) {
            r.Result = d.value(0);
            hasResult = true;
        } else if (key == QLatin1String("args")) {
            r.Args = readArgs(d, 0);
            hasArgs = true;
        } else if (key == QLatin1String("error")) {
            bool hasClass = false, hasMessage = false;
            d.readMap([&](const QString& k) {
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
    if (r.HasError) {
        if (hasResult || hasArgs) fail(QStringLiteral("error junto con un resultado"));
    } else {
        if (!hasResult) missing("result");
        if (!hasArgs) missing("args");
    }
    return r;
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
