#pragma once
// Strings at the module boundary: BSTR (length-prefixed UTF-16 owned by the runtime's allocator), plain
// zero-terminated UTF-16 pointers, and the reference-counted UTF-16 string the host hands to some exports.
// Conversions to and from QString live here and nowhere else.
#include "RtExport.h"

#include <QString>
#include <cstdint>

using WideChar = char16_t;
using PWideChar = WideChar*;
using PCWideChar = const WideChar*;
using BSTR = WideChar*; // points at the first character; the byte length sits in the 4 bytes before it

extern "C" {
RT_EXPORT BSTR SysAllocString(PCWideChar text);                     // nullptr in -> nullptr out
RT_EXPORT BSTR SysAllocStringLen(PCWideChar text, uint32_t length); // text may be nullptr: zero-filled
RT_EXPORT void SysFreeString(BSTR s);                               // nullptr is fine
RT_EXPORT uint32_t SysStringLen(BSTR s);                            // characters; 0 for nullptr
RT_EXPORT int SysReAllocString(BSTR* s, PCWideChar text);

// Reference-counted UTF-16 string: a header {int32 refCount; int32 length} before the characters, which are
// zero-terminated. nullptr is the empty string. A new string starts with one reference.
RT_EXPORT PWideChar UStrNew(PCWideChar text, int32_t length);
RT_EXPORT void UStrAddRef(PWideChar s);
RT_EXPORT void UStrRelease(PWideChar s); // frees at zero; nullptr is fine
RT_EXPORT int32_t UStrLength(PCWideChar s);
RT_EXPORT int32_t UStrRefCount(PCWideChar s);
}

QString BstrToQString(BSTR s);
BSTR QStringToBstr(const QString& s); // the caller owns it: SysFreeString
QString WideToQString(PCWideChar s);  // zero-terminated; nullptr -> ""

// A BSTR owned for the length of a call into another library, freed when it goes out of scope.
class OwnedBstr {
public:
    explicit OwnedBstr(const QString& s) : m_s(QStringToBstr(s)) {}
    ~OwnedBstr() { SysFreeString(m_s); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    operator BSTR() const { return m_s; }

private:
    BSTR m_s;
};

// RAII holder of a reference-counted string: copying adds a reference.
class RT_EXPORT UnicodeString {
public:
    UnicodeString() = default;
    UnicodeString(const QString& s);
    // Takes one more reference on an existing string (as a by-value parameter does).
    static UnicodeString FromRaw(PWideChar s);
    UnicodeString(const UnicodeString& o);
    UnicodeString& operator=(const UnicodeString& o);
    UnicodeString(UnicodeString&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    UnicodeString& operator=(UnicodeString&& o) noexcept;
    ~UnicodeString();

    PWideChar c_str() const { return m_p; } // may be nullptr for the empty string
    int32_t Length() const { return UStrLength(m_p); }
    QString ToQString() const;
    // Hands the reference to the caller (for an out parameter).
    PWideChar Detach() {
        PWideChar p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    PWideChar m_p = nullptr;
};
