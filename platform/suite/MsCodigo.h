#pragma once
// A combo box and a list box that keep, beside each visible item, a code at the same index: the company
// selector shows company names and answers with company codes, the field pickers show display labels and
// answer with field names. Items and codes change together through the operations below.
#include "StdCtrls.h"
#include "StringList.h"

#include <QString>
#include <QStringList>

// The code list shared by both controls; an index outside the items raises EStringListError.
class RT_EXPORT TCodigosLista {
public:
    TStringList Codigos;
    QString Codigo(int index) const { return Codigos.Strings(index); }
    // Exact comparison (letter case counts): codes are keys, not labels.
    int IndiceDeCodigo(const QString& codigo) const;
};

// The operations on items and codes, the same over either control: Control is the runtime's combo or list box
// the codes sit beside.
template <class Control> class TCodigosControl : public Control, public TCodigosLista {
public:
    using Control::Control;
    int Agregar(const QString& item, const QString& codigo) {
        int i = this->Items().Add(item);
        Codigos.Insert(i, codigo);
        return i;
    }
    void Eliminar(int index) {
        Codigos.Delete(index);
        this->Items().Delete(index);
    }
    // Empties both lists.
    void Limpiar() {
        this->Items().Clear();
        Codigos.Clear();
    }
    // The code of the selected item, "" when nothing is selected.
    QString CodigoActual() const {
        int i = this->ItemIndex();
        return i >= 0 && i < Codigos.Count() ? Codigos.Strings(i) : QString();
    }
    // Selects the item of a code; false (and the selection unchanged) when no item has it. Does not run
    // OnChange.
    bool SeleccionarCodigo(const QString& codigo) {
        int i = IndiceDeCodigo(codigo);
        if (i < 0 || i >= this->Items().Count()) return false;
        this->SetItemIndex(i);
        return true;
    }
};

class RT_EXPORT TMsCmbCodigo : public TCodigosControl<TComboBox> {
    Q_OBJECT
public:
    explicit TMsCmbCodigo(QWidget* parent = nullptr);
};

class RT_EXPORT TMsListCodigo : public TCodigosControl<TListBox> {
    Q_OBJECT
public:
    explicit TMsListCodigo(QWidget* parent = nullptr);
    // Codes of the selected items, in list order.
    QStringList CodigosSeleccionados() const;
    // Moves the selected items (with their codes) to the end of another list, keeping their order.
    void MoverSeleccionados(TMsListCodigo& destino);
};
