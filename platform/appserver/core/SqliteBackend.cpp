// SQLite back end over the sqlite3 C library: WAL so readers never wait for the writer, a busy timeout so
// concurrent writers queue instead of failing, foreign keys on, and the authorizer fencing client statements.
#include "DbBackend.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "SqlText.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

namespace {

struct TAuthContext {
    const TStmtRights* Rights = nullptr;
    QSet<QString> Defined; // upper-case names the statement's text defines (its common table expressions)
};

bool inSet(const QSet<QString>& s, const char* table) {
    return table && s.contains(QString::fromUtf8(table).toUpper());
}

// Names compared as SQLite compares them: case-insensitive in ASCII only.
bool asciiPrefix(const char* name, const char* prefix, size_t n) {
    if (!name) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = name[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// An object of the session fence: clients can create none and write no such name.
bool fenceObject(const char* name) {
    return asciiPrefix(name, TSqliteDialect::kFencePrefix, qstrlen(TSqliteDialect::kFencePrefix));
}

// The fence's inner view of a program's table, read by the view in front of it.
bool fenceView(const TStmtRights& r, const char* name) {
    static const size_t n = qstrlen(TSqliteDialect::kFencePrefix);
    return asciiPrefix(name, TSqliteDialect::kFencePrefix, n) && asciiPrefix(name + n, "v_", 2) &&
           inSet(r.Fenced, name + n + 2);
}

// Functions no client statement may call: one hands out a process pointer and registers code from a blob,
// the other loads a library.
bool forbiddenFunction(const char* name) {
    return name && (qstricmp(name, "fts3_tokenizer") == 0 || qstricmp(name, "load_extension") == 0);
}

// A client's text as SQLite splits it: names and words (their quotes taken off; a text in single quotes too,
// which SQLite also takes for a name where a name is expected) and single punctuation characters, comments
// left out.
struct TToken {
    QByteArray Text;
    bool Word = false; // a name or a keyword, quoted or not
};

std::vector<TToken> tokens(const QByteArray& sql) {
    std::vector<TToken> out;
    const char* p = sql.constData();
    const char* end = p + sql.size();
    auto word = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || (static_cast<unsigned char>(c) & 0x80);
    };
    while (p < end) {
        const char c = *p;
        if (c == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/'))
                ++p;
            p += 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            TToken t{{}, true};
            ++p;
            while (p < end) {
                if (*p == close) {
                    if (close != ']' && p + 1 < end && p[1] == close) {
                        t.Text += close;
                        p += 2;
                        continue;
                    }
                    break;
                }
                t.Text += *p++;
            }
            ++p;
            out.push_back(std::move(t));
        } else if (word(c)) {
            const char* b = p;
            while (p < end && word(*p))
                ++p;
            out.push_back({QByteArray(b, int(p - b)), true});
        } else {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out.push_back({QByteArray(1, c), false});
            ++p;
        }
    }
    return out;
}

bool isWord(const TToken& t, const char* keyword) {
    return t.Word && t.Text.size() == int(qstrlen(keyword)) &&
           asciiPrefix(t.Text.constData(), keyword, t.Text.size());
}

// Whether a client's text writes a name of the fence.
bool namesFenceObject(const std::vector<TToken>& toks) {
    const size_t n = qstrlen(TSqliteDialect::kFencePrefix);
    for (const TToken& t : toks)
        if (t.Word && size_t(t.Text.size()) >= n &&
            asciiPrefix(t.Text.constData(), TSqliteDialect::kFencePrefix, n))
            return true;
    return false;
}

// The names a text defines as "name [(columns)] AS [NOT] [MATERIALIZED] (": its common table expressions (and
// its windows), upper-case.
QSet<QString> definedNames(const std::vector<TToken>& toks) {
    QSet<QString> out;
    for (size_t i = 0; i + 2 < toks.size(); ++i) {
        if (!toks[i].Word) continue;
        size_t j = i + 1;
        if (toks[j].Text == "(") {
            int depth = 0;
            for (; j < toks.size(); ++j) {
                if (toks[j].Text == "(" && !toks[j].Word) ++depth;
                if (toks[j].Text == ")" && !toks[j].Word && --depth == 0) break;
            }
            ++j;
        }
        if (j >= toks.size() || !isWord(toks[j], "as")) continue;
        ++j;
        if (j < toks.size() && isWord(toks[j], "not")) ++j;
        if (j < toks.size() && isWord(toks[j], "materialized")) ++j;
        if (j < toks.size() && !toks[j].Word && toks[j].Text == "(")
            out.insert(QString::fromUtf8(toks[i].Text.toUpper())); // ASCII only, as SQLite compares
    }
    return out;
}

// inner: the innermost view or trigger the access comes from, null for the statement's own text, and for a
// common table expression its name, which a client chooses. Only the fence's own objects are trusted with
// what they do; they alone read and write the fenced real tables. The statement's own text reads the
// program's tables (a fenced one through the view of its name) and writes the one table its check allowed (a
// fenced one through that view too).
int authorize(void* p, int action, const char* a1, const char* a2, const char* db, const char* inner) {
    auto* ctx = static_cast<TAuthContext*>(p);
    if (!ctx->Rights) return SQLITE_OK;
    const TStmtRights& r = *ctx->Rights;
    if (db && qstrcmp(db, "main") != 0 && qstrcmp(db, "temp") != 0) return SQLITE_DENY;
    if (fenceObject(inner)) return SQLITE_OK;
    const bool temp = db && qstrcmp(db, "temp") == 0;
    const bool fenced = inSet(r.Fenced, a1);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return forbiddenFunction(a2) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_READ:
        if (!a1 || asciiPrefix(a1, "sqlite_", 7)) return SQLITE_DENY;
        // No schema: a column of a common table expression (its own rows), or a table used without reading
        // a column (a row count). A fenced table's name met so is the real table's, named with its schema,
        // unless the text defines a common table expression of that name.
        if (!db) {
            if (a2 && *a2) return SQLITE_OK;
            if (fenced) return inSet(ctx->Defined, a1) ? SQLITE_OK : SQLITE_DENY;
            // The server's tables, also those it makes on first use.
            if (FindTable(QString::fromUtf8(a1)) || asciiPrefix(a1, "sv_", 3))
                return inSet(r.Read, a1) ? SQLITE_OK : SQLITE_DENY;
            return SQLITE_OK;
        }
        if (fenceObject(a1)) return temp && fenceView(r, a1) ? SQLITE_OK : SQLITE_DENY;
        return inSet(r.Read, a1) && (temp || !fenced) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_INSERT:
        return inSet(r.Insert, a1) && (temp == fenced) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_UPDATE:
        return inSet(r.Update, a1) && (temp == fenced) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_DELETE:
        return inSet(r.Delete, a1) && (temp == fenced) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY; // DDL, PRAGMA, ATTACH, transactions, ...
    }
}

// Client writes on one database file take turns, and the server's own writes (sign-on, session rows, an
// apply) go before any client write still waiting: a client write holds the file's one write lock for at
// most its time limit, so the server never waits behind more than one of them. Within this process only.
struct TWriteTurn {
    std::mutex M;
    std::condition_variable Cv;
    int ServerWaiting = 0;
    bool ClientWriting = false;
};

std::shared_ptr<TWriteTurn> writeTurnOf(const QString& path) {
    static std::mutex lock;
    static std::map<QString, std::weak_ptr<TWriteTurn>> turns;
    std::lock_guard<std::mutex> g(lock);
    auto& slot = turns[path];
    std::shared_ptr<TWriteTurn> t = slot.lock();
    if (!t) slot = t = std::make_shared<TWriteTurn>();
    return t;
}

// The server's write waits as a priority for as long as it lives.
class TServerWrite {
public:
    explicit TServerWrite(TWriteTurn* t) : m_t(t) {
        if (!m_t) return;
        std::lock_guard<std::mutex> g(m_t->M);
        ++m_t->ServerWaiting;
    }
    ~TServerWrite() {
        if (!m_t) return;
        {
            std::lock_guard<std::mutex> g(m_t->M);
            --m_t->ServerWaiting;
        }
        m_t->Cv.notify_all();
    }
    TServerWrite(const TServerWrite&) = delete;
    TServerWrite& operator=(const TServerWrite&) = delete;

private:
    TWriteTurn* m_t;
};

// A client's write, once no other client write runs and no server write waits.
class TClientWrite {
public:
    TClientWrite(TWriteTurn& t, const std::atomic<bool>& interrupted, int timeoutMs) : m_t(t) {
        std::unique_lock<std::mutex> l(m_t.M);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_t.ClientWriting || m_t.ServerWaiting > 0) {
            if (interrupted.load()) throw EDbError(TDbErrorKind::Cancelled, CancelledText(true, timeoutMs));
            if (std::chrono::steady_clock::now() >= until)
                throw EDbError(
                    TDbErrorKind::Busy,
                    QStringLiteral("La base de datos está ocupada con otras escrituras; intente de "
                                   "nuevo en unos momentos."));
            m_t.Cv.wait_for(l, std::chrono::milliseconds(20));
        }
        m_t.ClientWriting = true;
    }
    ~TClientWrite() {
        {
            std::lock_guard<std::mutex> g(m_t.M);
            m_t.ClientWriting = false;
        }
        m_t.Cv.notify_all();
    }
    TClientWrite(const TClientWrite&) = delete;
    TClientWrite& operator=(const TClientWrite&) = delete;

private:
    TWriteTurn& m_t;
};

// Whether the server's own statement writes to the database file (its first word).
bool serverWrite(const QString& sql) {
    const QString w = sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    return w == QLatin1String("INSERT") || w == QLatin1String("UPDATE") || w == QLatin1String("DELETE") ||
           w == QLatin1String("REPLACE");
}

TDbErrorKind kindOfError(int ext) {
    switch (ext) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return TDbErrorKind::Unique;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return TDbErrorKind::ForeignKey;
    case SQLITE_CONSTRAINT_NOTNULL:
        return TDbErrorKind::NotNull;
    case SQLITE_CONSTRAINT_CHECK:
        return TDbErrorKind::Check;
    case SQLITE_AUTH:
        return TDbErrorKind::Denied;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return TDbErrorKind::Busy;
    default:
        break;
    }
    if ((ext & 0xff) == SQLITE_CONSTRAINT) return TDbErrorKind::Check;
    if ((ext & 0xff) == SQLITE_ERROR) return TDbErrorKind::Syntax;
    return TDbErrorKind::Other;
}

// Writers hold the database lock for a millisecond or two. The library's own busy timeout backs off to sleeps
// of 100 ms, which with many writers leaves a waiter asleep long after the lock is free; polling in short
// steps up to the same ten seconds keeps the wait close to the time the lock is really held.
int busyWait(void* since, int count) {
    auto* start = static_cast<std::chrono::steady_clock::time_point*>(since);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) *start = now;
    if (now - *start >= std::chrono::seconds(10)) return 0;
    sqlite3_sleep(count < 50 ? 1 : 2);
    return 1;
}

// The largest text or blob a value may become (zeroblob, randomblob, repeated concatenation).
constexpr int kMaxValueBytes = 64 * 1024 * 1024;

class TSqliteBackend : public IDbBackend {
public:
    ~TSqliteBackend() override {
        if (m_db) sqlite3_close_v2(m_db);
    }
    QString EngineName() const override { return QStringLiteral("SQLITE"); }
    const TSqlDialect& Dialect() const override { return m_dialect; }

    void Open(const QString& spec) override {
        QString path = spec.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ? spec.mid(7) : spec;
        if (path.isEmpty() || path == QLatin1String(":memory:"))
            throw EDbError(TDbErrorKind::Connection,
                           QStringLiteral("La base de datos SQLite debe ser un archivo: \"%1\"").arg(path));
        m_path = path;
        int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("sin memoria");
            if (m_db) sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw EDbError(TDbErrorKind::Connection,
                           QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(path, msg));
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_handler(m_db, busyWait, &m_busySince);
        sqlite3_set_authorizer(m_db, authorize, &m_auth);
        sqlite3_progress_handler(m_db, 1000, progress, this);
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        toWal();
        simple("PRAGMA synchronous=NORMAL");
        simple("PRAGMA foreign_keys=ON");
        // An index made for one statement would be built over every company's rows, testing the
        // statement's own conditions on them.
        simple("PRAGMA automatic_index=OFF");
        const QString canonical = QFileInfo(path).canonicalFilePath();
        m_turn = writeTurnOf(canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical);
    }

    TDbResult Exec(const QString& sql, const TVariantArray& params, const TStmtRights* rights) override {
        return QueryWhole(*this, sql, params, rights);
    }

    // A client statement: no name of the fence in its text, its write in its turn, and a write of a fenced
    // table carried from the rows its view's triggers kept to the real table, in one transaction. The
    // server's own statements wait only for the client write in progress.
    qint64 Query(const QString& sql, const TVariantArray& params, const TStmtRights* rights,
                 IDbRowSink& sink) override {
        if (!m_db) throw EDbError(TDbErrorKind::Connection, NotOpenText());
        if (!rights) {
            const bool waits = sqlite3_get_autocommit(m_db) && serverWrite(sql);
            TServerWrite priority(waits ? m_turn.get() : nullptr);
            return run(sql, params, nullptr, sink);
        }
        const std::vector<TToken> toks = tokens(sql.toUtf8());
        m_auth.Defined = definedNames(toks);
        if (namesFenceObject(toks))
            throw EDbError(TDbErrorKind::Denied,
                           QStringLiteral("La sentencia usa un nombre reservado del servidor (%1...).")
                               .arg(QLatin1String(TSqliteDialect::kFencePrefix)));
        const bool write =
            !rights->Insert.isEmpty() || !rights->Update.isEmpty() || !rights->Delete.isEmpty();
        if (!write || !sqlite3_get_autocommit(m_db)) return run(sql, params, rights, sink);
        TClientWrite turn(*m_turn, m_interrupted, rights->TimeoutMs);
        using K = TSqliteDialect::TCaptureKind;
        const K kind = !rights->Insert.isEmpty()   ? K::Insert
                       : !rights->Update.isEmpty() ? K::Update
                                                   : K::Delete;
        const QSet<QString>& changed = kind == K::Insert   ? rights->Insert
                                       : kind == K::Update ? rights->Update
                                                           : rights->Delete;
        const TTableDef* captured = nullptr;
        for (const QString& t : changed)
            if (rights->Fenced.contains(t)) captured = FindTable(t);
        if (!captured) return run(sql, params, rights, sink);
        simple("BEGIN IMMEDIATE");
        try {
            simple(TSqliteDialect::CaptureClear(*captured).toUtf8());
            run(sql, params, rights, sink);
            // The rows changed are those carried to the real table.
            TDbResult applied;
            TDbCollector into(applied);
            const qint64 carried = run(TSqliteDialect::CaptureApply(*captured, kind), {}, nullptr, into);
            simple(TSqliteDialect::CaptureClear(*captured).toUtf8());
            simple("COMMIT");
            return carried;
        } catch (const EDbError& e) {
            try {
                simple("ROLLBACK");
            } catch (...) {
            }
            // The engine's own words for an upsert on the view the write goes to.
            if (e.Kind == TDbErrorKind::Syntax && e.Message.contains(QLatin1String("UPSERT")))
                throw EDbError(TDbErrorKind::Denied,
                               QStringLiteral("Una sentencia sobre %1 no admite ON CONFLICT: inserte y "
                                              "actualice por separado.")
                                   .arg(captured->Name));
            throw;
        } catch (...) {
            try {
                simple("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    }

    // One statement as it is, under the rights given (none: the server's own).
    qint64 run(const QString& sql, const TVariantArray& params, const TStmtRights* rights, IDbRowSink& sink) {
        if (rights && m_interrupted.load())
            throw EDbError(TDbErrorKind::Cancelled, CancelledText(true, rights->TimeoutMs));
        QByteArray text = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        m_auth.Rights = rights;
        int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), 0, &st, &tail);
        m_auth.Rights = nullptr;
        if (rc != SQLITE_OK) fail(rc);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
        if (!st) { // blank text
            static const std::vector<TDbColumn> none;
            sink.Columns(none);
            sink.Done();
            return 0;
        }
        if (!OnlyBlankAfter(QString::fromUtf8(tail)))
            throw EDbError(TDbErrorKind::Denied,
                           QStringLiteral("Solo se permite una sentencia por llamada."));
        bind(st, params);

        const int ncol = sqlite3_column_count(st);
        std::vector<TFieldType> kinds(ncol);
        std::vector<TDbColumn> columns(ncol);
        for (int c = 0; c < ncol; ++c) {
            const char* decl = sqlite3_column_decltype(st, c);
            kinds[c] = decl ? m_dialect.StoredType(QString::fromUtf8(decl)) : ftUnknown;
            auto& col = columns[c];
            col.Name = QString::fromUtf8(sqlite3_column_name(st, c));
            col.OriginTable = QString::fromUtf8(sqlite3_column_table_name(st, c));
            col.OriginColumn = QString::fromUtf8(sqlite3_column_origin_name(st, c));
            col.EngineType = kinds[c];
        }
        sink.Columns(columns);
        // A client statement runs against the clock; the progress handler ends it when time is up.
        struct Limit {
            TSqliteBackend* B;
            ~Limit() {
                B->m_deadline.reset();
                B->m_limited = false;
            }
        } limit{this};
        if (rights && rights->TimeoutMs > 0)
            m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(rights->TimeoutMs);
        m_limited = rights != nullptr;
        TResultMeter meter(rights);
        TVariantArray row;
        for (;;) {
            m_auth.Rights = rights; // a schema change makes SQLite prepare again, under the same fence
            rc = sqlite3_step(st);
            m_auth.Rights = nullptr;
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail(rc, rights);
            if (rights) {
                // Sizes first: a value is only copied once it fits what a response may hold.
                // The type first: asking a number for its size would make SQLite write it out as text.
                qint64 bytes = 0;
                for (int c = 0; c < ncol; ++c)
                    switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER:
                    case SQLITE_FLOAT:
                        bytes += TResultMeter::kNumber;
                        break;
                    case SQLITE_NULL:
                        bytes += TResultMeter::kNull;
                        break;
                    default:
                        bytes += TResultMeter::kTextHead + sqlite3_column_bytes(st, c);
                    }
                meter.Row(bytes);
            }
            row.clear();
            row.reserve(ncol);
            for (int c = 0; c < ncol; ++c)
                row.push_back(value(st, c, kinds[c], columns[c]));
            // The time a row spends with its receiver (a client reading it over the network) is not the
            // statement's: its clock stands still meanwhile.
            const auto handed = std::chrono::steady_clock::now();
            sink.Row(row);
            if (m_deadline) *m_deadline += std::chrono::steady_clock::now() - handed;
        }
        sink.Done();
        return sqlite3_stmt_readonly(st) ? 0 : sqlite3_changes64(m_db);
    }

    void Interrupt() override {
        m_interrupted = true;
        sqlite3_interrupt(m_db);
    }

    void Begin() override {
        TServerWrite priority(m_turn.get());
        simple("BEGIN IMMEDIATE");
    }
    void Commit() override { simple("COMMIT"); }
    void Rollback() override {
        if (m_db && !sqlite3_get_autocommit(m_db)) simple("ROLLBACK");
    }
    void Savepoint(const QString& n) override { simple("SAVEPOINT " + n.toUtf8()); }
    void RollbackTo(const QString& n) override { simple("ROLLBACK TO " + n.toUtf8()); }
    void Release(const QString& n) override { simple("RELEASE " + n.toUtf8()); }
    bool InTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }
    QString LastError() const override { return m_lastError; }
    QString DatabaseName() const override { return QFileInfo(m_path).fileName(); }
    QString ServerName() const override { return QStringLiteral("local"); }

private:
    static int progress(void* self) {
        auto* b = static_cast<TSqliteBackend*>(self);
        if (!b->m_limited) return 0;
        if (b->m_interrupted.load()) return 1;
        return b->m_deadline && std::chrono::steady_clock::now() > *b->m_deadline ? 1 : 0;
    }

    [[noreturn]] void fail(int rc, const TStmtRights* rights = nullptr) {
        int ext = sqlite3_extended_errcode(m_db);
        m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
        if (rc == SQLITE_INTERRUPT || ext == SQLITE_INTERRUPT)
            throw EDbError(TDbErrorKind::Cancelled,
                           CancelledText(m_interrupted.load(), rights ? rights->TimeoutMs : 0));
        if (rc == SQLITE_TOOBIG || ext == SQLITE_TOOBIG)
            throw EDbError(TDbErrorKind::TooLarge,
                           QStringLiteral("Un valor excede el tamaño máximo de %1 MB.")
                               .arg(kMaxValueBytes / (1024 * 1024)));
        if (rc == SQLITE_AUTH || ext == SQLITE_AUTH)
            throw EDbError(TDbErrorKind::Denied, DeniedText(m_lastError));
        throw EDbError(kindOfError(ext), m_lastError);
    }

    // The file in write-ahead mode. Servers opening a new file at once race to change its mode, and the
    // engine answers the one that loses at once that the file is locked, without waiting: it tries again
    // for as long as any other wait for the file lasts.
    void toWal() {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            try {
                simple("PRAGMA journal_mode=WAL");
                return;
            } catch (const EDbError&) {
                if ((sqlite3_extended_errcode(m_db) & 0xff) != SQLITE_BUSY ||
                    std::chrono::steady_clock::now() - start >= std::chrono::seconds(10))
                    throw;
                sqlite3_sleep(2);
            }
        }
    }

    void simple(const QByteArray& sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_free(err);
            m_lastError = msg;
            throw EDbError(kindOfError(sqlite3_extended_errcode(m_db)), msg);
        }
    }

    void bind(sqlite3_stmt* st, const TVariantArray& params) {
        const int n = sqlite3_bind_parameter_count(st);
        if (n != int(params.size()))
            throw EDbError(
                TDbErrorKind::Syntax,
                QStringLiteral("La sentencia espera %1 parámetros y recibió %2.").arg(n).arg(params.size()));
        for (int i = 0; i < n; ++i) {
            const Variant& v = params[i];
            int rc = SQLITE_OK;
            switch (v.VarType()) {
            case varEmpty:
            case varNull:
                rc = sqlite3_bind_null(st, i + 1);
                break;
            case varSmallint:
            case varInteger:
            case varInt64:
            case varByte:
            case varBoolean:
                rc = sqlite3_bind_int64(st, i + 1, v.AsInt64());
                break;
            case varDouble:
                rc = sqlite3_bind_double(st, i + 1, v.AsDouble());
                break;
            case varDate: {
                QByteArray t = DateTimeToDbText(v.AsDateTime()).toUtf8(); // raises outside the calendar
                rc = sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            default:
                if (v.IsBytes()) {
                    QByteArray b = v.AsBytes();
                    rc = sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                } else if (v.IsText()) {
                    QString s = v.AsString();
                    rc = sqlite3_bind_text16(st, i + 1, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
                } else {
                    throw EDbError(TDbErrorKind::Syntax, UnsupportedParamText(i + 1));
                }
            }
            if (rc != SQLITE_OK) fail(rc);
        }
    }

    static Variant value(sqlite3_stmt* st, int c, TFieldType kind, TDbColumn& col) {
        int t = sqlite3_column_type(st, c);
        if (t == SQLITE_NULL) return Variant::Null();
        if (kind == ftUnknown) {
            // An expression: the first non-null value names its type for the whole column.
            kind = t == SQLITE_INTEGER ? ftInteger
                   : t == SQLITE_FLOAT ? ftFloat
                   : t == SQLITE_BLOB  ? ftBlob
                                       : ftString;
            if (col.EngineType == ftUnknown) col.EngineType = kind;
        }
        switch (kind) {
        case ftSmallint:
            return Variant(short(sqlite3_column_int(st, c)));
        case ftInteger: {
            sqlite3_int64 x = sqlite3_column_int64(st, c);
            if (x >= INT32_MIN && x <= INT32_MAX) return Variant(int(x));
            return Variant(qint64(x));
        }
        case ftLargeint:
            return Variant(qint64(sqlite3_column_int64(st, c)));
        case ftFloat:
            return Variant(sqlite3_column_double(st, c));
        case ftDateTime: {
            if (t == SQLITE_TEXT) {
                TDateTime d;
                QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                              sqlite3_column_bytes(st, c));
                if (DbTextToDateTime(s, d)) return Variant(d);
                return Variant(s);
            }
            return Variant(TDateTime(sqlite3_column_double(st, c)));
        }
        case ftBlob: {
            const void* p = sqlite3_column_blob(st, c);
            return Variant::FromBytes(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, c)));
        }
        default: {
            const void* p = sqlite3_column_text16(st, c);
            return Variant(
                QString::fromUtf16(static_cast<const char16_t*>(p), sqlite3_column_bytes16(st, c) / 2));
        }
        }
    }

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_lastError;
    TAuthContext m_auth;
    std::chrono::steady_clock::time_point m_busySince;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    bool m_limited = false;
    std::atomic<bool> m_interrupted{false};
    std::shared_ptr<TWriteTurn> m_turn;
    TSqliteDialect m_dialect;
};

} // namespace

std::unique_ptr<IDbBackend> CreateSqliteBackend() {
    return std::make_unique<TSqliteBackend>();
}
