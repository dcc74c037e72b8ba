#pragma once
// The two-list field picker of the dynamic report and Word merge dialogs: the fields offered (MLCDisp), the
// fields chosen in their order (MLCSele) and the four buttons between them (SpeedButton1 takes the marked
// fields across, SpeedButton2 all of them, SpeedButton3 and SpeedButton4 put them back); a double click on a
// list moves its marked fields. The lists and buttons are the dialog's own components, from its form
// definition, under these names; a dialog with the picker derives from it, so the handlers are the dialog's.
#include "Controls.h"

#include <QString>
#include <functional>

class TMsListCodigo;
class TSpeedButton;

class TSelectorCampos {
public:
    TMsListCodigo* MLCDisp = nullptr;
    TMsListCodigo* MLCSele = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TSpeedButton* SpeedButton2 = nullptr;
    TSpeedButton* SpeedButton3 = nullptr;
    TSpeedButton* SpeedButton4 = nullptr;

    // One entry, by its position in its list.
    void SeleccionarCampo(short pSmItem);
    void DisponerCampo(short pSmItem);

    void SpeedButton1Click(TObject* Sender);
    void SpeedButton2Click(TObject* Sender);
    void SpeedButton3Click(TObject* Sender);
    void SpeedButton4Click(TObject* Sender);
    void MLCDispDblClick(TObject* Sender);
    void MLCSeleDblClick(TObject* Sender);

protected:
    // Takes the picker from the dialog's form definition and gives the buttons their pictures. pQuedaFuera:
    // a chosen field that does not go back to the offered list when it is put back (the employee's name
    // columns never do: they belong to the screen that offers them).
    template <class TUi>
    void TomarSelectorCampos(const TUi& ui, std::function<bool(const QString&)> pQuedaFuera = {}) {
        MLCDisp = ui.MLCDisp;
        MLCSele = ui.MLCSele;
        SpeedButton1 = ui.SpeedButton1;
        SpeedButton2 = ui.SpeedButton2;
        SpeedButton3 = ui.SpeedButton3;
        SpeedButton4 = ui.SpeedButton4;
        FQuedaFuera = std::move(pQuedaFuera);
        mostrarBotones();
    }

private:
    void mostrarBotones();
    std::function<bool(const QString&)> FQuedaFuera;
};

// Publishes and binds the picker's handlers of a dialog with the picker.
template <class TDialogo> void PublicarSelectorCampos(TDialogo* d) {
    TSelectorCampos* s = d;
    d->Publish("SpeedButton1Click", s, &TSelectorCampos::SpeedButton1Click);
    d->Publish("SpeedButton2Click", s, &TSelectorCampos::SpeedButton2Click);
    d->Publish("SpeedButton3Click", s, &TSelectorCampos::SpeedButton3Click);
    d->Publish("SpeedButton4Click", s, &TSelectorCampos::SpeedButton4Click);
    d->Publish("MLCDispDblClick", s, &TSelectorCampos::MLCDispDblClick);
    d->Publish("MLCSeleDblClick", s, &TSelectorCampos::MLCSeleDblClick);
    d->Bind("SpeedButton1", &TControlMixin::OnClick, "SpeedButton1Click");
    d->Bind("SpeedButton2", &TControlMixin::OnClick, "SpeedButton2Click");
    d->Bind("SpeedButton3", &TControlMixin::OnClick, "SpeedButton3Click");
    d->Bind("SpeedButton4", &TControlMixin::OnClick, "SpeedButton4Click");
    d->Bind("MLCDisp", &TControlMixin::OnDblClick, "MLCDispDblClick");
    d->Bind("MLCSele", &TControlMixin::OnDblClick, "MLCSeleDblClick");
}
