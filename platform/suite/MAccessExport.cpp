#include "MAccessExport.h"

#include "DB.h"
#include "XClientDataSet.h"

#include <QFile>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Names become quoted identifiers: whatever a field or table is called, it cannot change the statement.
QString Identificador(const QString& nombre) {
    QString n = nombre;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The declared type gives the column SQLite's affinity and tells a reader what the field was.
QString TipoColumna(const TField* f) {
    switch (ClaseDeValor(f)) {
    case TClaseValor::Entero:
        return f->DataType() == ftSmallint   ? QStringLiteral("SMALLINT")
               : f->DataType() == ftLargeint ? QStringLiteral("BIGINT")
                                             : QStringLiteral("INTEGER");
    case TClaseValor::Real:
        return QStringLiteral("DOUBLE");
    case TClaseValor::Logico:
        return QStringLiteral("BOOLEAN");
    case TClaseValor::Fecha:
        return QStringLiteral("DATE");
    case TClaseValor::Hora:
        return QStringLiteral("TIME");
    case TClaseValor::FechaHora:
        return QStringLiteral("DATETIME");
    case TClaseValor::Binario:
        return QStringLiteral("BLOB");
    case TClaseValor::Texto:
        break;
    }
    switch (f->DataType()) {
    case ftString:
    case ftWideString:
        return QStringLiteral("VARCHAR(%1)").arg(qMax(f->Size(), 1));
    case ftFixedChar:
    case ftFixedWideChar:
        return QStringLiteral("CHAR(%1)").arg(qMax(f->Size(), 1));
    default:
        return QStringLiteral("TEXT");
    }
}

// Dates and times as ISO text, with milliseconds only when there are some; from the day count itself, without
// the time-zone lookups of a local date-time.
QString TextoFecha(const TField* f, TClaseValor clase) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(f->AsDateTime(), y, mo, d);
    DecodeTime(f->AsDateTime(), h, mi, s, ms);
    char texto[40];
    int n = 0;
    if (clase != TClaseValor::Hora) n += std::snprintf(texto, sizeof texto, "%04d-%02d-%02d", y, mo, d);
    if (clase == TClaseValor::FechaHora) texto[n++] = ' ';
    if (clase != TClaseValor::Fecha) {
        n += std::snprintf(texto + n, sizeof texto - n, "%02d:%02d:%02d", h, mi, s);
        if (ms) n += std::snprintf(texto + n, sizeof texto - n, ".%03d", ms);
    }
    return QString::fromLatin1(texto, n);
}

} // namespace

TMAccessExport::TMAccessExport(QObject* owner) : TMExportacion(owner) {}

TMAccessExport::~TMAccessExport() {
    Abandonar();
}

void TMAccessExport::Fallo(const QString& que) {
    const QString razon = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("sin memoria");
    const QString ruta = m_ruta;
    Abandonar();
    throw EFCreateError(
        QStringLiteral("No se pudo crear la base de datos \"%1\" (%2): %3").arg(ruta, que, razon));
}

void TMAccessExport::Ejecutar(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fallo(QString::fromLatin1(sql));
}

void TMAccessExport::Comenzar(const QString& path, const QList<TField*>& campos, int) {
    m_ruta = path;
    m_tabla = TableName.trimmed();
    if (m_tabla.isEmpty())
        if (auto* x = qobject_cast<XClientDataSet*>(DataSet())) m_tabla = x->XMainTable.trimmed();
    if (m_tabla.isEmpty()) m_tabla = DataSet()->Name().trimmed();
    if (m_tabla.isEmpty()) m_tabla = QStringLiteral("Datos");

    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        Fallo(QStringLiteral("abrir"));
    // The file is a private temporary one until it is complete: no journal is needed to protect it.
    Ejecutar("PRAGMA journal_mode = OFF");
    Ejecutar("PRAGMA synchronous = OFF");
    QStringList columnas, marcas;
    for (const TField* f : campos) {
        columnas << Identificador(f->FieldName()) + QLatin1Char(' ') + TipoColumna(f);
        marcas << QStringLiteral("?");
    }
    const QString crear = QStringLiteral("CREATE TABLE %1 (%2)")
                              .arg(Identificador(m_tabla), columnas.join(QStringLiteral(", ")));
    Ejecutar(crear.toUtf8().constData());
    Ejecutar("BEGIN");
    const QByteArray insertar = QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                    .arg(Identificador(m_tabla), marcas.join(QStringLiteral(", ")))
                                    .toUtf8();
    if (sqlite3_prepare_v2(m_db, insertar.constData(), -1, &m_insert, nullptr) != SQLITE_OK)
        Fallo(QStringLiteral("preparar"));
}

void TMAccessExport::EscribirFila(const QList<TField*>& campos, int) {
    sqlite3_reset(m_insert);
    for (int c = 0; c < campos.size(); ++c) {
        const TField* f = campos[c];
        const int i = c + 1;
        if (f->IsNull()) {
            sqlite3_bind_null(m_insert, i);
            continue;
        }
        const TClaseValor clase = ClaseDeValor(f);
        switch (clase) {
        case TClaseValor::Entero:
            sqlite3_bind_int64(m_insert, i, f->AsLargeInt());
            break;
        case TClaseValor::Real:
            sqlite3_bind_double(m_insert, i, f->AsFloat());
            break;
        case TClaseValor::Logico:
            sqlite3_bind_int(m_insert, i, f->AsBoolean() ? 1 : 0);
            break;
        case TClaseValor::Binario: {
            const QByteArray b = f->GetAsBytes();
            sqlite3_bind_blob(m_insert, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const bool fecha =
                clase == TClaseValor::Fecha || clase == TClaseValor::Hora || clase == TClaseValor::FechaHora;
            const QByteArray t = (fecha ? TextoFecha(f, clase) : f->AsString()).toUtf8();
            sqlite3_bind_text(m_insert, i, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (sqlite3_step(m_insert) != SQLITE_DONE) Fallo(QStringLiteral("insertar"));
}

void TMAccessExport::Terminar() {
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    Ejecutar("COMMIT");
    if (sqlite3_close(m_db) != SQLITE_OK) Fallo(QStringLiteral("cerrar"));
    m_db = nullptr;
}

void TMAccessExport::Abandonar() noexcept {
    if (m_insert) sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
}
