// The XML data packet of a client dataset, as every client-dataset implementation writes and reads it:
// DATAPACKET Version="2.0", METADATA/FIELDS with one FIELD per column (attrname, fieldtype, SUBTYPE, WIDTH,
// DECIMALS, required, readonly), PARAMS, and ROWDATA with one ROW per row and one attribute per non-null
// column. Type names and value forms are the format's own, so that a file saved here loads in the other
// implementations: dates "yyyymmdd", times "hh:nn:sszzz", date-times "yyyymmddThh:nn:sszzz", numbers with a
// full stop, Booleans "TRUE"/"FALSE", every bin.hex column (memos included) in base64.
//
// Written in UTF-8 (the encoding the declaration names) and row by row straight from the row store, so a
// large dataset is never copied whole; a file is replaced only once the new one is complete.
#include "DBClient.h"
#include "StringList.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstdio>

namespace {

// What a column is called in the packet. A type with a subtype is told apart by it; text widths are
// characters for "string" and bytes for "string.uni", as the format counts them.
struct TXmlType {
    TFieldType Type;
    const char* FieldType;
    const char* SubType;
};

const TXmlType kXmlTypes[] = {
    {ftString, "string", nullptr},
    {ftFixedChar, "string", nullptr},
    {ftWideString, "string.uni", nullptr},
    {ftFixedWideChar, "string.uni", nullptr},
    {ftGuid, "string", "Guid"},
    {ftSmallint, "i2", nullptr},
    {ftInteger, "i4", nullptr},
    {ftWord, "ui2", nullptr},
    {ftAutoInc, "i4", "Autoinc"},
    {ftLargeint, "i8", nullptr},
    {ftBoolean, "boolean", nullptr},
    {ftFloat, "r8", nullptr},
    {ftCurrency, "r8", "Money"},
    {ftBCD, "fixed", nullptr},
    {ftFMTBcd, "fixedFMT", nullptr},
    {ftDate, "date", nullptr},
    {ftTime, "time", nullptr},
    {ftDateTime, "dateTime", nullptr},
    {ftTimeStamp, "SQLdateTime", nullptr},
    {ftBlob, "bin.hex", "Binary"},
    {ftMemo, "bin.hex", "Text"},
    {ftWideMemo, "bin.hex", "WideText"},
    {ftGraphic, "bin.hex", "Graphics"},
    {ftFmtMemo, "bin.hex", "Formatted"},
    {ftParadoxOle, "bin.hex", "Ole"},
    {ftDBaseOle, "bin.hex", "dBASEOle"},
    {ftTypedBinary, "bin.hex", "TypedBinary"},
    // Fixed binary columns are Binary with a width; a variant column has no type of its own in the format
    // and travels as its text.
    {ftBytes, "bin.hex", "Binary"},
    {ftVarBytes, "bin.hex", "Binary"},
    {ftVariant, "string.uni", nullptr},
};

const TXmlType& xmlTypeOf(TFieldType t) {
    for (const TXmlType& x : kXmlTypes)
        if (x.Type == t) return x;
    return kXmlTypes[2]; // anything else as wide text
}

bool isWide(TFieldType t) {
    return t == ftWideString || t == ftFixedWideChar || t == ftVariant;
}

bool isBinHex(TFieldType t) {
    return std::string_view(xmlTypeOf(t).FieldType) == "bin.hex";
}

// The first type of the table with that name and subtype (letter case ignored, as readers do).
TFieldType typeOf(const QString& fieldType, const QString& subType, int width) {
    for (const TXmlType& x : kXmlTypes) {
        if (fieldType.compare(QLatin1String(x.FieldType), Qt::CaseInsensitive) != 0) continue;
        if (subType.compare(QLatin1String(x.SubType ? x.SubType : ""), Qt::CaseInsensitive) != 0) continue;
        if (x.Type == ftBlob && width > 0) return ftBytes;
        return x.Type;
    }
    // An unknown subtype keeps its base type: a bin.hex column is a blob, a string a string.
    if (fieldType.compare(QLatin1String("bin.hex"), Qt::CaseInsensitive) == 0) return ftBlob;
    if (fieldType.compare(QLatin1String("string"), Qt::CaseInsensitive) == 0) return ftString;
    if (fieldType.compare(QLatin1String("string.uni"), Qt::CaseInsensitive) == 0) return ftWideString;
    return ftUnknown;
}

QByteArray blobBytes(const Variant& v, TFieldType t) {
    if (v.IsBytes()) return v.AsBytes();
    if (t == ftWideMemo) {
        const QString s = v.AsString();
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    }
    return v.AsString().toUtf8();
}

// "yyyymmdd", "hh:nn:sszzz" or both with a "T" between, from the day count itself: no time-zone lookups,
// which would cost more than the rest of a row.
QString dateText(TDateTime dt, bool date, bool time) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    char buffer[32];
    int n = 0;
    if (date) n += std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", y, mo, d);
    if (date && time) buffer[n++] = 'T';
    if (time) n += std::snprintf(buffer + n, sizeof buffer - n, "%02d:%02d:%02d%03d", h, mi, s, ms);
    return QString::fromLatin1(buffer, n);
}

QString valueText(const Variant& v, TFieldType t) {
    switch (t) {
    case ftDate:
        return dateText(v.AsDateTime(), true, false);
    case ftTime:
        return dateText(v.AsDateTime(), false, true);
    case ftDateTime:
    case ftTimeStamp:
        return dateText(v.AsDateTime(), true, true);
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return QString::number(v.AsDouble(), 'g', QLocale::FloatingPointShortest);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return QString::number(v.AsInt64());
    case ftBoolean:
        return v.AsBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        if (isBinHex(t)) return QString::fromLatin1(blobBytes(v, t).toBase64());
        return v.IsBytes() ? QString::fromUtf8(v.AsBytes()) : v.AsString();
    }
}

TDateTime timeOf(const QString& s) {
    const QTime tm = QTime::fromString(s, QStringLiteral("HH:mm:sszzz"));
    return TDateTime(tm.msecsSinceStartOfDay() / 86400000.0);
}

Variant valueOf(const QString& s, TFieldType t) {
    switch (t) {
    case ftSmallint:
        return Variant(static_cast<short>(s.toInt()));
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return Variant(s.toInt());
    case ftLargeint:
        return Variant(s.toLongLong());
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return Variant(s.toDouble());
    case ftBoolean:
        return Variant(s.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0);
    case ftDate:
        return Variant(TDateTime::FromQDate(QDate::fromString(s.left(8), QStringLiteral("yyyyMMdd"))));
    case ftTime:
        return Variant(timeOf(s));
    case ftDateTime:
    case ftTimeStamp: {
        const TDateTime d = TDateTime::FromQDate(QDate::fromString(s.left(8), QStringLiteral("yyyyMMdd")));
        return Variant(TDateTime(d.Val + (s.size() > 9 ? timeOf(s.mid(9)).Val : 0.0)));
    }
    default:
        if (isBinHex(t)) {
            const QByteArray b = QByteArray::fromBase64(s.toLatin1());
            if (t == ftMemo || t == ftFmtMemo) return Variant(QString::fromUtf8(b));
            if (t == ftWideMemo)
                return Variant(QString(reinterpret_cast<const QChar*>(b.constData()), b.size() / 2));
            return Variant::FromBytes(b);
        }
        return Variant(s);
    }
}

// Writes the packet; row(i, values) fills the values of row i in field order and returns false to stop
// (cancelled), in which case nothing further is written and false is returned.
bool writePacket(QXmlStreamWriter& w, const std::vector<TPacketField>& fields, size_t rowCount,
                 const std::function<bool(size_t, TVariantArray&)>& row) {
    w.setAutoFormatting(false);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    for (const TPacketField& f : fields) {
        const TXmlType& x = xmlTypeOf(f.DataType);
        w.writeStartElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), f.Name);
        w.writeAttribute(QStringLiteral("fieldtype"), QLatin1String(x.FieldType));
        if (x.SubType) w.writeAttribute(QStringLiteral("SUBTYPE"), QLatin1String(x.SubType));
        if (f.DataType == ftBCD || f.DataType == ftFMTBcd) {
            w.writeAttribute(QStringLiteral("DECIMALS"), QString::number(f.Size));
            w.writeAttribute(QStringLiteral("WIDTH"), QStringLiteral("32"));
        } else if (f.DataType == ftGuid) {
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.Size > 0 ? f.Size : 38));
        } else if (f.Size > 0 &&
                   (!isBinHex(f.DataType) || f.DataType == ftBytes || f.DataType == ftVarBytes)) {
            w.writeAttribute(QStringLiteral("WIDTH"),
                             QString::number(isWide(f.DataType) ? f.Size * 2 : f.Size));
        }
        if (f.Required) w.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
        if (f.ReadOnly) w.writeAttribute(QStringLiteral("readonly"), QStringLiteral("true"));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEmptyElement(QStringLiteral("PARAMS"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("ROWDATA"));
    TVariantArray values;
    for (size_t r = 0; r < rowCount; ++r) {
        if (!row(r, values)) return false;
        w.writeEmptyElement(QStringLiteral("ROW"));
        for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
            if (values[i].IsNull() || values[i].IsEmpty()) continue; // a null column has no attribute
            w.writeAttribute(fields[i].Name, valueText(values[i], fields[i].DataType));
        }
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return true;
}

// An attribute by name whatever its letter case (readers write "WIDTH" or "width", "SUBTYPE" or "subtype").
QString attribute(const QXmlStreamAttributes& a, const QString& name) {
    for (const QXmlStreamAttribute& x : a)
        if (x.name().compare(name, Qt::CaseInsensitive) == 0) return x.value().toString();
    return QString();
}

TDataPacket readPacket(QXmlStreamReader& r) {
    TDataPacket p;
    bool packet = false;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        if (r.name() == QLatin1String("DATAPACKET")) {
            packet = true;
        } else if (r.name() == QLatin1String("FIELD")) {
            TPacketField f;
            const QXmlStreamAttributes a = r.attributes();
            f.Name = attribute(a, QStringLiteral("attrname"));
            const int width = attribute(a, QStringLiteral("WIDTH")).toInt();
            f.DataType = typeOf(attribute(a, QStringLiteral("fieldtype")),
                                attribute(a, QStringLiteral("SUBTYPE")), width);
            if (f.DataType == ftBCD || f.DataType == ftFMTBcd)
                f.Size = attribute(a, QStringLiteral("DECIMALS")).toInt();
            else
                f.Size = isWide(f.DataType) ? width / 2 : width;
            f.Required = attribute(a, QStringLiteral("required"))
                             .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            f.ReadOnly = attribute(a, QStringLiteral("readonly"))
                             .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            p.Fields.push_back(f);
        } else if (r.name() == QLatin1String("ROW")) {
            TVariantArray row(p.Fields.size(), Null());
            const QXmlStreamAttributes a = r.attributes();
            for (size_t i = 0; i < p.Fields.size(); ++i)
                if (a.hasAttribute(p.Fields[i].Name))
                    row[i] = valueOf(a.value(p.Fields[i].Name).toString(), p.Fields[i].DataType);
            p.Rows.push_back(std::move(row));
        }
    }
    if (r.hasError())
        throw EDatabaseError(QStringLiteral("Paquete de datos XML no válido: %1").arg(r.errorString()));
    if (!packet)
        throw EDatabaseError(QStringLiteral("Paquete de datos XML no válido: falta el elemento DATAPACKET"));
    return p;
}

} // namespace

bool TClientDataSet::WriteXmlPacket(QXmlStreamWriter& w, const TXmlProgress& progress) const {
    const std::vector<TField*> fields = dataFields();
    const std::vector<TPacketField> columns = packetColumns(fields);
    const std::vector<quint32>& order = const_cast<TClientDataSet*>(this)->Order().Rows();
    const size_t total = order.size();
    return writePacket(w, columns, total, [&](size_t i, TVariantArray& values) {
        if (progress && (i & 1023) == 0 && !progress(static_cast<int>(i), static_cast<int>(total)))
            return false;
        values.clear();
        for (TField* f : fields)
            values.push_back(ReadFieldValue(f, order[i]));
        return true;
    });
}

QString TClientDataSet::XMLData() const {
    QString out;
    QXmlStreamWriter w(&out);
    WriteXmlPacket(w, {});
    return out;
}

void TClientDataSet::SetXMLData(const QString& xml) {
    QXmlStreamReader r(xml);
    TDataPacket p = readPacket(r);
    if (Active()) Close();
    FieldDefs()->FromPacketFields(p.Fields);
    LoadFromPacket(p);
}

void TClientDataSet::SaveToFile(const QString& path, TDataPacketFormat format) const {
    SaveToFile(path, format, {});
}

void TClientDataSet::SaveToFile(const QString& path, TDataPacketFormat, const TXmlProgress& progress) const {
    CheckActive();
    QSaveFile f(MapPathForFile(path));
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("No se puede crear el archivo \"%1\". %2").arg(path, f.errorString()));
    QXmlStreamWriter w(&f);
    if (!WriteXmlPacket(w, progress)) {
        f.cancelWriting(); // the file that was there stays as it was
        throw EAbort(QStringLiteral("Operación cancelada"));
    }
    if (w.hasError() || !f.commit())
        throw EFCreateError(
            QStringLiteral("No se puede crear el archivo \"%1\". %2").arg(path, f.errorString()));
}

void TClientDataSet::LoadFromFile(const QString& path) {
    QFile f(MapPathForFile(path));
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("No se puede abrir el archivo \"%1\"").arg(path));
    QXmlStreamReader r(&f);
    TDataPacket p = readPacket(r);
    if (Active()) Close();
    FieldDefs()->FromPacketFields(p.Fields);
    LoadFromPacket(p);
}
