#pragma once
// What the suite's two exporters (the Excel workbook and the desktop database) share: the list of field names
// to export, the dataset, the file (asked for when none is given), the walk over the rows with a progress
// window that can cancel, and the rule that a file is only replaced by a complete one: the new file is
// written beside the old one under a temporary name and renamed over it at the end. A failure or a cancel
// removes the temporary file and leaves the old one as it was.
#include "Classes.h"
#include "Forms.h"
#include "StringList.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class TDataSet;
class TField;
class TLabel;
class TGauge;
class TButton;

// The window shown while a long export runs: what is being written, how far it is, and "Cancelar". It is
// modal for the rest of the application (nothing else can be clicked meanwhile) but does not block: the
// export goes on and lets it repaint and hear the button. Closing it is the same as cancelling.
class RT_EXPORT TMProgresoExportacion : public TForm {
    Q_OBJECT
public:
    explicit TMProgresoExportacion(QObject* owner = nullptr);
    ~TMProgresoExportacion() override;
    void Mostrar(const QString& titulo, int total);
    void Avanzar(int hechas);
    bool Cancelado() const { return m_cancelado; }
    void Cancelar() { m_cancelado = true; }
    TButton* BotonCancelar() const { return m_cancelar; }
    TLabel* Etiqueta() const { return m_etiqueta; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    TLabel* m_etiqueta = nullptr;
    TGauge* m_barra = nullptr;
    TButton* m_cancelar = nullptr;
    int m_total = 0;
    bool m_cancelado = false;
};

// The progress of one long export: the window shows once the export has run for a while, repaints and hears
// its button a few times a second (the application's messages are processed then), and goes when this object
// goes. Informar is cheap enough to call for every row.
class RT_EXPORT TMAvanceExportacion {
public:
    explicit TMAvanceExportacion(const QString& actividad, int demora = 400);
    ~TMAvanceExportacion();
    TMAvanceExportacion(const TMAvanceExportacion&) = delete;
    TMAvanceExportacion& operator=(const TMAvanceExportacion&) = delete;
    // True when the user asked to stop.
    bool Informar(int hechas, int total);
    TMProgresoExportacion* Ventana() const { return m_ventana; }

private:
    QString m_actividad;
    int m_demora;
    QPointer<TMProgresoExportacion> m_ventana;
    QElapsedTimer m_reloj;
    qint64 m_ultimoPulso = 0;
};

// The tab-separated text file of a dataset's rows: one line per record whatever the values hold (a tab, CR or
// LF inside a value becomes a blank), the fields in the order given with one tab between them, CR LF after
// each line, UTF-8. Walks from the first row with the controls disabled and puts the dataset back where it
// was; the file is replaced only once complete. Raises EAbort when the progress is cancelled (the old file
// stays).
RT_EXPORT void EscribirTextoTabulado(TDataSet* ds, const QList<TField*>& campos, const QString& archivo,
                                     TMAvanceExportacion* avance = nullptr);

// What kind of value a field holds, as an exporter writes it.
enum class TClaseValor { Entero, Real, Fecha, Hora, FechaHora, Logico, Binario, Texto };
RT_EXPORT TClaseValor ClaseDeValor(const TField* campo);

// Hears the export's progress: rows written, rows in all; setting cancel stops it as the window's button
// does.
using TMExportProgressEvent = std::function<void(TObject* Sender, int hechas, int total, bool& cancelar)>;

class RT_EXPORT TMExportacion : public TComponent {
    Q_OBJECT
public:
    explicit TMExportacion(QObject* owner = nullptr);
    ~TMExportacion() override;

    // The fields to export, by name, in the order of the columns.
    TStringList* FieldNames() { return &m_fieldNames; }
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* ds) { m_dataSet = ds; }

    // Where the file goes ("c:\Mirelo\..." names the suite's folder). When empty, the save dialog asks;
    // cancelling it exports nothing.
    QString FileName;
    // The file the last export wrote ("" when it wrote none).
    QString ArchivoGenerado() const { return m_generado; }

    // The progress window shows once an export has run this long (milliseconds).
    int DemoraProgreso = 400;
    TMExportProgressEvent OnProgress;
    // The progress window of the export that is running (nullptr when none shows).
    TMProgresoExportacion* Progreso() const { return m_avance ? m_avance->Ventana() : nullptr; }

protected:
    // Runs the whole export. Raises with the reason when the dataset, the field list or the file is wrong,
    // and EAbort when the user cancels (at the save dialog nothing is raised: nothing was started).
    void Exportar();

    // What the concrete exporter says of itself.
    virtual QString TituloDialogo() const = 0;
    virtual QString Filtro() const = 0;
    virtual QString Extension() const = 0; // without the full stop
    virtual QString Actividad() const = 0; // the progress window's text
    // The steps: begin a file at path with these columns; write the dataset's current row; finish the file
    // (it is complete once this returns); give up (release everything, no file needed).
    virtual void Comenzar(const QString& path, const QList<TField*>& campos, int filas) = 0;
    virtual void EscribirFila(const QList<TField*>& campos, int fila) = 0;
    virtual void Terminar() = 0;
    virtual void Abandonar() noexcept = 0;
    // After the file is in place.
    virtual void Abrir(const QString& path) {}

private:
    QString PedirArchivo();
    QList<TField*> Campos() const;
    // True when the export must stop.
    bool Informar(int hechas, int total);
    // Back to the row the export started on, controls enabled, progress window gone.
    void Restaurar(const QByteArray& marca) noexcept;

    TStringList m_fieldNames;
    QPointer<TDataSet> m_dataSet;
    QString m_generado;
    std::unique_ptr<TMAvanceExportacion> m_avance;
};

// A file written beside its final place and moved over it at the end. The temporary file has a hidden name
// in the same folder, so the rename is atomic; it is removed when the object goes without Confirmar.
class RT_EXPORT TArchivoTemporalAlLado {
public:
    explicit TArchivoTemporalAlLado(const QString& destino);
    ~TArchivoTemporalAlLado();
    QString Ruta() const { return m_temporal; }
    // Moves the temporary file over the final one, with the permissions a new file gets here (or those of the
    // file it replaces). Raises EFCreateError when it cannot.
    void Confirmar();

private:
    QString m_destino, m_temporal;
    bool m_confirmado = false;
};
