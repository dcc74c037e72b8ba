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

QDate TDateTime::ToQDate() const {
    return kEpoch.addDays(static_cast<qint64>(std::trunc(Val)));
}

QTime TDateTime::ToQTime() const {
    double frac = std::fabs(Val - std::trunc(Val));
    qint64 ms = static_cast<qint64>(std::llround(frac * kMsPerDay));
    if (ms >= 86400000) ms = 86399999;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QDateTime TDateTime::ToQDateTime() const {
    return QDateTime(ToQDate(), ToQTime());
}

TDateTime TDateTime::DatePart() const { return TDateTime(std::trunc(Val)); }
TDateTime TDateTime::TimePart() const { return TDateTime(std::fabs(Val - std::trunc(Val))); }

TDateTime EncodeDate(int year, int month, int day) {
    QDate d(year, month, day);
    if (!d.isValid()) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return TDateTime::FromQDate(d);
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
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
