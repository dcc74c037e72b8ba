#pragma once
// The help-key component: labels of a screen that, clicked, open the program of the same position (a path the
// server gave), handing it the value of the screen's field that the label's key names.
#include "Classes.h"
#include "Variant.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class TControlMixin;
class TDataSet;

class RT_EXPORT TMInfoAyuda : public TComponent {
    Q_OBJECT
public:
    explicit TMInfoAyuda(QObject* owner = nullptr);
    ~TMInfoAyuda() override;

    // The dataset whose fields the keys read (the screen's main dataset).
    TDataSet* DataSet = nullptr;

    // Label i opens paths[i] (a Variant array of texts, or a single text); labels without a path do nothing.
    void AsignarEventosMouseDown(const QList<TControlMixin*>& etiquetas, const Variant& rutas);
    // The key the program of a label receives: its key column and the value of the screen's field.
    void CrearLlavesInformacion(const QString& columnaLlave, const QString& campo, TControlMixin* etiqueta);

    QString Ruta(TControlMixin* etiqueta) const;
    // The parameter text handed to a label's program ("COLUMNA=valor"), "" without a key.
    QString Parametros(TControlMixin* etiqueta) const;
    // What a click on the label does; returns the launcher's result (0 when nothing was opened).
    int Abrir(TControlMixin* etiqueta);

private:
    struct Entry {
        QPointer<QObject> label;
        QString path;
        QString keyColumn;
        QString field;
    };
    Entry* find(TControlMixin* etiqueta);
    const Entry* find(TControlMixin* etiqueta) const;
    QList<Entry> m_entries;
};
