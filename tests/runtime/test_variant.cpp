#include "DataPacket.h"
#include "SysUtils.h"
#include "Variant.h"
#include "WideStrings.h"

#include <gtest/gtest.h>

namespace {

struct ConvCase {
    const char* name;
    Variant value;
    const char* asString; // nullptr: raises
    double asDouble;      // NaN: raises
    bool doubleRaises;
};

TEST(Variant, TypeCodes) {
    EXPECT_EQ(Variant().VarType(), varEmpty);
    EXPECT_EQ(Null().VarType(), varNull);
    EXPECT_EQ(Variant(short(3)).VarType(), 2);
    EXPECT_EQ(Variant(3).VarType(), 3);
    EXPECT_EQ(Variant(3.5).VarType(), 5);
    EXPECT_EQ(Variant(TDateTime(1.0)).VarType(), 7);
    EXPECT_EQ(Variant(QStringLiteral("x")).VarType(), 8);
    EXPECT_EQ(Variant(QStringLiteral("x"), varString).VarType(), 256);
    EXPECT_EQ(Variant(true).VarType(), 11);
    EXPECT_EQ(VarArrayOf({1, 2}).VarType(), varArray | varVariant);
}

TEST(Variant, ConversionsTable) {
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    struct Row {
        Variant v;
        QString str;
        bool strRaises;
        int i;
        bool intRaises;
    };
    const Row rows[] = {
        {Variant(), "", false, 0, false},
        {Null(), "", true, 0, true},
        {Variant(42), "42", false, 42, false},
        {Variant(2.5), "2,5", false, 2, false}, // banker's rounding
        {Variant(3.5), "3,5", false, 4, false},
        {Variant(true), "True", false, -1, false},
        {Variant(QStringLiteral(" 17 ")), " 17 ", false, 17, false},
        {Variant(QStringLiteral("abc")), "abc", false, 0, true},
        {Variant(EncodeDate(2024, 2, 29)), "29/02/2024", false, 45351, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Variant::TypeName(r.v.VarType()).toStdString() + " " + r.str.toStdString());
        if (r.strRaises)
            EXPECT_THROW(r.v.AsString(), EVariantTypeCastError);
        else
            EXPECT_EQ(r.v.AsString(), r.str);
        if (r.intRaises)
            EXPECT_THROW(r.v.AsInteger(), EVariantTypeCastError);
        else
            EXPECT_EQ(r.v.AsInteger(), r.i);
    }
    EXPECT_EQ(VarToStr(Null()), QString());
    try {
        (void)Null().AsInteger();
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message,
                  QStringLiteral("No se puede convertir un variant de tipo (Null) al tipo (Integer)"));
    }
}

TEST(Variant, Equality) {
    EXPECT_TRUE(Variant() == Variant());
    EXPECT_TRUE(Null() == Null());
    EXPECT_FALSE(Null() == Variant());
    EXPECT_FALSE(Null() == Variant(0));
    EXPECT_TRUE(Variant() == Variant(QString()));
    EXPECT_TRUE(Variant() == Variant(0));
    EXPECT_TRUE(Variant(5) == Variant(5.0));
    EXPECT_TRUE(Variant(QStringLiteral("5")) == Variant(5));
    EXPECT_FALSE(Variant(QStringLiteral("a")) == Variant(QStringLiteral("A")));
    EXPECT_THROW((void)(Variant(QStringLiteral("x")) == Variant(5)), EVariantTypeCastError);
    EXPECT_TRUE(VarArrayOf({1, "a"}) == VarArrayOf({1, "a"}));
}

TEST(Variant, ArraysAreZeroBasedAndCopiedOnWrite) {
    Variant a = VarArrayOf({1, 2, 3});
    EXPECT_EQ(VarArrayLowBound(a), 0);
    EXPECT_EQ(VarArrayHighBound(a), 2);
    Variant b = a;
    b[0] = 99;
    EXPECT_EQ(a[0].AsInteger(), 1);
    EXPECT_EQ(b[0].AsInteger(), 99);
    EXPECT_THROW((void)a[3], EVariantBadIndexError);
    EXPECT_THROW(Variant(3).ArrayHighBound(), EVariantError);
    EXPECT_EQ(VarArrayCreate(0, 7, varVariant).ArrayLength(), 8);
    EXPECT_THROW(VarArrayCreate(1, 3, varVariant), EVariantError);
}

TEST(TDateTimeTest, EpochAndFraction) {
    EXPECT_EQ(EncodeDate(1899, 12, 30).Val, 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1).Val, 2.0);
    TDateTime t(45000.75);
    EXPECT_EQ(t.ToQTime(), QTime(18, 0));
    EXPECT_EQ(TDateTime::FromQDateTime(t.ToQDateTime()).Val, 45000.75);
}

TEST(BoundaryStrings, BstrRoundTrip) {
    BSTR b = QStringToBstr(QStringLiteral("Nómina"));
    EXPECT_EQ(SysStringLen(b), 6u);
    EXPECT_EQ(BstrToQString(b), QStringLiteral("Nómina"));
    EXPECT_EQ(b[6], 0);
    SysFreeString(b);
    SysFreeString(nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    BSTR z = SysAllocStringLen(nullptr, 3);
    EXPECT_EQ(SysStringLen(z), 3u);
    EXPECT_EQ(z[0], 0);
    SysFreeString(z);
}

TEST(BoundaryStrings, RefCountedOwnership) {
    UnicodeString a(QStringLiteral("800"));
    EXPECT_EQ(UStrRefCount(a.c_str()), 1);
    {
        UnicodeString b = a;
        EXPECT_EQ(b.c_str(), a.c_str());
        EXPECT_EQ(UStrRefCount(a.c_str()), 2);
        UnicodeString c = UnicodeString::FromRaw(a.c_str());
        EXPECT_EQ(UStrRefCount(a.c_str()), 3);
    }
    EXPECT_EQ(UStrRefCount(a.c_str()), 1);
    EXPECT_EQ(a.ToQString(), QStringLiteral("800"));
    EXPECT_EQ(UnicodeString(QString()).c_str(), nullptr);
}

TEST(DataPacketTest, VariantRoundTripAndMalformedInput) {
    TDataPacket p;
    p.Fields = {{"COD_EMPR", ftSmallint, 0, true, true, false}, {"NOM", ftString, 40, false, false, false}};
    p.Rows = {{Variant(short(1)), Variant("Uno")}, {Variant(short(2)), Null()}};
    TDataPacket q = PacketFromVariant(PacketToVariant(p));
    ASSERT_EQ(q.Fields.size(), 2u);
    EXPECT_EQ(q.Fields[1].Size, 40);
    EXPECT_TRUE(q.Fields[0].InKey);
    EXPECT_TRUE(q.Rows[1][1].IsNull());
    EXPECT_THROW(PacketFromVariant(Variant(3)), EVariantError);
    EXPECT_THROW(PacketFromVariant(VarArrayOf({FieldsToVariant(p.Fields), VarArrayOf({VarArrayOf({1})})})),
                 EVariantError);
}

} // namespace
