#include "SysUtils.h"

#include <QLocale>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>

Exception::~Exception() = default;

const char* Exception::what() const noexcept {
    // The UTF-8 copy is kept in the object because the returned pointer must outlive the call; it
    // holds until the next what() on this object or its destruction.
    m_what = Message.toUtf8();
    return m_what.constData();
}

void Abort() {
    throw EAbort(QStringLiteral("Operación cancelada"));
}

TFormatSettings::TFormatSettings() {
    // The name lists count from 0, so month 1 is at index 0 and formatInto subtracts one before it
    // looks up a name.
    ShortMonthNames = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};
    LongMonthNames = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                      "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
    // Sunday first, as the component library counts days of the week.
    ShortDayNames = {"dom", "lun", "mar", "mié", "jue", "vie", "sáb"};
    LongDayNames = {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"};
}

TFormatSettings& FormatSettings() {
    // Built on the first call, so code that runs during static initialisation can use it too.
    // Callers get a reference to the single object and can change it.
    static TFormatSettings settings;
    return settings;
}

// ---------------------------------------------------------------------------------------------------------------
// FormatDateTime

namespace {

// Appends the decimal figures of v, zeros in front up to width, without a temporary string: dates are
// formatted for every row of an export.
void appendPadded(QString& out, int v, int width) {
    char buffer[16];
    int n = 0;
    const bool negative = v < 0;
    // Negating in unsigned arithmetic gives the right magnitude even for INT_MIN, which has no
    // positive counterpart in an int. The figures come out last first, at most ten of them, so the
    // buffer suffices.
    unsigned u = negative ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do {
        buffer[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    // The sign does not count towards width: -5 with width 2 gives "-05".
    if (negative) out += QLatin1Char('-');
    for (int k = n; k < width; ++k)
        out += QLatin1Char('0');
    while (n)
        out += QLatin1Char(buffer[--n]);
}

bool startsWithCI(const QString& s, qsizetype i, QLatin1String what) {
    // mid() stops at the end of the string, so a remainder that is too short just compares unequal
    // and callers need no length check.
    return QStringView(s).mid(i, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// The text of an am/pm marker in the letter case of the format ("AM/PM" gives "PM", "am/pm" gives "pm").
QString inCaseOf(QStringView pattern, const char* text) {
    QString out;
    for (qsizetype k = 0; text[k]; ++k) {
        QChar c = QLatin1Char(text[k]);
        out += k < pattern.size() && pattern[k].isUpper() ? c.toUpper() : c.toLower();
    }
    return out;
}

// An hour shows on the 12-hour clock when an am/pm marker follows it somewhere in the format (quoted text
// does not count).
bool twelveHourAhead(const QString& fmt, qsizetype from) {
    for (qsizetype i = from; i < fmt.size(); ++i) {
        QChar c = fmt[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype j = fmt.indexOf(c, i + 1);
            // An opening quote without a partner makes the rest of the format literal, as in
            // formatInto, so no marker can follow.
            if (j < 0) return false;
            i = j;
            continue;
        }
        if (startsWithCI(fmt, i, QLatin1String("am/pm")) || startsWithCI(fmt, i, QLatin1String("a/p")) ||
            startsWithCI(fmt, i, QLatin1String("ampm")))
            return true;
    }
    return false;
}

// Walks fmt once and appends to out. Quoted text, am/pm markers, separators and plain characters
// are dealt with first; what remains is a run of one specifier letter whose length picks the form.
// Markers must be tested before the letters, or the 'm' of "am/pm" would be read as a month.
void formatInto(QString& out, const QString& fmt, TDateTime value, int depth) {
    const TFormatSettings& fs = FormatSettings();
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0, the first entry of the
    // day name lists.
    auto dow = [&] { return value.ToQDate().dayOfWeek() % 7; }; // 0 = Sunday
    const qsizetype n = fmt.size();
    qsizetype i = 0;
    // The last specifier seen: 'm' right after an hour means minutes.
    QChar lastToken;
    auto run = [&](QChar c) {
        qsizetype k = i;
        while (k < n && fmt[k].toLower() == c)
            ++k;
        return static_cast<int>(k - i);
    };
    auto nested = [&](const QString& f) {
        // Stops endless recursion when a stored format refers to itself, for example a
        // ShortDateFormat that contains "c" or "ddddd". At the depth limit the nested part adds
        // nothing.
        if (depth < 2) formatInto(out, f, value, depth + 1);
    };
    while (i < n) {
        const QChar c = fmt[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype j = fmt.indexOf(c, i + 1);
            if (j < 0) j = n;
            out += QStringView(fmt).mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        if (lc == QLatin1Char('a')) {
            if (startsWithCI(fmt, i, QLatin1String("am/pm"))) {
                out += h < 12 ? inCaseOf(QStringView(fmt).mid(i, 2), "am")
                              : inCaseOf(QStringView(fmt).mid(i + 3, 2), "pm");
                i += 5;
            } else if (startsWithCI(fmt, i, QLatin1String("a/p"))) {
                out += h < 12 ? inCaseOf(QStringView(fmt).mid(i, 1), "a")
                              : inCaseOf(QStringView(fmt).mid(i + 2, 1), "p");
                i += 3;
            } else if (startsWithCI(fmt, i, QLatin1String("ampm"))) {
                // Unlike the two markers above, this one ignores the letter case of the format and
                // writes the configured strings as they are.
                out += h < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('/')) {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == QLatin1Char(':')) {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        const char16_t u = lc.unicode();
        if (u != 'd' && u != 'm' && u != 'y' && u != 'h' && u != 'n' && u != 's' && u != 'z' && u != 't' &&
            u != 'c') {
            out += c;
            ++i;
            continue;
        }
        // A 'c' is taken singly, so "cc" writes the value twice; for the other letters the run
        // counts upper and lower case alike.
        const int k = u == 'c' ? 1 : run(lc);
        switch (u) {
        case 'd':
            if (k == 1)
                appendPadded(out, d, 1);
            else if (k == 2)
                appendPadded(out, d, 2);
            else if (k == 3)
                out += fs.ShortDayNames.value(dow());
            else if (k == 4)
                out += fs.LongDayNames.value(dow());
            else if (k == 5)
                nested(fs.ShortDateFormat);
            else
                nested(fs.LongDateFormat);
            break;
        case 'm':
            // Only specifier letters change lastToken, so a separator or quoted text between hour
            // and minutes does not matter: "mm" is minutes in "hh:mm" and the month in "dd/mm".
            // Three or more letters give the month name even after an hour.
            if (lastToken == QLatin1Char('h') && k <= 2)
                appendPadded(out, mi, k == 1 ? 1 : 2);
            else if (k == 1)
                appendPadded(out, mo, 1);
            else if (k == 2)
                appendPadded(out, mo, 2);
            else if (k == 3)
                out += fs.ShortMonthNames.value(mo - 1);
            else
                out += fs.LongMonthNames.value(mo - 1);
            break;
        case 'y':
            // One or two letters show the last two figures of the year, three or more show four:
            // 2007 gives "07" or "2007".
            appendPadded(out, k <= 2 ? y % 100 : y, k <= 2 ? 2 : 4);
            break;
        case 'h': {
            int hh = h;
            // Midnight and noon leave a remainder of 0 and show as 12: with "h:nn am/pm", 0:05
            // gives "12:05 am" and 13:05 gives "1:05 pm".
            if (twelveHourAhead(fmt, i + k)) {
                hh = h % 12;
                if (hh == 0) hh = 12;
            }
            appendPadded(out, hh, k == 1 ? 1 : 2);
            break;
        }
        case 'n':
            appendPadded(out, mi, k == 1 ? 1 : 2);
            break;
        case 's':
            appendPadded(out, s, k == 1 ? 1 : 2);
            break;
        case 'z':
            // Seven milliseconds show as "007" with three letters and as "7" with one or two.
            appendPadded(out, ms, k >= 3 ? 3 : 1);
            break;
        case 't':
            nested(k == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat);
            break;
        case 'c':
            nested(fs.ShortDateFormat);
            // A value exactly at midnight shows as the date alone, without a trailing blank or
            // zero time.
            if (value.TimePart().Val != 0.0) {
                out += QLatin1Char(' ');
                nested(fs.LongTimeFormat);
            }
            break;
        }
        // 'z' takes at most three letters at a time; the others take their whole run.
        i += u == 'z' && k > 3 ? 3 : k;
        lastToken = lc;
    }
}

} // namespace

QString FormatDateTime(const QString& format, TDateTime value) {
    QString out;
    formatInto(out, format.isEmpty() ? QStringLiteral("c") : format, value, 0);
    return out;
}

QString DateToStr(TDateTime value) {
    return FormatDateTime(FormatSettings().ShortDateFormat, value);
}
QString TimeToStr(TDateTime value) {
    return FormatDateTime(FormatSettings().LongTimeFormat, value);
}
QString DateTimeToStr(TDateTime value) {
    return FormatDateTime(QStringLiteral("c"), value);
}

// ---------------------------------------------------------------------------------------------------------------
// StrToDateTime

namespace {

// Reads dates and times the way they are typed and the way ShortDateFormat writes them, from a cursor.
class DateScanner {
public:
    explicit DateScanner(const QString& text) : t(text) {}

    void blanks() {
        while (p < t.size() && t[p].isSpace())
            ++p;
    }
    bool atEnd() const { return p >= t.size(); }
    qsizetype pos() const { return p; }
    void reset(qsizetype at) { p = at; }

    bool number(int& value, int& digits) {
        value = 0;
        digits = 0;
        while (p < t.size() && t[p].isDigit() && t[p].unicode() < 128) {
            // Nine digits fit an int whatever they are; a tenth makes the read fail instead of
            // overflowing. The digits already passed stay consumed, so a caller that wants to go
            // on must put the cursor back.
            if (digits >= 9) return false;
            value = value * 10 + t[p].digitValue();
            ++p;
            ++digits;
        }
        return digits > 0;
    }

    bool oneOf(const QString& chars) {
        if (p < t.size() && chars.contains(t[p])) {
            ++p;
            return true;
        }
        return false;
    }

    bool word(const QString& w) {
        // An empty word never matches; otherwise an empty TimeAMString would count as a marker and
        // turn every time into a morning one.
        if (w.isEmpty() || !QStringView(t).mid(p, w.size()).startsWith(w, Qt::CaseInsensitive)) return false;
        p += w.size();
        return true;
    }

    // Day, month and year in the order of ShortDateFormat; two numbers are day and month of this year.
    bool date(int& y, int& m, int& d) {
        const TFormatSettings& fs = FormatSettings();
        // The date separator, and whatever ShortDateFormat itself puts between its numbers, so that a date
        // written with that format reads back.
        QString seps(fs.DateSeparator);
        QChar order[3];
        int found = 0;
        bool quoted = false;
        for (QChar c : fs.ShortDateFormat) {
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quoted = !quoted;
                continue;
            }
            const QChar lc = c.toLower();
            if (!quoted && (lc == QLatin1Char('d') || lc == QLatin1Char('m') || lc == QLatin1Char('y'))) {
                // The first appearance of each letter fixes its place, so "dd/mm/yyyy" yields d,
                // m, y and the repeated letters are ignored.
                bool seen = false;
                for (int k = 0; k < found; ++k)
                    seen = seen || order[k] == lc;
                if (!seen && found < 3) order[found++] = lc;
            } else if (!c.isLetterOrNumber() && !c.isSpace() && !seps.contains(c)) {
                // A '/' in the format is written as DateSeparator, so that character is added
                // instead of the slash. Blanks are left out because they end the date: in "1/2
                // 10:30" the 10 would otherwise be read as the year.
                seps += c == QLatin1Char('/') ? fs.DateSeparator : c;
            }
        }
        // A format that lacks one of the three letters gives no usable order, so day, month, year
        // is assumed.
        if (found != 3) {
            order[0] = QLatin1Char('d');
            order[1] = QLatin1Char('m');
            order[2] = QLatin1Char('y');
        }
        blanks();
        int v[3], digits[3], count = 0;
        if (!number(v[0], digits[0])) return false;
        count = 1;
        if (!oneOf(seps) || !number(v[1], digits[1])) return false;
        count = 2;
        const qsizetype afterTwo = p;
        if (oneOf(seps)) {
            // A failed number() may already have moved over some digits, hence the return to the
            // position just behind the separator.
            if (number(v[2], digits[2]))
                count = 3;
            else
                p = afterTwo + 1; // a trailing separator ("1/2/") is allowed
        }
        const int currentYear = QDate::currentDate().year();
        y = currentYear;
        // Four digits by default, so that the current year, used when none was typed, stays out of
        // the century rule below.
        int yearDigits = 4;
        if (count == 3) {
            for (int k = 0; k < 3; ++k) {
                if (order[k] == QLatin1Char('d'))
                    d = v[k];
                else if (order[k] == QLatin1Char('m'))
                    m = v[k];
                else {
                    y = v[k];
                    yearDigits = digits[k];
                }
            }
        } else {
            // Without a year the two numbers keep the order of day and month in the format.
            int k = 0;
            // With a month-first format "3/4" is therefore the fourth of March, with a day-first
            // one the third of April.
            for (QChar o : order) {
                if (o == QLatin1Char('y')) continue;
                (o == QLatin1Char('d') ? d : m) = v[k++];
            }
        }
        if (yearDigits <= 2) {
            // Places a short year in the hundred years that start at the pivot. In 2025 with a
            // window of 50 the pivot is 1975: 75 becomes 1975, while 74 gives 1974, falls below it
            // and moves to 2074. With a window of 0 the year stays in the current century. What
            // counts is the digits typed, so "0074" is left alone.
            const int pivot = currentYear - fs.TwoDigitYearCenturyWindow;
            y += pivot / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < pivot) y += 100;
        }
        // Rejects days the calendar does not have, such as 31 February. On a false result the
        // outputs may already be changed and the cursor may be anywhere.
        return QDate(y, m, d).isValid();
    }

    bool ampm(bool& pm) {
        const TFormatSettings& fs = FormatSettings();
        // The configured string is tried first, but the English marker is accepted as well,
        // whatever the settings say.
        for (const QString& w : {fs.TimeAMString, QStringLiteral("AM")})
            if (word(w)) {
                pm = false;
                return true;
            }
        for (const QString& w : {fs.TimePMString, QStringLiteral("PM")})
            if (word(w)) {
                pm = true;
                return true;
            }
        return false;
    }

    // Hour, minutes, optional seconds and milliseconds, and an optional am/pm marker before or after.
    bool time(int& h, int& mi, int& s, int& ms) {
        const TFormatSettings& fs = FormatSettings();
        blanks();
        bool pm = false;
        bool marker = ampm(pm);
        blanks();
        int digits;
        h = mi = s = ms = 0;
        if (!number(h, digits)) return false;
        bool minutes = false;
        if (oneOf(QString(fs.TimeSeparator))) {
            if (!number(mi, digits)) return false;
            minutes = true;
            if (oneOf(QString(fs.TimeSeparator))) {
                if (!number(s, digits)) return false;
                if (oneOf(QString(fs.DecimalSeparator) + QLatin1Char('.'))) {
                    const qsizetype start = p;
                    int frac;
                    if (!number(frac, digits)) return false;
                    ms = t.mid(start, 3).leftJustified(3, QLatin1Char('0')).toInt();
                }
            }
        }
        blanks();
        if (!marker) marker = ampm(pm);
        // A bare number is no time: "10" fails, while "10:30" and "10 pm" pass.
        if (!minutes && !marker) return false;
        if (marker) {
            // With a marker the hour must be on the 12-hour clock: 12 am becomes 0, 12 pm stays 12
            // and 3 pm becomes 15, while "15:00 pm" is rejected.
            if (h < 1 || h > 12) return false;
            if (pm && h < 12) h += 12;
            if (!pm && h == 12) h = 0;
        }
        // Upper bounds are enough, because number() reads no sign and so gives no negative value.
        return h < 24 && mi < 60 && s < 60;
    }

private:
    // Only a reference is kept, so the string must live as long as the scanner.
    const QString& t;
    qsizetype p = 0;
};

} // namespace

bool TryStrToDateTime(const QString& text, TDateTime& value) {
    DateScanner sc(text);
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // The date is tried first. A text such as "10:30" fails there when the colon is not a date
    // separator, and the cursor goes back to the start to read a time alone. The caller's value is
    // written only on success.
    if (sc.date(y, m, d)) {
        const double day = EncodeDate(y, m, d).Val;
        sc.blanks();
        if (sc.atEnd()) {
            value = TDateTime(day);
            return true;
        }
        // Once a date has been read, the rest has to be a complete time; the text is not tried
        // again as a time alone.
        if (!sc.time(h, mi, s, ms)) return false;
        sc.blanks();
        if (!sc.atEnd()) return false;
        // Before the epoch the time still counts forward from midnight of that day.
        const double tm = EncodeTime(h, mi, s, ms).Val;
        // Day -2 at six in the morning is stored as -2.25, not -1.75: the whole part names the day
        // and the fraction is the time whatever the sign.
        value = TDateTime(day < 0 ? day - tm : day + tm);
        return true;
    }
    sc.reset(0);
    if (sc.time(h, mi, s, ms)) {
        sc.blanks();
        if (sc.atEnd()) {
            value = EncodeTime(h, mi, s, ms);
            return true;
        }
    }
    return false;
}

TDateTime StrToDateTime(const QString& text) {
    TDateTime v;
    if (!TryStrToDateTime(text, v))
        throw EConvertError(QStringLiteral("'%1' no es una fecha y hora válida").arg(text));
    return v;
}

TDateTime StrToDate(const QString& text) {
    DateScanner sc(text);
    int y = 0, m = 0, d = 0;
    bool ok = sc.date(y, m, d);
    sc.blanks();
    if (!ok || !sc.atEnd()) throw EConvertError(QStringLiteral("'%1' no es una fecha válida").arg(text));
    return EncodeDate(y, m, d);
}

TDateTime StrToTime(const QString& text) {
    DateScanner sc(text);
    int h, mi, s, ms;
    bool ok = sc.time(h, mi, s, ms);
    sc.blanks();
    if (!ok || !sc.atEnd()) throw EConvertError(QStringLiteral("'%1' no es una hora válida").arg(text));
    return EncodeTime(h, mi, s, ms);
}

TDateTime Now() {
    return TDateTime::FromQDateTime(QDateTime::currentDateTime());
}
TDateTime Date() {
    return TDateTime::FromQDate(QDate::currentDate());
}

// ---------------------------------------------------------------------------------------------------------------
// Integers and floating point

QString IntToStr(qint64 value) {
    return QString::number(value);
}

bool TryStrToInt(const QString& text, int& value) {
    // Leading blanks are skipped, trailing ones are not: "12 " is no integer, as the component library reads
    // it.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    QStringView t = QStringView(text).mid(i);
    bool neg = false;
    // One sign may stand before the base prefix, so "-$10" is -16.
    if (!t.isEmpty() && (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+'))) {
        neg = t[0] == QLatin1Char('-');
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$')) || t.startsWith(QLatin1Char('x'), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty()) return false;
    // Checked here because toLongLong would take a sign of its own and let "--5" through. The test
    // against 127 also keeps the argument in the range that isdigit and isxdigit are defined for.
    for (QChar c : t)
        if (c.unicode() > 127 || !(base == 16 ? isxdigit(c.unicode()) : isdigit(c.unicode()))) return false;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, base);
    if (!ok) return false;
    // Worked out in 64 bits because the magnitude of -2147483648 does not fit an int.
    qint64 r = neg ? -v : v;
    // Hexadecimal reaches the whole 32-bit pattern ($FFFFFFFF is -1); decimal must fit the signed range.
    if (base == 16 && v <= 0xFFFFFFFFLL)
        r = static_cast<qint32>(static_cast<quint32>(v)) * (neg ? -1LL : 1LL);
    // The sign is applied after the 32-bit pattern is folded, so "-$FFFFFFFF" is 1. A longer
    // pattern such as $100000000 is not folded and fails here.
    if (r < INT_MIN || r > INT_MAX) return false;
    value = static_cast<int>(r);
    return true;
}

int StrToInt(const QString& text) {
    int v;
    if (!TryStrToInt(text, v))
        throw EConvertError(QStringLiteral("'%1' no es un número entero válido").arg(text));
    return v;
}

int StrToIntDef(const QString& text, int def) {
    int v;
    return TryStrToInt(text, v) ? v : def;
}

bool TryStrToFloat(const QString& text, double& value) {
    const QChar dec = FormatSettings().DecimalSeparator;
    // Blanks are dropped at both ends, unlike in TryStrToInt, which rejects trailing ones.
    QString t = text.trimmed();
    // Only the process's decimal separator marks the decimals; a full stop where it is not the separator
    // makes the text invalid instead of silently reading a thousands mark as a decimal point.
    if (dec != QLatin1Char('.')) {
        if (t.contains(QLatin1Char('.'))) return false;
        t.replace(dec, QLatin1Char('.'));
    }
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
    // Counts digits on both sides of the decimal mark, so a number may start with the mark but a
    // lone mark or sign is no number.
    int mant = 0;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128)
        ++i, ++mant;
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128)
            ++i, ++mant;
    }
    if (mant == 0) return false;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
        int ed = 0;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128)
            ++i, ++ed;
        if (ed == 0) return false;
    }
    // Unread text means a malformed number, for example a second decimal mark or letters after the
    // digits.
    if (i != n) return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A well-formed text can still be too large for a double, such as 1E999; it counts as invalid
    // rather than as infinity.
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

double StrToFloat(const QString& text) {
    double v;
    if (!TryStrToFloat(text, v)) throw EConvertError(QStringLiteral("'%1' no es un número válido").arg(text));
    return v;
}

QString FloatToStr(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Fifteen significant digits; scientific notation only for very large or very small magnitudes, with the
    // exponent written bare ("1E20", "1,5E-7"). The standard library's conversion gives what printf's "%.15g"
    // gives, many times faster than a general one: exports write this for every value of every row.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    QString s = QString::fromLatin1(buffer, r.ptr - buffer);
    qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mant = s.left(e);
        // The conversion writes "1e+20" and "1.5e-07"; passing the exponent through an int drops
        // the plus sign and the leading zero.
        const int exp = s.mid(e + 1).toInt();
        s = mant + QLatin1Char('E') + QString::number(exp);
    }
    s.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// FormatFloat

namespace {

struct FloatToken {
    enum Kind { Zero, Hash, Point, Literal, Exponent } kind;
    QString text;      // literal text, or the exponent letter
    bool plus = false; // exponent: sign also for positive exponents
    int digits = 0;    // exponent: minimum digits
};

// One section of a format, split by parseSection: the tokens in writing order plus the totals that
// renderSection needs before it can place the first digit.
struct FloatSection {
    std::vector<FloatToken> tokens;
    bool thousands = false;
    bool scientific = false;
    // Placeholders on each side of the decimal mark, and how many digits must show there even when
    // they are zeros.
    int intCount = 0, minInt = 0, fracCount = 0, minFrac = 0;
};

FloatSection parseSection(const QString& sec) {
    FloatSection fs;
    bool point = false, exponent = false;
    int firstZero = -1;
    const qsizetype n = sec.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sec[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype j = sec.indexOf(c, i + 1);
            if (j < 0) j = n;
            fs.tokens.push_back({FloatToken::Literal, sec.mid(i + 1, j - i - 1)});
            i = j;
            continue;
        }
        if (!exponent && (c == QLatin1Char('0') || c == QLatin1Char('#'))) {
            const bool zero = c == QLatin1Char('0');
            fs.tokens.push_back({zero ? FloatToken::Zero : FloatToken::Hash, {}});
            if (point) {
                ++fs.fracCount;
                // The last '0' decides, and any '#' before it becomes mandatory too: "0.0#0#" has
                // four decimals, of which at least three show.
                if (zero) fs.minFrac = fs.fracCount;
            } else {
                // The first '0' decides on the integer side: "#,##0" has it at position 3 of 4,
                // which makes one mandatory digit, while "0##" makes three.
                if (zero && firstZero < 0) firstZero = fs.intCount;
                ++fs.intCount;
            }
            continue;
        }
        if (!exponent && c == QLatin1Char(',')) {
            // A comma leaves no token, so its position has no effect; it switches grouping on for
            // the whole section.
            fs.thousands = true;
            continue;
        }
        if (!exponent && c == QLatin1Char('.')) {
            if (!point) fs.tokens.push_back({FloatToken::Point, {}});
            point = true;
            continue;
        }
        // The letter means an exponent only with a sign right behind it; otherwise it is literal
        // text. After the exponent, placeholders, commas and points are literal as well.
        if (!exponent && (c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < n &&
            (sec[i + 1] == QLatin1Char('+') || sec[i + 1] == QLatin1Char('-'))) {
            FloatToken t{FloatToken::Exponent, QString(c)};
            t.plus = sec[i + 1] == QLatin1Char('+');
            // Skips the letter and the sign, then counts up to four zeros as the minimum exponent
            // width, so "E+00" gives 2. A fifth zero is literal text.
            i += 2;
            while (i < n && sec[i] == QLatin1Char('0') && t.digits < 4) {
                ++t.digits;
                ++i;
            }
            // The loop stopped one character past the exponent, and the for statement will advance
            // again.
            --i;
            fs.tokens.push_back(t);
            exponent = fs.scientific = true;
            continue;
        }
        fs.tokens.push_back({FloatToken::Literal, QString(c)});
    }
    fs.minInt = firstZero < 0 ? 0 : fs.intCount - firstZero;
    return fs;
}

// Renders |value| with one section; reports whether every digit shown is zero.
QString renderSection(const FloatSection& sec, double a, bool& isZero) {
    const TFormatSettings& set = FormatSettings();
    QString intDigits, fracDigits;
    int exponent = 0;
    if (sec.scientific) {
        // Takes as many significant digits as there are placeholders and lowers the exponent for
        // each integer digit beyond the first. With "00.0E+0", 12345 becomes 1.23e+04, digits
        // "123" and exponent 4 - 1 = 3, which shows as "12.3E+3".
        const int intPlaces = std::max(1, sec.intCount);
        const QString e = QString::number(a, 'e', intPlaces + sec.fracCount - 1);
        const qsizetype ep = e.indexOf(QLatin1Char('e'));
        QString digits = e.left(ep);
        digits.remove(QLatin1Char('.'));
        exponent = a == 0 ? 0 : e.mid(ep + 1).toInt() - (intPlaces - 1);
        intDigits = digits.left(intPlaces);
        fracDigits = digits.mid(intPlaces);
    } else {
        const QString f = QString::number(a, 'f', sec.fracCount);
        intDigits = f.section(QLatin1Char('.'), 0, 0);
        fracDigits = f.section(QLatin1Char('.'), 1, 1);
        // A lone zero is dropped so that "#.##" shows 0.5 as ".5"; a '0' placeholder gets it back
        // from the padding below.
        if (intDigits == QLatin1String("0")) intDigits.clear();
    }
    // Drops the zeros that stand only under '#': 1.5 with "0.0##" shows "1.5", and with "0.00" it
    // keeps "1.50".
    while (fracDigits.size() > sec.minFrac && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    if (intDigits.size() < sec.minInt) intDigits = intDigits.rightJustified(sec.minInt, QLatin1Char('0'));
    // Judged on the rounded digits, not on the value: 0.004 with "0.00" counts as zero, which lets
    // FormatFloat drop the sign or choose the zero section.
    isZero = true;
    for (QChar c : intDigits + fracDigits)
        if (c != QLatin1Char('0')) isZero = false;

    QString out;
    const int D = static_cast<int>(intDigits.size());
    // Positive for surplus digits, negative when digits are missing. Seven digits under "#,##0"
    // give 3, so the first placeholder writes four digits and the others one each.
    const int offset = D - sec.intCount; // digits beyond the placeholders go to the first one
    auto emitDigit = [&](int j) {
        out += intDigits[j];
        // Writes the separator when a multiple of three digits is still to come: in 1234567 after
        // the 1 (six left) and after the 4 (three left).
        if (sec.thousands && j < D - 1 && (D - 1 - j) % 3 == 0) out += set.ThousandSeparator;
    };
    int intSeen = 0, fracSeen = 0;
    // Without integer placeholders the integer digits go where the decimals begin.
    bool pendingInteger = sec.intCount == 0 && D > 0;
    auto flushInteger = [&] {
        if (!pendingInteger) return;
        for (int x = 0; x < D; ++x)
            emitDigit(x);
        pendingInteger = false;
    };
    for (const FloatToken& t : sec.tokens) {
        switch (t.kind) {
        case FloatToken::Zero:
        case FloatToken::Hash:
            if (intSeen < sec.intCount) {
                // Integer placeholder k shows digit k + offset; the first also takes any surplus digits.
                const int k = intSeen++;
                const int j = k + offset;
                if (k == 0)
                    for (int x = 0; x < j; ++x)
                        emitDigit(x);
                // A negative position is a '#' with no digit to show. Literals between
                // placeholders keep their place, so "000-0000" turns 5551234 into "555-1234".
                if (j >= 0) emitDigit(j);
            } else {
                flushInteger();
                if (fracSeen < fracDigits.size()) out += fracDigits[fracSeen];
                ++fracSeen;
            }
            break;
        case FloatToken::Point:
            flushInteger();
            intSeen = sec.intCount;
            // The decimal mark appears only when a decimal follows: 3 with "0.##" is "3", not
            // "3.".
            if (!fracDigits.isEmpty()) out += set.DecimalSeparator;
            break;
        case FloatToken::Literal:
            out += t.text;
            break;
        case FloatToken::Exponent:
            flushInteger();
            out += t.text;
            // A negative exponent shows its sign in either form; the plus sign shows only when the
            // format asks for it with "E+".
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (t.plus)
                out += QLatin1Char('+');
            out +=
                QString::number(std::abs(exponent)).rightJustified(std::max(1, t.digits), QLatin1Char('0'));
            break;
        }
    }
    flushInteger();
    return out;
}

QStringList splitSections(const QString& fmt) {
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : fmt) {
        if (!quote.isNull()) {
            // The quotes stay in the section because parseSection needs them to tell literal text
            // from placeholders; here they only protect a ';' inside them.
            cur += c;
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur += c;
            continue;
        }
        if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The last piece is added even when empty, so the list has at least one entry and FormatFloat
    // can read the first without a check.
    out << cur;
    return out;
}

} // namespace

QString FormatFloat(const QString& format, double value) {
    const QStringList secs = splitSections(format);
    if (secs[0].isEmpty() || !std::isfinite(value)) return FloatToStr(value);
    const bool negative = value < 0;
    // An empty second section counts as absent: the first one is used and the minus sign is put in
    // front.
    const bool useNegSection = negative && secs.size() >= 2 && !secs[1].isEmpty();
    const FloatSection sec = parseSection(useNegSection ? secs[1] : secs[0]);
    const double a = std::fabs(value);
    // Beyond eighteen integer digits the value cannot be shown digit by digit.
    if (!sec.scientific && a >= 1e18) return FloatToStr(value);
    bool isZero = false;
    QString body = renderSection(sec, a, isZero);
    // A value that rounds to zero uses the third section too: with "0.00;(0.00);nil", -12.5 gives
    // "(12.50)" and 0.004 gives "nil". It is rendered with 0.0, so none of the rounded-off
    // remainder can show.
    if (isZero && secs.size() >= 3 && !secs[2].isEmpty()) {
        bool z;
        return renderSection(parseSection(secs[2]), 0.0, z);
    }
    // The second section brings its own mark for negative values, so no sign is added to it. A
    // result of only zeros gets none either: -0.004 with "0.00" is "0.00".
    if (negative && !useNegSection && !isZero) body.prepend(QLatin1Char('-'));
    return body;
}

QString UpperCase(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1]);
            const char32_t up = QChar::toUpper(cp);
            if (QChar::requiresSurrogates(up)) {
                out.append(QChar(QChar::highSurrogate(up)));
                out.append(QChar(QChar::lowSurrogate(up)));
            } else {
                out.append(s[i]);
                out.append(s[i + 1]);
            }
            i += 2;
            continue;
        }
        const char32_t up = QChar::toUpper(char32_t(c.unicode()));
        out.append(QChar::requiresSurrogates(up) ? c : QChar(char16_t(up)));
        ++i;
    }
    return out;
}
