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

QString TSqliteDialect::TableProbe() const {
    return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :T COLLATE NOCASE");
}

QString TSqliteDialect::ClientWriteTarget(const QString& table, bool insert) const {
    const TTableDef* t = FindTable(table);
    const QString name = t ? t->Name : table;
    if (t && !CompanyColumnOf(*t).isEmpty()) return name;
    return RealTable(name);
}

QString TSqliteDialect::ByteLength(const QString& expr) const {
    return QStringLiteral("length(CAST(%1 AS BLOB))").arg(expr);
}

namespace {

QString fenceName(const char* kind, const QString& table) {
    return QLatin1String(TSqliteDialect::kFencePrefix) + QLatin1String(kind) + QLatin1Char('_') + table;
}

QString captureTable(const TTableDef& t) {
    return fenceName("c", t.Name);
}

} // namespace

QString TSqliteDialect::CaptureClear(const TTableDef& t) {
    return QStringLiteral("DELETE FROM temp.") + captureTable(t);
}

QString TSqliteDialect::CaptureApply(const TTableDef& t, TCaptureKind kind) {
    QStringList keys, olds, cols, news;
    for (const QString& k : t.Key) {
        keys << k;
        olds << QStringLiteral("O_") + k;
    }
    for (const auto& c : t.Columns) {
        cols << c.Name;
        news << QStringLiteral("N_") + c.Name;
    }
    const QString capture = captureTable(t);
    switch (kind) {
    case TCaptureKind::Insert:
        return QStringLiteral(
                   "INSERT INTO main.%1 (%2) SELECT %3 FROM temp.%4 WHERE OP_FILA = 'I' ORDER BY rowid")
            .arg(t.Name, cols.join(", "), news.join(", "), capture);
    case TCaptureKind::Delete:
        return QStringLiteral(
                   "DELETE FROM main.%1 WHERE (%2) IN (SELECT %3 FROM temp.%4 WHERE OP_FILA = 'D')")
            .arg(t.Name, keys.join(", "), olds.join(", "), capture);
    case TCaptureKind::Update:
        break;
    }
    QStringList sets, match;
    for (const auto& c : t.Columns)
        sets << QStringLiteral("%1 = mirelo_n.N_%1").arg(c.Name);
    for (const QString& k : t.Key)
        match << QStringLiteral("mirelo_t.%1 = mirelo_n.O_%1").arg(k);
    return QStringLiteral(
               "UPDATE main.%1 AS mirelo_t SET %2 FROM temp.%3 AS mirelo_n WHERE mirelo_n.OP_FILA = "
               "'U' AND %4")
        .arg(t.Name, sets.join(", "), capture, match.join(QStringLiteral(" AND ")));
}

// Each table with a company column gets two temporary views: one of the real table showing the user's
// companies only (none of a table he may not see), and in front of it one under the table's own name, which
// is what a client's statement reads. Only the views and triggers named with the fence prefix read the real
// tables (the authorizer trusts no other view and no common table expression). A client's UPDATE or DELETE
// names the front view, so its WHERE and SET only ever meet rows the user may see: the view's INSTEAD OF
// triggers keep the rows picked (an INSERT's rows too) and refuse a row outside the user's companies, and the
// server carries them to the real table (CaptureApply). The real table's own triggers refuse such a row too
// and pass over other companies' rows, whoever writes. The log and the program's definitions get the user and
// the server's time stamped, and a definition of another program, or one beyond the bounds, is refused.
TSessionFence TSqliteDialect::SessionFence(const TFenceScope& scope) const {
    TSessionFence f;
    const QString companies = SqlIntList(scope.Companies);
    const QString refusal = TextLiteral(
        QStringLiteral("El usuario %1 no tiene permisos para la empresa del registro.").arg(scope.User));
    const QString now = QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')");
    auto trigger = [&](const char* kind, const QString& table, const QString& body) {
        const QString name = fenceName(kind, table);
        f.Objects.push_back({QStringLiteral("CREATE TEMP TRIGGER %1 %2").arg(name, body),
                             QStringLiteral("DROP TRIGGER IF EXISTS temp.") + name});
    };
    for (const auto& t : SchemaTables()) {
        const QString col = CompanyColumnOf(t);
        const QString real = RealTable(t.Name);
        if (t.Name.compare(QLatin1String("GN_LOGBO"), Qt::CaseInsensitive) == 0) {
            // The log's user and time are the server's, whatever the statement says.
            trigger("s", t.Name,
                    QStringLiteral("AFTER INSERT ON %1 BEGIN UPDATE %2 SET LOG_USUA = %3, LOG_FECH = %4 "
                                   "WHERE RMT_LOGB = NEW.RMT_LOGB; END")
                        .arg(real, t.Name, TextLiteral(scope.User), now));
            continue;
        }
        const TDefinitionColumns def = DefinitionColumnsOf(t);
        if (!def.Program.isEmpty() && scope.Definitions.contains(t.Name.toUpper())) {
            const QString program = TextLiteral(scope.Program.toUpper());
            const QString other = TextLiteral(DefinitionProgramText(scope.Program, t.Name));
            auto foreign = [&](const char* row) {
                return QStringLiteral("SELECT RAISE(ABORT, %1) WHERE upper(coalesce(%2.%3, '')) <> %4;")
                    .arg(other, QLatin1String(row), def.Program, program);
            };
            // The size of each content value, and the program's total in the table (an update counts the
            // row's old content out again).
            auto bounds = [&](bool update) {
                QString out;
                for (const QString& c : def.Content) {
                    const QString size = ByteLength(QStringLiteral("NEW.") + c);
                    if (scope.MaxDefinitionBytes > 0)
                        out += QStringLiteral(" SELECT RAISE(ABORT, %1) WHERE %2 > %3;")
                                   .arg(TextLiteral(DefinitionTooLargeText(scope.MaxDefinitionBytes)), size)
                                   .arg(scope.MaxDefinitionBytes);
                    if (scope.MaxProgramDefinitionBytes <= 0) continue;
                    QString total =
                        QStringLiteral("(SELECT coalesce(sum(%1), 0) FROM %2 WHERE upper(%3) = %4) + "
                                       "coalesce(%5, 0)")
                            .arg(ByteLength(c), t.Name, def.Program, program, size);
                    if (update)
                        total +=
                            QStringLiteral(" - coalesce(%1, 0)").arg(ByteLength(QStringLiteral("OLD.") + c));
                    out += QStringLiteral(" SELECT RAISE(ABORT, %1) WHERE %2 > %3;")
                               .arg(TextLiteral(DefinitionTotalText(scope.Program, t.Name,
                                                                    scope.MaxProgramDefinitionBytes)),
                                    total)
                               .arg(scope.MaxProgramDefinitionBytes);
                }
                return out;
            };
            trigger("p", t.Name,
                    QStringLiteral("BEFORE INSERT ON %1 BEGIN %2%3 END")
                        .arg(real, foreign("NEW"), bounds(false)));
            trigger("q", t.Name,
                    QStringLiteral("BEFORE UPDATE ON %1 BEGIN %2 %3%4 END")
                        .arg(real, foreign("OLD"), foreign("NEW"), bounds(true)));
            trigger("r", t.Name,
                    QStringLiteral("BEFORE DELETE ON %1 BEGIN %2 END").arg(real, foreign("OLD")));
            const QString stamp =
                QStringLiteral("BEGIN UPDATE %1 SET %2 = %3, %4 = %5 WHERE rowid = NEW.rowid; END")
                    .arg(t.Name, def.User, TextLiteral(scope.User), def.Time, now);
            trigger("s", t.Name, QStringLiteral("AFTER INSERT ON %1 ").arg(real) + stamp);
            trigger("t", t.Name, QStringLiteral("AFTER UPDATE ON %1 ").arg(real) + stamp);
        }
        if (col.isEmpty()) continue;
        const bool blind = scope.Blind.contains(t.Name.toUpper());
        const QString outside = QStringLiteral("coalesce(%2.%1 NOT IN (%3), 1)").arg(col, "%1", companies);
        const QString oldOutside = outside.arg(QStringLiteral("OLD"));
        const QString newOutside = outside.arg(QStringLiteral("NEW"));
        const QString shown = blind ? QStringLiteral("0") : QStringLiteral("%1 IN (%2)").arg(col, companies);
        const QString inner = fenceName("v", t.Name);
        f.Objects.push_back(
            {QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2 WHERE %3").arg(inner, real, shown),
             QStringLiteral("DROP VIEW IF EXISTS temp.") + inner});
        f.Objects.push_back({QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2").arg(t.Name, inner),
                             QStringLiteral("DROP VIEW IF EXISTS temp.") + t.Name});
        QStringList captureCols{QStringLiteral("OP_FILA")}, oldKeys, newCols;
        for (const QString& k : t.Key) {
            captureCols << QStringLiteral("O_") + k;
            oldKeys << QStringLiteral("OLD.") + k;
        }
        for (const auto& c : t.Columns) {
            captureCols << QStringLiteral("N_") + c.Name;
            newCols << QStringLiteral("NEW.") + c.Name;
        }
        const QString capture = captureTable(t);
        f.Objects.push_back({QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(capture, captureCols.join(", ")),
                             QStringLiteral("DROP TABLE IF EXISTS temp.") + capture});
        trigger(
            "vu", t.Name,
            QStringLiteral("INSTEAD OF UPDATE ON %1 BEGIN SELECT RAISE(ABORT, %2) WHERE %3; INSERT INTO %4 "
                           "VALUES ('U', %5, %6); END")
                .arg(t.Name, refusal, newOutside, capture, oldKeys.join(", "), newCols.join(", ")));
        QStringList keyCols = captureCols.mid(1, t.Key.size()), newNames = captureCols.mid(1 + t.Key.size());
        trigger(
            "vi", t.Name,
            QStringLiteral("INSTEAD OF INSERT ON %1 BEGIN SELECT RAISE(ABORT, %2) WHERE %3; INSERT INTO %4 "
                           "(OP_FILA, %5) VALUES ('I', %6); END")
                .arg(t.Name, refusal, newOutside, capture, newNames.join(", "), newCols.join(", ")));
        trigger(
            "vd", t.Name,
            QStringLiteral("INSTEAD OF DELETE ON %1 BEGIN INSERT INTO %2 (OP_FILA, %3) VALUES ('D', %4); END")
                .arg(t.Name, capture, keyCols.join(", "), oldKeys.join(", ")));
        trigger("i", t.Name,
                QStringLiteral("BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, %2) WHERE %3; END")
                    .arg(real, refusal, newOutside));
        trigger(
            "u", t.Name,
            QStringLiteral("BEFORE UPDATE ON %1 BEGIN SELECT RAISE(IGNORE) WHERE %2; SELECT RAISE(ABORT, %3) "
                           "WHERE %4; END")
                .arg(real, oldOutside, refusal, newOutside));
        trigger("d", t.Name,
                QStringLiteral("BEFORE DELETE ON %1 BEGIN SELECT RAISE(IGNORE) WHERE %2; END")
                    .arg(real, oldOutside));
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

QString TPgDialect::TableProbe() const {
    return QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                          "AND table_name = LOWER(:T)");
}

// The same lock as the fence's set-up (PreparePgFence), so a start-up's schema work is done by one server at
// a time.
QString TPgDialect::StartupLock() const {
    return QStringLiteral("SELECT pg_advisory_xact_lock(7405219)");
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
    // What the definitions' trigger holds a client connection to: its session's program (upper case), the
    // bounds of the content and the refusals as the server words them, per table.
    out << QStringLiteral("ALTER TABLE sv_conex ADD COLUMN IF NOT EXISTS programa TEXT NOT NULL DEFAULT '', "
                          "ADD COLUMN IF NOT EXISTS tope_definicion BIGINT NOT NULL DEFAULT 0, ADD COLUMN IF "
                          "NOT EXISTS tope_programa BIGINT NOT NULL DEFAULT 0, ADD COLUMN IF NOT EXISTS "
                          "textos JSONB NOT NULL DEFAULT '{}'");
    out << QStringLiteral("CREATE TABLE IF NOT EXISTS sv_secre (id INTEGER PRIMARY KEY, valor TEXT NOT "
                          "NULL)");
    // What every server on the database shares: the one-time sign-on tickets (their hashes) and the sign-on
    // failures of each user and address.
    out << QStringLiteral("CREATE TABLE IF NOT EXISTS sv_bolet (huella BYTEA PRIMARY KEY, cod_usua TEXT NOT "
                          "NULL, programa TEXT NOT NULL, direccion TEXT NOT NULL, vence BIGINT NOT NULL)");
    out << QStringLiteral("CREATE TABLE IF NOT EXISTS sv_fallo (clave TEXT PRIMARY KEY, fallos INTEGER NOT "
                          "NULL, ultimo BIGINT NOT NULL, hasta BIGINT NOT NULL)");
    out << QStringLiteral("REVOKE ALL ON sv_conex, sv_secre, sv_bolet, sv_fallo FROM PUBLIC");
    // In PL/pgSQL, whose session keeps the query's plan: a function in SQL is planned again by every
    // statement that reads a fenced table. The arguments by the function's name, never taken for a column.
    out << QStringLiteral("CREATE OR REPLACE FUNCTION sv_empresas_sesion(tabla TEXT, lectura BOOLEAN) "
                          "RETURNS SETOF SMALLINT LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = "
                          "%1 AS $f$ BEGIN RETURN QUERY SELECT unnest(empresas) FROM sv_conex WHERE pid = "
                          "pg_backend_pid() AND NOT (sv_empresas_sesion.lectura AND sv_empresas_sesion.tabla "
                          "= ANY (sin_consulta)); END $f$")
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
    // A definition a client connection writes: refused when it is, or was, another program's, or when its
    // content is beyond the bounds (each value, and the program's total in the table: an update counts the
    // row's old content out again, and the writers of one program and table take turns at the count), and
    // stamped with the user and the server's time. The trigger's arguments are the table's program column
    // and its content columns. The server's own connections (applies) have no entry and check for
    // themselves.
    QList<const TTableDef*> definitions;
    for (const auto& r : DefaultProgramTables()) {
        const TTableDef* t = FindTable(QString::fromLatin1(r.Table));
        if (r.Access != 'D' || !t || DefinitionColumnsOf(*t).Program.isEmpty()) continue;
        if (!definitions.contains(t)) definitions << t;
    }
    if (!definitions.isEmpty()) {
        out << QStringLiteral(
                   "CREATE OR REPLACE FUNCTION sv_definicion_sello() RETURNS trigger LANGUAGE plpgsql "
                   "SECURITY DEFINER SET search_path = %1 AS $f$ DECLARE c sv_conex%ROWTYPE; t JSONB; "
                   "p TEXT; n BIGINT; total BIGINT; i INTEGER; "
                   "BEGIN SELECT * INTO c FROM sv_conex WHERE pid = pg_backend_pid(); "
                   "IF NOT FOUND THEN IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END IF; "
                   "t := c.textos -> TG_TABLE_NAME; "
                   "IF t IS NULL THEN RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = format("
                   "'La tabla %s no es de definiciones del programa.', upper(TG_TABLE_NAME)); END IF; "
                   "IF TG_OP <> 'INSERT' THEN EXECUTE format('SELECT upper(coalesce(($1).%I, ''''))', "
                   "TG_ARGV[0]) INTO p USING OLD; IF p <> c.programa THEN RAISE EXCEPTION USING ERRCODE "
                   "= '42501', MESSAGE = t ->> 'programa'; END IF; END IF; "
                   "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; "
                   "EXECUTE format('SELECT upper(coalesce(($1).%I, ''''))', TG_ARGV[0]) INTO p USING NEW; "
                   "IF p <> c.programa THEN RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = t ->> "
                   "'programa'; END IF; "
                   "FOR i IN 1 .. TG_NARGS - 1 LOOP "
                   "EXECUTE format('SELECT coalesce(octet_length(($1).%I), 0)', TG_ARGV[i]) INTO n USING "
                   "NEW; "
                   "IF c.tope_definicion > 0 AND n > c.tope_definicion THEN RAISE EXCEPTION USING "
                   "ERRCODE = '22001', MESSAGE = t ->> 'tamano'; END IF; "
                   "IF c.tope_programa > 0 THEN "
                   "PERFORM pg_advisory_xact_lock(7405219, hashtext(TG_TABLE_NAME || '|' || c.programa)); "
                   "EXECUTE format('SELECT coalesce(sum(octet_length(%I)), 0) FROM %I WHERE upper(%I) = "
                   "$1', TG_ARGV[i], TG_TABLE_NAME, TG_ARGV[0]) INTO total USING c.programa; "
                   "total := total + n; "
                   "IF TG_OP = 'UPDATE' THEN EXECUTE format('SELECT coalesce(octet_length(($1).%I), 0)', "
                   "TG_ARGV[i]) INTO n USING OLD; total := total - n; END IF; "
                   "IF total > c.tope_programa THEN RAISE EXCEPTION USING ERRCODE = '22001', MESSAGE = "
                   "t ->> 'total'; END IF; END IF; END LOOP; "
                   "NEW.act_usua := c.cod_usua; NEW.act_hora := (clock_timestamp() AT TIME ZONE 'UTC') + "
                   "make_interval(secs => c.desfase); RETURN NEW; END $f$")
                   .arg(path);
        for (const TTableDef* t : definitions) {
            const TDefinitionColumns def = DefinitionColumnsOf(*t);
            QStringList args{TextLiteral(def.Program.toLower())};
            for (const QString& c : def.Content)
                args << TextLiteral(c.toLower());
            out << QStringLiteral("CREATE OR REPLACE TRIGGER sv_definicion_sello BEFORE INSERT OR UPDATE OR "
                                  "DELETE ON %1 FOR EACH ROW EXECUTE FUNCTION sv_definicion_sello(%2)")
                       .arg(t->Name.toLower(), args.join(QStringLiteral(", ")));
        }
    }
    // Without these the restricted roles could still make tables of their own (only the owner of the
    // database and schema may take them away; for anyone else they change nothing).
    out << QStringLiteral("DO $d$BEGIN EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', "
                          "current_database()); END$d$");
    out << QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM PUBLIC").arg(schema);
    return out;
}
