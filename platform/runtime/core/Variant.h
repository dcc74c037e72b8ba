#pragma once
// Variant with the component library's semantics: Unassigned and Null are different values, each value
// carries a type code, arrays are zero-based and shared on copy-write, and conversions raise
// EVariantTypeCastError.
#include "RtExport.h"
#include "TDateTime.h"

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <memory>
#include <vector>

using TVarType = unsigned short;
constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varString = 0x0100;
constexpr TVarType varUString = 0x0102;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;

class Variant;
using TVariantArray = std::vector<Variant>;

class RT_EXPORT Variant {
public:
    Variant() = default; // Unassigned
    Variant(const Variant&) = default;
    Variant(Variant&&) noexcept = default;
    Variant& operator=(const Variant&) = default;
    Variant& operator=(Variant&&) noexcept = default;

    Variant(short v) : m_type(varSmallint), m_i(v) {}
    Variant(int v) : m_type(varInteger), m_i(v) {}
    Variant(qint64 v) : m_type(varInt64), m_i(v) {}
    Variant(double v) : m_type(varDouble), m_d(v) {}
    Variant(TDateTime v) : m_type(varDate), m_d(v.Val) {}
    Variant(bool v) : m_type(varBoolean), m_i(v ? 1 : 0) {}
    // Text of the system's own code is varOleStr (wide string, type 8); varString (256) is kept for values
    // that arrive as such, and both behave alike everywhere.
    Variant(const QString& v, TVarType t = varOleStr) : m_type(t), m_s(std::make_shared<QString>(v)) {}
    Variant(const char16_t* v) : Variant(QString::fromUtf16(v)) {}
    Variant(const char* v) : Variant(QString::fromUtf8(v)) {}
    // A blob: an array of bytes (varArray | varByte).
    static Variant FromBytes(const QByteArray& b);
    static Variant Null();
    static Variant Unassigned() { return {}; }
    // A zero-based array of variants (varArray | varVariant).
    static Variant Array(TVariantArray items);

    TVarType VarType() const { return m_type; }
    bool IsEmpty() const { return m_type == varEmpty; }
    bool IsNull() const { return m_type == varNull; }
    bool IsArray() const { return (m_type & varArray) != 0; }
    bool IsBytes() const { return m_type == (varArray | varByte); }
    bool IsText() const { return m_type == varOleStr || m_type == varString || m_type == varUString; }
    bool IsNumeric() const; // small integer, integer, int64, double, byte
    bool IsOrdinal() const; // small integer, integer, int64, byte, boolean

    // Conversions, raising EVariantTypeCastError where the component library does (Null to anything, text
    // that is not a number, ...). Unassigned converts to 0, "" and false.
    int AsInteger() const;
    qint64 AsInt64() const;
    short AsSmallint() const;
    double AsDouble() const;
    bool AsBoolean() const;
    QString AsString() const;
    TDateTime AsDateTime() const;
    QByteArray AsBytes() const;

    operator int() const { return AsInteger(); }
    operator double() const { return AsDouble(); }
    operator bool() const { return AsBoolean(); }
    operator QString() const { return AsString(); }

    // Arrays.
    int ArrayHighBound() const; // -1 for an empty array; EVariantError for a non-array
    int ArrayLength() const { return ArrayHighBound() + 1; }
    const Variant& operator[](int index) const; // EVariantBadIndexError outside the bounds
    Variant& operator[](int index);             // detaches a shared array first
    const TVariantArray& Items() const;
    TVariantArray& Items();

    // Equality as the '=' operator of the component library compares variants: Null equals only Null,
    // Unassigned equals Unassigned, empty text and 0; numbers compare numerically, text with a number
    // compares as a number when the text is one (EVariantTypeCastError otherwise), text with text
    // case-sensitively.
    bool Equals(const Variant& other) const;
    // -1, 0, 1; Null and Unassigned sort first.
    int Compare(const Variant& other) const;
    bool operator==(const Variant& other) const { return Equals(other); }
    bool operator!=(const Variant& other) const { return !Equals(other); }

    // "(Null)", "(Empty)", "Integer", ... as the conversion messages name them.
    static QString TypeName(TVarType t);

private:
    [[noreturn]] void castError(TVarType to) const;
    void detach();

    TVarType m_type = varEmpty;
    union {
        qint64 m_i = 0;
        double m_d;
    };
    std::shared_ptr<QString> m_s;       // text
    std::shared_ptr<QByteArray> m_b;    // blob bytes
    std::shared_ptr<TVariantArray> m_a; // array items
};

RT_EXPORT Variant VarArrayOf(std::initializer_list<Variant> items);
RT_EXPORT Variant VarArrayOf(const TVariantArray& items);
RT_EXPORT Variant VarArrayCreate(int low, int high, TVarType elem); // zero-based only: low must be 0
inline int VarArrayHighBound(const Variant& v, int /*dim*/ = 1) {
    return v.ArrayHighBound();
}
inline int VarArrayLowBound(const Variant& v, int /*dim*/ = 1) {
    (void)v.ArrayHighBound();
    return 0;
}
inline bool VarIsNull(const Variant& v) {
    return v.IsNull();
}
inline bool VarIsEmpty(const Variant& v) {
    return v.IsEmpty();
}
inline bool VarIsClear(const Variant& v) {
    return v.IsEmpty();
}
inline bool VarIsArray(const Variant& v) {
    return v.IsArray();
}
inline TVarType VarType(const Variant& v) {
    return v.VarType();
}
RT_EXPORT Variant Null();
RT_EXPORT Variant Unassigned();
// Text of any variant; Null and Unassigned give "" (as VarToStr does).
RT_EXPORT QString VarToStr(const Variant& v);
RT_EXPORT Variant VarAsType(const Variant& v, TVarType t);
