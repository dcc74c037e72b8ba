#include "SelectorCampos.h"

#include "Buttons.h"
#include "MsCodigo.h"

#include <QStyle>

namespace {

// Each marked entry goes to a move that takes it off the list, so the walk stays on the same position and
// the marked fields arrive in their list order.
void moverMarcados(TMsListCodigo& lista, const std::function<void(short)>& mover) {
    for (short i = 0; i < lista.Count();)
        if (lista.Selected(i))
            mover(i);
        else
            ++i;
}

void moverTodos(TMsListCodigo& lista, const std::function<void(short)>& mover) {
    while (lista.Count() > 0)
        mover(0);
}

} // namespace

void TSelectorCampos::mostrarBotones() {
    QStyle* st = SpeedButton1->style();
    SpeedButton1->setIcon(st->standardIcon(QStyle::SP_ArrowRight));
    SpeedButton2->setIcon(st->standardIcon(QStyle::SP_MediaSeekForward));
    SpeedButton3->setIcon(st->standardIcon(QStyle::SP_ArrowLeft));
    SpeedButton4->setIcon(st->standardIcon(QStyle::SP_MediaSeekBackward));
}

void TSelectorCampos::SeleccionarCampo(short pSmItem) {
    MLCSele->Agregar(MLCDisp->Items().Strings(pSmItem), MLCDisp->Codigo(pSmItem));
    MLCDisp->Eliminar(pSmItem);
}

void TSelectorCampos::DisponerCampo(short pSmItem) {
    const QString codigo = MLCSele->Codigo(pSmItem);
    const bool quedaFuera = codigo == QLatin1String("DtfNmbEmpleado") ||
                            codigo == QLatin1String("DtfApeEmpleado") || (FQuedaFuera && FQuedaFuera(codigo));
    if (!quedaFuera) MLCDisp->Agregar(MLCSele->Items().Strings(pSmItem), codigo);
    MLCSele->Eliminar(pSmItem);
}

void TSelectorCampos::SpeedButton1Click(TObject*) {
    moverMarcados(*MLCDisp, [this](short i) { SeleccionarCampo(i); });
}

void TSelectorCampos::SpeedButton2Click(TObject*) {
    moverTodos(*MLCDisp, [this](short i) { SeleccionarCampo(i); });
}

void TSelectorCampos::SpeedButton3Click(TObject*) {
    moverMarcados(*MLCSele, [this](short i) { DisponerCampo(i); });
}

void TSelectorCampos::SpeedButton4Click(TObject*) {
    moverTodos(*MLCSele, [this](short i) { DisponerCampo(i); });
}

void TSelectorCampos::MLCDispDblClick(TObject* Sender) {
    SpeedButton1Click(Sender);
}

void TSelectorCampos::MLCSeleDblClick(TObject* Sender) {
    SpeedButton3Click(Sender);
}
