#pragma once
// The steps of ProgramLogin that need no database: reading the sign-on data, the throttle's answer, the
// choice of the company and the result array. The session (ServerSession.cpp) runs them around its own
// lookups.
#include "Variant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What a sign-on asks for, as read from the eight-element data array.
struct TSignOnRequest {
    QString User; // upper case, blanks trimmed
    QString Password;
    int AskedCompany = 0; // 0 when the element is not a number
    QString Program;
    QString ClientAddress; // at most 80 characters
    QString Protocol;      // at most 20 characters
};

// Empty when the data is not an array of at least eight elements.
std::optional<TSignOnRequest> ParseSignOnData(const Variant& data);

// The refusal of an attempt the throttle holds back for waitMs more milliseconds.
QString ThrottleRefusal(qint64 waitMs);

// The session's company: the one asked for when the user holds it, else the user's own company when held,
// else the first held; with no company held the one asked for stands (it only appears in the permission
// string). held is in ascending order.
int ChooseSignOnCompany(const QList<int>& held, int asked, int own);

// What the result array tells the client.
struct TSignOnReply {
    QString Engine, Database, DbServer;
    bool Blocked = false;
    QString BlockMessage;
    QStringList CompanyCodes, CompanyNames;
    QString ServerVersion, ServerDate, ShortDateFormat;
    QString Permissions;
};

// The sixteen elements; a blocked user gets no companies.
TVariantArray SignOnResultArray(const TSignOnReply& r);
