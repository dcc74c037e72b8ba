#include "MDatasetLog.h"

#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

class TMDatasetLog::Link : public TDataLink {
public:
    explicit Link(TMDatasetLog* log) : m_log(log) {}
    void EditingChanged() override {
        TDataSet* ds = DataSet();
        if (!ds) return;
        const TDataSetState now = ds->State();
        if (now == dsEdit)
            m_log->note(QStringLiteral("Edición"));
        else if (now == dsInsert)
            m_log->note(QStringLiteral("Inserción"));
        else if (m_last == dsEdit || m_last == dsInsert)
            m_pendingEnd = true;
        m_last = now;
    }
    // A post refreshes the row; a cancel does not change it first, so what follows the end of the edit tells
    // them apart.
    void RecordChanged(TField* field) override {
        if (field || !m_pendingEnd) return;
        m_pendingEnd = false;
        m_log->note(QStringLiteral("Grabado"));
    }
    void DataSetChanged() override {
        if (!m_pendingEnd) return;
        m_pendingEnd = false;
        m_log->note(QStringLiteral("Grabado"));
    }
    void ActiveChanged() override { m_last = DataSet() ? DataSet()->State() : dsInactive; }

private:
    TMDatasetLog* m_log;
    TDataSetState m_last = dsInactive;
    bool m_pendingEnd = false;
};

TMDatasetLog::TMDatasetLog(QObject* owner) : TComponent(owner), m_link(std::make_unique<Link>(this)) {
    m_source = new TDataSource(this);
    m_source->AutoEdit = false;
    m_link->SetDataSource(m_source);
}

TMDatasetLog::~TMDatasetLog() {
    m_link->SetDataSource(nullptr);
}

void TMDatasetLog::SetDataSet(TDataSet* ds) {
    m_source->SetDataSet(ds);
}

TDataSet* TMDatasetLog::DataSet() const {
    return m_source->DataSet();
}

void TMDatasetLog::note(const QString& action) {
    if (!m_active) return;
    TDataSet* ds = DataSet();
    QStringList key;
    if (ds && ds->Active())
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields()->Fields(i);
            if (f->ProviderFlags() & pfInKey) key << f->FieldName() + QLatin1Char('=') + f->AsString();
        }
    m_entries.append({Now(), Usuario, action, key.join(QLatin1Char(';'))});
}

void TMDatasetLog::Guardar(const QString& archivo) {
    const QString path = MapSuitePath(archivo);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        throw EFCreateError(QStringLiteral("No se pudo escribir el registro de cambios \"%1\"").arg(archivo));
    QTextStream out(&f);
    for (const TMDatasetLogEntry& e : m_entries)
        out << DateTimeToStr(e.Hora) << '\t' << e.Usuario << '\t' << e.Accion << '\t' << e.Registro << '\n';
    m_entries.clear();
}
