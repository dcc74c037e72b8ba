#pragma once
// One interface over the two engines' C libraries. Statements handed to Exec use the engine's own positional
// markers (TSqlDialect::Placeholder); TSqlText turns the client's ":NAME" markers into them.
#include "DataPacket.h"
#include "SysUtils.h"
#include "Variant.h"

#include <QSet>
#include <QString>
#include <memory>
#include <vector>

class TSqlDialect;

enum class TDbErrorKind {
    Other,
    Unique,
    ForeignKey,
    NotNull,
    Check,
    Denied,
    Syntax,
    Busy,
    Connection,
    Cancelled, // time limit reached or interrupted
    TooLarge   // a result beyond the bounds of a response
};

class RT_EXPORT EDbError : public EDatabaseError {
public:
    EDbError(TDbErrorKind kind, const QString& msg) : EDatabaseError(msg), Kind(kind) {}
    const char* ClassName() const override { return "EDatabaseError"; }
    TDbErrorKind Kind;
};

struct TDbColumn {
    QString Name;        // as the engine names the result column
    QString OriginTable; // table and column it was read from, empty for an expression
    QString OriginColumn;
    TFieldType EngineType = ftUnknown;
    int EngineSize = 0;
};

struct TDbResult {
    std::vector<TDbColumn> Columns;
    std::vector<TVariantArray> Rows;
    qint64 RowsAffected = 0;
};

// What a client statement may touch; enforced by the engine while it runs (SQLite's authorizer, a PostgreSQL
// role). Table names upper-case.
struct TStmtRights {
    QSet<QString> Read;
    QSet<QString> Insert;
    QSet<QString> Update;
    QSet<QString> Delete;
    // SQLite: tables behind the session's company fence, reachable only through its views and triggers.
    QSet<QString> Fenced;
    QString PgRole; // the login role holding exactly these rights, prepared by the caller
    // Bounds of one client statement: run time (0: none), rows and estimated bytes of its result.
    int TimeoutMs = 0;
    qint64 MaxRows = 0;
    qint64 MaxBytes = 0;
};

class IDbBackend {
public:
    virtual ~IDbBackend() = default;
    virtual QString EngineName() const = 0; // "SQLITE" or "PG"
    virtual const TSqlDialect& Dialect() const = 0;
    virtual void Open(const QString& spec) = 0;
    // Runs one statement with bound parameters. With rights, the engine refuses anything beyond them and any
    // second statement in the text. Raises EDbError.
    virtual TDbResult Exec(const QString& sql, const TVariantArray& params = {},
                           const TStmtRights* rights = nullptr) = 0;
    virtual void Begin() = 0; // a write transaction
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual void Savepoint(const QString& name) = 0;
    virtual void RollbackTo(const QString& name) = 0;
    virtual void Release(const QString& name) = 0;
    virtual bool InTransaction() const = 0;
    virtual QString LastError() const = 0;
    virtual QString DatabaseName() const = 0;
    virtual QString ServerName() const = 0;
    // Thread-safe: ends the statement running now and makes every later one with rights fail at once.
    virtual void Interrupt() = 0;
    // PostgreSQL: the server process of this connection, and a password in the form the server stores.
    virtual qint64 BackendPid() const { return 0; }
    virtual QString EncryptPassword(const QString& password, const QString& role) { return password; }
};

// A write transaction that is rolled back unless committed, so no way out of a block (an exception, an early
// return) leaves it open. A failed rollback on the way out is not reported: the error that caused it is.
class TDbTransaction {
public:
    explicit TDbTransaction(IDbBackend& db) : m_db(db) { m_db.Begin(); }
    ~TDbTransaction() {
        if (!m_done) try {
                m_db.Rollback();
            } catch (...) {
            }
    }
    TDbTransaction(const TDbTransaction&) = delete;
    TDbTransaction& operator=(const TDbTransaction&) = delete;
    void Commit() {
        m_db.Commit();
        m_done = true;
    }
    void Rollback() {
        m_done = true;
        m_db.Rollback();
    }

private:
    IDbBackend& m_db;
    bool m_done = false;
};

// A savepoint inside a transaction, undone and released unless released by hand; Abandon when the whole
// transaction is being rolled back, which takes the savepoint with it.
class TDbSavepoint {
public:
    TDbSavepoint(IDbBackend& db, const QString& name) : m_db(db), m_name(name) { m_db.Savepoint(m_name); }
    ~TDbSavepoint() {
        if (!m_done) try {
                m_db.RollbackTo(m_name);
                m_db.Release(m_name);
            } catch (...) {
            }
    }
    TDbSavepoint(const TDbSavepoint&) = delete;
    TDbSavepoint& operator=(const TDbSavepoint&) = delete;
    // Undoes what ran since the savepoint; it stays to be released.
    void RollbackTo() { m_db.RollbackTo(m_name); }
    void Release() {
        m_db.Release(m_name);
        m_done = true;
    }
    void Abandon() { m_done = true; }

private:
    IDbBackend& m_db;
    QString m_name;
    bool m_done = false;
};

std::unique_ptr<IDbBackend> CreateSqliteBackend();
std::unique_ptr<IDbBackend> CreatePgBackend();
// By the spec's prefix: "sqlite:" -> SQLite, anything else -> PostgreSQL. Opens it.
std::unique_ptr<IDbBackend> OpenBackendFor(const QString& spec);
// A PostgreSQL connection for client statements: the spec's server and database, logged in as role, every
// statement cut off after statementTimeoutMs.
std::unique_ptr<IDbBackend> OpenPgClient(const QString& spec, const QString& role, const QString& password,
                                         int statementTimeoutMs);
// The messages both engines give (DbBackend.cpp): the bounds, a handle not open, a refusal of the engine's
// fence with its reason, a parameter of a type no engine stores.
QString CancelledText(bool interrupted, int timeoutMs);
QString TooLargeText(qint64 maxRows, qint64 maxBytes);
QString NotOpenText();
QString DeniedText(const QString& engineReason);
QString UnsupportedParamText(int position);

// Date-times as both engines store them: 'YYYY-MM-DD HH:MM:SS.mmm' (SQLite keeps that text, so comparisons of
// stored values and bound parameters sort correctly as text; PostgreSQL parses it into a timestamp). A value
// outside the calendar (NaN, infinite, beyond the years 1 to 9999) raises EDbError of kind Check.
QString DateTimeToDbText(TDateTime value);
inline bool DbTextToDateTime(const QString& text, TDateTime& value) {
    return TryIsoTextToDateTime(text, value);
}

// Exec with the component library's ":NAME" markers, bound in order of appearance.
TDbResult RunSql(IDbBackend& db, const QString& sql, const TVariantArray& params, const TStmtRights* rights);
