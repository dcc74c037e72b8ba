#pragma once
// The Excel exporter: the listed fields of a dataset's rows as an .xlsx workbook of one sheet. The headings
// are the fields' display labels; numbers are numbers (with the field's display format when it has one),
// dates and times are dates with a date format, Booleans are Booleans, texts are texts; each column is as
// wide as its field shows. Rows are streamed to the file as they are read, so memory stays the same whatever
// the number of rows. With ShowExcelAfterExport the workbook opens in the desktop's spreadsheet afterwards.
#include "MExportacion.h"

class RT_EXPORT TscExcelExport : public TMExportacion {
    Q_OBJECT
public:
    explicit TscExcelExport(QObject* owner = nullptr);
    ~TscExcelExport() override;

    bool ShowExcelAfterExport = false;
    // The sheet's name.
    QString WorksheetName = QStringLiteral("Datos");
    // Writes the file (asking for its name when FileName is empty). Raises with the reason on failure and
    // EAbort when the user cancels the running export.
    void ExportDataSet() { Exportar(); }

    // The widest column, in characters: a long text field would otherwise give a column wider than the
    // screen.
    static constexpr int AnchoMaximo = 60;
    // An .xlsx sheet holds at most this many rows, the heading included.
    static constexpr int FilasMaximas = 1048576;

protected:
    QString TituloDialogo() const override { return QStringLiteral("Mirelo - Exportar Excel"); }
    QString Filtro() const override { return QStringLiteral("Libro de Excel|*.xlsx"); }
    QString Extension() const override { return QStringLiteral("xlsx"); }
    QString Actividad() const override { return QStringLiteral("Exportando a Excel"); }
    void Comenzar(const QString& path, const QList<TField*>& campos, int filas) override;
    void EscribirFila(const QList<TField*>& campos, int fila) override;
    void Terminar() override;
    void Abandonar() noexcept override;
    void Abrir(const QString& path) override;

private:
    struct Libro;
    std::unique_ptr<Libro> m_libro;
};

// The spreadsheet number format for a date-time format written with the component library's letters
// ("dd/MM/yyyy hh:nn" -> "dd/mm/yyyy hh:mm").
RT_EXPORT QString FormatoFechaExcel(const QString& formato);
