#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction being the time of day.
#include "RtExport.h"

#include <QDateTime>

class RT_EXPORT TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : Val(days) {}
    constexpr operator double() const { return Val; }

    static TDateTime FromQDateTime(const QDateTime& dt);
    static TDateTime FromQDate(const QDate& d);
    QDateTime ToQDateTime() const; // local time, no zone conversion
    QDate ToQDate() const;
    QTime ToQTime() const;

    TDateTime DatePart() const;
    TDateTime TimePart() const;

    double Val = 0.0;
};

RT_EXPORT TDateTime EncodeDate(int year, int month, int day);
RT_EXPORT TDateTime EncodeTime(int hour, int min, int sec, int msec);
RT_EXPORT void DecodeDate(TDateTime dt, int& year, int& month, int& day);
RT_EXPORT void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);

// The date-times that can be written as text: finite, years 1 to 9999.
RT_EXPORT bool IsValidDateTime(TDateTime dt);
// 'YYYY-MM-DD HH:MM:SS.mmm', the same day and time ToQDate and ToQTime give (so -1.25 is
// '1899-12-29 06:00:00.000'). Raises EConvertError for a value IsValidDateTime refuses.
RT_EXPORT QString DateTimeToIsoText(TDateTime dt);
// 'YYYY-MM-DD', optionally ' HH:MM[:SS[.fraction]]' ('T' also separates); false for anything else.
RT_EXPORT bool TryIsoTextToDateTime(const QString& text, TDateTime& dt);
