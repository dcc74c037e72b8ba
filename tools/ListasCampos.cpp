#include "ListasCampos.h"

#include "MsCodigo.h"

void MoverMarcados(TMsListCodigo& lista, const std::function<void(short)>& mover) {
    for (short i = 0; i < lista.Count();)
        if (lista.Selected(i))
            mover(i);
        else
            ++i;
}

void MoverTodos(TMsListCodigo& lista, const std::function<void(short)>& mover) {
    while (lista.Count() > 0)
        mover(0);
}
