#pragma once
// The two-list field picker of the dynamic report and Word merge dialogs: the fields offered (MLCDisp), the
// fields chosen in their order (MLCSele) and the four buttons between them (SpeedButton1 takes the marked
// fields across, SpeedButton2 all of them, SpeedButton3 and SpeedButton4 put them back); a double click on a
// list moves its marked fields. The lists and buttons are the dialog's own components, from its form
// definition; the picker gives the buttons their pictures and moves the entries, and the dialog's published
// handlers call it.
#include "Controls.h"

#include <QString>
#include <functional>

class TMsListCodigo;
class TSpeedButton;

class TSelectorCampos {
public:
    // pQuedaFuera: a chosen field that does not go back to the offered list when it is put back (the
    // employee's name columns never do: they belong to the screen that offers them).
    void Enlazar(TMsListCodigo* pDisp, TMsListCodigo* pSele, TSpeedButton* pUno, TSpeedButton* pTodos,
                 TSpeedButton* pDevolverUno, TSpeedButton* pDevolverTodos,
                 std::function<bool(const QString&)> pQuedaFuera = {});

    // One entry, by its position in its list.
    void Seleccionar(short pSmItem);
    void Disponer(short pSmItem);
    // The marked entries in their list order, or every entry.
    void SeleccionarMarcados();
    void SeleccionarTodos();
    void DisponerMarcados();
    void DisponerTodos();

private:
    TMsListCodigo* FDisp = nullptr;
    TMsListCodigo* FSele = nullptr;
    std::function<bool(const QString&)> FQuedaFuera;
};

// Publishes and binds the picker's handlers of a dialog whose components have the picker's names.
template <class TDialogo> void PublicarSelectorCampos(TDialogo* d) {
    d->Publish("SpeedButton1Click", d, &TDialogo::SpeedButton1Click);
    d->Publish("SpeedButton2Click", d, &TDialogo::SpeedButton2Click);
    d->Publish("SpeedButton3Click", d, &TDialogo::SpeedButton3Click);
    d->Publish("SpeedButton4Click", d, &TDialogo::SpeedButton4Click);
    d->Publish("MLCDispDblClick", d, &TDialogo::MLCDispDblClick);
    d->Publish("MLCSeleDblClick", d, &TDialogo::MLCSeleDblClick);
    d->Bind("SpeedButton1", &TControlMixin::OnClick, "SpeedButton1Click");
    d->Bind("SpeedButton2", &TControlMixin::OnClick, "SpeedButton2Click");
    d->Bind("SpeedButton3", &TControlMixin::OnClick, "SpeedButton3Click");
    d->Bind("SpeedButton4", &TControlMixin::OnClick, "SpeedButton4Click");
    d->Bind("MLCDisp", &TControlMixin::OnDblClick, "MLCDispDblClick");
    d->Bind("MLCSele", &TControlMixin::OnDblClick, "MLCSeleDblClick");
}
