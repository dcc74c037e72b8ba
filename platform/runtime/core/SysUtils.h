#pragma once
// Exception classes and the conversion and formatting routines of the component library's SysUtils.
#include "RtExport.h"
#include "TDateTime.h"

#include <QString>
#include <QStringList>
#include <exception>

class RT_EXPORT Exception : public std::exception {
public:
    explicit Exception(const QString& msg) : Message(msg) {}
    ~Exception() override;
    const char* what() const noexcept override;
    // The class name as the error display reports it ("EConvertError", ...).
    virtual const char* ClassName() const { return "Exception"; }
    QString Message;
    int HelpContext = 0;

private:
    mutable QByteArray m_what;
};

#define RT_DECLARE_EXCEPTION(Name, Base)                                                                     \
    class RT_EXPORT Name : public Base {                                                                     \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        const char* ClassName() const override { return #Name; }                                             \
    };

// EAbort is the silent exception: the dispatcher drops it without showing anything.
RT_DECLARE_EXCEPTION(EAbort, Exception)
RT_DECLARE_EXCEPTION(EConvertError, Exception)
RT_DECLARE_EXCEPTION(EDatabaseError, Exception)
RT_DECLARE_EXCEPTION(EVariantError, Exception)
RT_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)
RT_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError)
RT_DECLARE_EXCEPTION(EOutOfMemory, Exception)
RT_DECLARE_EXCEPTION(EOutOfResources, EOutOfMemory)
RT_DECLARE_EXCEPTION(EInvalidOperation, Exception)
RT_DECLARE_EXCEPTION(EInvalidPointer, Exception)
RT_DECLARE_EXCEPTION(EListError, Exception)
RT_DECLARE_EXCEPTION(EStringListError, Exception)
RT_DECLARE_EXCEPTION(EAccessViolation, Exception)
RT_DECLARE_EXCEPTION(EIntError, Exception)
RT_DECLARE_EXCEPTION(EDivByZero, EIntError)
RT_DECLARE_EXCEPTION(ERangeError, EIntError)
RT_DECLARE_EXCEPTION(EMathError, Exception)
RT_DECLARE_EXCEPTION(EZeroDivide, EMathError)
RT_DECLARE_EXCEPTION(EInOutError, Exception)
RT_DECLARE_EXCEPTION(EFOpenError, Exception)
RT_DECLARE_EXCEPTION(EFCreateError, Exception)
RT_DECLARE_EXCEPTION(EOSError, Exception)
RT_DECLARE_EXCEPTION(EExternalException, Exception)
RT_DECLARE_EXCEPTION(EOleException, Exception)
RT_DECLARE_EXCEPTION(ERegistryException, Exception)
RT_DECLARE_EXCEPTION(EReconcileError, EDatabaseError)

// Raises the silent exception.
[[noreturn]] RT_EXPORT void Abort();

// Process-wide format settings; both the host and the module read and write the one copy.
struct RT_EXPORT TFormatSettings {
    QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QLatin1Char('.');
    QString TimeAMString = QStringLiteral("a.m.");
    QString TimePMString = QStringLiteral("p.m.");
    QString CurrencyString = QStringLiteral("$");
    // A two-digit year read by StrToDate lands within this many years before the current one (the rest
    // after).
    int TwoDigitYearCenturyWindow = 50;
    QStringList ShortMonthNames, LongMonthNames, ShortDayNames, LongDayNames;
    TFormatSettings();
};
RT_EXPORT TFormatSettings& FormatSettings();

// Date and time, with the component library's format letters (d, m, y, h, n, s, z, t, c, am/pm, quotes, / and
// :).
RT_EXPORT QString FormatDateTime(const QString& format, TDateTime value);
RT_EXPORT QString DateToStr(TDateTime value);
RT_EXPORT QString TimeToStr(TDateTime value);
RT_EXPORT QString DateTimeToStr(TDateTime value);
// Parse in the order of ShortDateFormat (day, month, year), optionally followed by a time; EConvertError on
// failure.
RT_EXPORT TDateTime StrToDateTime(const QString& text);
RT_EXPORT TDateTime StrToDate(const QString& text);
RT_EXPORT TDateTime StrToTime(const QString& text);
RT_EXPORT bool TryStrToDateTime(const QString& text, TDateTime& value);
RT_EXPORT TDateTime Now();
RT_EXPORT TDateTime Date();

// Numbers.
RT_EXPORT QString FormatFloat(const QString& format, double value);
RT_EXPORT QString FloatToStr(double value);
RT_EXPORT QString IntToStr(qint64 value);
RT_EXPORT int StrToInt(const QString& text); // EConvertError "'x' no es un número entero válido"
RT_EXPORT int StrToIntDef(const QString& text, int def);
RT_EXPORT bool TryStrToInt(const QString& text, int& value);
RT_EXPORT double StrToFloat(const QString& text); // EConvertError "'x' no es un número válido"
RT_EXPORT bool TryStrToFloat(const QString& text, double& value);

// Text helpers the system's code calls by these names.
// Every character up to and including the blank goes at both ends (control characters too); nothing else, so
// a no-break space stays.
inline QString Trim(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] <= QLatin1Char(' '))
        ++a;
    while (b > a && s[b - 1] <= QLatin1Char(' '))
        --b;
    return s.mid(a, b - a);
}
// Upper case letter by letter (each letter's own capital, as the component library maps text): the result has
// the length of the text, so a keyword's position found in the copy is its position in the original;
// QString's toUpper turns "ß" into "SS" and "ﬁ" into "FI".
RT_EXPORT QString UpperCase(const QString& s);
inline QString LowerCase(const QString& s) {
    return s.toLower();
}
// 1-based, as the code that calls it counts; 0 when absent.
inline int Pos(const QString& sub, const QString& s) {
    return s.indexOf(sub) + 1;
}
