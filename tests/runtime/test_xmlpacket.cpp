// The client dataset's XML data packet as other programs read it: Python's own XML parser checks the type
// names, the widths and the value forms of every kind of column, and our reader takes the same file back.
#include "DBClient.h"
#include "ExternalReaders.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// Prints the packet's root, its fields' attributes and its rows' attributes; bin.hex values decoded from
// base64 and shown in hexadecimal, so the test sees the bytes a peer reader gets.
const char* kReader = R"PY(
import base64, json, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
fields = [dict(f.attrib) for f in root.find('METADATA').find('FIELDS').findall('FIELD')]
binhex = {f['attrname'] for f in fields if f['fieldtype'] == 'bin.hex'}
rows = []
for r in root.find('ROWDATA').findall('ROW'):
    row = {}
    for k, v in r.attrib.items():
        row[k] = base64.b64decode(v).hex() if k in binhex else v
    rows.append(row)
params = root.find('METADATA').find('PARAMS') is not None
print(json.dumps({'root': root.tag, 'version': root.get('Version'), 'params': params, 'fields': fields, 'rows': rows}))
)PY";

struct TColumn {
    const char* Name;
    TFieldType Type;
    int Size;
    QJsonObject Expected; // the FIELD element's attributes
};

QJsonObject Attrs(std::initializer_list<std::pair<const char*, const char*>> a) {
    QJsonObject o;
    for (const auto& [k, v] : a)
        o.insert(QLatin1String(k), QString::fromUtf8(v));
    return o;
}

class XmlPacket : public ::testing::Test {
protected:
    void SetUp() override {
        const TColumn columns[] = {
            {"COD", ftFixedChar, 3,
             Attrs({{"attrname", "COD"}, {"fieldtype", "string"}, {"WIDTH", "3"}, {"required", "true"}})},
            {"NOMBRE", ftString, 40,
             Attrs({{"attrname", "NOMBRE"}, {"fieldtype", "string"}, {"WIDTH", "40"}})},
            {"NOTA", ftWideString, 10,
             Attrs({{"attrname", "NOTA"}, {"fieldtype", "string.uni"}, {"WIDTH", "20"}})},
            {"CHICO", ftSmallint, 0, Attrs({{"attrname", "CHICO"}, {"fieldtype", "i2"}})},
            {"ENTERO", ftInteger, 0, Attrs({{"attrname", "ENTERO"}, {"fieldtype", "i4"}})},
            {"GRANDE", ftLargeint, 0, Attrs({{"attrname", "GRANDE"}, {"fieldtype", "i8"}})},
            {"REAL", ftFloat, 0, Attrs({{"attrname", "REAL"}, {"fieldtype", "r8"}})},
            {"DINERO", ftCurrency, 0,
             Attrs({{"attrname", "DINERO"}, {"fieldtype", "r8"}, {"SUBTYPE", "Money"}})},
            {"FIJO", ftBCD, 2,
             Attrs({{"attrname", "FIJO"}, {"fieldtype", "fixed"}, {"DECIMALS", "2"}, {"WIDTH", "32"}})},
            {"SINO", ftBoolean, 0, Attrs({{"attrname", "SINO"}, {"fieldtype", "boolean"}})},
            {"FECHA", ftDate, 0, Attrs({{"attrname", "FECHA"}, {"fieldtype", "date"}})},
            {"HORA", ftTime, 0, Attrs({{"attrname", "HORA"}, {"fieldtype", "time"}})},
            {"MOMENTO", ftDateTime, 0, Attrs({{"attrname", "MOMENTO"}, {"fieldtype", "dateTime"}})},
            {"MEMO", ftMemo, 0, Attrs({{"attrname", "MEMO"}, {"fieldtype", "bin.hex"}, {"SUBTYPE", "Text"}})},
            {"DATOS", ftBlob, 0,
             Attrs({{"attrname", "DATOS"}, {"fieldtype", "bin.hex"}, {"SUBTYPE", "Binary"}})},
        };
        for (const TColumn& c : columns) {
            TFieldDef& d = cds.FieldDefs()->Add(QLatin1String(c.Name), c.Type, c.Size);
            d.Required = std::string_view(c.Name) == "COD";
            expectedFields.append(c.Expected);
        }
        cds.CreateDataSet();
        const TDateTime day = EncodeDate(2024, 3, 15), time = EncodeTime(10, 20, 30, 250);
        cds.AppendRecord(
            {Variant(QStringLiteral("AB")), Variant(QStringLiteral("Peña & <Cía> \"x\"\ttab\nlínea")),
             Variant(QStringLiteral("€ñ")), Variant(static_cast<short>(-3)), Variant(123456),
             Variant(static_cast<qint64>(9007199254740993LL)), Variant(0.1), Variant(1234.5), Variant(12.25),
             Variant(true), Variant(day), Variant(time), Variant(TDateTime(day.Val + time.Val)),
             Variant(QStringLiteral("línea 1\r\nlínea 2")),
             Variant::FromBytes(QByteArray::fromHex("00ff10"))});
        cds.AppendRecord({Variant(QStringLiteral("Z")), Null(), Null(), Null(), Null(), Null(), Null(),
                          Null(), Null(), Variant(false), Null(), Null(), Null(), Null(), Null()});
    }

    TestTempDir tmp;
    TClientDataSet cds;
    QJsonArray expectedFields;
};

TEST_F(XmlPacket, APeerXmlParserReadsTheFormatsTypeNamesAndValueForms) {
    const QString path = tmp.file(QStringLiteral("datos.xml"));
    cds.SaveToFile(path, dfXML);
    const QJsonObject doc = RunPythonJson(QString::fromUtf8(kReader), {path}).object();
    EXPECT_EQ(doc.value("root").toString(), QStringLiteral("DATAPACKET"));
    EXPECT_EQ(doc.value("version").toString(), QStringLiteral("2.0"));
    EXPECT_TRUE(doc.value("params").toBool());
    EXPECT_EQ(doc.value("fields").toArray(), expectedFields);

    QJsonObject first{{"COD", "AB"},
                      {"NOMBRE", QStringLiteral("Peña & <Cía> \"x\"\ttab\nlínea")},
                      {"NOTA", QStringLiteral("€ñ")},
                      {"CHICO", "-3"},
                      {"ENTERO", "123456"},
                      {"GRANDE", "9007199254740993"},
                      {"REAL", "0.1"},
                      {"DINERO", "1234.5"},
                      {"FIJO", "12.25"},
                      {"SINO", "TRUE"},
                      {"FECHA", "20240315"},
                      {"HORA", "10:20:30250"},
                      {"MOMENTO", "20240315T10:20:30250"},
                      {"MEMO", QString::fromLatin1(QStringLiteral("línea 1\r\nlínea 2").toUtf8().toHex())},
                      {"DATOS", "00ff10"}};
    // A null column has no attribute at all.
    QJsonObject second{{"COD", "Z"}, {"SINO", "FALSE"}};
    EXPECT_EQ(doc.value("rows").toArray(), (QJsonArray{first, second}));

    // The file declares the encoding it is written in.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readLine().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\""));
}

TEST_F(XmlPacket, OurReaderTakesTheFileBackWithItsTypes) {
    const QString path = tmp.file(QStringLiteral("datos.xml"));
    cds.SaveToFile(path, dfXML);
    TClientDataSet back;
    back.LoadFromFile(path);
    ASSERT_EQ(back.RecordCount(), 2);
    ASSERT_EQ(back.FieldCount(), cds.FieldCount());
    for (int i = 0; i < cds.FieldCount(); ++i) {
        TField* a = cds.Fields()->Fields(i);
        TField* b = back.Fields()->Fields(i);
        EXPECT_EQ(b->FieldName(), a->FieldName());
        // Fixed text comes back as text of the same width: the format has one type for both.
        EXPECT_EQ(b->DataType(), a->DataType() == ftFixedChar ? ftString : a->DataType())
            << a->FieldName().toStdString();
        EXPECT_EQ(b->Size(), a->Size()) << a->FieldName().toStdString();
    }
    cds.First();
    back.First();
    for (int r = 0; r < 2; ++r, cds.Next(), back.Next())
        for (int i = 0; i < cds.FieldCount(); ++i)
            EXPECT_EQ(back.Fields()->Fields(i)->AsString(), cds.Fields()->Fields(i)->AsString())
                << r << " " << cds.Fields()->Fields(i)->FieldName().toStdString();
    EXPECT_EQ(back.FieldByName(QStringLiteral("REAL"))->IsNull(), true);
    // Fixed-point and money columns keep their own types, apart from the plain float.
    for (const auto& [name, type, cls] :
         {std::tuple{"REAL", ftFloat, "TFloatField"}, std::tuple{"DINERO", ftCurrency, "TCurrencyField"},
          std::tuple{"FIJO", ftBCD, "TBCDField"}}) {
        TField* f = back.FieldByName(QLatin1String(name));
        EXPECT_EQ(f->DataType(), type) << name;
        EXPECT_STREQ(f->ClassName(), cls);
    }
    back.First();
    EXPECT_EQ(back.FieldByName(QStringLiteral("DATOS"))->GetAsBytes(), QByteArray::fromHex("00ff10"));
}

TEST_F(XmlPacket, ACancelledSaveLeavesTheOldFileAndNothingBeside) {
    const QString path = tmp.file(QStringLiteral("datos.xml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior");
    }
    int calls = 0;
    EXPECT_THROW(cds.SaveToFile(path, dfXML,
                                [&](int, int total) {
                                    EXPECT_EQ(total, 2);
                                    return ++calls < 1;
                                }),
                 EAbort);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("anterior"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{QStringLiteral("datos.xml")});
}

} // namespace
