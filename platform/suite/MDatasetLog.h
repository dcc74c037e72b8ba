#pragma once
// The change log of a dataset under a user code: it follows the dataset through a data link (so it takes no
// event of the dataset that a form may chain) and notes every edit and insert begun and every row posted or
// cancelled, with the time, the user and the row's key values. The entries stay in memory until saved.
#include "DB.h"

#include <QList>
#include <QString>
#include <memory>

struct RT_EXPORT TMDatasetLogEntry {
    TDateTime Hora;
    QString Usuario;
    QString Accion;   // "Edición", "Inserción", "Grabado", "Cancelado"
    QString Registro; // key fields as NAME=value, separated by ";"
};

class RT_EXPORT TMDatasetLog : public TComponent {
    Q_OBJECT
public:
    explicit TMDatasetLog(QObject* owner = nullptr);
    ~TMDatasetLog() override;

    void SetDataSet(TDataSet* ds);
    TDataSet* DataSet() const;
    bool Activo() const { return m_active; }
    void SetActivo(bool v) { m_active = v; }
    QString Usuario;
    // Milliseconds an idle log stays open (a design setting kept for the forms that set it).
    int TiempoCierre = 60000;

    const QList<TMDatasetLogEntry>& Entradas() const { return m_entries; }
    void Limpiar() { m_entries.clear(); }
    // Appends the entries to a text file (tab-separated, one line each) and clears them.
    void Guardar(const QString& archivo);

private:
    class Link;
    void note(const QString& action);
    std::unique_ptr<Link> m_link;
    TDataSource* m_source = nullptr;
    bool m_active = false;
    QList<TMDatasetLogEntry> m_entries;
};
