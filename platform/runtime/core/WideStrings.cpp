/*
 * Allocates and frees two kinds of UTF-16 string and converts both to and from QString. Each is
 * handed out as a pointer to its first character, with its bookkeeping stored just before that, so
 * freeing or measuring one steps back to the start of the block. A BSTR has a single owner and a
 * 4-byte prefix, while the counted string has a UStrHeader and is shared through UStrAddRef and
 * UStrRelease, which UnicodeString calls for its holders. The two layouts differ, so a pointer
 * from one family must never reach the other's functions.
 */
#include "WideStrings.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct UStrHeader {
    std::atomic<int32_t> refCount;
    int32_t length;
};

UStrHeader* header(PCWideChar s) {
    return reinterpret_cast<UStrHeader*>(const_cast<char*>(reinterpret_cast<const char*>(s)) -
                                         sizeof(UStrHeader));
}

size_t wlen(PCWideChar s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

} // namespace

extern "C" {

// The prefix counts bytes without the terminator: 3 characters store 6 in a block of 4 + (3 + 1) *
// 2 = 12 bytes. A length of 0 still yields a real block, unlike a null result, which means the
// allocation failed.
BSTR SysAllocStringLen(PCWideChar text, uint32_t length) {
    auto* raw = static_cast<char*>(
        std::malloc(sizeof(uint32_t) + (static_cast<size_t>(length) + 1) * sizeof(WideChar)));
    if (!raw) return nullptr;
    uint32_t bytes = length * static_cast<uint32_t>(sizeof(WideChar));
    std::memcpy(raw, &bytes, sizeof bytes);
    auto* chars = reinterpret_cast<WideChar*>(raw + sizeof(uint32_t));
    if (text)
        std::memcpy(chars, text, length * sizeof(WideChar));
    else
        std::memset(chars, 0, length * sizeof(WideChar));
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(PCWideChar text) {
    if (!text) return nullptr;
    return SysAllocStringLen(text, static_cast<uint32_t>(wlen(text)));
}

void SysFreeString(BSTR s) {
    if (s) std::free(reinterpret_cast<char*>(s) - sizeof(uint32_t));
}

uint32_t SysStringLen(BSTR s) {
    if (!s) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<char*>(s) - sizeof(uint32_t), sizeof bytes);
    return bytes / sizeof(WideChar);
}

int SysReAllocString(BSTR* s, PCWideChar text) {
    BSTR n = SysAllocString(text);
    // Allocating before freeing leaves the old string intact on failure and lets text point into
    // it. A null text is no failure: *s becomes nullptr and the result is 1.
    if (text && !n) return 0;
    SysFreeString(*s);
    *s = n;
    return 1;
}

PWideChar UStrNew(PCWideChar text, int32_t length) {
    if (length <= 0) return nullptr;
    auto* raw = static_cast<char*>(
        std::malloc(sizeof(UStrHeader) + (static_cast<size_t>(length) + 1) * sizeof(WideChar)));
    if (!raw) throw std::bad_alloc();
    auto* h = new (raw) UStrHeader{{1}, length};
    auto* chars = reinterpret_cast<WideChar*>(raw + sizeof(UStrHeader));
    if (text)
        std::memcpy(chars, text, static_cast<size_t>(length) * sizeof(WideChar));
    else
        std::memset(chars, 0, static_cast<size_t>(length) * sizeof(WideChar));
    chars[length] = 0;
    (void)h;
    return chars;
}

void UStrAddRef(PWideChar s) {
    if (s) header(s)->refCount.fetch_add(1, std::memory_order_relaxed);
}

void UStrRelease(PWideChar s) {
    if (!s) return;
    UStrHeader* h = header(s);
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (h->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        h->~UStrHeader();
        std::free(h);
    }
}

int32_t UStrLength(PCWideChar s) {
    return s ? header(s)->length : 0;
}
int32_t UStrRefCount(PCWideChar s) {
    return s ? header(s)->refCount.load() : 0;
}

} // extern "C"

QString BstrToQString(BSTR s) {
    if (!s) return QString();
    // Taking the length from the prefix keeps embedded zero characters, where WideToQString stops
    // at the first one.
    return QString(reinterpret_cast<const QChar*>(s), static_cast<qsizetype>(SysStringLen(s)));
}

BSTR QStringToBstr(const QString& s) {
    return SysAllocStringLen(reinterpret_cast<PCWideChar>(s.utf16()), static_cast<uint32_t>(s.size()));
}

QString WideToQString(PCWideChar s) {
    if (!s) return QString();
    return QString::fromUtf16(s);
}

UnicodeString::UnicodeString(const QString& s)
    : m_p(UStrNew(reinterpret_cast<PCWideChar>(s.utf16()), static_cast<int32_t>(s.size()))) {}

UnicodeString UnicodeString::FromRaw(PWideChar s) {
    UnicodeString r;
    // The caller keeps its own reference, as the destructor of r's holder releases only this added
    // one.
    UStrAddRef(s);
    r.m_p = s;
    return r;
}

UnicodeString::UnicodeString(const UnicodeString& o) : m_p(o.m_p) {
    UStrAddRef(m_p);
}

UnicodeString& UnicodeString::operator=(const UnicodeString& o) {
    if (m_p != o.m_p) {
        UStrAddRef(o.m_p);
        UStrRelease(m_p);
        m_p = o.m_p;
    }
    return *this;
}

UnicodeString& UnicodeString::operator=(UnicodeString&& o) noexcept {
    if (this != &o) {
        UStrRelease(m_p);
        m_p = o.m_p;
        o.m_p = nullptr;
    }
    return *this;
}

UnicodeString::~UnicodeString() {
    UStrRelease(m_p);
}

QString UnicodeString::ToQString() const {
    if (!m_p) return QString();
    return QString(reinterpret_cast<const QChar*>(m_p), UStrLength(m_p));
}
