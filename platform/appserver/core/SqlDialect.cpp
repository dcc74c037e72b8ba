#include "SqlDialect.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <algorithm>

QString TSqlDialect::TextLiteral(const QString& text) {
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString TSqlDialect::QuotedName(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString SqlIntList(const QSet<int>& values) {
    QList<int> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (int v : sorted)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

QStringList TSqlDialect::CreateTable(const TTableDef& t) const {
    QStringList parts;
    bool serialKey = false;
    for (const auto& c : t.Columns) {
        QString line = c.Name + QLatin1Char(' ') + ColumnType(c);
        if (c.Type == TColType::Serial)
            serialKey = true;
        else if (c.Required)
            line += QStringLiteral(" NOT NULL");
        QString check = SizeCheck(c);
        if (!check.isEmpty()) line += QStringLiteral(" CHECK (") + check + QLatin1Char(')');
        parts << line;
    }
    if (!serialKey && !t.Key.isEmpty())
        parts << QStringLiteral("PRIMARY KEY (") + t.Key.join(", ") + QLatin1Char(')');
    for (const auto& fk : t.ForeignKeys)
        parts << QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)")
                     .arg(fk.Columns.join(", "), fk.RefTable, fk.RefColumns.join(", "));
    return {QStringLiteral("CREATE TABLE ") + t.Name + QStringLiteral(" (\n  ") + parts.join(",\n  ") +
            QStringLiteral("\n)")};
}

QStringList TSqlDialect::CreateIndexes(const TTableDef& t) const {
    QStringList out;
    int n = 0;
    for (const auto& cols : t.Indexes)
        out << QStringLiteral("CREATE INDEX %1_I%2 ON %1 (%3)").arg(t.Name).arg(++n).arg(cols.join(", "));
    return out;
}

// SQLite: declared types chosen so the column affinity is right and the declared type tells the reader what
// to turn the stored value into (TIMESTAMP text back into a date-time).
QString TSqliteDialect::ColumnType(const TColumnDef& c) const {
    switch (c.Type) {
    case TColType::SmallInt:
        return QStringLiteral("SMALLINT");
    case TColType::Integer:
        return QStringLiteral("INTEGER");
    case TColType::BigInt:
        return QStringLiteral("BIGINT");
    case TColType::Serial:
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case TColType::Float:
        return QStringLiteral("DOUBLE PRECISION");
    case TColType::Text:
        return QStringLiteral("VARCHAR(%1)").arg(c.Size);
    case TColType::FixedText:
        return QStringLiteral("CHAR(%1)").arg(c.Size);
    case TColType::DateTime:
        return QStringLiteral("TIMESTAMP");
    case TColType::Blob:
        return QStringLiteral("BLOB");
    case TColType::Memo:
        return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

TFieldType TSqliteDialect::StoredType(const QString& declaredType) const {
    const QString d = declaredType.toUpper();
    auto starts = [&](const char* p) { return d.startsWith(QLatin1String(p)); };
    if (starts("SMALLINT")) return ftSmallint;
    if (starts("BIGINT")) return ftLargeint;
    if (starts("INT")) return ftInteger;
    if (starts("DOUBLE") || starts("REAL") || starts("FLOAT")) return ftFloat;
    if (starts("TIMESTAMP") || starts("DATE")) return ftDateTime;
    if (starts("BLOB")) return ftBlob;
    return ftString;
}

QString TSqliteDialect::SizeCheck(const TColumnDef& c) const {
    if ((c.Type == TColType::Text || c.Type == TColType::FixedText) && c.Size > 0)
        return QStringLiteral("length(%1) <= %2").arg(c.Name).arg(c.Size);
    return {};
}

QString TSqliteDialect::SchemaProbe() const {
    return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'SV_USUAR'");
}

// A temporary view of each table with a company column shows the user's companies only (none of a table he
// may not see), and is what a client's statement reads under that name. Writes go to the real table (the
// statement check names it), whose temporary triggers pass over the rows of other companies and refuse a row
// that would land outside the user's. The authorizer keeps client statements off the real tables otherwise.
TSessionFence TSqliteDialect::SessionFence(const TFenceScope& scope) const {
    TSessionFence f;
    const QString companies = SqlIntList(scope.Companies);
    const QString refusal = TextLiteral(
        QStringLiteral("El usuario %1 no tiene permisos para la empresa del registro.").arg(scope.User));
    auto trigger = [&](const char* kind, const QString& table, const QString& create) {
        const QString drop =
            QStringLiteral("DROP TRIGGER IF EXISTS temp.mirelo_%1_%2").arg(QLatin1String(kind), table);
        f.Objects.push_back({create, drop});
    };
    for (const auto& t : SchemaTables()) {
        const QString col = CompanyColumnOf(t);
        const QString real = RealTable(t.Name);
        if (t.Name.compare(QLatin1String("GN_LOGBO"), Qt::CaseInsensitive) == 0) {
            // The log's user and time are the server's, whatever the statement says.
            trigger("s", t.Name,
                    QStringLiteral("CREATE TEMP TRIGGER mirelo_s_%1 AFTER INSERT ON %2 BEGIN UPDATE %1 SET "
                                   "LOG_USUA = %3, LOG_FECH = strftime('%Y-%m-%d %H:%M:%f', 'now', "
                                   "'localtime') WHERE RMT_LOGB = NEW.RMT_LOGB; END")
                        .arg(t.Name, real, TextLiteral(scope.User)));
            continue;
        }
        if (col.isEmpty()) continue;
        const bool blind = scope.Blind.contains(t.Name.toUpper());
        const QString outside = QStringLiteral("coalesce(%2.%1 NOT IN (%3), 1)").arg(col, "%1", companies);
        const QString oldOutside = outside.arg(QStringLiteral("OLD"));
        const QString shown = blind ? QStringLiteral("0") : QStringLiteral("%1 IN (%2)").arg(col, companies);
        f.Objects.push_back(
            {QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2 WHERE %3").arg(t.Name, real, shown),
             QStringLiteral("DROP VIEW IF EXISTS temp.") + t.Name});
        trigger("i", t.Name,
                QStringLiteral("CREATE TEMP TRIGGER mirelo_i_%1 BEFORE INSERT ON %2 BEGIN SELECT "
                               "RAISE(ABORT, %3) WHERE %4; END")
                    .arg(t.Name, real, refusal, outside.arg(QStringLiteral("NEW"))));
        trigger("u", t.Name,
                QStringLiteral("CREATE TEMP TRIGGER mirelo_u_%1 BEFORE UPDATE ON %2 BEGIN SELECT "
                               "RAISE(IGNORE) WHERE %3; SELECT RAISE(ABORT, %4) WHERE %5; END")
                    .arg(t.Name, real, oldOutside, refusal, outside.arg(QStringLiteral("NEW"))));
        trigger("d", t.Name,
                QStringLiteral("CREATE TEMP TRIGGER mirelo_d_%1 BEFORE DELETE ON %2 BEGIN SELECT "
                               "RAISE(IGNORE) WHERE %3; END")
                    .arg(t.Name, real, oldOutside));
        f.Fenced.insert(t.Name.toUpper());
    }
    return f;
}

// Fixed-width text is stored as VARCHAR on PostgreSQL too: CHAR(n) pads with blanks, and the same value must
// compare and come back alike on both engines.
QString TPgDialect::ColumnType(const TColumnDef& c) const {
    switch (c.Type) {
    case TColType::SmallInt:
        return QStringLiteral("SMALLINT");
    case TColType::Integer:
        return QStringLiteral("INTEGER");
    case TColType::BigInt:
        return QStringLiteral("BIGINT");
    case TColType::Serial:
        return QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    case TColType::Float:
        return QStringLiteral("DOUBLE PRECISION");
    case TColType::Text:
    case TColType::FixedText:
        return QStringLiteral("VARCHAR(%1)").arg(c.Size);
    case TColType::DateTime:
        return QStringLiteral("TIMESTAMP(3)");
    case TColType::Blob:
        return QStringLiteral("BYTEA");
    case TColType::Memo:
        return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

QString TPgDialect::SchemaProbe() const {
    return QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                          "AND table_name = 'sv_usuar'");
}

// PostgreSQL folds unquoted aliases to lower case; the system's statements expect them as written, and they
// write them in capitals.
QString TPgDialect::ResultName(const QString& engineName) const {
    return engineName == engineName.toLower() ? engineName.toUpper() : engineName;
}

// A role name is an identifier: lower case, letters, digits and '_', at most 63 bytes. Each user has roles of
// his own, so one session can neither read another user's statements in the engine's activity view nor signal
// his server processes (the engine allows both within one role).
QString TPgDialect::RoleName(const QString& database, const QString& program,
                             const TRoleRights& rights) const {
    static const QRegularExpression other(QStringLiteral("[^a-z0-9_]"));
    const QString p = rights.Privilege.toLower();
    const QString kind =
        p.isEmpty() ? QStringLiteral("lectura") : rights.WriteTable.toLower() + QLatin1Char('_') + p.left(1);
    QString user = rights.User.toLower();
    if (user.contains(other)) {
        // Codes that differ only in what the name cannot hold keep roles apart.
        const QByteArray h =
            QCryptographicHash::hash(rights.User.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
        user.replace(other, QStringLiteral("_"));
        user += QLatin1Char('_') + QString::fromLatin1(h);
    }
    QString role = QStringLiteral("mirelo_%1_%2_").arg(database.toLower(), program.toLower());
    if (!user.isEmpty()) role += user + QLatin1Char('_');
    role += kind;
    role.replace(other, QStringLiteral("_"));
    if (role.size() > 63) {
        // Still one name per database, program and right.
        QByteArray h = QCryptographicHash::hash(role.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
        role = QStringLiteral("mirelo_") + QString::fromLatin1(h) + QLatin1Char('_') + kind.right(40);
    }
    return role;
}

// A login role that inherits nothing, with SELECT on the program's tables and the one write; whatever it held
// in the schema before is taken away first.
QStringList TPgDialect::RoleStatements(const QString& role, const QString& storedPassword,
                                       const TRoleRights& rights) const {
    const QString q = QuotedName(role);
    QStringList out;
    out << QStringLiteral("DO $$BEGIN CREATE ROLE %1 LOGIN NOINHERIT; EXCEPTION WHEN duplicate_object THEN "
                          "NULL; END$$")
               .arg(q);
    out << QStringLiteral("ALTER ROLE %1 LOGIN NOINHERIT NOCREATEDB NOCREATEROLE PASSWORD %2")
               .arg(q, TextLiteral(storedPassword));
    out << QStringLiteral("DO $$BEGIN EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', current_schema(), "
                          "%1); EXECUTE format('REVOKE ALL ON ALL TABLES IN SCHEMA %I FROM %I', "
                          "current_schema(), %1); END$$")
               .arg(TextLiteral(role));
    QStringList tables;
    for (const auto& t : rights.Read)
        tables << t.toLower();
    tables.sort();
    if (!tables.isEmpty()) out << QStringLiteral("GRANT SELECT ON %1 TO %2").arg(tables.join(", "), q);
    if (!rights.Privilege.isEmpty())
        out << QStringLiteral("GRANT %1 ON %2 TO %3").arg(rights.Privilege, rights.WriteTable.toLower(), q);
    return out;
}

QStringList TPgDialect::FenceStatements(const QString& schema) const {
    const QString path = schema + QStringLiteral(", pg_catalog, pg_temp");
    QStringList out;
    out << QStringLiteral("CREATE TABLE IF NOT EXISTS sv_conex (pid INTEGER PRIMARY KEY, cod_usua VARCHAR(8) "
                          "NOT NULL, empresas SMALLINT[] NOT NULL, sin_consulta TEXT[] NOT NULL, desfase "
                          "INTEGER NOT NULL)");
    out << QStringLiteral("CREATE TABLE IF NOT EXISTS sv_secre (id INTEGER PRIMARY KEY, valor TEXT NOT "
                          "NULL)");
    out << QStringLiteral("REVOKE ALL ON sv_conex, sv_secre FROM PUBLIC");
    out << QStringLiteral("CREATE OR REPLACE FUNCTION sv_empresas_sesion(tabla TEXT, lectura BOOLEAN) "
                          "RETURNS SETOF SMALLINT LANGUAGE sql STABLE SECURITY DEFINER SET search_path = "
                          "%1 AS 'SELECT unnest(empresas) FROM sv_conex WHERE pid = pg_backend_pid() "
                          "AND NOT (lectura AND tabla = ANY (sin_consulta))'")
               .arg(path);
    for (const auto& t : SchemaTables()) {
        const QString col = CompanyColumnOf(t);
        if (col.isEmpty()) continue;
        const QString name = t.Name.toLower();
        out << QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(name);
        out << QStringLiteral("DROP POLICY IF EXISTS sv_empresas ON %1").arg(name);
        out << QStringLiteral("CREATE POLICY sv_empresas ON %1 USING (%2 IN (SELECT "
                              "sv_empresas_sesion('%1', true))) WITH CHECK (%2 IN (SELECT "
                              "sv_empresas_sesion('%1', false)))")
                   .arg(name, col.toLower());
    }
    if (FindTable(QStringLiteral("GN_LOGBO"))) {
        out << QStringLiteral(
                   "CREATE OR REPLACE FUNCTION sv_logbo_sello() RETURNS trigger LANGUAGE plpgsql "
                   "SECURITY DEFINER SET search_path = %1 AS $f$ DECLARE u VARCHAR(8); d INTEGER; "
                   "BEGIN SELECT cod_usua, desfase INTO u, d FROM sv_conex WHERE pid = pg_backend_pid(); "
                   "IF FOUND THEN NEW.log_usua := u; NEW.log_fech := (clock_timestamp() AT TIME ZONE "
                   "'UTC') + make_interval(secs => d); END IF; RETURN NEW; END $f$")
                   .arg(path);
        out << QStringLiteral("CREATE OR REPLACE TRIGGER sv_logbo_sello BEFORE INSERT OR UPDATE ON "
                              "gn_logbo FOR EACH ROW EXECUTE FUNCTION sv_logbo_sello()");
    }
    // Without these the restricted roles could still make tables of their own (only the owner of the
    // database and schema may take them away; for anyone else they change nothing).
    out << QStringLiteral("DO $d$BEGIN EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', "
                          "current_database()); END$d$");
    out << QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM PUBLIC").arg(schema);
    return out;
}
