#pragma once
// Text routines of the component library's SysUtils/StrUtils that the system's code calls by name: replacing,
// quoting, 1-based copying, Format over variants, and the tolerant reading of text files that may be in the
// Windows ANSI code page or in UTF-8.
#include "RtExport.h"
#include "SysUtils.h"
#include "Variant.h"

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <vector>

enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };

// The set of replace flags: StringReplace(s, a, b, {rfReplaceAll, rfIgnoreCase}) or rfReplaceAll |
// rfIgnoreCase.
class RT_EXPORT TReplaceFlags {
public:
    TReplaceFlags() = default;
    TReplaceFlags(TReplaceFlag f) : m_bits(f) {}
    TReplaceFlags(int bits) : m_bits(bits) {}
    TReplaceFlags(std::initializer_list<TReplaceFlag> flags) {
        for (TReplaceFlag f : flags)
            m_bits |= f;
    }
    bool Contains(TReplaceFlag f) const { return (m_bits & f) != 0; }

private:
    int m_bits = 0;
};

// Without rfReplaceAll only the first occurrence is replaced; an empty pattern leaves the text as it is.
RT_EXPORT QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern,
                                TReplaceFlags flags = {});

// 'text' with embedded quotes doubled, as SQL literals and comma texts need them.
RT_EXPORT QString QuotedStr(const QString& s);
RT_EXPORT QString AnsiQuotedStr(const QString& s, QChar quote);
// Removes surrounding quotes and undoubles embedded ones; text that does not start with the quote is returned
// as it is.
RT_EXPORT QString AnsiDequotedStr(const QString& s, QChar quote);

// 1-based substring: an index below 1 counts as 1, a count past the end stops at the end, a count below 1 or
// an index past the end gives "".
RT_EXPORT QString Copy(const QString& s, int index, int count);
// Removes count characters from the 1-based index; out-of-range parts are ignored.
RT_EXPORT void Delete(QString& s, int index, int count);
// Inserts sub before the 1-based index (at the end when index is past it).
RT_EXPORT void Insert(const QString& sub, QString& s, int index);
inline int Length(const QString& s) {
    return static_cast<int>(s.size());
}
// 1-based position of sub in s from the 1-based offset; 0 when absent.
RT_EXPORT int PosEx(const QString& sub, const QString& s, int offset = 1);
inline int AnsiPos(const QString& sub, const QString& s) {
    return static_cast<int>(s.indexOf(sub)) + 1;
}
RT_EXPORT QString LeftStr(const QString& s, int count);
RT_EXPORT QString RightStr(const QString& s, int count);
RT_EXPORT QString StringOfChar(QChar c, int count);
RT_EXPORT QString DupeString(const QString& s, int count);

// The same as UpperCase: letter by letter, keeping the length.
inline QString AnsiUpperCase(const QString& s) {
    return UpperCase(s);
}
inline QString AnsiLowerCase(const QString& s) {
    return s.toLower();
}
RT_EXPORT QString TrimLeft(const QString& s);
RT_EXPORT QString TrimRight(const QString& s);
// Comparisons without regard to case (< 0, 0, > 0), in the user's collation as the component library's Ansi
// routines compare.
RT_EXPORT int AnsiCompareText(const QString& a, const QString& b);
RT_EXPORT int AnsiCompareStr(const QString& a, const QString& b);
RT_EXPORT int CompareText(const QString& a, const QString& b); // ordinal, ASCII case folded
inline bool SameText(const QString& a, const QString& b) {
    return CompareText(a, b) == 0;
}
inline bool AnsiSameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
inline bool AnsiContainsText(const QString& text, const QString& sub) {
    return text.contains(sub, Qt::CaseInsensitive);
}
inline bool AnsiStartsText(const QString& sub, const QString& text) {
    return text.startsWith(sub, Qt::CaseInsensitive);
}

// Format with the component library's directives: %s %d %u %x %f %e %g %n %m %%, with index ("%0:s"), flags
// "-", width and precision ("%-10s", "%5.2f", "%.3d", "%*d"). A directive that does not fit its argument, or
// a missing argument, raises EConvertError "El formato '<format>' no es válido o no corresponde al
// argumento".
RT_EXPORT QString Format(const QString& format, const std::vector<Variant>& args);
inline QString Format(const QString& format, std::initializer_list<Variant> args) {
    return Format(format, std::vector<Variant>(args));
}

// Text files of the suite: UTF-8 (with or without a byte-order mark) when the bytes are valid UTF-8,
// otherwise the Windows ANSI code page 1252, which is how the suite's older files were written.
enum class TTextEncoding { Utf8, Utf8Bom, Ansi1252 };
RT_EXPORT QString DecodeSuiteText(const QByteArray& bytes, TTextEncoding* detected = nullptr);
// Encodes in the given encoding; text that code page 1252 cannot hold is written as UTF-8 instead, so nothing
// is lost (the encoding actually used is reported back).
RT_EXPORT QByteArray EncodeSuiteText(const QString& text, TTextEncoding encoding,
                                     TTextEncoding* used = nullptr);
