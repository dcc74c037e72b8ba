#pragma once
// The shared forms package's process-wide lists: the run-time components a master form makes (found again by
// name), and the detail datasets the Excel export may offer. Both are made and freed by the master form; the
// pointers are null while no form holds them.
#include "Classes.h"
#include "DB.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class RT_EXPORT TMListComponents {
public:
    void Add(QObject* component);
    void Remove(QObject* component);
    int Count() const;
    QObject* Items(int index) const;
    // By component name, without regard to case; nullptr when absent (or already freed).
    QObject* ItemByName(const QString& name) const;
    // Whether an item of that name exists, and, with a class name, whether it is of that class (or derived).
    bool ItemIs(const QString& name, const char* className = nullptr) const;
    template <class T> T* ItemAs(const QString& name) const { return qobject_cast<T*>(ItemByName(name)); }
    void Clear() { m_items.clear(); }

private:
    QList<QPointer<QObject>> m_items;
};

RT_EXPORT extern TMListComponents* gRntmComps;

struct TMDatasetToExportItem;
using TMDatasetToExportCallback = std::function<void(TMDatasetToExportItem* item)>;

struct RT_EXPORT TMDatasetToExportItem {
    QString Titulo;
    QPointer<TDataSet> DataSet; // the detail dataset
    QString SQL;                // its statement
    TMDatasetToExportCallback Callback;
};

class RT_EXPORT TMDatasetToExportList {
public:
    TMDatasetToExportItem& Add(const QString& titulo, TDataSet* ds, const QString& sql,
                               TMDatasetToExportCallback callback = {});
    int Count() const { return int(m_items.size()); }
    TMDatasetToExportItem& Items(int index); // EListError outside the list
    // The leading titles followed by each item's title, in list order.
    QStringList Titulos(const QStringList& iniciales = {}) const;
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TMDatasetToExportItem>> m_items;
};

RT_EXPORT extern TMDatasetToExportList* gExportarConDetalle;
