#pragma once
// The engine-specific SQL, one class per engine: column types, markers, null-safe comparison, DDL details,
// the names the engine gives result columns, how client statements are held to their rights and companies.
// Everything here is text in, text out: no database is needed to try it.
#include "Schema.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// How a client statement is held to its rights and to the session's companies.
enum class TClientFence {
    // On the session's own handle: the engine's authorizer, and the session fence of temporary views and
    // triggers (SQLite).
    SessionHandle,
    // On a connection logged in as a role holding exactly the rights, under row-level security whose policy
    // reads the companies the server registered for the connection (PostgreSQL, PgFence.cpp).
    LoginRole,
};

// Whom a session's company fence is for.
struct TFenceScope {
    QString User;
    QSet<int> Companies;
    QSet<QString> Blind; // upper-case tables of which he sees no row (a main table he may not consult)
    // The session's program and its definition tables (upper-case), whose rows the fence stamps with the
    // user and the server's time and keeps to the program; the bounds of their content.
    QString Program;
    QSet<QString> Definitions;
    qint64 MaxDefinitionBytes = 0;        // one value of a content column (0: none)
    qint64 MaxProgramDefinitionBytes = 0; // all content of one table for the program (0: none)
};

// One object of a session's fence: the statement that makes it and the one that takes it away again.
struct TFenceObject {
    QString Create;
    QString Drop;
};

struct TSessionFence {
    std::vector<TFenceObject> Objects; // in the order they are made
    QSet<QString> Fenced;              // upper-case tables client statements reach only through the fence
};

// The rights of a restricted login role.
struct TRoleRights {
    QString User;      // whose role it is: each user's statements run as roles of his own
    QStringList Read;  // tables it reads
    QString Privilege; // "INSERT", "UPDATE" or "DELETE" on WriteTable; empty for a role that only reads
    QString WriteTable;
};

class TSqlDialect {
public:
    virtual ~TSqlDialect() = default;
    // A text literal and a quoted name, as both engines read them.
    static QString TextLiteral(const QString& text);
    static QString QuotedName(const QString& name);
    virtual QString Placeholder(int n) const = 0; // 1-based
    virtual QString ColumnType(const TColumnDef& c) const = 0;
    // "a IS ?" style comparison that treats two nulls as equal.
    virtual QString NullSafeEquals(const QString& column, const QString& marker) const = 0;
    virtual QStringList CreateTable(const TTableDef& t) const;
    virtual QStringList CreateIndexes(const TTableDef& t) const;
    // Query answering whether the schema exists already: one row when it does.
    virtual QString SchemaProbe() const = 0;
    // Query answering whether a table exists: one row when it does; the table's name is bound to :T.
    virtual QString TableProbe() const = 0;
    // A statement that makes the servers starting on one database take turns until the end of the
    // transaction; empty where the engine's write transaction does that already.
    virtual QString StartupLock() const { return {}; }
    // Whether the servers on one database keep their sign-on tickets and failures in it (several servers
    // share one PostgreSQL database), rather than each process its own.
    virtual bool SharedSignOnState() const { return false; }
    // A column check the engine does not do by itself (SQLite ignores VARCHAR sizes).
    virtual QString SizeCheck(const TColumnDef& c) const { return {}; }
    // The real table, past the session's company fence (SQLite's views of the same name).
    virtual QString RealTable(const QString& table) const { return table; }
    // Where a client's write of this kind on the table goes: the real table, or (SQLite, a table behind the
    // session fence) the fence's view of the same name, so the statement only ever evaluates rows the
    // session may see.
    virtual QString ClientWriteTarget(const QString& table, bool insert) const { return table; }
    // The size in bytes of a text or binary value.
    virtual QString ByteLength(const QString& expr) const = 0;
    // The name of a result column that is no column of the schema (an alias, an expression) as the system's
    // statements expect it, from the name the engine gives it.
    virtual QString ResultName(const QString& engineName) const { return engineName; }

    virtual TClientFence ClientFence() const = 0;
    // SessionHandle: the objects that fence one session's handle, made when it signs on.
    virtual TSessionFence SessionFence(const TFenceScope& scope) const { return {}; }
    // LoginRole: the role of a database, program, user and rights, one name per such four, and the statements
    // that make it hold exactly those rights (run again, they leave it the same). storedPassword: the role's
    // password in the form the engine stores.
    virtual QString RoleName(const QString& database, const QString& program,
                             const TRoleRights& rights) const {
        return {};
    }
    virtual QStringList RoleStatements(const QString& role, const QString& storedPassword,
                                       const TRoleRights& rights) const {
        return {};
    }
};

// "1,3,7": the values sorted, for an IN list or an array literal.
QString SqlIntList(const QSet<int>& values);

class TSqliteDialect : public TSqlDialect {
public:
    QString Placeholder(int n) const override { return QStringLiteral("?%1").arg(n); }
    QString ColumnType(const TColumnDef& c) const override;
    QString NullSafeEquals(const QString& column, const QString& marker) const override {
        return column + QStringLiteral(" IS ") + marker;
    }
    QString SchemaProbe() const override;
    QString TableProbe() const override;
    QString SizeCheck(const TColumnDef& c) const override;
    QString RealTable(const QString& table) const override { return QStringLiteral("main.") + table; }
    QString ClientWriteTarget(const QString& table, bool insert) const override;
    QString ByteLength(const QString& expr) const override;
    TClientFence ClientFence() const override { return TClientFence::SessionHandle; }
    TSessionFence SessionFence(const TFenceScope& scope) const override;
    // Every object of a session fence is named with this prefix, which no client statement may write (the
    // authorizer trusts what those objects do). Compared case-insensitively in ASCII, as SQLite compares
    // names.
    static constexpr const char* kFencePrefix = "mirelo_";
    // A client's INSERT, UPDATE or DELETE on the view of a fenced table leaves the rows it picked in a
    // temporary table of the session (the view's triggers put them there); these statements clear it, and
    // carry the change to the real table afterwards.
    enum class TCaptureKind { Insert, Update, Delete };
    static QString CaptureClear(const TTableDef& t);
    static QString CaptureApply(const TTableDef& t, TCaptureKind kind);
    // What a value of a column with this declared type is read back as (ftString for any type not known):
    // SQLite keeps the declared text, and the reader turns the stored value into what it names.
    TFieldType StoredType(const QString& declaredType) const;
};

class TPgDialect : public TSqlDialect {
public:
    QString Placeholder(int n) const override { return QStringLiteral("$%1").arg(n); }
    QString ColumnType(const TColumnDef& c) const override;
    QString NullSafeEquals(const QString& column, const QString& marker) const override {
        return column + QStringLiteral(" IS NOT DISTINCT FROM ") + marker;
    }
    QString SchemaProbe() const override;
    QString TableProbe() const override;
    QString StartupLock() const override;
    bool SharedSignOnState() const override { return true; }
    QString ResultName(const QString& engineName) const override;
    QString ByteLength(const QString& expr) const override {
        return QStringLiteral("octet_length(%1)").arg(expr);
    }
    TClientFence ClientFence() const override { return TClientFence::LoginRole; }
    QString RoleName(const QString& database, const QString& program,
                     const TRoleRights& rights) const override;
    QStringList RoleStatements(const QString& role, const QString& storedPassword,
                               const TRoleRights& rights) const override;
    // The database's company fence, for the server's user to run in one transaction (again on every start):
    // row-level security on every table with a company column, whose policy reads the companies the server
    // wrote for the connection (sv_conex, keyed by the connection's server process, writable by the server's
    // user only), and the stamp of the log's user and time. schema: the server's schema, quoted.
    QStringList FenceStatements(const QString& schema) const;
};
