#pragma once
// The steps of ProgramLogin that need no database: reading the sign-on data, the throttle's answer, the
// choice of the company and the result array. The session (ServerSession.cpp) runs them around its own
// lookups.
#include "Variant.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

class IDbBackend;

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

// One-time sign-on tickets. A session that has just verified a user's password may ask for one; the
// program it starts then signs on with the ticket in the password's place, and the server checks no second
// password hash. A ticket is 32 random bytes; the server keeps only their hash, bound to the user, the
// program, the client's address and the database, for kLifeMs and for one use: a ticket presented once is
// gone, whatever the answer. Where the database is shared by several servers (PostgreSQL) the hashes are kept
// in it (`sv_bolet`), so a ticket one server issued is good at every other, and the database's DELETE lets
// exactly one of them take it; elsewhere one store serves every session of the process, so the local server
// objects of one process share it as the sessions of one network server do.
class TSignOnTickets {
public:
    static constexpr qint64 kLifeMs = 20000;
    static constexpr int kMaxTickets = 1000;
    // The text a ticket begins with, so that a password is never mistaken for one without reading it whole.
    static const QString& Prefix();

    struct TBinding {
        QString User, Program, Peer, Database;
        bool operator==(const TBinding& o) const = default;
    };
    // A fresh ticket for that binding, valid until nowMs + kLifeMs. The oldest are dropped beyond
    // kMaxTickets.
    QString Issue(const TBinding& binding, qint64 nowMs);
    // True when ticket was issued for exactly that binding and has not expired; in every case a ticket
    // presented is used up.
    bool Redeem(const QString& ticket, const TBinding& binding, qint64 nowMs);
    static bool LooksLikeTicket(const QString& text);

    static TSignOnTickets& Process();
    // The same on the store of the database db is open on: its table when its dialect shares sign-on state
    // (the binding's database is then the table's), else the process's store. nowMs: a clock every server
    // of the database shares (the wall clock).
    static QString Issue(IDbBackend& db, const TBinding& binding, qint64 nowMs);
    static bool Redeem(IDbBackend& db, const QString& ticket, const TBinding& binding, qint64 nowMs);

private:
    struct TEntry {
        TBinding Binding;
        qint64 Expires = 0;
    };
    static QString newTicket();
    static QByteArray hashOf(const QString& ticket);
    QMutex m_lock;
    QHash<QByteArray, TEntry> m_tickets;
};
