#pragma once
// The desktop-database exporter: the listed fields of a dataset's rows as one typed table of a SQLite
// database file, the desktop database a Linux user opens (sqlite3, DB Browser for SQLite, LibreOffice Base).
// Columns keep the fields' names and types: integers, reals, Booleans as 0 and 1, texts, dates and times as
// ISO text
// ("2024-03-15", "10:20:30", "2024-03-15 10:20:30"), which SQLite's date functions read. Rows are inserted as
// they are read, in one transaction.
#include "MExportacion.h"

struct sqlite3;
struct sqlite3_stmt;

class RT_EXPORT TMAccessExport : public TMExportacion {
    Q_OBJECT
public:
    explicit TMAccessExport(QObject* owner = nullptr);
    ~TMAccessExport() override;

    // The table's name; when empty, the main table of a suite client dataset, else the dataset's name.
    QString TableName;
    // The table the last export wrote.
    QString TablaGenerada() const { return m_tabla; }
    // Writes the file (asking for its name when FileName is empty). Raises with the reason on failure and
    // EAbort when the user cancels the running export.
    void ExportarDataSet() { Exportar(); }

protected:
    QString TituloDialogo() const override { return QStringLiteral("Mirelo - Exportar MS Access"); }
    QString Filtro() const override { return QStringLiteral("Base de datos SQLite|*.sqlite;*.db"); }
    QString Extension() const override { return QStringLiteral("sqlite"); }
    QString Actividad() const override { return QStringLiteral("Exportando a la base de datos"); }
    void Comenzar(const QString& path, const QList<TField*>& campos, int filas) override;
    void EscribirFila(const QList<TField*>& campos, int fila) override;
    void Terminar() override;
    void Abandonar() noexcept override;

private:
    [[noreturn]] void Fallo(const QString& que);
    void Ejecutar(const char* sql);
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    QString m_ruta, m_tabla;
};
