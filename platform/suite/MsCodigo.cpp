#include "MsCodigo.h"

int TCodigosLista::IndiceDeCodigo(const QString& codigo) const {
    for (int i = 0; i < Codigos.Count(); ++i)
        if (Codigos.Strings(i) == codigo) return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------------------------

TMsCmbCodigo::TMsCmbCodigo(QWidget* parent) : TCodigosControl(parent) {}

// ---------------------------------------------------------------------------------------------------------------

TMsListCodigo::TMsListCodigo(QWidget* parent) : TCodigosControl(parent) {}

QStringList TMsListCodigo::CodigosSeleccionados() const {
    QStringList out;
    for (int i = 0; i < count() && i < Codigos.Count(); ++i)
        if (Selected(i)) out << Codigos.Strings(i);
    return out;
}

void TMsListCodigo::MoverSeleccionados(TMsListCodigo& destino) {
    for (int i = 0; i < Items().Count(); ++i) {
        if (!Selected(i)) continue;
        destino.Agregar(Items().Strings(i), Codigos.Strings(i));
        Eliminar(i);
        --i;
    }
}
