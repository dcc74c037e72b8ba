#pragma once
// The walks behind the field pickers' buttons (the dynamic report and the Word merge dialogs): each marked
// entry of a list goes to a move that takes it off the list, so the walk stays on the same position and the
// marked fields arrive in their list order; or the first entry goes until the list is empty.
#include <functional>

class TMsListCodigo;

void MoverMarcados(TMsListCodigo& lista, const std::function<void(short)>& mover);
void MoverTodos(TMsListCodigo& lista, const std::function<void(short)>& mover);

class TImage;
// The product logo in a tool dialog's header, when the module carries it.
void MostrarLogoMirelo(TImage* imagen);
