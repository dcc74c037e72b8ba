#include "MListComponents.h"

TMListComponents* gRntmComps = nullptr;
TMDatasetToExportList* gExportarConDetalle = nullptr;

void TMListComponents::Add(QObject* component) {
    if (component && !m_items.contains(component)) m_items.append(component);
}

void TMListComponents::Remove(QObject* component) {
    m_items.removeAll(component);
}

int TMListComponents::Count() const {
    return int(m_items.size());
}

QObject* TMListComponents::Items(int index) const {
    if (index < 0 || index >= m_items.size())
        throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
    return m_items.at(index);
}

QObject* TMListComponents::ItemByName(const QString& name) const {
    for (const QPointer<QObject>& o : m_items)
        if (o && o->objectName().compare(name, Qt::CaseInsensitive) == 0) return o;
    return nullptr;
}

bool TMListComponents::ItemIs(const QString& name, const char* className) const {
    QObject* o = ItemByName(name);
    return o && (!className || o->inherits(className));
}

TMDatasetToExportItem& TMDatasetToExportList::Add(const QString& titulo, TDataSet* ds, const QString& sql,
                                                  TMDatasetToExportCallback callback) {
    auto item = std::make_unique<TMDatasetToExportItem>();
    item->Titulo = titulo;
    item->DataSet = ds;
    item->SQL = sql;
    item->Callback = std::move(callback);
    m_items.push_back(std::move(item));
    return *m_items.back();
}

TMDatasetToExportItem& TMDatasetToExportList::Items(int index) {
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
    return *m_items[size_t(index)];
}

QStringList TMDatasetToExportList::Titulos(const QStringList& iniciales) const {
    QStringList out = iniciales;
    for (const auto& i : m_items)
        out << i->Titulo;
    return out;
}
