#include "SchemaVersion.h"

#include "DbBackend.h"
#include "Schema.h"
#include "SqlDialect.h"

namespace {

const char* const kVersionKey = "ESQUEMA";

bool tableExists(IDbBackend& db, const QString& table) {
    return !RunSql(db, db.Dialect().TableProbe(), {table}, nullptr).Rows.empty();
}

// Version 2: the version table itself, in the shape version 2 gave it (one kept without its row stays).
void createVersionTable(IDbBackend& db) {
    if (tableExists(db, QStringLiteral("SV_VERSI"))) return;
    const TTableDef v2{"SV_VERSI",
                       {{"COD_VERS", TColType::Text, 20, true}, {"NUM_VERS", TColType::Integer, 0, true}},
                       {"COD_VERS"},
                       {},
                       {}};
    for (const QString& s : db.Dialect().CreateTable(v2))
        db.Exec(s);
}

} // namespace

const std::vector<TSchemaStep>& SchemaSteps() {
    static const std::vector<TSchemaStep> steps = {
        {2, createVersionTable},
    };
    return steps;
}

int CurrentSchemaVersion() {
    return SchemaSteps().back().Version;
}

int StoredSchemaVersion(IDbBackend& db) {
    if (!tableExists(db, QStringLiteral("SV_VERSI"))) return 1;
    auto r = RunSql(db, "SELECT NUM_VERS FROM SV_VERSI WHERE COD_VERS = :C",
                    {QString::fromLatin1(kVersionKey)}, nullptr);
    return r.Rows.empty() || r.Rows[0][0].IsNull() ? 1 : r.Rows[0][0].AsInteger();
}

void WriteSchemaVersion(IDbBackend& db, int version) {
    const QString key = QString::fromLatin1(kVersionKey);
    RunSql(db, "DELETE FROM SV_VERSI WHERE COD_VERS = :C", {key}, nullptr);
    RunSql(db, "INSERT INTO SV_VERSI (COD_VERS, NUM_VERS) VALUES (:C, :V)", {key, version}, nullptr);
}

int UpgradeSchema(IDbBackend& db, const std::vector<TSchemaStep>& steps) {
    const int known = steps.empty() ? 1 : steps.back().Version;
    const int found = StoredSchemaVersion(db);
    int from = found;
    if (found < known) {
        try {
            TDbTransaction tx(db);
            // Another server may have upgraded while this one waited for its turn.
            const QString lock = db.Dialect().StartupLock();
            if (!lock.isEmpty()) RunSql(db, lock, {}, nullptr);
            from = StoredSchemaVersion(db);
            if (from < known) {
                for (const TSchemaStep& step : steps)
                    if (step.Version > from) step.Apply(db);
                WriteSchemaVersion(db, known);
                tx.Commit();
            }
        } catch (const Exception& e) {
            QString why = e.Message.trimmed();
            if (!why.endsWith(QLatin1Char('.'))) why += QLatin1Char('.');
            throw EDatabaseError(
                QStringLiteral("No se pudo actualizar el esquema de la base de datos de la "
                               "versión %1 a la %2: %3 La base de datos sigue en la versión %1.")
                    .arg(from)
                    .arg(known)
                    .arg(why));
        }
    }
    if (from > known)
        throw EDatabaseError(
            QStringLiteral("La base de datos es de la versión %1 del esquema; este servidor conoce "
                           "hasta la %2. Use un servidor de la versión %1 o posterior; la base de "
                           "datos no se ha modificado.")
                .arg(from)
                .arg(known));
    return found;
}
