// PostgreSQL back end over libpq: every statement through PQexecParams with bound parameters (so a statement
// text can never carry a second command), text results decoded by the column's type.
#include "DbBackend.h"
#include "SqlDialect.h"

#include <libpq-fe.h>

#include <QHash>
#include <cmath>

namespace {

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
        if (m_conn) PQfinish(m_conn);
    }
    QString EngineName() const override { return QStringLiteral("PG"); }
    const TSqlDialect& Dialect() const override { return m_dialect; }

    void Open(const QString& spec) override {
        QString s = spec;
        if (s.startsWith(QLatin1String("pg:"), Qt::CaseInsensitive)) s = s.mid(3);
        m_conn = PQconnectdb(s.toUtf8().constData());
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
            // The connection string may hold a password: the message names only the engine's reason.
            QString msg =
                m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QStringLiteral("sin memoria");
            if (m_conn) PQfinish(m_conn);
            m_conn = nullptr;
            throw EDbError(TDbErrorKind::Connection,
                           QStringLiteral("No se pudo conectar con PostgreSQL: %1").arg(msg));
        }
        PQsetClientEncoding(m_conn, "UTF8");
        simple("SET client_min_messages = warning");
        simple("SET datestyle = 'ISO, YMD'");
        simple("SET TIME ZONE 'UTC'");
        simple("SET extra_float_digits = 3");
    }

    TDbResult Exec(const QString& sql, const TVariantArray& params, const TStmtRights* rights) override {
        if (!m_conn) throw EDbError(TDbErrorKind::Connection, QStringLiteral("Base de datos no abierta."));
        // A client statement runs under the restricted role, inside a transaction of its own when there is
        // none, so SET LOCAL ROLE ends with it.
        bool own = false;
        if (rights) {
            if (rights->PgRole.isEmpty())
                throw EDbError(TDbErrorKind::Denied,
                               QStringLiteral("Operación no permitida para el programa."));
            if (!m_inTx) {
                simple("BEGIN");
                own = true;
            } else {
                simple("SAVEPOINT mirelo_cliente");
            }
            try {
                simple("SET LOCAL ROLE " + quoteIdent(rights->PgRole));
            } catch (...) {
                undoClient(own);
                throw;
            }
        }
        TDbResult res;
        try {
            res = run(sql, params);
        } catch (...) {
            if (rights) undoClient(own);
            throw;
        }
        if (rights) {
            if (own)
                simple("COMMIT");
            else {
                simple("RESET ROLE");
                simple("RELEASE mirelo_cliente");
            }
        }
        return res;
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
        if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE) simple("ROLLBACK");
        m_inTx = false;
    }
    void Savepoint(const QString& n) override { simple("SAVEPOINT " + n.toUtf8()); }
    void RollbackTo(const QString& n) override { simple("ROLLBACK TO SAVEPOINT " + n.toUtf8()); }
    void Release(const QString& n) override { simple("RELEASE SAVEPOINT " + n.toUtf8()); }
    bool InTransaction() const override { return m_inTx; }
    QString LastError() const override { return m_lastError; }
    QString DatabaseName() const override { return m_conn ? QString::fromUtf8(PQdb(m_conn)) : QString(); }
    QString ServerName() const override {
        if (!m_conn) return {};
        QString h = QString::fromUtf8(PQhost(m_conn));
        return h.startsWith(QLatin1Char('/')) ? QStringLiteral("local") : h;
    }

private:
    static QByteArray quoteIdent(const QString& s) {
        QByteArray b = s.toUtf8();
        b.replace('"', "\"\"");
        return '"' + b + '"';
    }

    void undoClient(bool own) {
        try {
            if (own)
                simple("ROLLBACK");
            else {
                simple("ROLLBACK TO SAVEPOINT mirelo_cliente");
                simple("RESET ROLE");
            }
        } catch (...) {
        }
    }

    void simple(const QByteArray& sql) {
        PGresult* r = PQexec(m_conn, sql.constData());
        ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r);
        PQclear(r);
    }

    [[noreturn]] void fail(PGresult* r) {
        m_lastError = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn)).trimmed();
        TDbErrorKind k = r ? kindOfState(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : TDbErrorKind::Connection;
        if (r) PQclear(r);
        if (PQstatus(m_conn) != CONNECTION_OK) k = TDbErrorKind::Connection;
        if (k == TDbErrorKind::Denied)
            throw EDbError(k, QStringLiteral("Operación no permitida para el programa: %1").arg(m_lastError));
        throw EDbError(k, m_lastError);
    }

    TDbResult run(const QString& sql, const TVariantArray& params) {
        const int n = int(params.size());
        std::vector<QByteArray> store(n);
        std::vector<const char*> values(n, nullptr);
        std::vector<int> lengths(n, 0), formats(n, 0);
        std::vector<Oid> types(n, 0);
        for (int i = 0; i < n; ++i) {
            const Variant& v = params[i];
            switch (v.VarType()) {
            case varEmpty:
            case varNull:
                continue;
            case varSmallint:
            case varInteger:
            case varInt64:
            case varByte:
                store[i] = QByteArray::number(v.AsInt64());
                break;
            case varBoolean:
                store[i] = v.AsBoolean() ? "1" : "0";
                break;
            case varDouble:
                store[i] = QByteArray::number(v.AsDouble(), 'g', 17);
                break;
            case varDate:
                store[i] = DateTimeToDbText(v.AsDateTime()).toUtf8();
                break;
            default:
                if (v.IsBytes()) {
                    store[i] = v.AsBytes();
                    formats[i] = 1;
                    types[i] = kBytea;
                } else if (v.IsText()) {
                    store[i] = v.AsString().toUtf8();
                } else {
                    throw EDbError(
                        TDbErrorKind::Syntax,
                        QStringLiteral("Tipo de parámetro no admitido en la posición %1.").arg(i + 1));
                }
            }
            values[i] = store[i].constData();
            lengths[i] = int(store[i].size());
        }
        PGresult* r = PQexecParams(m_conn, sql.toUtf8().constData(), n, types.data(), values.data(),
                                   lengths.data(), formats.data(), 0);
        ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r);
        std::unique_ptr<PGresult, void (*)(PGresult*)> guard(r, PQclear);

        TDbResult res;
        const int ncol = PQnfields(r);
        const int nrow = PQntuples(r);
        std::vector<Oid> ctype(ncol);
        res.Columns.resize(ncol);
        for (int c = 0; c < ncol; ++c) {
            auto& col = res.Columns[c];
            ctype[c] = PQftype(r, c);
            col.Name = QString::fromUtf8(PQfname(r, c));
            col.EngineType = fieldTypeOf(ctype[c]);
            Oid table = PQftable(r, c);
            int attnum = PQftablecol(r, c);
            if (table != InvalidOid && attnum > 0) origin(table, attnum, col);
        }
        res.Rows.reserve(nrow);
        for (int row = 0; row < nrow; ++row) {
            TVariantArray vals;
            vals.reserve(ncol);
            for (int c = 0; c < ncol; ++c) {
                if (PQgetisnull(r, row, c)) {
                    vals.push_back(Variant::Null());
                    continue;
                }
                const char* p = PQgetvalue(r, row, c);
                int len = PQgetlength(r, row, c);
                vals.push_back(decode(ctype[c], p, len));
            }
            res.Rows.push_back(std::move(vals));
        }
        const char* tuples = PQcmdTuples(r);
        if (tuples && *tuples && st == PGRES_COMMAND_OK) res.RowsAffected = QByteArray(tuples).toLongLong();
        return res;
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
            PGresult* r = PQexec(m_conn, q.constData());
            QPair<QString, QString> v;
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
                v = {QString::fromUtf8(PQgetvalue(r, 0, 0)), QString::fromUtf8(PQgetvalue(r, 0, 1))};
            PQclear(r);
            it = m_origins.insert(key, v);
        }
        col.OriginTable = it->first;
        col.OriginColumn = it->second;
    }

    PGconn* m_conn = nullptr;
    bool m_inTx = false;
    QString m_lastError;
    QHash<quint64, QPair<QString, QString>> m_origins;
    TPgDialect m_dialect;
};

} // namespace

std::unique_ptr<IDbBackend> CreatePgBackend() {
    return std::make_unique<TPgBackend>();
}
