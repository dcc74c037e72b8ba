#include "TDateTime.h"

#include "SysUtils.h"

#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
} // namespace

TDateTime TDateTime::FromQDate(const QDate& d) {
    return TDateTime(static_cast<double>(kEpoch.daysTo(d)));
}

TDateTime TDateTime::FromQDateTime(const QDateTime& dt) {
    double days = static_cast<double>(kEpoch.daysTo(dt.date()));
    double frac = dt.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction still counts forward from midnight: -1.25 is 29/12/1899 06:00.
    return TDateTime(days >= 0 ? days + frac : days - frac);
}

namespace {
// The one reading of a value as a day and a time of day: the whole part counts days from the epoch, the
// fraction (whatever the sign) the time after that day's midnight.
void splitDays(double v, qint64& days, int& ms) {
    const double whole = std::trunc(v);
    days = static_cast<qint64>(whole);
    qint64 m = static_cast<qint64>(std::llround(std::fabs(v - whole) * kMsPerDay));
    ms = static_cast<int>(m >= 86400000 ? 86399999 : m);
}
} // namespace

QDate TDateTime::ToQDate() const {
    qint64 days;
    int ms;
    splitDays(Val, days, ms);
    return kEpoch.addDays(days);
}

QTime TDateTime::ToQTime() const {
    qint64 days;
    int ms;
    splitDays(Val, days, ms);
    return QTime::fromMSecsSinceStartOfDay(ms);
}

QDateTime TDateTime::ToQDateTime() const {
    return QDateTime(ToQDate(), ToQTime());
}

TDateTime TDateTime::DatePart() const {
    return TDateTime(std::trunc(Val));
}
TDateTime TDateTime::TimePart() const {
    return TDateTime(std::fabs(Val - std::trunc(Val)));
}

TDateTime EncodeDate(int year, int month, int day) {
    QDate d(year, month, day);
    if (!d.isValid()) throw EConvertError(QStringLiteral("Día, mes o año no válido para formar una fecha"));
    return TDateTime::FromQDate(d);
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        throw EConvertError(QStringLiteral("Hora, minuto o segundo no válido para formar una hora"));
    return TDateTime((((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / kMsPerDay);
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    QDate d = dt.ToQDate();
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
    QTime t = dt.ToQTime();
    hour = t.hour();
    min = t.minute();
    sec = t.second();
    msec = t.msec();
}

namespace {
// 0001-01-01 and 9999-12-31 23:59:59.999 as day counts.
constexpr double kFirstDay = -693593.0;
constexpr double kLastDay = 2958466.0;
} // namespace

bool IsValidDateTime(TDateTime dt) {
    return std::isfinite(dt.Val) && dt.Val > kFirstDay - 1.0 && dt.Val < kLastDay;
}

// Both conversions run once per date cell of every row a server reads or writes, so they avoid Qt's format
// parsers.
QString DateTimeToIsoText(TDateTime dt) {
    if (!IsValidDateTime(dt))
        throw EConvertError(QStringLiteral("Fecha y hora fuera del calendario: %1").arg(dt.Val));
    qint64 days;
    int ms;
    splitDays(dt.Val, days, ms);
    int y, m, d;
    kEpoch.addDays(days).getDate(&y, &m, &d);
    char buf[40];
    int n = snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, ms / 3600000,
                     ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return QString::fromLatin1(buf, n);
}

bool TryIsoTextToDateTime(const QString& text, TDateTime& value) {
    const QChar* p = text.constData();
    int n = int(text.size());
    while (n > 0 && p[n - 1].isSpace())
        --n;
    int i = 0;
    while (i < n && p[i].isSpace())
        ++i;
    auto num = [&](int digits, int& out) {
        out = 0;
        for (int k = 0; k < digits; ++k, ++i) {
            if (i >= n || p[i] < QLatin1Char('0') || p[i] > QLatin1Char('9')) return false;
            out = out * 10 + (p[i].unicode() - '0');
        }
        return true;
    };
    auto sep = [&](char c) { return i < n && p[i] == QLatin1Char(c) ? (++i, true) : false; };
    int y, mo, d, h = 0, mi = 0, sec = 0;
    if (!num(4, y) || !sep('-') || !num(2, mo) || !sep('-') || !num(2, d)) return false;
    double frac = 0;
    if (i < n) {
        if (!sep(' ') && !sep('T')) return false;
        if (!num(2, h) || !sep(':') || !num(2, mi)) return false;
        if (sep(':')) {
            if (!num(2, sec)) return false;
            if (sep('.')) {
                double scale = 0.1;
                while (i < n && p[i] >= QLatin1Char('0') && p[i] <= QLatin1Char('9')) {
                    frac += scale * (p[i].unicode() - '0');
                    scale /= 10;
                    ++i;
                }
            }
        }
        if (i != n) return false;
    }
    QDate date(y, mo, d);
    if (!date.isValid() || y < 1 || h > 23 || mi > 59 || sec > 59) return false;
    const qint64 days = kEpoch.daysTo(date);
    qint64 ms = (qint64(h) * 3600 + mi * 60 + sec) * 1000 + qint64(std::llround(frac * 1000));
    if (ms > 86399999) ms = 86399999;
    const double f = double(ms) / kMsPerDay;
    value = TDateTime(days >= 0 ? double(days) + f : double(days) - f);
    return true;
}
