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

void TSelectorCampos::Enlazar(TMsListCodigo* pDisp, TMsListCodigo* pSele, TSpeedButton* pUno,
                              TSpeedButton* pTodos, TSpeedButton* pDevolverUno, TSpeedButton* pDevolverTodos,
                              std::function<bool(const QString&)> pQuedaFuera) {
    FDisp = pDisp;
    FSele = pSele;
    FQuedaFuera = std::move(pQuedaFuera);
    QStyle* st = pUno->style();
    pUno->setIcon(st->standardIcon(QStyle::SP_ArrowRight));
    pTodos->setIcon(st->standardIcon(QStyle::SP_MediaSeekForward));
    pDevolverUno->setIcon(st->standardIcon(QStyle::SP_ArrowLeft));
    pDevolverTodos->setIcon(st->standardIcon(QStyle::SP_MediaSeekBackward));
}

void TSelectorCampos::Seleccionar(short pSmItem) {
    FSele->Agregar(FDisp->Items().Strings(pSmItem), FDisp->Codigo(pSmItem));
    FDisp->Eliminar(pSmItem);
}

void TSelectorCampos::Disponer(short pSmItem) {
    const QString codigo = FSele->Codigo(pSmItem);
    const bool quedaFuera = codigo == QLatin1String("DtfNmbEmpleado") ||
                            codigo == QLatin1String("DtfApeEmpleado") || (FQuedaFuera && FQuedaFuera(codigo));
    if (!quedaFuera) FDisp->Agregar(FSele->Items().Strings(pSmItem), codigo);
    FSele->Eliminar(pSmItem);
}

void TSelectorCampos::SeleccionarMarcados() {
    moverMarcados(*FDisp, [this](short i) { Seleccionar(i); });
}

void TSelectorCampos::SeleccionarTodos() {
    moverTodos(*FDisp, [this](short i) { Seleccionar(i); });
}

void TSelectorCampos::DisponerMarcados() {
    moverMarcados(*FSele, [this](short i) { Disponer(i); });
}

void TSelectorCampos::DisponerTodos() {
    moverTodos(*FSele, [this](short i) { Disponer(i); });
}
