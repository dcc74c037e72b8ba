#include "MInfoAyuda.h"

#include "Controls.h"
#include "DB.h"
#include "Shell.h"

TMInfoAyuda::TMInfoAyuda(QObject* owner) : TComponent(owner) {}

TMInfoAyuda::~TMInfoAyuda() = default;

TMInfoAyuda::Entry* TMInfoAyuda::find(TControlMixin* etiqueta) {
    for (Entry& e : m_entries)
        if (etiqueta && e.label == etiqueta->Self()) return &e;
    return nullptr;
}

const TMInfoAyuda::Entry* TMInfoAyuda::find(TControlMixin* etiqueta) const {
    return const_cast<TMInfoAyuda*>(this)->find(etiqueta);
}

void TMInfoAyuda::AsignarEventosMouseDown(const QList<TControlMixin*>& etiquetas, const Variant& rutas) {
    QStringList paths;
    if (rutas.IsArray())
        for (int i = 0; i <= rutas.ArrayHighBound(); ++i)
            paths << VarToStr(rutas[i]).trimmed();
    else if (!rutas.IsEmpty() && !rutas.IsNull())
        paths << VarToStr(rutas).trimmed();
    for (int i = 0; i < etiquetas.size(); ++i) {
        TControlMixin* l = etiquetas[i];
        if (!l) continue;
        Entry* e = find(l);
        if (!e) {
            m_entries.append(Entry{l->Self(), {}, {}, {}});
            e = &m_entries.last();
        }
        e->path = paths.value(i);
        if (e->path.isEmpty()) continue;
        l->SetCursor(crHandPoint);
        l->OnMouseDown = [this, l](TObject*, TMouseButton button, TShiftState, int, int) {
            if (button == mbLeft) Abrir(l);
        };
    }
}

void TMInfoAyuda::CrearLlavesInformacion(const QString& columnaLlave, const QString& campo,
                                         TControlMixin* etiqueta) {
    if (!etiqueta) return;
    Entry* e = find(etiqueta);
    if (!e) {
        m_entries.append(Entry{etiqueta->Self(), {}, {}, {}});
        e = &m_entries.last();
    }
    e->keyColumn = columnaLlave.trimmed();
    e->field = campo.trimmed();
}

QString TMInfoAyuda::Ruta(TControlMixin* etiqueta) const {
    const Entry* e = find(etiqueta);
    return e ? e->path : QString();
}

QString TMInfoAyuda::Parametros(TControlMixin* etiqueta) const {
    const Entry* e = find(etiqueta);
    if (!e || e->keyColumn.isEmpty() || e->field.isEmpty() || !DataSet || !DataSet->Active())
        return QString();
    TField* f = DataSet->FindField(e->field);
    if (!f || f->IsNull()) return QString();
    return e->keyColumn + QLatin1Char('=') + f->AsString().trimmed();
}

int TMInfoAyuda::Abrir(TControlMixin* etiqueta) {
    const QString path = Ruta(etiqueta);
    if (path.isEmpty()) return 0;
    return int(ShellExecute(0, QStringLiteral("open"), path, Parametros(etiqueta), QString(), 1));
}
