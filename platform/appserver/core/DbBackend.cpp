// What the two back ends share and what needs no engine at all: the choice of engine by the spec, the stored
// form of date-times, the messages of the bounds, and statements with the component library's markers.
#include "DbBackend.h"

#include "SqlDialect.h"
#include "SqlText.h"

std::unique_ptr<IDbBackend> OpenBackendFor(const QString& spec) {
    auto b = spec.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ? CreateSqliteBackend()
                                                                            : CreatePgBackend();
    b->Open(spec);
    return b;
}

TDbResult RunSql(IDbBackend& db, const QString& sql, const TVariantArray& params, const TStmtRights* rights) {
    TTranslatedSql t = TranslateMarkers(sql, db.Dialect());
    return db.Exec(t.Text, params, rights);
}

void TResultMeter::Row(qint64 bytes) {
    ++m_rows;
    m_bytes += bytes + 2; // the row's own list head
    if (!m_rights) return;
    if ((m_rights->MaxRows > 0 && m_rows > m_rights->MaxRows) ||
        (m_rights->MaxBytes > 0 && m_bytes > m_rights->MaxBytes))
        throw EDbError(TDbErrorKind::TooLarge, TooLargeText(m_rights->MaxRows, m_rights->MaxBytes));
}

TDbResult QueryWhole(IDbBackend& db, const QString& sql, const TVariantArray& params,
                     const TStmtRights* rights) {
    TDbResult res;
    TDbCollector into(res);
    res.RowsAffected = db.Query(sql, params, rights, into);
    return res;
}

QString DateTimeToDbText(TDateTime value) {
    if (!IsValidDateTime(value))
        throw EDbError(TDbErrorKind::Check,
                       QStringLiteral("Fecha y hora no válida: el valor está fuera del calendario."));
    return DateTimeToIsoText(value);
}

QString CancelledText(bool interrupted, int timeoutMs) {
    if (interrupted)
        return QStringLiteral("La sentencia se interrumpió: la conexión se cerró o el servidor se detiene.");
    const int segundos = (timeoutMs + 999) / 1000;
    return QStringLiteral("La sentencia superó el tiempo máximo de %1 %2 y se canceló.")
        .arg(segundos)
        .arg(segundos == 1 ? QStringLiteral("segundo") : QStringLiteral("segundos"));
}

QString TooLargeText(qint64 maxRows, qint64 maxBytes) {
    return QStringLiteral("La consulta devuelve demasiados datos (el máximo es %1 filas y %2 MB por "
                          "respuesta). Restrinja la consulta con un filtro.")
        .arg(maxRows)
        .arg(maxBytes / (1024 * 1024));
}

QString NotOpenText() {
    return QStringLiteral("Base de datos no abierta.");
}

QString DeniedText(const QString& engineReason) {
    return QStringLiteral("Operación no permitida para el programa: %1").arg(engineReason);
}

QString UnsupportedParamText(int position) {
    return QStringLiteral("Tipo de parámetro no admitido en la posición %1.").arg(position);
}
