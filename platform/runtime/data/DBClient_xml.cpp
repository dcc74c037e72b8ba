// The XML data packet of a client dataset: the field metadata and the rows, written and read with Qt's XML
// stream classes. The layout follows the component library's data packets (DATAPACKET, METADATA/FIELDS,
// ROWDATA/ROW with one attribute per column) with type names of our own.
#include "DBClient.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

struct TypeName {
    TFieldType Type;
    const char* Name;
};

const TypeName kTypes[] = {
    {ftString, "string"},       {ftFixedChar, "fixedchar"}, {ftWideString, "string.uni"}, {ftSmallint, "i2"},
    {ftInteger, "i4"},          {ftWord, "ui2"},            {ftAutoInc, "autoinc"},       {ftLargeint, "i8"},
    {ftBoolean, "boolean"},     {ftFloat, "r8"},            {ftCurrency, "r8.money"},     {ftBCD, "fixed"},
    {ftFMTBcd, "fixedfmt"},     {ftDate, "date"},           {ftTime, "time"},             {ftDateTime, "datetime"},
    {ftTimeStamp, "timestamp"}, {ftBlob, "bin.hex"},        {ftMemo, "bin.hex.text"},     {ftGraphic, "bin.hex.graphics"},
    {ftWideMemo, "bin.hex.text.uni"}, {ftBytes, "bytes"},   {ftVarBytes, "varbytes"},     {ftVariant, "variant"},
};

QString typeName(TFieldType t) {
    for (const TypeName& n : kTypes)
        if (n.Type == t) return QLatin1String(n.Name);
    return QStringLiteral("variant");
}

TFieldType typeOf(const QString& s) {
    for (const TypeName& n : kTypes)
        if (s == QLatin1String(n.Name)) return n.Type;
    return ftVariant;
}

// Values in a locale-independent text form: numbers with a full stop, date-times as ISO text, blobs in hex.
QString valueText(const Variant& v, TFieldType t) {
    switch (t) {
    case ftDate: return v.AsDateTime().ToQDate().toString(QStringLiteral("yyyyMMdd"));
    case ftTime: return v.AsDateTime().ToQTime().toString(QStringLiteral("HH:mm:sszzz"));
    case ftDateTime: case ftTimeStamp:
        return v.AsDateTime().ToQDateTime().toString(QStringLiteral("yyyyMMdd'T'HH:mm:sszzz"));
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: return QString::number(v.AsDouble(), 'g', 17);
    case ftBoolean: return v.AsBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: return QString::fromLatin1(v.AsBytes().toHex());
    default: return v.IsBytes() ? QString::fromUtf8(v.AsBytes()) : v.AsString();
    }
}

Variant valueOf(const QString& s, TFieldType t) {
    switch (t) {
    case ftSmallint: return Variant(static_cast<short>(s.toInt()));
    case ftInteger: case ftWord: case ftAutoInc: return Variant(s.toInt());
    case ftLargeint: return Variant(s.toLongLong());
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: return Variant(s.toDouble());
    case ftBoolean: return Variant(s.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0);
    case ftDate: return Variant(TDateTime::FromQDate(QDate::fromString(s, QStringLiteral("yyyyMMdd"))));
    case ftTime: {
        QTime tm = QTime::fromString(s, QStringLiteral("HH:mm:sszzz"));
        return Variant(TDateTime((tm.msecsSinceStartOfDay()) / 86400000.0));
    }
    case ftDateTime: case ftTimeStamp:
        return Variant(TDateTime::FromQDateTime(QDateTime::fromString(s, QStringLiteral("yyyyMMdd'T'HH:mm:sszzz"))));
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: return Variant::FromBytes(QByteArray::fromHex(s.toLatin1()));
    default: return Variant(s);
    }
}

void writePacket(QXmlStreamWriter& w, const TDataPacket& p) {
    w.setAutoFormatting(false);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    for (const TPacketField& f : p.Fields) {
        w.writeStartElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), f.Name);
        w.writeAttribute(QStringLiteral("fieldtype"), typeName(f.DataType));
        if (f.Size > 0) w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.Size));
        if (f.Required) w.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
        if (f.InKey) w.writeAttribute(QStringLiteral("key"), QStringLiteral("true"));
        if (f.ReadOnly) w.writeAttribute(QStringLiteral("readonly"), QStringLiteral("true"));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEmptyElement(QStringLiteral("PARAMS"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("ROWDATA"));
    for (const TVariantArray& r : p.Rows) {
        w.writeStartElement(QStringLiteral("ROW"));
        for (size_t i = 0; i < p.Fields.size() && i < r.size(); ++i) {
            if (r[i].IsNull() || r[i].IsEmpty()) continue;   // a null column has no attribute
            w.writeAttribute(p.Fields[i].Name, valueText(r[i], p.Fields[i].DataType));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
}

TDataPacket readPacket(QXmlStreamReader& r) {
    TDataPacket p;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        if (r.name() == QLatin1String("FIELD")) {
            TPacketField f;
            auto a = r.attributes();
            f.Name = a.value(QLatin1String("attrname")).toString();
            f.DataType = typeOf(a.value(QLatin1String("fieldtype")).toString());
            f.Size = a.value(QLatin1String("WIDTH")).toInt();
            f.Required = a.value(QLatin1String("required")) == QLatin1String("true");
            f.InKey = a.value(QLatin1String("key")) == QLatin1String("true");
            f.ReadOnly = a.value(QLatin1String("readonly")) == QLatin1String("true");
            p.Fields.push_back(f);
        } else if (r.name() == QLatin1String("ROW")) {
            TVariantArray row(p.Fields.size(), Null());
            auto a = r.attributes();
            for (size_t i = 0; i < p.Fields.size(); ++i)
                if (a.hasAttribute(p.Fields[i].Name))
                    row[i] = valueOf(a.value(p.Fields[i].Name).toString(), p.Fields[i].DataType);
            p.Rows.push_back(std::move(row));
        }
    }
    if (r.hasError()) throw EDatabaseError(QStringLiteral("Invalid XML data packet: %1").arg(r.errorString()));
    return p;
}

} // namespace

QString TClientDataSet::XMLData() const {
    QString out;
    QXmlStreamWriter w(&out);
    writePacket(w, DataPacket());
    return out;
}

void TClientDataSet::SetXMLData(const QString& xml) {
    QXmlStreamReader r(xml);
    TDataPacket p = readPacket(r);
    if (Active()) Close();
    FieldDefs()->FromPacketFields(p.Fields);
    LoadFromPacket(p);
}

void TClientDataSet::SaveToFile(const QString& path, TDataPacketFormat) const {
    CheckActive();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    QXmlStreamWriter w(&f);
    writePacket(w, DataPacket());
}

void TClientDataSet::LoadFromFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw EFOpenError(QStringLiteral("Cannot open file \"%1\"").arg(path));
    QXmlStreamReader r(&f);
    TDataPacket p = readPacket(r);
    if (Active()) Close();
    FieldDefs()->FromPacketFields(p.Fields);
    LoadFromPacket(p);
}
