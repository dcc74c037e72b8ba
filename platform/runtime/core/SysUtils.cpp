#include "SysUtils.h"

#include <QLocale>
#include <cmath>

Exception::~Exception() = default;

const char* Exception::what() const noexcept {
    m_what = Message.toUtf8();
    return m_what.constData();
}

void Abort() { throw EAbort(QStringLiteral("Operation aborted")); }

TFormatSettings::TFormatSettings() {
    ShortMonthNames = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};
    LongMonthNames = {"enero", "febrero", "marzo", "abril", "mayo", "junio",
                      "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
    // Sunday first, as the component library counts days of the week.
    ShortDayNames = {"dom", "lun", "mar", "mié", "jue", "vie", "sáb"};
    LongDayNames = {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"};
}

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

namespace {

QString pad(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

bool startsWithCI(const QString& s, int i, const char* what) {
    return s.mid(i, static_cast<int>(strlen(what))).compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

// Formats one date-time; nested 'c', 'ddddd' and 't' expand to the settings' own formats.
void formatInto(QString& out, const QString& fmt, TDateTime value, int depth) {
    const TFormatSettings& fs = FormatSettings();
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    int dow = value.ToQDate().dayOfWeek() % 7;   // 0 = Sunday
    bool ampm = fmt.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                fmt.contains(QLatin1String("a/p"), Qt::CaseInsensitive) ||
                fmt.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
    bool lastWasHour = false;
    const int n = static_cast<int>(fmt.size());
    int i = 0;
    auto run = [&](QChar c) {
        int k = i;
        while (k < n && fmt[k].toLower() == c) ++k;
        return k - i;
    };
    while (i < n) {
        QChar c = fmt[i];
        QChar lc = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = fmt.indexOf(c, i + 1);
            if (j < 0) j = n;
            out += fmt.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        if (lc == QLatin1Char('d')) {
            int k = run(QLatin1Char('d'));
            if (k == 1) out += QString::number(d);
            else if (k == 2) out += pad(d, 2);
            else if (k == 3) out += fs.ShortDayNames.value(dow);
            else if (k == 4) out += fs.LongDayNames.value(dow);
            else if (k == 5 && depth < 2) formatInto(out, fs.ShortDateFormat, value, depth + 1);
            else if (depth < 2) formatInto(out, fs.LongDateFormat, value, depth + 1);
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('m')) {
            int k = run(QLatin1Char('m'));
            if (lastWasHour && k <= 2) {   // "hh:mm" means minutes
                out += k == 1 ? QString::number(mi) : pad(mi, 2);
            } else if (k == 1) out += QString::number(mo);
            else if (k == 2) out += pad(mo, 2);
            else if (k == 3) out += fs.ShortMonthNames.value(mo - 1);
            else out += fs.LongMonthNames.value(mo - 1);
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('y')) {
            int k = run(QLatin1Char('y'));
            out += k <= 2 ? pad(y % 100, 2) : pad(y, 4);
            i += k;
            continue;
        }
        if (lc == QLatin1Char('h')) {
            int k = run(QLatin1Char('h'));
            int hh = h;
            if (ampm) { hh = h % 12; if (hh == 0) hh = 12; }
            out += k == 1 ? QString::number(hh) : pad(hh, 2);
            i += k;
            lastWasHour = true;
            continue;
        }
        if (lc == QLatin1Char('n')) {
            int k = run(QLatin1Char('n'));
            out += k == 1 ? QString::number(mi) : pad(mi, 2);
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('s')) {
            int k = run(QLatin1Char('s'));
            out += k == 1 ? QString::number(s) : pad(s, 2);
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('z')) {
            int k = run(QLatin1Char('z'));
            out += k >= 3 ? pad(ms, 3) : QString::number(ms);
            i += k >= 3 ? 3 : k;
            continue;
        }
        if (lc == QLatin1Char('t')) {
            int k = run(QLatin1Char('t'));
            if (depth < 2) formatInto(out, k == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, depth + 1);
            i += k;
            continue;
        }
        if (lc == QLatin1Char('c')) {
            if (depth < 2) {
                formatInto(out, fs.ShortDateFormat, value, depth + 1);
                if (value.TimePart().Val != 0.0) {
                    out += QLatin1Char(' ');
                    formatInto(out, fs.LongTimeFormat, value, depth + 1);
                }
            }
            ++i;
            continue;
        }
        if (lc == QLatin1Char('a')) {
            if (startsWithCI(fmt, i, "am/pm")) { out += h < 12 ? QStringLiteral("am") : QStringLiteral("pm"); i += 5; continue; }
            if (startsWithCI(fmt, i, "a/p")) { out += h < 12 ? QStringLiteral("a") : QStringLiteral("p"); i += 3; continue; }
            if (startsWithCI(fmt, i, "ampm")) { out += h < 12 ? fs.TimeAMString : fs.TimePMString; i += 4; continue; }
        }
        if (c == QLatin1Char('/')) { out += fs.DateSeparator; ++i; continue; }
        if (c == QLatin1Char(':')) { out += fs.TimeSeparator; ++i; continue; }
        out += c;
        ++i;
    }
}

// Splits text into numbers and picks day, month and year in the order of ShortDateFormat.
bool parseDate(const QString& text, int& y, int& m, int& d) {
    const TFormatSettings& fs = FormatSettings();
    QString order;
    for (QChar c : fs.ShortDateFormat.toLower())
        if ((c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y')) && !order.contains(c)) order += c;
    if (order.size() != 3) order = QStringLiteral("dmy");
    QList<int> parts;
    QString cur;
    for (QChar c : text) {
        if (c.isDigit()) cur += c;
        else if (c == fs.DateSeparator || c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.')) {
            if (cur.isEmpty()) return false;
            parts << cur.toInt();
            cur.clear();
        } else return false;
    }
    if (!cur.isEmpty()) parts << cur.toInt();
    if (parts.size() < 2 || parts.size() > 3) return false;
    int today = QDate::currentDate().year();
    y = today;
    int idx = 0;
    for (QChar c : order) {
        if (parts.size() == 2 && c == QLatin1Char('y')) continue;
        int v = parts[idx++];
        if (c == QLatin1Char('d')) d = v;
        else if (c == QLatin1Char('m')) m = v;
        else {
            y = v;
            QString ys = text.section(fs.DateSeparator, static_cast<int>(order.indexOf(QLatin1Char('y'))));
            if (v < 100 && ys.trimmed().size() <= 2) y = v + (v < 50 ? 2000 : 1900);
        }
    }
    return QDate(y, m, d).isValid();
}

bool parseTime(const QString& text, int& h, int& mi, int& s, int& ms) {
    QString t = text.trimmed();
    bool pm = false, am = false;
    QString low = t.toLower();
    for (const char* suf : {"pm", "p.m.", "p"}) {
        if (low.endsWith(QLatin1String(suf))) { pm = true; t.chop(static_cast<int>(strlen(suf))); break; }
    }
    if (!pm) for (const char* suf : {"am", "a.m.", "a"}) {
        if (low.endsWith(QLatin1String(suf))) { am = true; t.chop(static_cast<int>(strlen(suf))); break; }
    }
    QStringList parts = t.trimmed().split(FormatSettings().TimeSeparator);
    if (parts.size() < 2 || parts.size() > 3) return false;
    bool ok1, ok2, ok3 = true;
    h = parts[0].toInt(&ok1);
    mi = parts[1].toInt(&ok2);
    s = 0;
    ms = 0;
    if (parts.size() == 3) {
        QString sec = parts[2];
        int dot = sec.indexOf(QLatin1Char('.'));
        if (dot >= 0) { bool okm; ms = sec.mid(dot + 1).left(3).leftJustified(3, QLatin1Char('0')).toInt(&okm); sec = sec.left(dot); if (!okm) return false; }
        s = sec.toInt(&ok3);
    }
    if (!ok1 || !ok2 || !ok3) return false;
    if (pm && h < 12) h += 12;
    if (am && h == 12) h = 0;
    return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60;
}

} // namespace

QString FormatDateTime(const QString& format, TDateTime value) {
    QString out;
    formatInto(out, format.isEmpty() ? QStringLiteral("c") : format, value, 0);
    return out;
}

QString DateToStr(TDateTime value) { return FormatDateTime(FormatSettings().ShortDateFormat, value); }
QString TimeToStr(TDateTime value) { return FormatDateTime(FormatSettings().LongTimeFormat, value); }
QString DateTimeToStr(TDateTime value) { return FormatDateTime(QStringLiteral("c"), value); }

bool TryStrToDateTime(const QString& text, TDateTime& value) {
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    QString datePart = t, timePart;
    int sp = t.indexOf(QLatin1Char(' '));
    if (sp > 0) {
        datePart = t.left(sp);
        timePart = t.mid(sp + 1).trimmed();
    }
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (parseDate(datePart, y, m, d)) {
        double v = EncodeDate(y, m, d).Val;
        if (!timePart.isEmpty()) {
            if (!parseTime(timePart, h, mi, s, ms)) return false;
            v += EncodeTime(h, mi, s, ms).Val;
        }
        value = TDateTime(v);
        return true;
    }
    if (sp < 0 && parseTime(t, h, mi, s, ms)) {
        value = EncodeTime(h, mi, s, ms);
        return true;
    }
    return false;
}

TDateTime StrToDateTime(const QString& text) {
    TDateTime v;
    if (!TryStrToDateTime(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return v;
}

TDateTime StrToDate(const QString& text) {
    int y, m, d;
    if (!parseDate(text.trimmed(), y, m, d)) throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return EncodeDate(y, m, d);
}

TDateTime StrToTime(const QString& text) {
    int h, mi, s, ms;
    if (!parseTime(text, h, mi, s, ms)) throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return EncodeTime(h, mi, s, ms);
}

TDateTime Now() { return TDateTime::FromQDateTime(QDateTime::currentDateTime()); }
TDateTime Date() { return TDateTime::FromQDate(QDate::currentDate()); }

QString IntToStr(qint64 value) { return QString::number(value); }

bool TryStrToInt(const QString& text, int& value) {
    QString t = text.trimmed();
    bool ok = false;
    int v;
    if (t.startsWith(QLatin1Char('$'))) v = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) v = t.mid(2).toInt(&ok, 16);
    else v = t.toInt(&ok, 10);
    if (ok) value = v;
    return ok;
}

int StrToInt(const QString& text) {
    int v;
    if (!TryStrToInt(text, v)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int StrToIntDef(const QString& text, int def) {
    int v;
    return TryStrToInt(text, v) ? v : def;
}

bool TryStrToFloat(const QString& text, double& value) {
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    QChar dec = FormatSettings().DecimalSeparator;
    // Only the process's decimal separator counts as one; a point is accepted too when it is not the thousands mark.
    if (dec != QLatin1Char('.')) {
        if (t.contains(QLatin1Char('.')) && FormatSettings().ThousandSeparator == QLatin1Char('.')) return false;
        t.replace(dec, QLatin1Char('.'));
    }
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

double StrToFloat(const QString& text) {
    double v;
    if (!TryStrToFloat(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

QString FloatToStr(double value) {
    // Up to 15 significant digits, no exponent for ordinary magnitudes, the process's decimal separator.
    QString s = QString::number(value, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        s = s.toUpper();
    }
    s.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return s;
}

namespace {

// One section of a FormatFloat pattern: '0' digit, '#' optional digit, '.' decimal point, ',' thousands,
// E+/E- exponent, quoted literals.
QString formatSection(const QString& sec, double value, bool negSign) {
    const TFormatSettings& fs = FormatSettings();
    QString literalPrefix, literalSuffix;
    int firstDigit = -1, lastDigit = -1;
    for (int i = 0; i < sec.size(); ++i) {
        QChar c = sec[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = sec.indexOf(c, i + 1);
            i = j < 0 ? static_cast<int>(sec.size()) : j;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (firstDigit < 0) firstDigit = i;
            lastDigit = i;
        }
    }
    auto literal = [&](int from, int to) {
        QString r;
        for (int i = from; i < to; ++i) {
            QChar c = sec[i];
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                int j = sec.indexOf(c, i + 1);
                if (j < 0) j = static_cast<int>(sec.size());
                r += sec.mid(i + 1, j - i - 1);
                i = j;
            } else r += c;
        }
        return r;
    };
    if (firstDigit < 0) return literal(0, static_cast<int>(sec.size()));
    QString pat = sec.mid(firstDigit, lastDigit - firstDigit + 1);
    literalPrefix = literal(0, firstDigit);
    literalSuffix = literal(lastDigit + 1, static_cast<int>(sec.size()));
    // Exponent notation.
    int ePos = -1;
    {
        QString rest = sec.mid(lastDigit + 1);
        if (rest.startsWith(QLatin1String("E+"), Qt::CaseInsensitive) || rest.startsWith(QLatin1String("E-"), Qt::CaseInsensitive))
            ePos = 0;
    }
    bool thousands = pat.contains(QLatin1Char(','));
    int dot = static_cast<int>(pat.indexOf(QLatin1Char('.')));
    QString intPat = (dot < 0 ? pat : pat.left(dot)).remove(QLatin1Char(','));
    QString fracPat = dot < 0 ? QString() : pat.mid(dot + 1).remove(QLatin1Char(','));
    int minInt = static_cast<int>(intPat.count(QLatin1Char('0')));
    int minFrac = 0, maxFrac = static_cast<int>(fracPat.size());
    for (int i = 0; i < fracPat.size(); ++i)
        if (fracPat[i] == QLatin1Char('0')) minFrac = i + 1;
    double a = std::fabs(value);
    QString expText;
    if (ePos >= 0) {
        QString rest = sec.mid(lastDigit + 1);
        bool plus = rest[1] == QLatin1Char('+');
        int expDigits = 0;
        while (2 + expDigits < rest.size() && rest[2 + expDigits] == QLatin1Char('0')) ++expDigits;
        int e = a == 0 ? 0 : static_cast<int>(std::floor(std::log10(a))) - (std::max(1, static_cast<int>(intPat.size())) - 1);
        a /= std::pow(10.0, e);
        expText = QStringLiteral("E") + (e < 0 ? QStringLiteral("-") : plus ? QStringLiteral("+") : QString()) +
                  QString::number(std::abs(e)).rightJustified(std::max(1, expDigits), QLatin1Char('0'));
        literalSuffix = literal(lastDigit + 1 + 2 + expDigits, static_cast<int>(sec.size()));
    }
    QString num = QString::number(a, 'f', maxFrac);
    QString ip = num.section(QLatin1Char('.'), 0, 0);
    QString fp = num.section(QLatin1Char('.'), 1, 1);
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0'))) fp.chop(1);
    if (ip == QLatin1String("0") && minInt == 0) ip.clear();
    ip = ip.rightJustified(minInt, QLatin1Char('0'));
    if (thousands && ip.size() > 3) {
        QString g;
        int cnt = 0;
        for (int i = static_cast<int>(ip.size()) - 1; i >= 0; --i) {
            g.prepend(ip[i]);
            if (++cnt % 3 == 0 && i > 0) g.prepend(fs.ThousandSeparator);
        }
        ip = g;
    }
    QString body = ip;
    if (!fp.isEmpty()) body += fs.DecimalSeparator + fp;
    bool isZero = body.count(QLatin1Char('0')) + body.count(fs.DecimalSeparator) + body.count(fs.ThousandSeparator) == body.size();
    QString sign = (negSign && value < 0 && !isZero) ? QStringLiteral("-") : QString();
    return sign + literalPrefix + body + expText + literalSuffix;
}

QStringList splitSections(const QString& fmt) {
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : fmt) {
        if (!quote.isNull()) { cur += c; if (c == quote) quote = QChar(); continue; }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) { quote = c; cur += c; continue; }
        if (c == QLatin1Char(';')) { out << cur; cur.clear(); continue; }
        cur += c;
    }
    out << cur;
    return out;
}

} // namespace

QString FormatFloat(const QString& format, double value) {
    if (format.isEmpty()) return FloatToStr(value);
    QStringList secs = splitSections(format);
    if (value < 0 && secs.size() >= 2 && !secs[1].isEmpty()) return formatSection(secs[1], value, false);
    if (value == 0 && secs.size() >= 3 && !secs[2].isEmpty()) return formatSection(secs[2], value, false);
    return formatSection(secs[0], value, true);
}
