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

// Rows handed on one by one as the engine produces them, so no result needs to be held whole.
class IDbRowSink {
public:
    virtual ~IDbRowSink() = default;
    // Once, before the first row. An expression column's EngineType may still be learnt from its first
    // non-null value: the columns are the back end's and change in place until the last row.
    virtual void Columns(const std::vector<TDbColumn>& columns) = 0;
    // One row, one value per column; the sink may take the values. What it raises ends the statement (its
    // cursor closed, a PostgreSQL server told to stop sending) and comes out of Query.
    virtual void Row(TVariantArray& values) = 0;
    // After the last row, the columns still there in their final form.
    virtual void Done() {}
};

// The rows gathered whole, as Exec gives them.
class TDbCollector : public IDbRowSink {
public:
    explicit TDbCollector(TDbResult& into) : m_res(into) {}
    void Columns(const std::vector<TDbColumn>& columns) override {
        m_res.Columns = columns;
        m_columns = &columns;
    }
    void Row(TVariantArray& values) override { m_res.Rows.push_back(std::move(values)); }
    void Done() override {
        if (m_columns) m_res.Columns = *m_columns;
    }

private:
    TDbResult& m_res;
    const std::vector<TDbColumn>* m_columns = nullptr;
};

// A result's size against the bounds of one response (rows, and bytes as the values travel on the wire),
// counted row by row before a row is taken.
class TResultMeter {
public:
    explicit TResultMeter(const TStmtRights* rights) : m_rights(rights) {}
    // Raises EDbError of kind TooLarge when a row of these bytes goes past either bound.
    void Row(qint64 bytes);
    // The wire's size of a value: a null, a number, a text or a blob of n bytes.
    static constexpr qint64 kNull = 1, kNumber = 9, kTextHead = 3;

private:
    const TStmtRights* m_rights;
    qint64 m_rows = 0;
    qint64 m_bytes = 0;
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
    // The same, with the rows handed to sink as they are read instead of gathered (the bounds of rights
    // apply as they do to Exec); returns the rows a write changed.
    virtual qint64 Query(const QString& sql, const TVariantArray& params, const TStmtRights* rights,
                         IDbRowSink& sink) = 0;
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

// Exec by way of Query: the rows gathered whole.
TDbResult QueryWhole(IDbBackend& db, const QString& sql, const TVariantArray& params,
                     const TStmtRights* rights);
// Exec with the component library's ":NAME" markers, bound in order of appearance.
TDbResult RunSql(IDbBackend& db, const QString& sql, const TVariantArray& params, const TStmtRights* rights);
