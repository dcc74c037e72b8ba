#include "StrUtils.h"

#include "SysUtils.h"

#include <QCollator>
#include <QLocale>
#include <QStringDecoder>
#include <cmath>

QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern,
                      TReplaceFlags flags) {
    if (oldPattern.isEmpty()) return s;
    const Qt::CaseSensitivity cs = flags.Contains(rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (flags.Contains(rfReplaceAll)) {
        QString r = s;
        return r.replace(oldPattern, newPattern, cs);
    }
    qsizetype at = s.indexOf(oldPattern, 0, cs);
    if (at < 0) return s;
    return s.left(at) + newPattern + s.mid(at + oldPattern.size());
}

QString AnsiQuotedStr(const QString& s, QChar quote) {
    QString inner = s;
    inner.replace(quote, QString(2, quote));
    return quote + inner + quote;
}

QString QuotedStr(const QString& s) {
    return AnsiQuotedStr(s, QLatin1Char('\''));
}

QString AnsiDequotedStr(const QString& s, QChar quote) {
    if (s.isEmpty() || s[0] != quote) return s;
    QString out;
    qsizetype i = 1;
    while (i < s.size()) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                out += quote;
                i += 2;
                continue;
            }
            return out;
        }
        out += s[i++];
    }
    return out; // no closing quote: everything after the opening one
}

QString Copy(const QString& s, int index, int count) {
    if (index < 1) index = 1;
    if (count < 1 || index > s.size()) return QString();
    return s.mid(index - 1, count);
}

void Delete(QString& s, int index, int count) {
    if (index < 1 || index > s.size() || count < 1) return;
    s.remove(index - 1, count);
}

void Insert(const QString& sub, QString& s, int index) {
    if (index < 1) index = 1;
    if (index > s.size() + 1) index = static_cast<int>(s.size()) + 1;
    s.insert(index - 1, sub);
}

int PosEx(const QString& sub, const QString& s, int offset) {
    if (offset < 1 || sub.isEmpty() || offset > s.size()) return 0;
    return static_cast<int>(s.indexOf(sub, offset - 1)) + 1;
}

QString LeftStr(const QString& s, int count) {
    return count <= 0 ? QString() : s.left(count);
}
QString RightStr(const QString& s, int count) {
    return count <= 0 ? QString() : s.right(count);
}
QString StringOfChar(QChar c, int count) {
    return count <= 0 ? QString() : QString(count, c);
}
QString DupeString(const QString& s, int count) {
    return count <= 0 ? QString() : s.repeated(count);
}

QString TrimLeft(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i] <= QLatin1Char(' '))
        ++i;
    return s.mid(i);
}

QString TrimRight(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] <= QLatin1Char(' '))
        --n;
    return s.left(n);
}

namespace {

// Collation for the Ansi comparisons: the suite runs in Spanish, so "ñ" sorts after "n" whatever the
// machine's locale; one collator per case mode, built once.
const QCollator& collator(bool caseSensitive) {
    static const QCollator ci = [] {
        QCollator c{QLocale(QLocale::Spanish)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    static const QCollator cs = [] {
        QCollator c{QLocale(QLocale::Spanish)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return caseSensitive ? cs : ci;
}

} // namespace

int AnsiCompareText(const QString& a, const QString& b) {
    return collator(false).compare(a, b);
}
int AnsiCompareStr(const QString& a, const QString& b) {
    return collator(true).compare(a, b);
}

int CompareText(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Format

namespace {

[[noreturn]] void formatError(const QString& format) {
    throw EConvertError(
        QStringLiteral("El formato '%1' no es válido o no corresponde al argumento").arg(format));
}

bool variantToInt64(const Variant& v, qint64& out) {
    if (v.IsOrdinal()) {
        out = v.AsInt64();
        return true;
    }
    if (v.IsText()) {
        bool ok = false;
        out = v.AsString().trimmed().toLongLong(&ok);
        return ok;
    }
    return false;
}

bool variantToDouble(const Variant& v, double& out) {
    if (v.IsNumeric() || v.VarType() == varDate) {
        out = v.AsDouble();
        return true;
    }
    if (v.IsText()) return TryStrToFloat(v.AsString(), out);
    return false;
}

QString groupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        out += digits[i];
        const qsizetype left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += FormatSettings().ThousandSeparator;
    }
    return out;
}

QString fixed(double v, int decimals, bool thousands) {
    QString s = QString::number(std::fabs(v), 'f', decimals);
    QString ip = s.section(QLatin1Char('.'), 0, 0);
    QString fp = s.section(QLatin1Char('.'), 1, 1);
    if (thousands) ip = groupThousands(ip);
    QString r = ip;
    if (!fp.isEmpty()) r += FormatSettings().DecimalSeparator + fp;
    bool zero = true;
    for (QChar c : s)
        if (c.isDigit() && c != QLatin1Char('0')) zero = false;
    return (v < 0 && !zero ? QStringLiteral("-") : QString()) + r;
}

// Scientific form of %e: one digit, the decimals, "E", a sign and at least three exponent digits.
QString scientific(double v, int precision) {
    QString s = QString::number(v, 'e', std::max(0, precision - 1)).toUpper();
    qsizetype e = s.indexOf(QLatin1Char('E'));
    QString mant = s.left(e), ex = s.mid(e + 1);
    QChar sign = ex[0];
    ex = ex.mid(1).rightJustified(3, QLatin1Char('0'));
    mant.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return mant + QLatin1Char('E') + sign + ex;
}

} // namespace

QString Format(const QString& format, const std::vector<Variant>& args) {
    QString out;
    size_t next = 0;
    const qsizetype n = format.size();
    qsizetype i = 0;
    auto readNumber = [&](int& value) {
        bool any = false;
        value = 0;
        while (i < n && format[i].isDigit()) {
            value = value * 10 + format[i].digitValue();
            ++i;
            any = true;
        }
        return any;
    };
    auto takeArg = [&]() -> const Variant& {
        if (next >= args.size()) formatError(format);
        return args[next++];
    };
    while (i < n) {
        QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= n) formatError(format);
        if (format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // [index:] [-] [width] [.prec] type
        int number = 0;
        qsizetype save = i;
        if (readNumber(number) && i < n && format[i] == QLatin1Char(':')) {
            next = static_cast<size_t>(number);
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < n && format[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = -1, prec = -1;
        if (i < n && format[i] == QLatin1Char('*')) {
            qint64 w;
            if (!variantToInt64(takeArg(), w)) formatError(format);
            width = static_cast<int>(w);
            ++i;
        } else if (readNumber(number)) {
            width = number;
        }
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            if (i < n && format[i] == QLatin1Char('*')) {
                qint64 p;
                if (!variantToInt64(takeArg(), p)) formatError(format);
                prec = static_cast<int>(p);
                ++i;
            } else {
                readNumber(prec);
            }
        }
        if (i >= n) formatError(format);
        const QChar type = format[i].toLower();
        ++i;
        QString piece;
        const Variant& arg = takeArg();
        if (type == QLatin1Char('s')) {
            if (arg.IsArray()) formatError(format);
            piece = VarToStr(arg);
            if (prec >= 0) piece = piece.left(prec);
        } else if (type == QLatin1Char('d') || type == QLatin1Char('u')) {
            qint64 v;
            if (!variantToInt64(arg, v)) formatError(format);
            if (type == QLatin1Char('u') && v < 0) v = static_cast<qint64>(static_cast<quint32>(v));
            piece = QString::number(v < 0 ? -v : v);
            if (prec > 0) piece = piece.rightJustified(prec, QLatin1Char('0'));
            if (v < 0) piece.prepend(QLatin1Char('-'));
        } else if (type == QLatin1Char('x')) {
            qint64 v;
            if (!variantToInt64(arg, v)) formatError(format);
            piece = QString::number(static_cast<quint32>(v), 16).toUpper();
            if (prec > 0) piece = piece.rightJustified(prec, QLatin1Char('0'));
        } else if (type == QLatin1Char('f') || type == QLatin1Char('n') || type == QLatin1Char('m')) {
            double v;
            if (!variantToDouble(arg, v)) formatError(format);
            piece = fixed(v, prec < 0 ? 2 : prec, type != QLatin1Char('f'));
            if (type == QLatin1Char('m')) piece = FormatSettings().CurrencyString + piece;
        } else if (type == QLatin1Char('e')) {
            double v;
            if (!variantToDouble(arg, v)) formatError(format);
            piece = scientific(v, prec < 0 ? 15 : prec);
        } else if (type == QLatin1Char('g')) {
            double v;
            if (!variantToDouble(arg, v)) formatError(format);
            piece = FloatToStr(v);
        } else {
            formatError(format);
        }
        if (width > piece.size()) piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Code page 1252

namespace {

// 0x80..0x9F of code page 1252; the five bytes it leaves undefined map to the C1 controls of the same value.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool toCp1252(QChar c, char& out) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        out = static_cast<char>(u);
        return true;
    }
    for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == u) {
            out = static_cast<char>(0x80 + k);
            return true;
        }
    return false;
}

} // namespace

QString DecodeSuiteText(const QByteArray& bytes, TTextEncoding* detected) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (detected) *detected = TTextEncoding::Utf8Bom;
        return QString::fromUtf8(bytes.mid(3));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (detected) *detected = TTextEncoding::Utf8;
        return text;
    }
    if (detected) *detected = TTextEncoding::Ansi1252;
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

QByteArray EncodeSuiteText(const QString& text, TTextEncoding encoding, TTextEncoding* used) {
    if (encoding == TTextEncoding::Ansi1252) {
        QByteArray out;
        out.reserve(text.size());
        bool fits = true;
        for (QChar c : text) {
            char b;
            if (!toCp1252(c, b)) {
                fits = false;
                break;
            }
            out += b;
        }
        if (fits) {
            if (used) *used = TTextEncoding::Ansi1252;
            return out;
        }
        encoding = TTextEncoding::Utf8;
    }
    if (used) *used = encoding;
    QByteArray out = text.toUtf8();
    if (encoding == TTextEncoding::Utf8Bom) out.prepend("\xEF\xBB\xBF");
    return out;
}
