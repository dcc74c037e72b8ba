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

class RT_EXPORT TMsCmbCodigo : public TComboBox, public TCodigosLista {
    Q_OBJECT
public:
    explicit TMsCmbCodigo(QWidget* parent = nullptr);
    int Agregar(const QString& item, const QString& codigo);
    void Eliminar(int index);
    // Empties both lists.
    void Limpiar();
    // The code of the selected item, "" when nothing is selected.
    QString CodigoActual() const;
    // Selects the item of a code; false (and the selection unchanged) when no item has it. Does not run
    // OnChange.
    bool SeleccionarCodigo(const QString& codigo);
};

class RT_EXPORT TMsListCodigo : public TListBox, public TCodigosLista {
    Q_OBJECT
public:
    explicit TMsListCodigo(QWidget* parent = nullptr);
    int Agregar(const QString& item, const QString& codigo);
    void Eliminar(int index);
    void Limpiar();
    QString CodigoActual() const;
    bool SeleccionarCodigo(const QString& codigo);
    // Codes of the selected items, in list order.
    QStringList CodigosSeleccionados() const;
    // Moves the selected items (with their codes) to the end of another list, keeping their order.
    void MoverSeleccionados(TMsListCodigo& destino);
};
