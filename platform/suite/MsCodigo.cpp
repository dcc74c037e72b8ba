#include "MsCodigo.h"

int TCodigosLista::IndiceDeCodigo(const QString& codigo) const {
    for (int i = 0; i < Codigos.Count(); ++i)
        if (Codigos.Strings(i) == codigo) return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------------------------

TMsCmbCodigo::TMsCmbCodigo(QWidget* parent) : TComboBox(parent) {}

int TMsCmbCodigo::Agregar(const QString& item, const QString& codigo) {
    int i = Items().Add(item);
    Codigos.Insert(i, codigo);
    return i;
}

void TMsCmbCodigo::Eliminar(int index) {
    Codigos.Delete(index);
    Items().Delete(index);
}

void TMsCmbCodigo::Limpiar() {
    Items().Clear();
    Codigos.Clear();
}

QString TMsCmbCodigo::CodigoActual() const {
    int i = ItemIndex();
    return i >= 0 && i < Codigos.Count() ? Codigos.Strings(i) : QString();
}

bool TMsCmbCodigo::SeleccionarCodigo(const QString& codigo) {
    int i = IndiceDeCodigo(codigo);
    if (i < 0 || i >= Items().Count()) return false;
    SetItemIndex(i);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

TMsListCodigo::TMsListCodigo(QWidget* parent) : TListBox(parent) {}

int TMsListCodigo::Agregar(const QString& item, const QString& codigo) {
    int i = Items().Add(item);
    Codigos.Insert(i, codigo);
    return i;
}

void TMsListCodigo::Eliminar(int index) {
    Codigos.Delete(index);
    Items().Delete(index);
}

void TMsListCodigo::Limpiar() {
    Items().Clear();
    Codigos.Clear();
}

QString TMsListCodigo::CodigoActual() const {
    int i = ItemIndex();
    return i >= 0 && i < Codigos.Count() ? Codigos.Strings(i) : QString();
}

bool TMsListCodigo::SeleccionarCodigo(const QString& codigo) {
    int i = IndiceDeCodigo(codigo);
    if (i < 0 || i >= Items().Count()) return false;
    SetItemIndex(i);
    return true;
}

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
