// PostgreSQL back end over libpq: every statement through the extended protocol with bound parameters (so a
// statement text can never carry a second command), the repeated ones kept prepared on their connection, text
// results decoded by the column's type. libpq (and the dozen libraries it brings) is loaded the first time a
// PostgreSQL database is opened, so a process on SQLite never maps it: the header gives the types, the
// functions are looked up in the library.
#include "DbBackend.h"
#include "PgStatementCheck.h"
#include "SqlDialect.h"

#include <libpq-fe.h>

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <atomic>
#include <cmath>
#include <dlfcn.h>
#include <poll.h>

namespace {

// The functions of libpq this back end calls.
#define MIRELO_LIBPQ_FUNCIONES(X)                                                                            \
    X(PQbackendPID)                                                                                          \
    X(PQcancel)                                                                                              \
    X(PQclear)                                                                                               \
    X(PQcmdTuples)                                                                                           \
    X(PQconnectdbParams)                                                                                     \
    X(PQconsumeInput)                                                                                        \
    X(PQdb)                                                                                                  \
    X(PQdescribePrepared)                                                                                    \
    X(PQencryptPasswordConn)                                                                                 \
    X(PQerrorMessage)                                                                                        \
    X(PQexec)                                                                                                \
    X(PQexecParams)                                                                                          \
    X(PQexecPrepared)                                                                                        \
    X(PQfinish)                                                                                              \
    X(PQfname)                                                                                               \
    X(PQfreeCancel)                                                                                          \
    X(PQfreemem)                                                                                             \
    X(PQftable)                                                                                              \
    X(PQftablecol)                                                                                           \
    X(PQftype)                                                                                               \
    X(PQgetCancel)                                                                                           \
    X(PQgetResult)                                                                                           \
    X(PQgetisnull)                                                                                           \
    X(PQgetlength)                                                                                           \
    X(PQgetvalue)                                                                                            \
    X(PQhost)                                                                                                \
    X(PQisBusy)                                                                                              \
    X(PQnfields)                                                                                             \
    X(PQntuples)                                                                                             \
    X(PQprepare)                                                                                             \
    X(PQresultErrorField)                                                                                    \
    X(PQresultErrorMessage)                                                                                  \
    X(PQresultStatus)                                                                                        \
    X(PQsendQueryParams)                                                                                     \
    X(PQsendQueryPrepared)                                                                                   \
    X(PQsetClientEncoding)                                                                                   \
    X(PQsetNoticeProcessor)                                                                                  \
    X(PQsetSingleRowMode)                                                                                    \
    X(PQsocket)                                                                                              \
    X(PQstatus)                                                                                              \
    X(PQtransactionStatus)

struct TLibPq {
#define X(f) decltype(&::f) f = nullptr;
    MIRELO_LIBPQ_FUNCIONES(X)
#undef X
};

// The library by its soname (the same since PostgreSQL 8.2), loaded once and kept for the process. Raises
// EDbError of kind Connection when it or one of its functions is missing; the next open tries again.
const TLibPq& CargarLibPq() {
    void* h = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!h)
        throw EDbError(TDbErrorKind::Connection,
                       QStringLiteral("No se pudo cargar la biblioteca de PostgreSQL (libpq): %1")
                           .arg(QString::fromLocal8Bit(dlerror())));
    auto lib = std::make_unique<TLibPq>();
    QStringList faltan;
#define X(f)                                                                                                 \
    lib->f = reinterpret_cast<decltype(&::f)>(dlsym(h, #f));                                                 \
    if (!lib->f) faltan << QStringLiteral(#f);
    MIRELO_LIBPQ_FUNCIONES(X)
#undef X
    if (!faltan.isEmpty())
        throw EDbError(TDbErrorKind::Connection,
                       QStringLiteral("La biblioteca de PostgreSQL (libpq) no tiene %1.")
                           .arg(faltan.join(QStringLiteral(", "))));
    return *lib.release(); // kept for the process, as the library is
}

// Thread-safe; once loaded, a call costs one check.
const TLibPq& Pq() {
    static const TLibPq& lib = CargarLibPq();
    return lib;
}

// Type oids of the catalogue; stable across versions.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700,
              kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114,
              kTimestamptz = 1184, kNumeric = 1700;

TFieldType fieldTypeOf(Oid t) {
    switch (t) {
    case kBool:
        return ftBoolean;
    case kBytea:
        return ftBlob;
    case kInt8:
        return ftLargeint;
    case kInt2:
        return ftSmallint;
    case kInt4:
        return ftInteger;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return ftFloat;
    case kDate:
    case kTimestamp:
    case kTimestamptz:
        return ftDateTime;
    case kText:
        return ftMemo;
    default:
        return ftString;
    }
}

TDbErrorKind kindOfState(const char* state) {
    QByteArray s(state ? state : "");
    if (s == "23505") return TDbErrorKind::Unique;
    if (s == "23503") return TDbErrorKind::ForeignKey;
    if (s == "23502") return TDbErrorKind::NotNull;
    if (s == "23514" || s == "22001" || s == "22003" || s.startsWith("22")) return TDbErrorKind::Check;
    if (s == "42501") return TDbErrorKind::Denied;
    if (s == "57014") return TDbErrorKind::Cancelled;
    if (s == "42601" || s.startsWith("42")) return TDbErrorKind::Syntax;
    if (s == "40001" || s == "40P01" || s == "55P03") return TDbErrorKind::Busy;
    if (s.startsWith("08")) return TDbErrorKind::Connection;
    return TDbErrorKind::Other;
}

QByteArray hexDecode(const char* p, int len) {
    if (len >= 2 && p[0] == '\\' && p[1] == 'x') return QByteArray::fromHex(QByteArray(p + 2, len - 2));
    return QByteArray(p, len);
}

class TPgBackend : public IDbBackend {
public:
    ~TPgBackend() override {
        if (m_cancel) Pq().PQfreeCancel(m_cancel);
        if (m_conn) Pq().PQfinish(m_conn);
    }
    QString EngineName() const override { return QStringLiteral("PG"); }
    const TSqlDialect& Dialect() const override { return m_dialect; }

    // The server's own connection: its queries find the schema's tables first and never a temporary table
    // of the same name.
    void Open(const QString& spec) override {
        connect(spec, {}, {}, 0);
        simple("SELECT set_config('search_path', coalesce(quote_ident(current_schema()), 'public') || "
               "', pg_catalog, pg_temp', false)");
    }

    // A connection for client statements: logged in as the role that holds the program's rights, so there is
    // no other role to return to. Its statements' time limit is kept here (stream), not by the engine's
    // statement_timeout: that one would count the time rows wait for a slow client to read them.
    void OpenClient(const QString& spec, const QString& role, const QString& password, int timeoutMs) {
        (void)timeoutMs;
        m_client = true;
        connect(spec, role, password, 0);
    }

    TDbResult Exec(const QString& sql, const TVariantArray& params, const TStmtRights* rights) override {
        if (!rights) return run(sql, params);
        return QueryWhole(*this, sql, params, rights);
    }

    qint64 Query(const QString& sql, const TVariantArray& params, const TStmtRights* rights,
                 IDbRowSink& sink) override {
        if (!rights) {
            // The server's own statements are small and read whole.
            TDbResult res = run(sql, params);
            sink.Columns(res.Columns);
            for (auto& row : res.Rows)
                sink.Row(row);
            sink.Done();
            return res.RowsAffected;
        }
        if (!m_conn) throw EDbError(TDbErrorKind::Connection, NotOpenText());
        // Client statements only ever run on a connection of the restricted role.
        if (!m_client)
            throw EDbError(TDbErrorKind::Denied, QStringLiteral("Operación no permitida para el programa."));
        if (m_interrupted.load())
            throw EDbError(TDbErrorKind::Cancelled, CancelledText(true, rights->TimeoutMs));
        // Read by the engine's own parser: only what its lists allow reaches the engine.
        bool notValid = false;
        const QString refusal = PgStatementRefusal(sql, *rights, &notValid);
        if (notValid) throw EDbError(TDbErrorKind::Syntax, refusal);
        if (!refusal.isEmpty()) throw EDbError(TDbErrorKind::Denied, DeniedText(refusal));
        return stream(sql, params, *rights, sink);
    }

    void Interrupt() override {
        m_interrupted = true;
        if (m_cancel) {
            char err[256];
            Pq().PQcancel(m_cancel, err, sizeof err);
        }
    }
    qint64 BackendPid() const override { return m_conn ? Pq().PQbackendPID(m_conn) : 0; }
    QString EncryptPassword(const QString& password, const QString& role) override {
        char* v = Pq().PQencryptPasswordConn(m_conn, password.toUtf8().constData(), role.toUtf8().constData(),
                                             nullptr);
        if (!v) throw EDbError(TDbErrorKind::Other, QString::fromUtf8(Pq().PQerrorMessage(m_conn)).trimmed());
        QString out = QString::fromLatin1(v);
        Pq().PQfreemem(v);
        return out;
    }

    void Begin() override {
        simple("BEGIN");
        m_inTx = true;
    }
    void Commit() override {
        simple("COMMIT");
        m_inTx = false;
    }
    void Rollback() override {
        if (m_conn && Pq().PQtransactionStatus(m_conn) != PQTRANS_IDLE) simple("ROLLBACK");
        m_inTx = false;
    }
    void Savepoint(const QString& n) override { simple("SAVEPOINT " + n.toUtf8()); }
    void RollbackTo(const QString& n) override { simple("ROLLBACK TO SAVEPOINT " + n.toUtf8()); }
    void Release(const QString& n) override { simple("RELEASE SAVEPOINT " + n.toUtf8()); }
    bool InTransaction() const override { return m_inTx; }
    QString LastError() const override { return m_lastError; }
    QString DatabaseName() const override {
        return m_conn ? QString::fromUtf8(Pq().PQdb(m_conn)) : QString();
    }
    QString ServerName() const override {
        if (!m_conn) return {};
        QString h = QString::fromUtf8(Pq().PQhost(m_conn));
        return h.startsWith(QLatin1Char('/')) ? QStringLiteral("local") : h;
    }

private:
    void connect(const QString& spec, const QString& user, const QString& password, int timeoutMs) {
        QString conninfo = spec;
        if (conninfo.startsWith(QLatin1String("pg:"), Qt::CaseInsensitive)) conninfo = conninfo.mid(3);
        // The spec names server and database; what follows it in the list overrides what it says.
        QByteArray db = conninfo.toUtf8(), u = user.toUtf8(), pw = password.toUtf8(), opts;
        if (timeoutMs > 0) opts = "-c statement_timeout=" + QByteArray::number(timeoutMs);
        // The statement check reads quoted text as the engine does with this setting, whatever the server's
        // configuration says; a client statement cannot change it.
        if (!user.isEmpty()) opts += " -c standard_conforming_strings=on";
        // The time limit of a client statement is kept by this server, which tells the engine to stop; should
        // this process end meanwhile, the engine finds its client gone within seconds and stops by itself.
        if (m_client) opts += " -c client_connection_check_interval=5000";
        std::vector<const char*> keys{"dbname"}, values{db.constData()};
        if (!user.isEmpty()) {
            keys.push_back("user");
            values.push_back(u.constData());
            keys.push_back("password");
            values.push_back(pw.constData());
        }
        if (!opts.isEmpty()) {
            keys.push_back("options");
            values.push_back(opts.constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        m_conn = Pq().PQconnectdbParams(keys.data(), values.data(), 1);
        if (!m_conn || Pq().PQstatus(m_conn) != CONNECTION_OK) {
            // The connection string may hold a password: the message names only the engine's reason.
            QString msg = m_conn ? QString::fromUtf8(Pq().PQerrorMessage(m_conn)).trimmed()
                                 : QStringLiteral("sin memoria");
            if (m_conn) Pq().PQfinish(m_conn);
            m_conn = nullptr;
            throw EDbError(TDbErrorKind::Connection,
                           QStringLiteral("No se pudo conectar con PostgreSQL: %1").arg(msg));
        }
        m_cancel = Pq().PQgetCancel(m_conn);
        // The engine's notices (a grant that changed nothing) are no concern of the server's output.
        Pq().PQsetNoticeProcessor(
            m_conn, [](void*, const char*) {}, nullptr);
        Pq().PQsetClientEncoding(m_conn, "UTF8");
        simple("SET client_min_messages = warning");
        simple("SET datestyle = 'ISO, YMD'");
        simple("SET TIME ZONE 'UTC'");
        simple("SET extra_float_digits = 3");
    }

    void simple(const QByteArray& sql) {
        PGresult* r = Pq().PQexec(m_conn, sql.constData());
        ExecStatusType st = Pq().PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r);
        Pq().PQclear(r);
    }

    [[noreturn]] void fail(PGresult* r) {
        // The engine's own sentence, without its "ERROR:" head and the CONTEXT lines of a function that
        // raised it (the server's triggers raise the system's Spanish messages).
        const char* primary = r ? Pq().PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        m_lastError = QString::fromUtf8(primary && *primary ? primary
                                        : r                 ? Pq().PQresultErrorMessage(r)
                                                            : Pq().PQerrorMessage(m_conn))
                          .trimmed();
        TDbErrorKind k =
            r ? kindOfState(Pq().PQresultErrorField(r, PG_DIAG_SQLSTATE)) : TDbErrorKind::Connection;
        if (r) Pq().PQclear(r);
        if (Pq().PQstatus(m_conn) != CONNECTION_OK) k = TDbErrorKind::Connection;
        if (k == TDbErrorKind::Denied) throw EDbError(k, DeniedText(m_lastError));
        if (k == TDbErrorKind::Cancelled) throw EDbError(k, CancelledText(m_interrupted.load(), m_timeoutMs));
        throw EDbError(k, m_lastError);
    }

    // Parameters in the text form libpq sends (blobs in binary).
    struct TPgParams {
        std::vector<QByteArray> Store;
        std::vector<const char*> Values;
        std::vector<int> Lengths, Formats;
        std::vector<Oid> Types;
        int Count() const { return int(Values.size()); }
    };

    static TPgParams pgParams(const TVariantArray& params) {
        const int n = int(params.size());
        TPgParams p;
        p.Store.resize(n);
        p.Values.assign(n, nullptr);
        p.Lengths.assign(n, 0);
        p.Formats.assign(n, 0);
        p.Types.assign(n, 0);
        for (int i = 0; i < n; ++i) {
            const Variant& v = params[i];
            QByteArray& store = p.Store[i];
            switch (v.VarType()) {
            case varEmpty:
            case varNull:
                continue;
            case varSmallint:
            case varInteger:
            case varInt64:
            case varByte:
                store = QByteArray::number(v.AsInt64());
                break;
            case varBoolean:
                store = v.AsBoolean() ? "1" : "0";
                break;
            case varDouble:
                store = QByteArray::number(v.AsDouble(), 'g', 17);
                break;
            case varDate:
                store = DateTimeToDbText(v.AsDateTime()).toUtf8(); // raises outside the calendar
                break;
            default:
                if (v.IsBytes()) {
                    store = v.AsBytes();
                    p.Formats[i] = 1;
                    p.Types[i] = kBytea;
                } else if (v.IsText()) {
                    store = v.AsString().toUtf8();
                } else {
                    throw EDbError(TDbErrorKind::Syntax, UnsupportedParamText(i + 1));
                }
            }
            p.Values[i] = store.constData();
            p.Lengths[i] = int(store.size());
        }
        return p;
    }

    // Statements kept prepared on the connection, by their text and parameter types, so the engine parses
    // and plans them once and then only binds them: a client statement from its first run (it is described
    // then anyway), a server's own with parameters from its second (the others are the set-up's, run once).
    // A few dozen a connection; the one used longest ago makes room.
    struct TPrepared {
        QByteArray Name;
        std::vector<TDbColumn> Columns; // a client statement's, with where they come from
        std::vector<Oid> Types;         // of those columns
        quint64 Used = 0;
    };
    static constexpr int kMaxPrepared = 32;
    static constexpr int kMaxSeen = 256;

    static QByteArray statementKey(const QByteArray& text, const TPgParams& p) {
        QByteArray key = text;
        for (Oid t : p.Types) {
            key += '\0';
            key += QByteArray::number(t);
        }
        return key;
    }

    // A kept statement the engine no longer runs as it was prepared (the columns of its table changed, as a
    // newer server's schema changes them) or no longer has.
    static bool stalePrepared(PGresult* r) {
        const char* s = r ? Pq().PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        return s && (qstrcmp(s, "0A000") == 0 || qstrcmp(s, "26000") == 0);
    }

    TPrepared& prepare(const QByteArray& key, const QByteArray& text, const TPgParams& p) {
        if (m_prepared.size() >= kMaxPrepared) {
            auto oldest = m_prepared.begin();
            for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it)
                if (it->Used < oldest->Used) oldest = it;
            simple("DEALLOCATE " + oldest->Name);
            m_prepared.erase(oldest);
        }
        TPrepared st;
        st.Name = "mirelo_" + QByteArray::number(++m_preparedNames);
        PGresult* r =
            Pq().PQprepare(m_conn, st.Name.constData(), text.constData(), p.Count(), p.Types.data());
        if (Pq().PQresultStatus(r) != PGRES_COMMAND_OK) fail(r);
        Pq().PQclear(r);
        return *m_prepared.insert(key, std::move(st));
    }

    // The server's own statement, read whole.
    TDbResult run(const QString& sql, const TVariantArray& params) {
        TPgParams p = pgParams(params);
        const QByteArray text = sql.toUtf8();
        auto direct = [&] {
            return Pq().PQexecParams(m_conn, text.constData(), p.Count(), p.Types.data(), p.Values.data(),
                                     p.Lengths.data(), p.Formats.data(), 0);
        };
        PGresult* r = nullptr;
        if (p.Count() > 0 && Pq().PQtransactionStatus(m_conn) != PQTRANS_INERROR) {
            const QByteArray key = statementKey(text, p);
            TPrepared* st = nullptr;
            auto it = m_prepared.find(key);
            if (it != m_prepared.end()) {
                st = &*it;
            } else if (m_seen.remove(qHash(key))) {
                st = &prepare(key, text, p);
            } else {
                if (m_seen.size() >= kMaxSeen) m_seen.clear();
                m_seen.insert(qHash(key));
            }
            if (st) {
                st->Used = ++m_useClock;
                r = Pq().PQexecPrepared(m_conn, st->Name.constData(), p.Count(), p.Values.data(),
                                        p.Lengths.data(), p.Formats.data(), 0);
                if (stalePrepared(r)) {
                    // Prepared again on its next use; run as text now unless the transaction it failed in
                    // is lost anyway.
                    m_prepared.remove(key);
                    if (Pq().PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
                        Pq().PQclear(r);
                        r = direct();
                    }
                }
            }
        }
        if (!r) r = direct();
        ExecStatusType st = Pq().PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r);
        std::unique_ptr<PGresult, void (*)(PGresult*)> guard(r, Pq().PQclear);
        TDbResult res;
        columns(r, res.Columns);
        rows(r, res);
        origins(res.Columns);
        const char* tuples = Pq().PQcmdTuples(r);
        if (tuples && *tuples && st == PGRES_COMMAND_OK) res.RowsAffected = QByteArray(tuples).toLongLong();
        return res;
    }

    // A client statement prepared and described: its columns and where they come from, which needs the
    // connection to itself, so before it runs.
    TPrepared& described(const QByteArray& key, const QByteArray& text, const TPgParams& p) {
        TPrepared& st = prepare(key, text, p);
        PGresult* d = Pq().PQdescribePrepared(m_conn, st.Name.constData());
        if (Pq().PQresultStatus(d) != PGRES_COMMAND_OK) {
            m_prepared.remove(key); // not kept without its columns
            fail(d);
        }
        columns(d, st.Columns);
        Pq().PQclear(d);
        origins(st.Columns);
        st.Types = m_ctype;
        return st;
    }

    // A client statement, read row by row, each row handed on as it comes, so what a response may not hold
    // is never held here either.
    qint64 stream(const QString& sql, const TVariantArray& params, const TStmtRights& rights,
                  IDbRowSink& sink) {
        m_timeoutMs = rights.TimeoutMs;
        QElapsedTimer preparing;
        preparing.start();
        TPgParams p = pgParams(params);
        const QByteArray text = sql.toUtf8();
        const QByteArray key = statementKey(text, p);
        for (bool again = false;; again = true) {
            auto it = m_prepared.find(key);
            TPrepared& st = it != m_prepared.end() ? *it : described(key, text, p);
            st.Used = ++m_useClock;
            std::vector<TDbColumn> cols = st.Columns;
            m_ctype = st.Types;
            if (!Pq().PQsendQueryPrepared(m_conn, st.Name.constData(), p.Count(), p.Values.data(),
                                          p.Lengths.data(), p.Formats.data(), 0))
                fail(nullptr);
            Pq().PQsetSingleRowMode(m_conn);
            // The columns go to the sink with the first answer, so a statement prepared again reaches it
            // with its new ones.
            bool announced = false;
            auto announce = [&] {
                if (!announced) sink.Columns(cols);
                announced = true;
            };
            qint64 affected = 0;
            PGresult* error = nullptr;
            std::exception_ptr stopped; // what ended the rows early: a bound, the sink
            TResultMeter meter(&rights);
            TVariantArray row;
            // Preparing counts as the engine's time too; a statement prepared again goes on with it.
            TEngineClock clock{rights.TimeoutMs, preparing.elapsed()};
            while (PGresult* r = next(clock)) {
                std::unique_ptr<PGresult, void (*)(PGresult*)> guard(r, Pq().PQclear);
                ExecStatusType status = Pq().PQresultStatus(r);
                if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
                    if (stopped || Pq().PQntuples(r) == 0) continue;
                    try {
                        announce();
                        const int ncol = Pq().PQnfields(r);
                        qint64 bytes = 0;
                        for (int c = 0; c < ncol; ++c)
                            bytes += Pq().PQgetisnull(r, 0, c)
                                         ? TResultMeter::kNull
                                         : TResultMeter::kTextHead + Pq().PQgetlength(r, 0, c);
                        meter.Row(bytes);
                        row.clear();
                        row.reserve(ncol);
                        for (int c = 0; c < ncol; ++c)
                            row.push_back(Pq().PQgetisnull(r, 0, c)
                                              ? Variant::Null()
                                              : decode(m_ctype[c], Pq().PQgetvalue(r, 0, c),
                                                       Pq().PQgetlength(r, 0, c)));
                        sink.Row(row);
                    } catch (...) {
                        stopped = std::current_exception();
                        // The rest is not wanted: the server stops sending it, and what it sent is read
                        // away.
                        char err[256];
                        if (m_cancel) Pq().PQcancel(m_cancel, err, sizeof err);
                    }
                } else if (status == PGRES_COMMAND_OK) {
                    const char* tuples = Pq().PQcmdTuples(r);
                    if (tuples && *tuples) affected = QByteArray(tuples).toLongLong();
                } else if (!error && !stopped) {
                    error = guard.release();
                }
            }
            if (stopped) {
                if (error) Pq().PQclear(error);
                std::rethrow_exception(stopped);
            }
            if (error && !again && !announced && stalePrepared(error)) {
                Pq().PQclear(error);
                m_prepared.remove(key); // the engine's copy goes with the connection
                continue;
            }
            if (error) {
                if (stalePrepared(error)) m_prepared.remove(key);
                fail(error);
            }
            announce();
            sink.Done();
            return affected;
        }
    }

    // The time a client statement has taken in the engine: waiting for its results, not handing its rows on.
    struct TEngineClock {
        int LimitMs = 0; // 0: none
        qint64 SpentMs = 0;
        bool Cancelled = false;
    };

    // The statement's next result, waited for while its time lasts; past it the engine is told to stop (it
    // answers with the cancellation, which reads as the time limit).
    PGresult* next(TEngineClock& clock) {
        if (clock.LimitMs > 0) {
            QElapsedTimer waited;
            waited.start();
            while (Pq().PQisBusy(m_conn)) {
                const qint64 left = clock.LimitMs - clock.SpentMs - waited.elapsed();
                if (left <= 0 && !clock.Cancelled) {
                    clock.Cancelled = true;
                    char err[256];
                    if (m_cancel) Pq().PQcancel(m_cancel, err, sizeof err);
                }
                pollfd p{Pq().PQsocket(m_conn), POLLIN, 0};
                ::poll(&p, 1, clock.Cancelled ? 1000 : int(qMin<qint64>(left, 1000)));
                if (!Pq().PQconsumeInput(m_conn)) break; // the connection's failure comes as the result
            }
            clock.SpentMs += waited.elapsed();
        }
        return Pq().PQgetResult(m_conn);
    }

    void columns(PGresult* r, std::vector<TDbColumn>& cols) {
        const int ncol = Pq().PQnfields(r);
        m_ctype.assign(ncol, 0);
        m_origin.assign(ncol, {InvalidOid, 0});
        cols.resize(ncol);
        for (int c = 0; c < ncol; ++c) {
            auto& col = cols[c];
            m_ctype[c] = Pq().PQftype(r, c);
            col.Name = QString::fromUtf8(Pq().PQfname(r, c));
            col.EngineType = fieldTypeOf(m_ctype[c]);
            m_origin[c] = {Pq().PQftable(r, c), Pq().PQftablecol(r, c)};
        }
    }

    // Once nothing else runs on the connection: the catalogue query needs it to itself.
    void origins(std::vector<TDbColumn>& cols) {
        for (size_t c = 0; c < cols.size() && c < m_origin.size(); ++c)
            if (m_origin[c].first != InvalidOid && m_origin[c].second > 0)
                origin(m_origin[c].first, m_origin[c].second, cols[c]);
    }

    void rows(PGresult* r, TDbResult& res) {
        const int ncol = Pq().PQnfields(r);
        const int nrow = Pq().PQntuples(r);
        if (nrow > 1) res.Rows.reserve(res.Rows.size() + nrow); // row by row: let the vector grow
        for (int row = 0; row < nrow; ++row) {
            TVariantArray vals;
            vals.reserve(ncol);
            for (int c = 0; c < ncol; ++c) {
                if (Pq().PQgetisnull(r, row, c)) {
                    vals.push_back(Variant::Null());
                    continue;
                }
                vals.push_back(decode(m_ctype[c], Pq().PQgetvalue(r, row, c), Pq().PQgetlength(r, row, c)));
            }
            res.Rows.push_back(std::move(vals));
        }
    }

    static Variant decode(Oid t, const char* p, int len) {
        switch (t) {
        case kInt2:
            return Variant(short(atoi(p)));
        case kInt4:
            return Variant(int(strtol(p, nullptr, 10)));
        case kInt8: {
            qint64 x = strtoll(p, nullptr, 10);
            return Variant(x);
        }
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return Variant(QByteArray(p, len).toDouble());
        case kBool:
            return Variant(p[0] == 't');
        case kDate:
        case kTimestamp:
        case kTimestamptz: {
            TDateTime d;
            QString s = QString::fromUtf8(p, len);
            if (t == kTimestamptz && s.size() > 3) {
                int plus = qMax(s.lastIndexOf(QLatin1Char('+')), s.lastIndexOf(QLatin1Char('-')));
                if (plus > 10) s = s.left(plus);
            }
            if (DbTextToDateTime(s, d)) return Variant(d);
            return Variant(s);
        }
        case kBytea:
            return Variant::FromBytes(hexDecode(p, len));
        default:
            return Variant(QString::fromUtf8(p, len));
        }
    }

    // The table and column a result column was read from, from the catalogue, cached per connection.
    void origin(Oid table, int attnum, TDbColumn& col) {
        quint64 key = (quint64(table) << 16) | quint64(attnum);
        auto it = m_origins.find(key);
        if (it == m_origins.end()) {
            QByteArray q =
                "SELECT c.relname, a.attname FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                "WHERE c.oid = " +
                QByteArray::number(table) + " AND a.attnum = " + QByteArray::number(attnum);
            PGresult* r = Pq().PQexec(m_conn, q.constData());
            QPair<QString, QString> v;
            if (Pq().PQresultStatus(r) == PGRES_TUPLES_OK && Pq().PQntuples(r) == 1)
                v = {QString::fromUtf8(Pq().PQgetvalue(r, 0, 0)),
                     QString::fromUtf8(Pq().PQgetvalue(r, 0, 1))};
            Pq().PQclear(r);
            it = m_origins.insert(key, v);
        }
        col.OriginTable = it->first;
        col.OriginColumn = it->second;
    }

    PGconn* m_conn = nullptr;
    PGcancel* m_cancel = nullptr;
    bool m_client = false;
    int m_timeoutMs = 0;
    std::atomic<bool> m_interrupted{false};
    std::vector<Oid> m_ctype;
    std::vector<std::pair<Oid, int>> m_origin;
    bool m_inTx = false;
    QString m_lastError;
    QHash<quint64, QPair<QString, QString>> m_origins;
    QHash<QByteArray, TPrepared> m_prepared;
    QSet<size_t> m_seen; // server statements run once, by their key's hash (one alike only prepares early)
    quint64 m_useClock = 0, m_preparedNames = 0;
    TPgDialect m_dialect;
};

} // namespace

std::unique_ptr<IDbBackend> CreatePgBackend() {
    return std::make_unique<TPgBackend>();
}

std::unique_ptr<IDbBackend> OpenPgClient(const QString& spec, const QString& role, const QString& password,
                                         int statementTimeoutMs) {
    auto b = std::make_unique<TPgBackend>();
    b->OpenClient(spec, role, password, statementTimeoutMs);
    return b;
}
